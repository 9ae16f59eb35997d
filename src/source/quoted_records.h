#pragma once

#include "line_source.h"

#include <QString>

#include <memory>

namespace agi {

// With quoted cells, a line end inside a quoted cell belongs to the cell:
// the record goes on over the next lines until the closing quote, as
// spreadsheet programs write a cell that holds a line break. This source
// gives such records as one line (the inner line ends as "\n"), so a record
// counts once in Voortgang and in the line count.
class QuotedRecordSource : public LineSource {
public:
    // Reads the lines of inner, cut at separator; a record longer than
    // maxChars is read to its end and then fails as LineTooLong.
    QuotedRecordSource(std::unique_ptr<LineSource> inner, QString separator, qsizetype maxChars);

    bool atEnd() override { return inner_->atEnd(); }
    QString readLine() override;
    bool readFailed() const override { return inner_->readFailed(); }
    void close() override { inner_->close(); }
    void setInterrupt(std::function<bool()> asked) override { inner_->setInterrupt(std::move(asked)); }
    // "aanhalingsteken niet gesloten" when the file ended inside a quoted cell.
    QStringList notes() const override { return notes_; }

private:
    std::unique_ptr<LineSource> inner_;
    QString separator_;
    qsizetype maxChars_;
    QStringList notes_;
};

// The note of a record that the file ended inside a quoted cell of.
QString unterminatedQuoteNote();

// The number of records a text file holds with quoted cells on.
qint64 countQuotedRecords(const QString &path, const QByteArray &encoding, const QString &separator);

} // namespace agi
