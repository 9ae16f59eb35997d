// Office Open XML workbooks (.xlsx, .xlsm): the workbook part names the
// sheets, its relationships lead to their parts, the shared strings and the
// styles (whose number formats tell dates and percentages from numbers).
#include "cell_text.h"
#include "number_format.h"
#include "xlsx_cells.h"
#include "streamed_xml.h"
#include "workbook.h"
#include "zip_archive.h"

#include "values/error.h"

#include <QDir>
#include <QHash>

namespace agi::workbook_detail {
namespace {

using Token = QXmlStreamReader::TokenType;

// Matches on the local name, so "r:id" is found as "id" whatever prefix the part gives it, while
// "sheetId" does not match. A missing attribute gives an empty view, the same as an empty one. The
// view holds only until the reader moves to its next token.
QStringView attribute(const QXmlStreamReader &xml, QStringView localName)
{
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        if (a.name() == localName)
            return a.value();
    }
    return {};
}

// A relationship's target as a member name, relative to the part's folder.
QString memberOf(const QString &folder, const QString &target)
{
    // A target with a leading slash counts from the root of the package. Member names in the zip
    // have no such slash, so "/xl/styles.xml" becomes "xl/styles.xml".
    if (target.startsWith(u'/'))
        return target.mid(1);
    // With folder "xl", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and
    // "../custom/a.xml" becomes "custom/a.xml"; the zip knows members only by such a resolved
    // name.
    return QDir::cleanPath(folder.isEmpty() ? target : folder + u'/' + target);
}

// The relationships of a part: id to member, and type to member.
struct Relationships {
    QHash<QString, QString> byId;
    // A later relationship of the same type replaces an earlier one, so this map serves types of
    // which a part has one. Sheets, which share a type, are looked up by id.
    QHash<QString, QString> byType;     // the last part of the type ("sharedStrings")
    QHash<QString, QString> typeById;   // the last part of each one's type ("worksheet", "chartsheet")
};

// A part without a relationships member gives three empty maps and no error; the caller then falls
// back on a default or finds no part for an id.
Relationships readRelationships(const ZipArchive &zip, const QString &member, const QString &folder)
{
    Relationships rels;
    if (!zip.contains(member))
        return rels;
    StreamedXml xml(zip.open(member), member);
    for (Token t = xml.next(); t != Token::EndDocument; t = xml.next()) {
        if (t == Token::StartElement && xml.reader().name() == u"Relationship") {
            const QString target = memberOf(folder, attribute(xml.reader(), u"Target").toString());
            rels.byId.insert(attribute(xml.reader(), u"Id").toString(), target);
            // The type is a URI of which only the piece after the last slash is kept, so the
            // transitional and the strict form of the format give the same word.
            const QString type = attribute(xml.reader(), u"Type").toString().section(u'/', -1);
            rels.byType.insert(type, target);
            rels.typeById.insert(attribute(xml.reader(), u"Id").toString(), type);
        }
    }
    return rels;
}


} // namespace

// Gives the first cell's column and both row numbers: "A2:C4" becomes column 0, rows 2 to 4.
// "A2:C2" stays within one row and gives nothing, as does a range without a colon or one outside
// the sheet's limits.
std::optional<MergedArea> mergedRowsOf(QStringView range)
{
    const qsizetype colon = range.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    // Skips the letters and reads the rest as the row, "AB12" giving 12. A cell without a readable
    // number gives 0, which the check on firstRow or lastRow below then refuses.
    auto rowOf = [](QStringView cell) {
        qsizetype i = 0;
        while (i < cell.size() && cell[i].isLetter())
            ++i;
        bool ok = false;
        const qint64 row = cell.sliced(i).toLongLong(&ok);
        return ok ? row : qint64(0);
    };
    const QStringView first = range.first(colon), last = range.sliced(colon + 1);
    const int column = columnOfReference(first);
    const qint64 firstRow = rowOf(first), lastRow = rowOf(last);
    // The column is -1 when the first cell has no letters and kMostSheetColumns when it lies too
    // far right, so both ends are tested.
    if (column < 0 || column >= kMostSheetColumns || firstRow < 1 || lastRow <= firstRow || lastRow > kMostSheetRows)
        return std::nullopt;
    return MergedArea{column, firstRow, lastRow};
}

QString cellPosition(int column, qint64 row)
{
    QString name;
    // Column letters count without a zero, hence the n - 1 in each step. Column 27 starts as n =
    // 28: 27 % 26 = 1 gives "B", then n = 27 / 26 = 1 gives "A", together "AB".
    for (qint64 n = qint64(column) + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
    return name + QString::number(row);
}

// Expects a column already checked against the sheet's limits, since the row's lists are grown to
// hold it. The value's own text goes into cells; shown and asNumber are filled beside it only when
// they add something.
void storeXlsxCell(SheetRow &row, int column, QStringView reference, QStringView type, int styleIndex, QString value,
                   const QString &inlineText, bool hasValue, bool hasFormula, const XlsxCellFormats &formats)
{
    if (!hasValue) {
        if (hasFormula)
            row.errors.append(formulaWithoutResultNote(reference.isEmpty() ? cellPosition(column, row.number) : reference.toString()));
        return;
    }
    QString text, shown, asNumber;
    if (type == u"s") {
        bool ok = false;
        // The value of a shared text is its position in the shared strings. A position that is no
        // number or lies outside the list stops the reading, as the cell's text cannot be known.
        const qsizetype index = value.toLongLong(&ok);
        if (!ok || index < 0 || index >= qsizetype(formats.shared.size()))
            throw Error(ErrorKind::File, QStringLiteral("cel %1 verwijst naar een tekst die er niet is").arg(reference));
        text = formats.shared[size_t(index)];
        // A text that reads as a number in Dutch notation keeps that reading beside it. A null
        // string means there is none, and nothing is stored below. Counting rows does not need it.
        asNumber = formats.countOnly ? QString() : dutchNumberText(text);
    } else if (type == u"inlineStr") {
        text = inlineText;
        asNumber = formats.countOnly ? QString() : dutchNumberText(text);
    } else if (type == u"str") {
        text = value;
        asNumber = formats.countOnly ? QString() : dutchNumberText(text);
    } else if (type == u"b") {
        // Whatever is not "1" after trimming counts as false, an empty value included.
        text = value.trimmed() == u"1" ? QStringLiteral("1") : QStringLiteral("0");
    } else if (type == u"e") {
        // The error goes to the row's notes under the cell's position, and the column itself gets
        // no text.
        row.errors.append(QStringLiteral("%1: %2").arg(reference.isEmpty() ? cellPosition(column, row.number) : reference.toString(), value));
        return;
    } else if (type == u"d") {
        // "2024-01-31T10:00:00" becomes "2024-01-31 10:00:00".
        text = value.replace(u'T', u' ');
    } else {
        // A style index outside the list falls back on a plain number, so a cell with an unknown
        // format is still read.
        const NumberShape shape = styleIndex >= 0 && styleIndex < int(formats.styles.size()) ? formats.styles[size_t(styleIndex)]
                                                                                     : NumberShape::Plain;
        // Stays null when only counting, when the index has no format, or when the format would
        // not show the number otherwise; the formatting below is then left out.
        const NumberFormat *format = !formats.countOnly && formats.numberFormats && styleIndex >= 0
                                         && styleIndex < int(formats.numberFormats->size())
                                         && (*formats.numberFormats)[size_t(styleIndex)].showsOtherwise()
                                         ? &(*formats.numberFormats)[size_t(styleIndex)]
                                         : nullptr;
        bool ok = false;
        // Only counted, or a plain number written plainly (the usual cell):
        // the value's own text, unread.
        const bool asItStands = formats.countOnly || (shape == NumberShape::Plain && !format && isPlainDecimal(value));
        // When the value is taken as it stands, ok stays false and number is not used: the branch
        // below tests asItStands first.
        const double number = asItStands ? 0 : cellNumber(value, &ok);
        if (format && ok)
            shown = format->shown(number, formats.date1904);
        if (asItStands || !ok) {
            // Not a number, or only counted: either way a text that is
            // empty only when the value is.
            text = value;
        } else if (shape == NumberShape::Percent) {
            text = plainDecimal(number, 2);
        } else if (shape == NumberShape::Plain) {
            text = plainDecimal(number);
        } else {
            text = serialDateText(number, formats.date1904, shape);
        }
    }
    // The lists only grow, to just past this column. A first cell in column 5 makes six entries,
    // of which 0 to 4 stay empty texts.
    if (row.cells.size() <= size_t(column))
        row.cells.resize(size_t(column) + 1);
    // Kept only where it differs from the cell's text. The shown and asNumber lists can therefore
    // be shorter than cells, and a reader must check their size before indexing.
    if (!shown.isNull() && shown != text) {
        if (row.shown.size() <= size_t(column))
            row.shown.resize(size_t(column) + 1);
        row.shown[size_t(column)] = shown;
    }
    if (!asNumber.isNull()) {
        if (row.asNumber.size() <= size_t(column))
            row.asNumber.resize(size_t(column) + 1);
        row.asNumber[size_t(column)] = asNumber;
    }
    row.cells[size_t(column)] = text;
}

namespace {

// Walks the sheet part once, forward only, giving one row for each call of next(). Merged areas
// are gathered along the way; they stand after the sheet data, so mergedAreas() is complete only
// once next() has returned false.
class XlsxRows : public SheetRows {
public:
    XlsxRows(std::unique_ptr<QIODevice> device, const QString &part, const XlsxCellFormats &formats)
        : xml_(std::move(device), part), formats_(formats)
    {
    }

    bool next(SheetRow &row) override
    {
        for (Token t = xml_.next(); t != Token::EndDocument; t = xml_.next()) {
            if (t == Token::StartElement && xml_.reader().name() == u"mergeCell") {
                if (const std::optional<MergedArea> area = mergedRowsOf(attribute(xml_.reader(), u"ref")))
                    merged_.push_back(*area);
                continue;
            }
            if (t != Token::StartElement || xml_.reader().name() != u"row")
                continue;
            const QStringView r = attribute(xml_.reader(), u"r");
            // A row without a number follows the one before it; lastRow_ starts at 0, so the first
            // becomes row 1.
            row.number = r.isEmpty() ? lastRow_ + 1 : r.toLongLong();
            // Rows must climb: after row 5, another 5 or a 4 is refused. An unreadable number
            // converts to 0 and is refused here too.
            if (row.number <= lastRow_ || row.number > kMostSheetRows)
                throw Error(ErrorKind::File, QStringLiteral("rij %1 van het werkblad is ongeldig").arg(r.toString()));
            lastRow_ = row.number;
            // The caller may pass the same SheetRow again and again, so whatever the previous row
            // left is cleared before reading.
            row.repeat = 1;
            row.cells.clear();
            row.errors.clear();
            row.shown.clear();
            row.asNumber.clear();
            readRow(row);
            return true;
        }
        return false;
    }

    std::vector<MergedArea> mergedAreas() const override { return merged_; }

private:
    // Starts with the reader on the row's start tag and reads through its end tag, so that next()
    // goes on at the following element.
    void readRow(SheetRow &row)
    {
        // One before the first column, so a first cell without a reference lands in column 0.
        int column = -1;
        for (;;) {
            const Token t = xml_.next();
            if (t == Token::EndElement && xml_.reader().name() == u"row")
                return;
            if (t == Token::EndDocument)
                return;
            if (t != Token::StartElement)
                continue;
            // Other children of a row are skipped whole, so that nothing nested in them is taken
            // for a cell.
            if (xml_.reader().name() != u"c") {
                xml_.skipElement();
                continue;
            }
            // Copied: the reader's attributes change with the next token.
            const QString reference = attribute(xml_.reader(), u"r").toString();
            const int at = reference.isEmpty() ? column + 1 : columnOfReference(reference);
            // Cells must climb within the row just as rows do. A reference without letters gives
            // column -1 and one beyond the limit gives kMostSheetColumns, so this test refuses
            // both.
            if (at <= column || at >= kMostSheetColumns)
                throw Error(ErrorKind::File, QStringLiteral("cel %1 van het werkblad is ongeldig").arg(reference));
            column = at;
            const QString type = attribute(xml_.reader(), u"t").toString();
            // Can stay a view, as it is turned into a number before the reader moves on. A cell
            // without a style uses cell format 0.
            const QStringView style = attribute(xml_.reader(), u"s");
            const int styleIndex = style.isEmpty() ? 0 : style.toInt();
            QString value, inlineText;
            bool hasValue = false, hasFormula = false;
            // Gathers the cell's children up to its end tag before storing anything, since the
            // meaning of the value depends on the type and on whether a formula came with it.
            for (;;) {
                const Token c = xml_.next();
                if (c == Token::EndElement && xml_.reader().name() == u"c")
                    break;
                if (c == Token::EndDocument)
                    break;
                if (c != Token::StartElement)
                    continue;
                if (xml_.reader().name() == u"v") {
                    value = xml_.elementText();
                    hasValue = true;
                } else if (xml_.reader().name() == u"is") {
                    // Read with the same two names as a shared string, so that a text comes out
                    // alike in either place.
                    inlineText = xml_.elementText(u"rPh", u"t");
                    hasValue = true;
                } else {
                    // Only the presence of a formula matters, its content is skipped. The "or"
                    // keeps it noted when another element follows.
                    hasFormula = hasFormula || xml_.reader().name() == u"f";
                    xml_.skipElement();
                }
            }
            storeXlsxCell(row, column, reference, type, styleIndex, std::move(value), inlineText, hasValue, hasFormula,
                          formats_);
        }
    }

    StreamedXml xml_;
    // The copy still refers to the book's shared strings, styles and number formats, so the book
    // must outlive its rows.
    XlsxCellFormats formats_;
    qint64 lastRow_ = 0;
    std::vector<MergedArea> merged_;
};

// The constructor reads all that the sheets have in common; rows() then opens a sheet part each
// time it is called, so a sheet can be read more than once. The archive is held by reference and
// must outlive the book.
class XlsxBook : public Book {
public:
    explicit XlsxBook(const ZipArchive &zip) : zip_(zip)
    {
        const Relationships root = readRelationships(zip, QStringLiteral("_rels/.rels"), QString());
        // An archive whose root relationships are missing or name no workbook is tried at the
        // usual place.
        const QString workbook = root.byType.value(QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml"));
        const QString folder = workbook.section(u'/', 0, -2);
        // A part's relationships sit in a "_rels" folder beside it: "xl/workbook.xml" has
        // "xl/_rels/workbook.xml.rels".
        const QString relsPart = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/")
            + workbook.section(u'/', -1) + QStringLiteral(".rels");
        const Relationships rels = readRelationships(zip, relsPart, folder);

        StreamedXml xml(zip.open(workbook), workbook);
        for (Token t = xml.next(); t != Token::EndDocument; t = xml.next()) {
            if (t != Token::StartElement)
                continue;
            if (xml.reader().name() == u"workbookPr") {
                const QStringView flag = attribute(xml.reader(), u"date1904");
                date1904_ = flag == u"1" || flag == u"true";
            } else if (xml.reader().name() == u"sheet") {
                const QString id = attribute(xml.reader(), u"id").toString();
                const QString part = rels.byId.value(id);
                if (part.isEmpty())
                    throw Error(ErrorKind::File, QStringLiteral("het werkblad %1 heeft geen onderdeel").arg(attribute(xml.reader(), u"name").toString()));
                // The four lists grow together, so one index means the same sheet in each of them.
                sheets.append(attribute(xml.reader(), u"name").toString());
                parts_.append(part);
                const QStringView state = attribute(xml.reader(), u"state");
                hidden.push_back(state == u"hidden" || state == u"veryHidden");
                // A chart sheet is listed too, which keeps the order of the workbook, but is
                // marked as having no cells.
                withoutCells.push_back(rels.typeById.value(id) != u"worksheet");
            }
        }
        // Both parts are optional. Without shared strings the list stays empty, and a cell that
        // refers to one is refused when it is stored.
        if (const QString part = rels.byType.value(QStringLiteral("sharedStrings")); !part.isEmpty() && zip.contains(part))
            readSharedStrings(part);
        if (const QString part = rels.byType.value(QStringLiteral("styles")); !part.isEmpty() && zip.contains(part))
            readStyles(part);
    }

    std::unique_ptr<SheetRows> rows(int index, bool countOnly) override
    {
        const QString part = parts_[index];
        // The fast scanner, with the XML reader behind it for any other form.
        return scannedSheetRows(zip_.open(part), {shared_, styles_, date1904_, countOnly, &numberFormats_},
                                [this, part, countOnly] {
                                    // Opens the part anew, because the scanner's device is
                                    // sequential and partly read by then. The function holds this
                                    // book, which must still exist when it is called.
                                    return readSheetRows(zip_.open(part), part, {shared_, styles_, date1904_, countOnly, &numberFormats_});
                                });
    }

private:
    void readSharedStrings(const QString &part)
    {
        StreamedXml xml(zip_.open(part), part);
        for (Token t = xml.next(); t != Token::EndDocument; t = xml.next()) {
            // Each item is added, an empty one too, because cells refer to these texts by
            // position.
            if (t == Token::StartElement && xml.reader().name() == u"si")
                shared_.push_back(xml.elementText(u"rPh", u"t"));
        }
    }

    // Works in one pass: the number formats stand before the cell formats in the part, so the
    // custom codes are known when a cell format asks for them.
    void readStyles(const QString &part)
    {
        QHash<int, NumberShape> custom;
        QHash<int, QString> customCodes;
        StreamedXml xml(zip_.open(part), part);
        // The same "xf" element also describes named styles, outside cellXfs. Counting those as
        // well would shift the index that a cell's style refers to.
        bool inCellFormats = false;
        for (Token t = xml.next(); t != Token::EndDocument; t = xml.next()) {
            if (t == Token::EndElement && xml.reader().name() == u"cellXfs")
                inCellFormats = false;
            if (t != Token::StartElement)
                continue;
            const QStringView name = xml.reader().name();
            if (name == u"numFmt") {
                const QString code = attribute(xml.reader(), u"formatCode").toString();
                custom.insert(attribute(xml.reader(), u"numFmtId").toInt(), shapeOfFormatCode(code));
                customCodes.insert(attribute(xml.reader(), u"numFmtId").toInt(), code);
            } else if (name == u"cellXfs") {
                inCellFormats = true;
            } else if (name == u"xf" && inCellFormats) {
                const int id = attribute(xml.reader(), u"numFmtId").toInt();
                // A format defined in the workbook goes before the built-in one with the same id.
                // Both lists get an entry for each cell format, so one style index serves both.
                styles_.push_back(custom.contains(id) ? custom.value(id) : shapeOfBuiltInFormat(id));
                numberFormats_.emplace_back(customCodes.contains(id) ? customCodes.value(id) : builtInFormatCode(id));
            }
        }
    }

    const ZipArchive &zip_;
    QStringList parts_;
    std::vector<QString> shared_;
    std::vector<NumberShape> styles_;
    std::vector<NumberFormat> numberFormats_; // by cell format, its number format, read once
    bool date1904_ = false;
};

} // namespace

// Reads the letters as a number in base 26 with A as 1, then counts from 0: "AB12" gives 1, then 1
// * 26 + 2 = 28, so column 27. No letters give -1.
int columnOfReference(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter(); ++i) {
        column = column * 26 + (reference[i].toUpper().unicode() - u'A' + 1);
        // Stopping here keeps a long run of letters from overflowing the int. The result is one
        // past the last valid column, which the callers refuse.
        if (column > kMostSheetColumns)
            return kMostSheetColumns;
    }
    return i == 0 ? -1 : column - 1;
}

std::unique_ptr<SheetRows> readSheetRows(std::unique_ptr<QIODevice> device, const QString &part, const XlsxCellFormats &formats)
{
    return std::make_unique<XlsxRows>(std::move(device), part, formats);
}

std::unique_ptr<Book> openXlsx(const ZipArchive &archive)
{
    return std::make_unique<XlsxBook>(archive);
}

} // namespace agi::workbook_detail
