#include "file_shape.h"

#include "line_reader.h"
#include "quoted_records.h"
#include "read_ahead.h"
#include "text_encoding.h"
#include "values/error.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <map>

namespace agi {
namespace {

// Lines already read, as a source: records are joined from them as the run joins them.
class ListSource : public LineSource {
public:
    explicit ListSource(const QStringList &lines) : lines_(lines) {}
    bool atEnd() override { return next_ >= lines_.size(); }
    QString readLine() override { return lines_.at(next_++); }
    bool readFailed() const override { return false; }
    void close() override {}

private:
    const QStringList &lines_;
    qsizetype next_ = 0;
};

// The records of the lines, joined over line ends inside quotes; a record
// the head ends inside is left out, as its end is not known.
QStringList recordsOf(const QStringList &lines, const QString &separator)
{
    QuotedRecordSource source(std::make_unique<ListSource>(lines), separator, kShapeChars * 4);
    QStringList records;
    while (!source.atEnd()) {
        QString record = source.readLine();
        if (!source.notes().isEmpty())
            break;
        records.append(std::move(record));
    }
    return records;
}

struct Cut {
    QString separator;
    bool quoted = false;
    QStringList records;
    QList<Cells> cells;       // of each record (views into the splitter's copies)
    QList<QStringList> texts; // the same, as texts
    int width = 0;            // the number of cells most records have
    double share = 0;         // the share of non-empty records that have it
};

Cut cutWith(const QStringList &lines, const QString &separator, bool quoted)
{
    Cut cut;
    cut.separator = separator;
    cut.quoted = quoted;
    cut.records = quoted ? recordsOf(lines, separator) : lines;
    CellSplitter splitter(quoted);
    std::map<int, int> widths;
    int nonEmpty = 0;
    for (const QString &record : std::as_const(cut.records)) {
        QStringList texts;
        for (QStringView cell : splitter.split(record, separator))
            texts.append(cell.toString());
        if (!record.isEmpty()) {
            ++nonEmpty;
            ++widths[int(texts.size())];
        }
        cut.texts.append(std::move(texts));
    }
    // The most common width; of two as common, the wider.
    int best = 0;
    for (const auto &[width, count] : widths) {
        if (count >= best) {
            best = count;
            cut.width = width;
        }
    }
    cut.share = nonEmpty > 0 ? double(best) / nonEmpty : 0;
    return cut;
}

bool cutsIntoColumns(const Cut &cut)
{
    return cut.width >= 2 && cut.share >= 0.8;
}

// Whether a cut is better than another: more alike, then more cells.
bool better(const Cut &a, const Cut &b)
{
    if (cutsIntoColumns(a) != cutsIntoColumns(b))
        return cutsIntoColumns(a);
    if (std::abs(a.share - b.share) > 0.02)
        return a.share > b.share;
    return a.width > b.width;
}

bool startsQuoted(const Cut &plain)
{
    for (const QStringList &cells : plain.texts) {
        for (const QString &cell : cells) {
            if (cell.startsWith(u'"'))
                return true;
        }
    }
    return false;
}

bool hasDigit(QStringView cell)
{
    return std::any_of(cell.begin(), cell.end(), [](QChar c) { return c.isDigit(); });
}

int nonEmptyCells(const QStringList &cells)
{
    return int(std::count_if(cells.begin(), cells.end(), [](const QString &cell) { return !cell.trimmed().isEmpty(); }));
}

// The decimal sign the number cells of the body are written with: votes
// for the comma and for the point; "1.234" and "1,234" vote for neither.
void countDecimalVotes(const QList<QStringList> &rows, int &comma, int &point)
{
    static const QRegularExpression commaFraction(QStringLiteral(R"(^[-+]?\d+,(\d{1,2}|\d{4,})$)"));
    static const QRegularExpression pointFraction(QStringLiteral(R"(^[-+]?\d+\.(\d{1,2}|\d{4,})$)"));
    static const QRegularExpression commaGrouped(QStringLiteral(R"(^[-+]?\d{1,3}(\.\d{3})+(,\d+)$|^[-+]?\d{1,3}(\.\d{3}){2,}$)"));
    static const QRegularExpression pointGrouped(QStringLiteral(R"(^[-+]?\d{1,3}(,\d{3})+(\.\d+)$|^[-+]?\d{1,3}(,\d{3}){2,}$)"));
    for (const QStringList &cells : rows) {
        for (const QString &raw : cells) {
            const QString cell = raw.trimmed();
            if (cell.size() < 3 || !hasDigit(cell))
                continue;
            if (commaFraction.match(cell).hasMatch() || commaGrouped.match(cell).hasMatch())
                ++comma;
            else if (pointFraction.match(cell).hasMatch() || pointGrouped.match(cell).hasMatch())
                ++point;
        }
    }
}

} // namespace

QString separatorName(const QString &separator)
{
    if (separator == u";")
        return QStringLiteral("puntkomma");
    if (separator == u"\t")
        return QStringLiteral("tab");
    if (separator == u",")
        return QStringLiteral("komma");
    if (separator == u"|")
        return QStringLiteral("verticale streep");
    return QStringLiteral("scheidingsteken '%1'").arg(separator);
}

SourceFormat FileShape::format() const
{
    SourceFormat format;
    format.separator = separator == u"\t"  ? SeparatorChoice::Tab
                       : separator == u"," ? SeparatorChoice::Comma
                       : separator == u"|" ? SeparatorChoice::Pipe
                                           : SeparatorChoice::Semicolon;
    format.quotedCells = quotedCells;
    format.decimalComma = decimalComma;
    format.titleLines = titleLines;
    return format;
}

QString FileShape::description() const
{
    QStringList parts{separatorName(separator)};
    if (quotedCells)
        parts.append(QStringLiteral("cellen tussen aanhalingstekens"));
    parts.append(decimalComma ? QStringLiteral("decimale komma") : QStringLiteral("decimale punt"));
    parts.append(titleLines == 0   ? QStringLiteral("geen kopregels")
                 : titleLines == 1 ? QStringLiteral("1 kopregel")
                                   : QStringLiteral("%1 kopregels").arg(titleLines));
    parts.append(QString::fromLatin1(encoding));
    return parts.join(QStringLiteral(", "));
}

std::optional<int> titleLinesOf(const QList<QStringList> &rows, int width)
{
    // The column the body's group numbers are in: the first that holds a
    // digit on nearly every line of the common width in the latter half of
    // the head, below any title lines.
    QList<const QStringList *> body;
    for (const QStringList &cells : rows) {
        if (cells.size() == width)
            body.append(&cells);
    }
    body = body.mid(body.size() / 2);
    int groupColumn = -1;
    for (int column = 0; column < width && groupColumn < 0 && !body.isEmpty(); ++column) {
        const auto digits = std::count_if(body.begin(), body.end(), [&](const QStringList *cells) { return hasDigit((*cells)[column]); });
        if (digits >= 0.8 * double(body.size()))
            groupColumn = column;
    }
    if (groupColumn < 0)
        return std::nullopt;

    // Title lines: the leading lines of another width, without a digit where
    // the group numbers are, or padded out from one cell.
    qsizetype titles = 0;
    for (; titles + 1 < rows.size(); ++titles) {
        const QStringList &cells = rows[titles];
        const bool padded = width >= 3 && nonEmptyCells(cells) <= 1;
        if (cells.size() == width && hasDigit(cells[groupColumn]) && !padded)
            break;
    }
    return int(std::min<qsizetype>(titles, kMostTitleLines));
}

FileShape recogniseShape(const QStringList &allLines, QByteArrayView firstBytes, const QByteArray &fallbackEncoding)
{
    // Judged by the head only, so that any file costs the same.
    QStringList lines;
    qsizetype chars = 0;
    for (const QString &line : allLines) {
        if (lines.size() >= kShapeLines || chars + line.size() > kShapeChars)
            break;
        chars += line.size();
        lines.append(line);
    }
    if (lines.isEmpty() && !allLines.isEmpty())
        lines.append(allLines.first().left(kShapeChars));

    FileShape shape;
    shape.encoding = recogniseEncoding(firstBytes, fallbackEncoding);
    shape.encodingSure = !markedEncoding(firstBytes).isEmpty() || hasNonAscii(firstBytes.first(std::min(firstBytes.size(), kEncodingHeadBytes)));

    // The separator that cuts the lines most alike, quotes taken into account.
    std::vector<Cut> cuts;
    for (const QString &separator : {QStringLiteral(";"), QStringLiteral("\t"), QStringLiteral(","), QStringLiteral("|")}) {
        Cut plain = cutWith(lines, separator, false);
        if (startsQuoted(plain)) {
            Cut quoted = cutWith(lines, separator, true);
            cuts.push_back(better(plain, quoted) ? std::move(plain) : std::move(quoted));
        } else {
            cuts.push_back(std::move(plain));
        }
    }
    size_t best = 0;
    for (size_t i = 1; i < cuts.size(); ++i) {
        if (better(cuts[i], cuts[best]))
            best = i;
    }
    const Cut &cut = cuts[best];
    shape.separator = cut.separator;
    shape.separatorSure = cutsIntoColumns(cut);
    for (size_t i = 0; i < cuts.size(); ++i) {
        // Another separator that cuts as well into as many columns leaves it open.
        if (i != best && cutsIntoColumns(cuts[i]) && cuts[i].width == cut.width && !better(cut, cuts[i]))
            shape.separatorSure = false;
    }

    // Quoted cells: cells that begin with a quote and are cut better read as such.
    const Cut plain = cutWith(lines, cut.separator, false);
    shape.quotedCells = cut.quoted;
    shape.quotesSure = shape.separatorSure;
    if (cut.quoted) {
        // Reading without quotes changes the cells only when a quoted cell
        // holds the separator, a line break or a doubled quote.
        shape.quotesMatter = cut.records.size() != plain.records.size() || cut.records.join(u'\n').contains(QStringLiteral("\"\""));
        for (qsizetype i = 0; !shape.quotesMatter && i < cut.texts.size() && i < plain.texts.size(); ++i)
            shape.quotesMatter = cut.texts[i].size() != plain.texts[i].size();
    }

    if (shape.separatorSure) {
        if (const std::optional<int> titles = titleLinesOf(cut.texts, int(cut.width))) {
            shape.titleLines = *titles;
            shape.titlesSure = true;
        }
    }

    // The decimal sign, from the number cells below the titles.
    int comma = 0, point = 0;
    countDecimalVotes(cut.texts.mid(shape.titleLines), comma, point);
    shape.decimalComma = comma > point;
    shape.decimalSure = (comma > 0) != (point > 0);
    return shape;
}

FileShape recogniseFile(const QString &path, const QByteArray &fallbackEncoding)
{
    if (!QFileInfo(path).isFile()) {
        FileShape unknown;
        unknown.encoding = fallbackEncoding;
        return unknown;
    }
    auto reader = std::make_unique<LineReader>(fallbackEncoding);
    LineReader &text = *reader;
    text.recogniseEncoding();
    text.open(path);
    ReadAheadSource head(std::move(reader));
    head.readAhead(kShapeLines, kShapeChars);
    return recogniseShape(head.head(), text.firstBytes(), fallbackEncoding);
}

FileShape shapeInUse(const SourceFormat &format, const QString &separator, QByteArrayView firstBytes, const QByteArray &encoding)
{
    FileShape shape;
    shape.separator = separator;
    shape.quotedCells = format.quotedCells;
    shape.decimalComma = format.decimalComma;
    shape.titleLines = format.titleLines;
    // The reader follows a byte-order mark whatever the code page.
    const QByteArray marked = markedEncoding(firstBytes);
    shape.encoding = marked.isEmpty() ? encoding : marked;
    return shape;
}

bool surelyDiffers(const FileShape &recognised, const FileShape &inUse, QByteArrayView firstBytes)
{
    if (recognised.encodingSure && hasNonAscii(firstBytes) && recognised.encoding.compare(inUse.encoding, Qt::CaseInsensitive) != 0)
        return true;
    if (recognised.separatorSure && recognised.separator != inUse.separator)
        return true;
    if (recognised.quotesSure && recognised.quotedCells && !inUse.quotedCells && recognised.quotesMatter)
        return true;
    if (recognised.decimalSure && recognised.decimalComma != inUse.decimalComma)
        return true;
    if (recognised.titlesSure && recognised.titleLines != inUse.titleLines)
        return true;
    return false;
}

} // namespace agi
