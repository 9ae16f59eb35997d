// The two paths a sheet part of an .xlsx is read on, the fast scanner (with
// the XML reader behind it) and the XML reader alone, give the same rows or
// the same refusal for every part a generator makes: plain parts as
// spreadsheet programs write them, and the same with prefixes, namespace
// declarations, duplicate attributes, character references, CDATA,
// comments and text that is no XML mixed in.
#include "source/cell_text.h"
#include "source/workbook.h"
#include "source/xlsx_cells.h"
#include "values/error.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

using namespace agi;
using namespace agi::workbook_detail;

namespace {

// What a path made of a part: its rows, then the refusal if it refused.
struct Reading {
    QStringList rows; // each row as number, repeat, cells and errors, joined
    // Empty as long as the part was read to its end; otherwise the message of the Error that
    // readAll caught.
    QString refusal;
    // A refused part is refused whole (the line count reads it through
    // before any line is taken), so of a refused part only that it was
    // refused is compared: the reader decodes ahead of what it gives, so
    // which of two faults it names first depends on how it was fed.
    bool operator==(const Reading &other) const
    {
        // Two refusals are equal whatever their messages and the rows given before them; a refusal
        // against a full reading is unequal even if the rows match; only two full readings compare
        // row by row.
        return refusal.isEmpty() == other.refusal.isEmpty() && (!refusal.isEmpty() || rows == other.rows);
    }
};

// A null cell and an empty one stay apart ("<null>" against "[]"), and the brackets keep blanks at
// the ends visible. Row 3 with repeat 1, a null cell and " a " becomes "3 1 <null> [ a ] errors:".
QString describe(const SheetRow &row)
{
    QStringList parts{QString::number(row.number), QString::number(row.repeat)};
    for (const QString &cell : row.cells)
        parts.append(cell.isNull() ? QStringLiteral("<null>") : u'[' + cell + u']');
    parts.append(QStringLiteral("errors:") + row.errors.join(u'|'));
    return parts.join(u' ');
}

Reading readAll(SheetRows &rows)
{
    Reading reading;
    try {
        SheetRow row;
        // (A generated part has few rows; the bound only stops a runaway.)
        for (int i = 0; i < 1000 && rows.next(row); ++i)
            reading.rows.append(describe(row));
        // Asked for after the rows, as mergeCells follows sheetData in the part. The areas join
        // the same list, so a difference in them counts like one in a row, and an Error thrown
        // here is a refusal too.
        for (const MergedArea &area : rows.mergedAreas())
            reading.rows.append(QStringLiteral("merged %1 %2-%3").arg(area.column).arg(area.firstRow).arg(area.lastRow));
    } catch (const Error &e) {
        reading.refusal = e.message();
    }
    return reading;
}

std::unique_ptr<QIODevice> deviceOf(const QByteArray &bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    // The data must be set before the buffer is opened, since an open QBuffer ignores setData. The
    // buffer keeps its own QByteArray, so the device may outlive the argument.
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// Cells of type "s" draw an index from 0 to 2, so 2 points just past these two entries. The blanks
// around the second one show up if only one path trims.
const std::vector<QString> kShared = {QStringLiteral("nul"), QStringLiteral(" een ")};
// The generator writes s from 0 to 3; style 3 has no entry here, which tests how both paths take
// an index past the end.
const std::vector<NumberShape> kStyles = {NumberShape::Plain, NumberShape::Percent, NumberShape::Date};

Reading scanned(const QByteArray &part)
{
    const XlsxCellFormats formats{kShared, kStyles, false};
    // The function passed in starts the XML reader on a new device, at the first byte of the same
    // part. It captures part and formats by value, so it can be called at any moment while the
    // rows are being read.
    auto rows = scannedSheetRows(deviceOf(part), formats, [part, formats] {
        return readSheetRows(deviceOf(part), QStringLiteral("xl/worksheets/sheet1.xml"), formats);
    });
    return readAll(*rows);
}

Reading readByTheReader(const QByteArray &part)
{
    // Part name, shared strings, styles and flag must equal those in scanned(), or a difference
    // would come from the settings and not from the path.
    auto rows = readSheetRows(deviceOf(part), QStringLiteral("xl/worksheets/sheet1.xml"), {kShared, kStyles, false});
    return readAll(*rows);
}

// Makes sheet parts from the pieces writers use, now and then one that is
// odd or no XML at all.
class PartGenerator {
public:
    explicit PartGenerator(quint32 seed) : random_(seed) {}

    QByteArray part()
    {
        // Drawn anew for each part and then fixed, so row, cell and text follow the same choice.
        // odd() stands left of && in the conditions, so a plain part spends no draw on the odd
        // pieces.
        odd_ = random_.bounded(3) == 0; // a third of the parts take odd pieces
        QByteArray xml;
        if (chance(10))
            xml += "\xEF\xBB\xBF";
        if (odd() && chance(10))
            xml += "\n ";
        if (chance(70))
            xml += pick({"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n", "<?xml version=\"1.0\"?>",
                         "<?xml version='1.0' encoding='utf-8'?>\r\n"});
        if (odd() && chance(15))
            xml += "<!-- geschreven door een test -->";
        xml += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
        if (chance(50))
            xml += " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
        // Bound to the same namespace as the default one, so m:sheetData is then the same element
        // as sheetData. In the other parts an m: piece has an undeclared prefix.
        if (chance(40))
            xml += " xmlns:m=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
        // mc is declared by a separate draw below, so even a plain part can use mc:Ignorable with
        // the prefix undeclared, which is a namespace error.
        if (chance(30))
            xml += " xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" mc:Ignorable=\"x14ac\"";
        if (chance(50))
            xml += " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
        xml += ">" + blank();
        if (chance(40))
            xml += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>" + blank();
        // Faults and unusual but valid pieces are mixed: a declared q prefix and the two-byte é
        // are well formed, a lone \xC3 is not. A path that refuses too much is thus found as well
        // as one that accepts too much.
        if (odd() && chance(20))
            xml += pick({"<q:dimension ref=\"A1\"/>", "<dimension q:ref=\"A1\"/>", "<dimension ref=\"A1\" ref=\"B2\"/>",
                         "<dimension xmlns:q=\"urn:q\" q:ref=\"A1\"/>", "<sheetViews>\x01</sheetViews>",
                         "<sheetViews>]]></sheetViews>", "<sheetViews>caf\xC3\xA9</sheetViews>", "<sheetViews>\xC3</sheetViews>",
                         "<x14ac:dyDescent/>", "<dimension xmlns=\"urn:other\"/>", "<dimension xmlns:=\"urn:q\"/>",
                         "<dimension xmlns:q=\"\"/>"});
        const bool prefixedSheetData = odd() && chance(10);
        xml += prefixedSheetData ? "<m:sheetData>" : "<sheetData>";
        xml += blank();
        const int rows = random_.bounded(5);
        // Steps of 1 or 2 give rows such as 1, 3, 4, so gaps occur in plain parts too.
        qint64 rowNumber = 0;
        for (int r = 0; r < rows; ++r) {
            // (Now and then the same number again: a row the readers refuse.)
            rowNumber += odd() && chance(10) ? 0 : 1 + random_.bounded(2);
            xml += row(rowNumber) + blank();
        }
        xml += prefixedSheetData ? "</m:sheetData>" : "</sheetData>";
        xml += blank();
        if (chance(30)) {
            xml += "<mergeCells count=\"2\">";
            // An unprefixed attribute has no namespace, so m:ref is not ref even where m is
            // declared. The other odd pieces repeat the attribute, name a column far too long for
            // a number, or give the area's ends in reverse.
            xml += odd() && chance(30) ? pick({"<m:mergeCell ref=\"A1:A3\"/>", "<mergeCell m:ref=\"B2:B4\"/>", "<mergeCell ref=\"A1:A3\" ref=\"B1:B2\"/>",
                                               "<mergeCell ref=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1:A2\"/>", "<mergeCell ref=\"A3:A1\"/>"})
                                       : pick({"<mergeCell ref=\"A1:A3\"/>", "<mergeCell ref=\"B2:C5\"/>", "<mergeCell ref=\"A1:C1\"/>"});
            xml += "<mergeCell ref=\"D4:D6\"/></mergeCells>";
        }
        if (chance(30))
            xml += "<pageMargins left=\"0.7\" right=\"0.7\"/>";
        if (chance(20))
            xml += "<extLst><ext uri=\"{x}\" xmlns:x14=\"urn:x14\"><x14:sparklineGroups/></ext></extLst>";
        xml += "</worksheet>";
        // After the root element XML allows blanks and comments, but neither text nor a second
        // element.
        if (odd() && chance(10))
            xml += pick({"\n", "<!-- na -->", "tekst", "<tweede/>"});
        // Keeps between 0 and size - 1 bytes, so at least the last one is lost and the part may
        // end inside a tag or a multi-byte character.
        if (odd() && chance(10))
            xml.truncate(random_.bounded(int(xml.size())));
        return xml;
    }

private:
    bool chance(int percent) { return int(random_.bounded(100)) < percent; }
    bool odd() const { return odd_; }
    // Each option has the same chance, so one listed twice comes twice as often. The list must not
    // be empty, and a piece ends at its first zero byte.
    QByteArray pick(std::initializer_list<const char *> options)
    {
        return QByteArray(*(options.begin() + random_.bounded(int(options.size()))));
    }
    QByteArray blank() { return chance(60) ? QByteArray() : pick({"\n", "\n  ", " ", "\r\n    ", "\t"}); }

    QByteArray row(qint64 number)
    {
        QByteArray xml = "<row";
        // Without r the readers must count the row themselves, and after a gap that count can
        // differ from the number used in the cell positions.
        if (chance(85))
            xml += " r=\"" + QByteArray::number(number) + "\"";
        if (chance(30))
            xml += " spans=\"1:3\"";
        if (odd() && chance(15))
            xml += pick({" m:r=\"9\"", " ht=\"1\" ht=\"2\"", " xmlns:q=\"urn:q\"", " q:ht=\"1\"", " r=\"x\""});
        const int cells = random_.bounded(5);
        if (cells == 0 && chance(50))
            return xml + "/>";
        xml += ">" + blank();
        int column = 0;
        for (int c = 0; c < cells; ++c) {
            // Counted from 1, hence the column - 1 below. A step of 2 leaves a cell out; a step of
            // 0 gives the same column twice.
            column += odd() && chance(10) ? 0 : 1 + random_.bounded(2);
            xml += cell(column, number) + blank();
        }
        if (odd() && chance(10))
            xml += pick({"<extLst><ext/></extLst>", "<m:c r=\"Z1\"><v>1</v></m:c>", "tekst"});
        return xml + "</row>";
    }

    QByteArray cell(int column, qint64 rowNumber)
    {
        QByteArray xml = "<c";
        if (chance(85))
            xml += " r=\"" + cellPosition(column - 1, rowNumber).toLatin1() + "\"";
        const QByteArray type = pick({"", "", "s", "inlineStr", "str", "b", "e", "n", "d"});
        if (!type.isEmpty())
            xml += " t=\"" + type + "\"";
        if (chance(30))
            xml += " s=\"" + QByteArray::number(random_.bounded(4)) + "\"";
        if (odd() && chance(20))
            xml += pick({" m:t=\"s\"", " t=\"s\" t=\"str\"", " q:t=\"s\"", " xmlns:q=\"urn:q\" q:t=\"s\"", " xmlns=\"urn:x\"",
                         " r='A9'", " s=\"1\" s=\"1\""});
        if (chance(10))
            return xml + "/>";
        xml += ">";
        if (chance(20))
            xml += chance(50) ? QByteArray("<f>1+1</f>") : QByteArray("<f t=\"shared\" si=\"0\"/>");
        if (type == "inlineStr" || (odd() && chance(10))) {
            xml += inlineString();
        } else if (chance(85)) {
            // Apart from "s", the text is drawn without regard to the type, so a "b" or "n" cell
            // may hold "abc" and both paths must treat the mismatch alike.
            const QByteArray value = type == "s" ? QByteArray::number(random_.bounded(3)) : text();
            xml += chance(5) ? QByteArray("<v/>") : "<v>" + value + "</v>";
        }
        if (odd() && chance(15))
            xml += pick({"<m:v>3</m:v>", "<q:v>3</q:v>", "<extLst/>", "<v>1</v><v>2</v>", "<v>1<b>2</b></v>"});
        return xml + "</c>";
    }

    QByteArray inlineString()
    {
        QByteArray xml = "<is>" + blank();
        // No runs gives a plain <t>; one or two give rich text, whose pieces have to be joined
        // with the blanks between the elements left out.
        const int runs = random_.bounded(3);
        if (runs == 0)
            xml += "<t>" + text() + "</t>";
        for (int i = 0; i < runs; ++i)
            xml += "<r>" + blank() + (chance(30) ? QByteArray("<rPr><b/></rPr>") : QByteArray()) + "<t xml:space=\"preserve\">"
                + text() + "</t>" + blank() + "</r>" + blank();
        // Phonetic text also sits in a <t>, so a path that takes every <t> inside <is> would add
        // "fon" to the cell.
        if (chance(20))
            xml += "<rPh sb=\"0\" eb=\"1\"><t>fon</t></rPh>";
        return xml + blank() + "</is>";
    }

    QByteArray text()
    {
        QByteArray text;
        // Up to three pieces are joined without a separator, so neighbours can form new cases:
        // "\r" and "\n" become one line end, and "&#65" before "12" becomes the unended reference
        // "&#6512".
        const int pieces = random_.bounded(4);
        for (int i = 0; i < pieces; ++i) {
            if (odd() && chance(40))
                text += pick({"&#+65;", "&# 65;", "&#x 41;", "&#;", "&#x;", "&#0;", "&#xD800;", "&bogus;", "&amp", "]]>", "]]",
                              "<![CDATA[a<b]]>", "<!--c-->", "\r\n", "\r", "\x01", "\xEF\xBF\xBE", "\xC3", "&#1114112;",
                              "&#x10FFFF;", "&#65", "<?pi x?>"});
            else
                text += pick({"12", "0", "1", "-3.5", "46386", "0.25", "abc", " a ", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;",
                              "&#65;", "&#x41;", "&#X41;", "caf\xC3\xA9", "\n", "\t", "#N/A", "TRUE", "1E3", ""});
        }
        return text;
    }

    QRandomGenerator random_;
    bool odd_ = false;
};

} // namespace

class TestSheetPaths : public QObject {
    Q_OBJECT

private slots:
    void scannerAndReaderAgree_data();
    void scannerAndReaderAgree();
};

void TestSheetPaths::scannerAndReaderAgree_data()
{
    QTest::addColumn<quint32>("seed");
    // The fixed seeds make a failing row repeatable by its name; together they cover 8000 parts.
    for (quint32 seed = 1; seed <= 8; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestSheetPaths::scannerAndReaderAgree()
{
    QFETCH(quint32, seed);
    // One generator serves all 1000 parts, so a part depends on every draw before it. Adding or
    // moving a draw in PartGenerator changes the parts that follow for the same seed.
    PartGenerator generator(seed);
    int differing = 0;
    QString first;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray part = generator.part();
        const Reading fast = scanned(part), plain = readByTheReader(part);
        if (fast == plain)
            continue;
        // Counting goes on after the first difference, so the message tells a rare case from a
        // general one while showing a single part.
        if (++differing == 1)
            first = QStringLiteral("%1\n scanner: %2 / %3\n reader:  %4 / %5")
                        .arg(QString::fromUtf8(part), fast.rows.join(u" ; "), fast.refusal, plain.rows.join(u" ; "), plain.refusal);
    }
    // The part's text goes in with the last arg(), so a percent sign and digit in it are not taken
    // for a place marker.
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of 1000 parts read differently; the first:\n%2").arg(differing).arg(first)));
}

QTEST_GUILESS_MAIN(TestSheetPaths)
#include "test_sheet_paths.moc"
