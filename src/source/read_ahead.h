#pragma once

#include "line_source.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>

namespace agi {

// A source whose first lines are read before the run, to decide how it is
// cut and mapped, and then given again, in order, before the rest: the file
// is read once, so a pipe imports like a file. A line beyond the bound is
// held as a mark and fails again, as LineTooLong, when its turn comes.
class ReadAheadSource : public LineSource {
public:
    explicit ReadAheadSource(std::unique_ptr<LineSource> inner);

    // Reads on until `count` lines are held, or (past the first line) they
    // hold `maxChars` characters, or the source ends. A read error stops it;
    // the source then reports it as it reads on.
    void readAhead(int count, qsizetype maxChars = std::numeric_limits<qsizetype>::max());
    // The lines read ahead, a line too long to hold as empty.
    const QStringList &head() const { return lines_; }
    // Whether line i of the head holds something to decide by: it could be
    // read and is not NULs or blanks only.
    bool readable(qsizetype i) const;

    bool atEnd() override { return next_ >= lines_.size() && inner_->atEnd(); }
    QString readLine() override;
    bool readFailed() const override { return inner_->readFailed(); }
    void close() override { inner_->close(); }
    QStringList notes() const override;
    void setInterrupt(std::function<bool()> asked) override { inner_->setInterrupt(std::move(asked)); }

private:
    struct Held {
        bool tooLong = false;
        QString tooLongMessage;
        QStringList notes;
    };
    std::unique_ptr<LineSource> inner_;
    QStringList lines_;
    QList<Held> held_;
    qsizetype next_ = 0;       // the next held line to give
    qsizetype heldChars_ = 0;
    QStringList lastNotes_;
};

// The lines that decide how a file is cut and mapped, from its head: the
// first readable line from the title lines on (which chooses an automatic
// separator; a title such as "Artikelgroepen" holds no ";"), and the header,
// whose cells name the columns: the last title line, or line 1 without
// title lines. A file shorter than that decides by its first readable line.
struct HeadLines {
    QString decision;
    QString header;
};
HeadLines headLinesOf(const ReadAheadSource &source, int titleLines);
// Reads the head as far as it takes to decide (at most kHeadLines past the
// title lines) and decides.
HeadLines readHead(ReadAheadSource &source, int titleLines);

// How many lines are read ahead to decide by: the title lines and enough
// after them to pass over lines that cannot be read.
inline constexpr int kHeadLines = 200;

} // namespace agi
