#include "quoted_records.h"

#include "line_reader.h"

#include "values/error.h"

namespace agi {
namespace {

// Follows the cells of a record as the quoted splitter cuts them, one piece
// of text after another, to tell whether the text so far ends inside quotes.
class QuoteScanner {
public:
    explicit QuoteScanner(QStringView separator) : separator_(separator) {}

    void scan(QStringView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            switch (state_) {
            case State::QuoteSeen:
                if (c == u'"') {
                    state_ = State::Quoted; // "" is one quote
                    continue;
                }
                state_ = State::Plain; // the cell's quotes are closed
                [[fallthrough]];
            case State::Plain:
            case State::CellStart:
                if (!separator_.isEmpty() && text.sliced(i).startsWith(separator_)) {
                    i += separator_.size() - 1;
                    state_ = State::CellStart;
                } else if (state_ == State::CellStart && c == u'"') {
                    state_ = State::Quoted;
                } else {
                    state_ = State::Plain;
                }
                break;
            case State::Quoted:
                if (c == u'"')
                    state_ = State::QuoteSeen;
                break;
            }
        }
    }
    // Whether a line end here falls inside a quoted cell.
    bool inside() const { return state_ == State::Quoted; }

private:
    enum class State { CellStart, Plain, Quoted, QuoteSeen };
    QStringView separator_;
    State state_ = State::CellStart;
};

} // namespace

QString unterminatedQuoteNote()
{
    return QStringLiteral("het bestand eindigt binnen een cel tussen aanhalingstekens");
}

QuotedRecordSource::QuotedRecordSource(std::unique_ptr<LineSource> inner, QString separator, qsizetype maxChars)
    : inner_(std::move(inner)), separator_(std::move(separator)), maxChars_(maxChars)
{
}

QString QuotedRecordSource::readLine()
{
    notes_.clear();
    QString record = inner_->readLine();
    QuoteScanner scanner(separator_);
    scanner.scan(record);
    bool tooLong = false;
    while (scanner.inside()) {
        if (inner_->atEnd()) {
            notes_.append(unterminatedQuoteNote());
            break;
        }
        QString next;
        try {
            next = inner_->readLine();
        } catch (const Error &e) {
            // A physical line beyond the bound inside the cell: the record is too long.
            if (e.kind() != ErrorKind::LineTooLong)
                throw;
            tooLong = true;
            continue;
        }
        if (tooLong || record.size() + next.size() + 1 > maxChars_) {
            // Read on to the record's end, holding nothing more of it.
            tooLong = true;
            record.clear();
            scanner.scan(u"\n");
            scanner.scan(next);
            continue;
        }
        record += u'\n';
        record += next;
        scanner.scan(QStringView(record).last(next.size() + 1));
    }
    if (tooLong)
        throw Error(ErrorKind::LineTooLong,
                    QStringLiteral("De regel is langer dan %1 MiB en wordt overgeslagen").arg((maxChars_ * 2) >> 20));
    return record;
}

qint64 countQuotedRecords(const QString &path, const QByteArray &encoding, const QString &separator)
{
    auto reader = std::make_unique<LineReader>(encoding);
    reader->open(path);
    QuotedRecordSource records(std::move(reader), separator, kMaxLineBytes / 2);
    return countRecords(records, path);
}

} // namespace agi
