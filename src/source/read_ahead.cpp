/*
 * Lets the first lines of a source be looked at before they are consumed. readHead fills the store
 * through readAhead, headLinesOf picks from it without reading, and readLine replays it before
 * passing on to the inner source. lines_ and held_ grow together, so one index serves both. Read
 * ahead before the first readLine: lines passed straight through are not kept in the head.
 */
#include "read_ahead.h"

#include "values/error.h"

#include <optional>

namespace agi {

ReadAheadSource::ReadAheadSource(std::unique_ptr<LineSource> inner) : inner_(std::move(inner)) {}

void ReadAheadSource::readAhead(int count, qsizetype maxChars)
{
    // The bound is tested before each read, so the last line may overshoot it: with maxChars 10,
    // two lines of 8 are both held.
    while (lines_.size() < count && (lines_.isEmpty() || heldChars_ < maxChars) && !inner_->atEnd()) {
        Held held;
        QString line;
        try {
            line = inner_->readLine();
        } catch (const Error &e) {
            if (e.kind() != ErrorKind::LineTooLong)
                return;
            held.tooLong = true;
            held.tooLongMessage = e.message();
        }
        // Taken now, since the inner source's next read may replace them.
        held.notes = inner_->notes();
        heldChars_ += line.size();
        lines_.append(line);
        held_.append(held);
    }
}

bool ReadAheadSource::readable(qsizetype i) const
{
    if (i < 0 || i >= lines_.size() || held_[i].tooLong)
        return false;
    for (QChar c : lines_[i]) {
        if (c != QChar(0) && !c.isSpace())
            return true;
    }
    // An empty line is read as it stands; only NULs and blanks say nothing.
    return lines_[i].isEmpty();
}

QString ReadAheadSource::readLine()
{
    if (next_ >= lines_.size()) {
        QString line = inner_->readLine();
        lastNotes_ = inner_->notes();
        return line;
    }
    // Advanced before the throw, so a caller that catches LineTooLong gets the following line
    // next.
    const qsizetype i = next_++;
    lastNotes_ = held_[i].notes;
    if (held_[i].tooLong)
        throw Error(ErrorKind::LineTooLong, held_[i].tooLongMessage);
    return lines_[i];
}

QStringList ReadAheadSource::notes() const
{
    return lastNotes_;
}

HeadLines readHead(ReadAheadSource &source, int titleLines)
{
    source.readAhead(titleLines + 1);
    // Lines that cannot be read decide nothing: read on past them, so far.
    for (qsizetype i = titleLines; i < qsizetype(titleLines) + kHeadLines && i < source.head().size() && !source.readable(i); ++i)
        source.readAhead(int(i) + 2);
    return headLinesOf(source, titleLines);
}

HeadLines headLinesOf(const ReadAheadSource &source, int titleLines)
{
    const QStringList &lines = source.head();
    HeadLines head;
    if (lines.isEmpty())
        return head;
    auto firstReadableFrom = [&](qsizetype from) -> std::optional<QString> {
        for (qsizetype i = from; i < lines.size(); ++i) {
            if (source.readable(i))
                return lines[i];
        }
        return std::nullopt;
    };
    head.decision = firstReadableFrom(titleLines).value_or(firstReadableFrom(0).value_or(QString()));
    // With 2 title lines this is lines[1]; if only one line is held, it is that one.
    head.header = titleLines > 0 && lines.size() >= titleLines ? lines[titleLines - 1] : lines.first();
    return head;
}

} // namespace agi
