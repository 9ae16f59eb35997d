// OpenDocument spreadsheets (.ods): content.xml holds every sheet, each a
// table of rows and cells, both of which may stand repeated; trailing
// repeats of empty rows and cells (written by the million) are counted,
// never expanded.
#include "cell_text.h"
#include "number_format.h"
#include "ods_cells.h"
#include "streamed_xml.h"
#include "workbook.h"
#include "zip_archive.h"

#include "values/error.h"

#include <QRegularExpression>

#include <algorithm>

namespace agi::workbook_detail {
namespace {

using Token = QXmlStreamReader::TokenType;

const QString kContent = QStringLiteral("content.xml");

QStringView attribute(const QXmlStreamReader &xml, QStringView localName)
{
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        if (a.name() == localName)
            return a.value();
    }
    return {};
}

qint64 repeatOf(const QXmlStreamReader &xml, QStringView name)
{
    const QStringView text = attribute(xml, name);
    if (text.isEmpty())
        return 1;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n > 0 ? n : 1;
}

// The text of a cell: its paragraphs one per line, with the spaces, tabs and
// line breaks they mark.
QString cellText(StreamedXml &xml)
{
    QString text;
    int paragraphs = 0;
    for (int depth = 1; depth > 0;) {
        const Token t = xml.next();
        if (t == Token::EndDocument)
            break;
        if (t == Token::EndElement) {
            --depth;
            continue;
        }
        if (t == Token::Characters && depth >= 2) {
            text += xml.reader().text();
            continue;
        }
        if (t != Token::StartElement)
            continue;
        const QStringView name = xml.reader().name();
        if (depth == 1 && name == u"p") {
            if (paragraphs++ > 0)
                text += u'\n';
            ++depth;
        } else if (name == u"s") {
            text += QString(qsizetype(std::clamp<qint64>(repeatOf(xml.reader(), u"c"), 1, 1000)), u' ');
            ++depth;
        } else if (name == u"tab") {
            text += u'\t';
            ++depth;
        } else if (name == u"line-break") {
            text += u'\n';
            ++depth;
        } else if (depth == 1 || name == u"annotation" || name == u"note") {
            xml.skipElement(); // comments and the like are not the cell's text
        } else {
            ++depth; // spans, links: their text is the cell's
        }
    }
    return text;
}

// "PT14H05M00S" as "14:05:00".
QString durationText(const QString &value)
{
    static const QRegularExpression pattern(QStringLiteral("^-?P(?:(\\d+)D)?T?(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)(?:[.,]\\d+)?S)?$"));
    const auto match = pattern.match(value);
    if (!match.hasMatch())
        return value;
    const qint64 hours = match.captured(1).toLongLong() * 24 + match.captured(2).toLongLong();
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QChar(u'0'))
        .arg(match.captured(3).toInt(), 2, 10, QChar(u'0'))
        .arg(match.captured(4).toInt(), 2, 10, QChar(u'0'));
}

} // namespace

QString odsTypedValue(QStringView type, const QString &value, QStringView dateValue, QStringView timeValue, QStringView booleanValue)
{
    if (type == u"float" || type == u"currency") {
        bool ok = false;
        return isPlainDecimal(value) ? value : plainDecimal(cellNumber(value, &ok));
    }
    if (type == u"percentage") {
        bool ok = false;
        return plainDecimal(cellNumber(value, &ok), 2);
    }
    if (type == u"date") {
        QString date = dateValue.toString().replace(u'T', u' ');
        if (const qsizetype dot = date.indexOf(u'.'); dot > 0)
            date.truncate(dot);
        return date;
    }
    if (type == u"time")
        return durationText(timeValue.toString());
    if (type == u"boolean")
        return booleanValue == u"true" ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

namespace {

QString columnName(qint64 column)
{
    QString name;
    for (qint64 n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
    return name;
}

} // namespace

void storeOdsCell(SheetRow &row, qint64 &column, qint64 rowNumber, qint64 repeat, bool covered, bool error, QString value,
                  const QString &text, qint64 rowsSpanned)
{
    if (error) {
        row.errors.append(QStringLiteral("%1%2: %3").arg(columnName(column)).arg(rowNumber).arg(text));
        column += repeat;
        return;
    }
    // A typed value is what a number field takes, the text it is shown as
    // what a text field takes; a text that is a Dutch number reads as that
    // number in a number field.
    QString shown, asNumber;
    if (value.isEmpty()) {
        value = covered ? QString() : text;
        asNumber = dutchNumberText(value);
    } else if (!covered && !text.isEmpty() && text != value) {
        shown = text;
    }
    if (value.isEmpty()) {
        column += repeat;
        return;
    }
    // Cells with a value are given in full, up to the sheet's width.
    const qint64 until = std::min<qint64>(column + repeat, kMostSheetColumns);
    if (until > column) {
        row.cells.resize(size_t(until));
        for (qint64 c = column; c < until; ++c)
            row.cells[size_t(c)] = value;
        if (rowsSpanned > 1 && !covered && column < kMostSheetColumns)
            row.spans.emplace_back(int(column), std::min(rowsSpanned, kMostSheetRows));
        for (auto [other, alternative] : {std::pair{&row.shown, &shown}, std::pair{&row.asNumber, &asNumber}}) {
            if (alternative->isNull())
                continue;
            other->resize(size_t(until));
            for (qint64 c = column; c < until; ++c)
                (*other)[size_t(c)] = *alternative;
        }
    }
    column += repeat;
}

namespace {

class OdsRows : public SheetRows {
public:
    // The reader stands just inside the sheet's table element.
    explicit OdsRows(std::unique_ptr<StreamedXml> xml) : xml_(std::move(xml)) {}

    bool next(SheetRow &row) override
    {
        if (ended_)
            return false;
        for (;;) {
            const Token t = xml_->next();
            if (t == Token::EndDocument) {
                ended_ = true;
                return false;
            }
            if (t == Token::EndElement && xml_->reader().name() == u"table") {
                ended_ = true;
                return false;
            }
            if (t != Token::StartElement)
                continue;
            const QStringView name = xml_->reader().name();
            // Header rows and row groups only wrap rows.
            if (name == u"table-header-rows" || name == u"table-rows" || name == u"table-row-group")
                continue;
            if (name != u"table-row") {
                xml_->skipElement();
                continue;
            }
            row.number = nextRow_;
            row.repeat = std::min(repeatOf(xml_->reader(), u"number-rows-repeated"), kMostSheetRows);
            row.cells.clear();
            row.shown.clear();
            row.asNumber.clear();
            row.spans.clear();
            row.errors.clear();
            readRow(row);
            nextRow_ += row.repeat;
            if (row.number > kMostSheetRows) {
                ended_ = true;
                return false;
            }
            row.repeat = std::min(row.repeat, kMostSheetRows - row.number + 1);
            return true;
        }
    }

private:
    void readRow(SheetRow &row)
    {
        qint64 column = 0; // the next cell's column
        for (;;) {
            const Token t = xml_->next();
            if (t == Token::EndDocument || (t == Token::EndElement && xml_->reader().name() == u"table-row"))
                return;
            if (t != Token::StartElement)
                continue;
            const QStringView name = xml_->reader().name();
            if (name != u"table-cell" && name != u"covered-table-cell") {
                xml_->skipElement();
                continue;
            }
            const bool covered = name == u"covered-table-cell";
            const qint64 repeat = repeatOf(xml_->reader(), u"number-columns-repeated");
            bool error = false;
            for (const QXmlStreamAttribute &a : xml_->reader().attributes()) {
                if (a.name() == u"value-type" && a.value() == u"error")
                    error = true;
            }
            const QXmlStreamReader &reader = xml_->reader();
            QString value = odsTypedValue(attribute(reader, u"value-type"), attribute(reader, u"value").toString(),
                                          attribute(reader, u"date-value"), attribute(reader, u"time-value"),
                                          attribute(reader, u"boolean-value"));
            const qint64 rowsSpanned = repeatOf(reader, u"number-rows-spanned");
            storeOdsCell(row, column, nextRow_, repeat, covered, error, std::move(value), cellText(*xml_), rowsSpanned);
        }
    }

    std::unique_ptr<StreamedXml> xml_;
    qint64 nextRow_ = 1;
    bool ended_ = false;
};

class OdsBook : public Book {
public:
    explicit OdsBook(const ZipArchive &zip) : zip_(zip) {}

    // The names take a pass over the whole part: made only when asked for.
    // The first sheet, the usual choice, is read without them.
    QStringList sheetNames() override
    {
        if (!namesRead_) {
            readSheetNames();
            namesRead_ = true;
        }
        return sheets;
    }

    // With no sheet named, the first one shown: found without reading the
    // names of them all (the content is read only as far as that sheet).
    int indexOf(const QString &wanted) override
    {
        if (!wanted.trimmed().isEmpty())
            return Book::indexOf(wanted);
        std::optional<int> first = scannedOdsFirstVisibleSheet(zip_.open(kContent));
        if (!first) {
            QStringList names;
            std::vector<bool> hidden;
            first = readSheetNames(names, hidden, true);
        }
        return std::max(*first, 0);
    }

    std::unique_ptr<SheetRows> rows(int index, bool countOnly = false) override
    {
        return scannedOdsRows(zip_.open(kContent), index, countOnly, [this, index] { return readRows(index); });
    }

private:
    // One pass over the tables, their rows skipped; by the scanner when the
    // part is plain, else by the reader.
    void readSheetNames()
    {
        if (scannedOdsSheetNames(zip_.open(kContent), sheets, hidden))
            return;
        readSheetNames(sheets, hidden);
    }

    // The same by the XML reader; with firstVisible, only up to the first
    // sheet not hidden by its style, whose index it gives (-1: none).
    int readSheetNames(QStringList &names, std::vector<bool> &hiddenSheets, bool firstVisible = false)
    {
        StreamedXml xml(zip_.open(kContent), kContent);
        QStringList hiddenStyles;
        QString style;
        bool tableStyle = false;
        for (Token t = xml.next(); t != Token::EndDocument; t = xml.next()) {
            if (t != Token::StartElement)
                continue;
            const QStringView name = xml.reader().name();
            if (name == u"style") {
                style = attribute(xml.reader(), u"name").toString();
                tableStyle = attribute(xml.reader(), u"family") == u"table";
            } else if (name == u"table-properties" && tableStyle && attribute(xml.reader(), u"display") == u"false") {
                hiddenStyles.append(style);
            } else if (name == u"table") {
                const bool isHidden = hiddenStyles.contains(attribute(xml.reader(), u"style-name").toString());
                if (firstVisible && !isHidden)
                    return int(names.size());
                names.append(attribute(xml.reader(), u"name").toString());
                hiddenSheets.push_back(isHidden);
                xml.skipElement();
            }
        }
        return -1;
    }

    // The sheet's rows by the XML reader.
    std::unique_ptr<SheetRows> readRows(int index)
    {
        auto xml = std::make_unique<StreamedXml>(zip_.open(kContent), kContent);
        int seen = 0;
        for (Token t = xml->next(); t != Token::EndDocument; t = xml->next()) {
            if (t != Token::StartElement || xml->reader().name() != u"table")
                continue;
            if (seen++ == index)
                return std::make_unique<OdsRows>(std::move(xml));
            xml->skipElement();
        }
        throw Error(ErrorKind::File, seen == 0 ? QStringLiteral("het werkboek heeft geen werkbladen")
                                               : QStringLiteral("het werkblad is verdwenen"));
    }

    const ZipArchive &zip_;
    bool namesRead_ = false;
};

} // namespace

std::unique_ptr<Book> openOds(const ZipArchive &archive)
{
    return std::make_unique<OdsBook>(archive);
}

} // namespace agi::workbook_detail
