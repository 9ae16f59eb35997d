// Workbooks as sources: every kind of cell read as the value rules expect
// it, rows as lines, the sheet chosen, the same rows as the text file of the
// same data, and hostile workbooks refused with nothing stored.
#include "source/cell_text.h"
#include "source/number_format.h"
#include "source/preview.h"
#include "source/workbook.h"
#include "source/source_format.h"
#include "support/batch_process.h"
#include "support/test_database.h"
#include "support/workbook_files.h"
#include "values/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <tuple>

using namespace agi;
using namespace workbook_files;

namespace {

// The cells of every line of the workbook's sheet, as the run cuts them.
QList<QStringList> linesOf(const QString &path, const QString &sheet = {}, QStringList *notes = nullptr)
{
    // An unset sheet name leaves the choice to the reader, which takes the first sheet a user can
    // see. Failures reach the caller as an Error in both ways they can arise: thrown by the calls
    // themselves, or kept by the reader and turned into an Error after the loop.
    WorkbookReader reader(sheet);
    reader.open(path);
    CellSplitter splitter(true);
    QList<QStringList> lines;
    while (!reader.atEnd()) {
        // The reader hands over a row as one line of text and the splitter cuts it again at ";". A
        // cell that itself holds a semicolon, a quote or a line break must come out whole, as the
        // rows of xlsxCells check with texts such as "Crème; brûlée".
        lines.append(cellTexts(splitter.split(reader.readLine(), u";")));
        // The notes are gathered after each line because notes() gives those of the line just
        // read. Asked only once at the end, a two-row sheet with remarks in both rows would report
        // just the second row's.
        if (notes)
            *notes += reader.notes();
    }
    // The loop also ends when reading breaks off, so the end alone does not prove that the sheet
    // was read whole. Without this check a damaged sheet would pass for a shorter one, and the
    // tests on cut and damaged workbooks would see rows where they expect an Error.
    if (reader.readFailed())
        throw Error(ErrorKind::File, reader.failure());
    return lines;
}

// The two paths a part is read on: a comment in it hands it from the
// scanner to Qt's XML reader.
void addReadingPathRows()
{
    // The tests that share these rows fetch the column as a bool named readerPath. Name and type
    // must match here and there, as Qt Test looks the column up by name at run time.
    QTest::addColumn<bool>("readerPath");
    QTest::newRow("the sheet scanner") << false;
    QTest::newRow("the XML reader") << true;
}

// The message a workbook that cannot be read gives, or empty.
QString failureOf(const QString &path)
{
    // An empty result means that the workbook was read. Callers compare with startsWith on a
    // message that is not empty, so a workbook read by mistake fails their check as well. Only
    // Error is caught: an exception of another type goes on to the test framework and fails the
    // test there.
    try {
        linesOf(path);
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Qt Test calls the private slots in the order they are declared, and runs a slot once for each
// row that the slot of the same name ending in _data adds. A new test must therefore be declared
// here as well as defined. The tests share no members: those that need files make their own
// temporary folder, so they can be run alone or in another order.
class TestWorkbook : public QObject {
    Q_OBJECT

private slots:
    void plainDecimals_data();
    void plainDecimals();
    void plainDecimalOfItsOwnText_data();
    void plainDecimalOfItsOwnText();
    void formatCodes_data();
    void formatCodes();
    void dateSerials_data();
    void dateSerials();
    void shownNumbers_data();
    void shownNumbers();
    void dutchNumbersAsText_data();
    void dutchNumbersAsText();
    void cellsReadForTheirFields_data();
    void cellsReadForTheirFields();
    void importedAsTheUserSeesThem();
    void mergedAreasGiveTheirValueToEveryRow_data();
    void mergedAreasGiveTheirValueToEveryRow();
    void xlsxCells_data();
    void xlsxCells();
    void odsCells_data();
    void odsCells();
    void rowsAndGaps();
    void everyOdsFormReadsAlike_data();
    void everyOdsFormReadsAlike();
    void cutOdsContentFailsCleanly();
    void odsFirstSheetWithoutTheNames();
    void odsHiddenSheetIsPassedOver_data();
    void odsHiddenSheetIsPassedOver();
    void invalidTextInAnUnreadAttributeIsRefused_data();
    void invalidTextInAnUnreadAttributeIsRefused();
    void everySheetFormReadsAlike_data();
    void everySheetFormReadsAlike();
    void cutSheetsFailCleanly();
    void sheetsByNameAndNumber();
    void hugeRepeatsAreNotExpanded();
    void textIsWhatItsTElementsHold_data();
    void textIsWhatItsTElementsHold();
    void firstVisibleWorksheetIsRead();
    void namesRowIsNoDataLine_data();
    void namesRowIsNoDataLine();
    void malformedCharacterReferencesAreRefused_data();
    void malformedCharacterReferencesAreRefused();
    void cellsWithoutAValueAreNamed_data();
    void cellsWithoutAValueAreNamed();
    void hostileWorkbooks_data();
    void hostileWorkbooks();
    void sameRowsAsTheTextFile();
    void unknownSheetNamesTheSheets();
};

void TestWorkbook::plainDecimals_data()
{
    // The columns are declared before the rows, and each row streams its values in the same order
    // and with exactly these types. A whole number written as 12 instead of 12.0 would be an int
    // and not fit the double column, which Qt Test stops on at run time.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 12.0 << 0 << "12";
    QTest::newRow("fraction") << 12.5 << 0 << "12.5";
    QTest::newRow("negative") << -3.25 << 0 << "-3.25";
    QTest::newRow("large") << 123456789012.0 << 0 << "123456789012";
    // Small values are written out in full: a field's text must hold no exponent, so 1.5e-7
    // becomes seven zeros after the point's leading zero count and then 15, that is 0.00000015.
    QTest::newRow("tiny") << 1.5e-7 << 0 << "0.00000015";
    QTest::newRow("a tenth, shortest") << 0.1 << 0 << "0.1";
    QTest::newRow("zero") << 0.0 << 0 << "0";
    // The shift moves the decimal point to the right by that many places, which turns a stored
    // fraction into the percentage a user sees: 0.125 with shift 2 is 12.5.
    QTest::newRow("percent of 0.125") << 0.125 << 2 << "12.5";
    // Multiplying the double 0.07 by 100 gives 7.000000000000001. The expected "7" holds only if
    // the point is moved within the shortest decimal digits of the value, so the shift must not be
    // replaced by a multiplication.
    QTest::newRow("percent without the multiplication's rounding") << 0.07 << 2 << "7";
    QTest::newRow("percent of 1") << 1.0 << 2 << "100";
    // Writing this value out would take 301 digits, so it keeps its exponent form. The row fixes
    // that such a number gives a short text and not a very long one.
    QTest::newRow("far beyond any field") << 1e300 << 0 << "1e+300";
}

void TestWorkbook::plainDecimals()
{
    QFETCH(double, value);
    QFETCH(int, shift);
    QFETCH(QString, expected);
    QCOMPARE(plainDecimal(value, shift), expected);
}

void TestWorkbook::plainDecimalOfItsOwnText_data()
{
    QTest::addColumn<QString>("text");
    // The list mixes texts that equal the formatted form of their value with texts that do not.
    // "05" has the value 5, which formats as "5", and "9.2499999999999996" is the same double as
    // 9.25, so neither may be taken as it stands. All of them must still be readable as numbers,
    // also those with an exponent, a plus sign or a blank in front.
    for (const char *text : {"12.5", "0.5", "10", "100", "-12.25", "0.1", "123456789012345", "0.000001", "1.50", "05", "-0", "0",
                             "0.0", "1234567890123456", "9.2499999999999996", "1e5", "1E-3", ".5", "5.", "+5", " 5", "-0.10"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

// Taking a number's text as it stands, where it is plain, gives exactly
// what formatting its value gives; and the plain-decimal reader reads what
// the locale's reader reads.
void TestWorkbook::plainDecimalOfItsOwnText()
{
    QFETCH(QString, text);
    bool ok = false;
    const double value = text.toDouble(&ok);
    QVERIFY(ok);
    // The check runs one way only. A text that isPlainDecimal turns down is simply formatted from
    // its value, which costs time but no correctness; a text it accepts must be exactly what
    // formatting would give, as it is then used unchanged.
    if (isPlainDecimal(text))
        QCOMPARE(text, plainDecimal(value));
    bool read = false;
    // This holds for every row, plain or not: the reader has to give the value and report success
    // also for the forms that the check above leaves out, such as "1e5" or ".5".
    QCOMPARE(cellNumber(text, &read), value);
    QVERIFY(read);
}

void TestWorkbook::formatCodes_data()
{
    QTest::addColumn<QString>("code");
    // The enum is carried as an int, in the table and in the comparison, so that QFETCH and
    // QCOMPARE need no registration or printing support for its type.
    QTest::addColumn<int>("shape");
    QTest::newRow("general") << "General" << int(NumberShape::Plain);
    QTest::newRow("thousands") << "#,##0.00" << int(NumberShape::Plain);
    // The word in quotes holds a d, which outside quotes stands for the day. Quoted text must be
    // skipped before the letters of a code are judged, or this amount of days would be read as a
    // date.
    QTest::newRow("quoted unit with a d") << "#,##0 \"dagen\"" << int(NumberShape::Plain);
    QTest::newRow("percent") << "0.0%" << int(NumberShape::Percent);
    QTest::newRow("Dutch date") << "dd-mm-yyyy" << int(NumberShape::Date);
    QTest::newRow("locale and long month") << "[$-413]d mmmm yyyy" << int(NumberShape::Date);
    // The same letters mm occur twice here with two meanings: months after dd, minutes after hh.
    // The code is a date and a time at once, so both halves have to be recognised.
    QTest::newRow("date and time") << "dd/mm/yyyy hh:mm" << int(NumberShape::DateTime);
    // After an h the letters mm mean minutes. Taken as months, this code would count as a date
    // with a time, and a time cell would be written with a day in front.
    QTest::newRow("minutes, not months") << "h:mm" << int(NumberShape::Time);
    // Square brackets cannot just be skipped: [h] is an elapsed hour and makes the format a time,
    // while [Red] in the next row is a colour whose letter d says nothing about days.
    QTest::newRow("elapsed hours") << "[h]:mm:ss" << int(NumberShape::Time);
    QTest::newRow("colour then number") << "[Red]0.00" << int(NumberShape::Plain);
    QTest::newRow("escaped letters") << "0\\d" << int(NumberShape::Plain);
}

void TestWorkbook::formatCodes()
{
    QFETCH(QString, code);
    QFETCH(int, shape);
    QCOMPARE(int(shapeOfFormatCode(code)), shape);
}

void TestWorkbook::dateSerials_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("text");
    const int date = int(NumberShape::Date), time = int(NumberShape::Time), both = int(NumberShape::DateTime);
    // Two day counts apply in the 1900 system. Up to serial 59 the date is 31 December 1899 plus
    // the serial: 1 gives 1 January 1900 and 59 gives 28 February. From 61 on it is 30 December
    // 1899 plus the serial, as the system counts a 29 February that did not exist. These rows
    // stand on both sides of that step.
    QTest::newRow("0: the day before 1 January 1900") << 0.0 << false << date << "1899-12-31";
    QTest::newRow("1: 1 January 1900") << 1.0 << false << date << "1900-01-01";
    QTest::newRow("59: 28 February 1900") << 59.0 << false << date << "1900-02-28";
    // Serial 60 has no real date and is given as the day before 1 March. It thus shares its text
    // with serial 59, so a date text cannot always be turned back into its serial.
    QTest::newRow("60: the 29 February 1900 that never was") << 60.0 << false << date << "1900-02-28";
    QTest::newRow("61: 1 March 1900") << 61.0 << false << date << "1900-03-01";
    QTest::newRow("a day of 2026") << 46386.0 << false << date << "2026-12-30";
    // In the 1904 system the first day is serial 0, and there is no fictitious leap day to allow
    // for: the date is 1 January 1904 plus the serial. The same serial 1 that means 1 January 1900
    // in the other system is 2 January 1904 here.
    QTest::newRow("the 1904 system, 0") << 0.0 << true << date << "1904-01-01";
    QTest::newRow("the 1904 system, 1") << 1.0 << true << date << "1904-01-02";
    // The fraction is a part of a day: 0.5868055555555556 times 86400 is 50700 seconds, or 14
    // hours and 5 minutes. The stored fraction is not exact, so the result has to be rounded to
    // whole seconds to give :00 reliably.
    QTest::newRow("a time fraction alone") << 0.5868055555555556 << false << time << "14:05:00";
    // The shape says date only, yet the serial has a fraction. The time is then written too, so
    // that a format which hides the time does not lose it.
    QTest::newRow("a date with its time") << 46386.586805555555 << false << date << "2026-12-30 14:05:00";
    // The same serial as "a day of 2026" above, with another shape: a format that shows a time
    // gets one even when it is midnight, where a date format gives the day alone.
    QTest::newRow("a date and time at midnight") << 46386.0 << false << both << "2026-12-30 00:00:00";
    // No day is made up for a serial below zero. The cell falls back to the plain number, which
    // leaves it to the rules of the field to accept or refuse it.
    QTest::newRow("a negative serial: no date") << -1.0 << false << date << "-1";
}

// Workbook date serials as the 1900 system counts them (with its 29
// February 1900 that never was) and as the 1904 system does.
void TestWorkbook::dateSerials()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(int, shape);
    QFETCH(QString, text);
    QCOMPARE(serialDateText(serial, date1904, NumberShape(shape)), text);
}

void TestWorkbook::shownNumbers_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown"); // null: not covered, the value read as it is
    QTest::newRow("leading zeros") << "000" << 7.0 << "007";
    QTest::newRow("leading zeros, more digits than places") << "000" << 12345.0 << "12345";
    QTest::newRow("fixed decimals, the decimal comma") << "0.00" << 12.5 << "12,50";
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2,67. Expecting 2,68 means that the rounding works on the decimal digits, as a spreadsheet
    // shows the number.
    QTest::newRow("rounded as shown, half away from zero") << "0.00" << 2.675 << "2,68";
    // Rounding 9.96 to one decimal turns both the 9 after the point and the 9 before it into 0 and
    // carries a 1 to the front. The whole part then has one digit more than the value had.
    QTest::newRow("rounding carries into the whole part") << "0.0" << 9.96 << "10,0";
    QTest::newRow("optional decimals") << "0.0#" << 3.0 << "3,0";
    // In a format code the comma groups and the point starts the decimals. The text shown to a
    // Dutch user has them the other way round, so the signs in the code cannot be copied to the
    // result.
    QTest::newRow("grouped thousands") << "#,##0.00" << 1234567.891 << "1.234.567,89";
    QTest::newRow("grouped, negative") << "#,##0" << -1234.4 << "-1.234";
    // A second section formats negative numbers and brings its own sign, here the brackets. The
    // number is put in without its minus, giving (1,50) and not (-1,50).
    QTest::newRow("negative section") << "0.00;(0.00)" << -1.5 << "(1,50)";
    QTest::newRow("zero section") << "0;-0;\"nul\"" << 0.0 << "nul";
    QTest::newRow("percent") << "0.0%" << 0.175 << "17,5%";
    QTest::newRow("literal unit") << "0 \"dagen\"" << 30.0 << "30 dagen";
    QTest::newRow("escaped literal and colour") << "[Red]\\A000" << 5.0 << "A005";
    // The bracket holds both the currency sign to show and the locale after the dash. Only the
    // sign is shown, followed by the blank that stands outside the bracket in the code.
    QTest::newRow("currency with locale") << "[$€-413] #,##0.00" << 1250.0 << "€ 1.250,00";
    // A comma after the last digit place does not group but divides by a thousand: 12500 becomes
    // 12.5, shown as 12,5.
    QTest::newRow("thousands scaled by a trailing comma") << "0.0," << 12500.0 << "12,5";
    // Serial 46082 is 1 March 2026, a Sunday. Day and month are both a single digit, so the date
    // rows can tell d from dd and m from mm.
    QTest::newRow("Dutch date") << "d-m-yyyy" << 46082.0 << "1-3-2026";
    QTest::newRow("padded date") << "dd-mm-yy" << 46082.0 << "01-03-26";
    QTest::newRow("month and day names") << "dddd d mmmm yyyy" << 46082.0 << "zondag 1 maart 2026";
    QTest::newRow("short month") << "d-mmm-yy" << 46082.0 << "1-mrt-26";
    QTest::newRow("ISO date") << "yyyy-mm-dd" << 46082.0 << "2026-03-01";
    QTest::newRow("minutes after hours") << "h:mm" << 0.5868055555555556 << "14:05";
    // Here mm comes first, and it is the ss after it that makes it minutes. The value is 60
    // seconds as part of a day (60 / 86400), so minutes and seconds read 01:00.
    QTest::newRow("minutes before seconds") << "mm:ss" << 0.0006944444444444445 << "01:00";
    QTest::newRow("twelve hours") << "h:mm AM/PM" << 0.5868055555555556 << "2:05 PM";
    // Elapsed hours run on past a day: 1.5 days is 36 hours, where a plain h would show 12.
    QTest::newRow("elapsed hours") << "[h]:mm" << 1.5 << "36:00";
    QTest::newRow("date and time") << "d-m-yyyy hh:mm" << 46082.75 << "1-3-2026 18:00";
    QTest::newRow("the day after the fictitious 29 February 1900") << "yyyy-mm-dd" << 61.0 << "1900-03-01";
    // From here on the expected text is null: for these codes there is no shown form, and the
    // caller must fall back to the value itself. That differs from an empty text, which would be a
    // format that shows nothing.
    QTest::newRow("General") << "General" << 7.0 << QString();
    QTest::newRow("text format") << "@" << 7.0 << QString();
    QTest::newRow("scientific") << "0.00E+00" << 1234.0 << QString();
    QTest::newRow("fraction") << "# ?/?" << 1.5 << QString();
    QTest::newRow("condition") << "[>100]0;0.0" << 5.0 << QString();
}

// A number in a text field is what its format shows a Dutch user.
void TestWorkbook::shownNumbers()
{
    QFETCH(QString, code);
    QFETCH(double, value);
    QFETCH(QString, shown);
    const QString text = shownNumberText(value, code, false);
    // QCOMPARE takes a null string and an empty one as equal. The two are therefore compared by
    // isNull first, or a format wrongly reported as showing an empty text would pass as not
    // covered.
    QCOMPARE(text.isNull(), shown.isNull());
    QCOMPARE(text, shown);
}

void TestWorkbook::dutchNumbersAsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number"); // null: not read as a number
    QTest::newRow("decimal comma") << "12,5" << "12.5";
    QTest::newRow("grouped with a decimal comma") << "1.234,5" << "1234.5";
    QTest::newRow("negative") << "-3,25" << "-3.25";
    // The percent sign is dropped and the number kept in percents, so 17,5% gives 17.5. That is
    // the same scale as a numeric percentage cell gets, where a stored 0.175 also reads as 17.5.
    QTest::newRow("percent") << "17,5%" << "17.5";
    QTest::newRow("whole percent, blanks around") << " 12 % " << "12";
    // A lone point may group thousands or start the decimals, and nothing in the text tells which.
    // It is therefore not claimed as a Dutch number: null leaves the text as it is.
    QTest::newRow("a point alone is the value rules' to read") << "1.234" << QString();
    QTest::newRow("a plain number") << "12" << QString();
    QTest::newRow("a list of numbers") << "1,2,3" << QString();
    // A point counts as grouping only with three digits after it. With two digits, 12.34,5 is not
    // a number in this notation and must stay text, not be joined to 1234.5.
    QTest::newRow("misplaced grouping") << "12.34,5" << QString();
    QTest::newRow("text") << "Banden, zomer" << QString();
}

void TestWorkbook::dutchNumbersAsText()
{
    QFETCH(QString, text);
    QFETCH(QString, number);
    const QString read = dutchNumberText(text);
    // As for shown numbers, null (not read as a number) has to be told apart from an empty text,
    // which the plain comparison below cannot do.
    QCOMPARE(read.isNull(), number.isNull());
    QCOMPARE(read, number);
}

void TestWorkbook::cellsReadForTheirFields_data()
{
    // These rows also serve mergedAreasGiveTheirValueToEveryRow, which calls this slot for its own
    // data. A kind added here needs a branch in both tests: a value that is not "ods" ends up in
    // the .xlsx branch.
    QTest::addColumn<QString>("kind");  // xlsx (the scanner), xlsx-reader (the XML reader), ods
    QTest::addRow("xlsx") << "xlsx";
    QTest::addRow("xlsx, the XML reader") << "xlsx-reader";
    QTest::addRow("ods") << "ods";
}

// The same cells read for a text field and for a number field: a number
// as its format shows it in the one, as its value in the other; a Dutch
// number typed as text as that number in a number field, said in a note.
void TestWorkbook::cellsReadForTheirFields()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path;
    if (kind == u"ods") {
        // The cells hold the values of the .xlsx variant below. An .ods file stores the shown text
        // itself in <text:p> next to the value, so a text field can take it from there, while an
        // .xlsx cell has only the value and a format code.
        path = dir.filePath(QStringLiteral("velden.ods"));
        writeOds(path, {{QStringLiteral("Blad1"),
                         "<table:table-row>"
                         "<table:table-cell office:value-type=\"float\" office:value=\"7\"><text:p>007</text:p></table:table-cell>"
                         "<table:table-cell office:value-type=\"float\" office:value=\"12.5\"><text:p>12,50</text:p></table:table-cell>"
                         "<table:table-cell office:value-type=\"date\" office:date-value=\"2026-03-01\"><text:p>1-3-2026</text:p></table:table-cell>"
                         "<table:table-cell office:value-type=\"string\"><text:p>12,5</text:p></table:table-cell>"
                         "<table:table-cell office:value-type=\"string\"><text:p>17,5%</text:p></table:table-cell>"
                         "</table:table-row>"}});
    } else {
        path = dir.filePath(QStringLiteral("velden.xlsx"));
        XlsxStyles styles;
        // A cell's s attribute is an index into this list, and the entry there is the number
        // format id. So s="1" leads to 164, the custom "000", s="2" to the built-in 2 with two
        // decimals, and s="3" to the built-in date format 14. Changing the order here changes the
        // format of every cell that refers to it.
        styles.cellFormats = {0, 164, 2, 14};
        styles.customFormats = {{164, QStringLiteral("000")}};
        // The five cells are a number with leading zeros, a number with fixed decimals, a date, a
        // number typed as inline text, and one typed as a shared string. The last two reach the
        // reader by different routes and must be treated alike. The trailing comment, in one of
        // the variants, moves the part to the XML reader.
        writeXlsx(path, {{QStringLiteral("Blad1"), "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>7</v></c><c r=\"B1\" s=\"2\"><v>12.5</v></c>"
                                                   "<c r=\"C1\" s=\"3\"><v>46082</v></c>"
                                                   "<c r=\"D1\" t=\"inlineStr\"><is><t>12,5</t></is></c>"
                                                   "<c r=\"E1\" t=\"s\"><v>0</v></c></row>"
                                                   + QByteArray(kind == u"xlsx-reader" ? "<!-- het XML-pad -->" : "")}},
                   {QStringLiteral("17,5%")}, styles);
    }
    // All five columns get the same use, so one row of cells can be compared across the uses. Each
    // call opens the workbook anew, tells the reader the uses before opening it, and replaces the
    // caller's notes, so the notes of an earlier call do not leak into the next comparison.
    auto read = [&](ColumnUse use, QStringList *notes) {
        WorkbookReader reader;
        reader.setColumnUses(std::vector<ColumnUse>(5, use));
        reader.open(path);
        CellSplitter splitter(true);
        const QStringList cells = cellTexts(splitter.split(reader.readLine(), u";"));
        *notes = reader.notes();
        return cells;
    };
    QStringList notes;
    // In a text field nothing was converted, only shown: 7 with "000" is 007 and the date appears
    // as a Dutch user sees it. The texts stay as typed, and therefore no note is expected.
    QCOMPARE(read(ColumnUse::Text, &notes), (QStringList{"007", "12,50", "1-3-2026", "12,5", "17,5%"}));
    QCOMPARE(notes, QStringList());
    // In a number field the formats are left out of it: 007 is 7 again and the date has its ISO
    // form. The two typed numbers get a decimal point, and 17,5% becomes 17.5.
    QCOMPARE(read(ColumnUse::Number, &notes), (QStringList{"7", "12.5", "2026-03-01", "12.5", "17.5"}));
    // Only the two cells whose text was turned into a number have a note, with the cell, the text
    // as typed and the number made of it. The real numbers in A1 and B1 must not appear here.
    QCOMPARE(notes, (QStringList{numberAsTextNote(QStringLiteral("D1"), QStringLiteral("12,5"), QStringLiteral("12.5")),
                                 numberAsTextNote(QStringLiteral("E1"), QStringLiteral("17,5%"), QStringLiteral("17.5"))}));
    // Unset, every cell as it is.
    QCOMPARE(read(ColumnUse::AsItIs, &notes), (QStringList{"7", "12.5", "2026-03-01", "12,5", "17,5%"}));
}

// Through the run: the fields' kinds decide how each cell is read, and a
// number typed as text is warned of with its cell.
void TestWorkbook::importedAsTheUserSeesThem()
{
    // The folder is declared before the database so that it is destroyed after it: the database
    // object is gone by the time its files are removed.
    QTemporaryDir dir;
    TestDatabase db(TestDatabase::Backend::Sqlite, dir.filePath(QStringLiteral("installatie")));
    db.writeConnectionFile();
    const QString path = dir.filePath(QStringLiteral("zoals-getoond.xlsx"));
    XlsxStyles styles;
    // Style 1 is the custom "000" and style 2 the built-in date format 14. C1 and D1 hold the same
    // value in the same style, so a difference between the two stored columns can come only from
    // the field each is mapped to.
    styles.cellFormats = {0, 164, 14};
    styles.customFormats = {{164, QStringLiteral("000")}};
    writeXlsx(path, {{QStringLiteral("Blad1"), "<row r=\"1\"><c r=\"A1\"><v>12</v></c><c r=\"B1\" s=\"2\"><v>46082</v></c>"
                                               "<c r=\"C1\" s=\"1\"><v>7</v></c><c r=\"D1\" s=\"1\"><v>7</v></c>"
                                               "<c r=\"E1\" t=\"inlineStr\"><is><t>12,5</t></is></c></row>"}},
              {}, styles);
    const QString report = dir.filePath(QStringLiteral("verslag.csv"));
    // A mapping names a field and a column number that counts from 1, so Artikelgroep=1 is column
    // A. The kind of the field then sets how its column is read.
    const BatchResult result = runBatch(db.installationFolder(), path,
                                        {QStringLiteral("--kolom"), QStringLiteral("Artikelgroep=1"), QStringLiteral("--kolom"),
                                         QStringLiteral("Omschrijving=2"), QStringLiteral("--kolom"), QStringLiteral("Merkcode=3"),
                                         QStringLiteral("--kolom"), QStringLiteral("Assortimentsgroep=4"), QStringLiteral("--kolom"),
                                         QStringLiteral("Inkoopkorting=5"), QStringLiteral("--verslag"), report});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    const QList<QVariantList> rows = db.rows(QStringLiteral("SELECT artg_Omschrijving, artg_Merkkode, artg_Assortimentsgroep, "
                                                            "artg_Inkoopkorting FROM ArtikelGroepstam"));
    QCOMPARE(rows.size(), 1);
    // The description is a text field, so the date is stored as shown and not as 2026-03-01. The
    // brand code below keeps its zeros for the same reason, while the last field gets a real
    // number from the text "12,5".
    QCOMPARE(rows[0][0].toString(), QStringLiteral("1-3-2026"));
    QCOMPARE(rows[0][1].toString(), QStringLiteral("007"));
    QCOMPARE(rows[0][2].toInt(), 7); // (an integer column)
    QCOMPARE(rows[0][3].toDouble(), 12.5);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString reportText = QString::fromUtf8(file.readAll());
    // The conversion of E1 must leave a trace for the user. The report has to hold both the kind
    // of the warning and the cell, and the whole report is printed when one of them is not there.
    QVERIFY2(reportText.contains(QStringLiteral("getal-als-tekst")) && reportText.contains(QStringLiteral("E1")), qPrintable(reportText));
}

void TestWorkbook::mergedAreasGiveTheirValueToEveryRow_data()
{
    // The rows are borrowed as they are, so this test runs over the same three variants: the
    // scanner, the XML reader and .ods.
    cellsReadForTheirFields_data();
}

// A merged area spanning rows (a brand over three groups) shows its value
// on every row it covers, in its first column: each of those lines has it.
// Columns it spans beyond its first stay empty, as does a row below it.
void TestWorkbook::mergedAreasGiveTheirValueToEveryRow()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path;
    if (kind == u"ods") {
        path = dir.filePath(QStringLiteral("samengevoegd.ods"));
        // Each row has a number in column A, then whatever is passed for columns B and C, and an x
        // in D. The x after the merged area shows that the covered cells are counted: if they were
        // dropped, it would move to the left.
        auto row = [](const char *group, const QByteArray &brand) {
            return "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"" + QByteArray(group) + "\"/>"
                + brand + "<table:table-cell office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>";
        };
        const QByteArray covered = "<table:covered-table-cell/><table:covered-table-cell/>";
        // The first row holds the cell that spans three rows and two columns, with one covered
        // cell for column C. The next two rows cover both columns. The fourth has two ordinary
        // empty cells, which must not receive the brand.
        writeOds(path, {{QStringLiteral("Blad1"),
                         row("12", "<table:table-cell office:value-type=\"string\" table:number-rows-spanned=\"3\" "
                                   "table:number-columns-spanned=\"2\"><text:p>Michelin</text:p></table:table-cell><table:covered-table-cell/>")
                             + row("13", covered) + row("14", covered) + row("15", "<table:table-cell/><table:table-cell/>")}});
    } else {
        path = dir.filePath(QStringLiteral("samengevoegd.xlsx"));
        QByteArray rows;
        // Row r has 11 + r in column A, so 12 to 15. The brand is written in row 1 only and column
        // C in no row at all: nothing in the rows themselves tells that B2 and B3 belong to a
        // merged area.
        for (int r = 1; r <= 4; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" + QByteArray::number(11 + r)
                + "</v></c>" + (r == 1 ? "<c r=\"B1\" t=\"inlineStr\"><is><t>Michelin</t></is></c>" : "") + "<c r=\"D"
                + QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
        Members members = xlsxMembers({{QStringLiteral("Blad1"), rows + QByteArray(kind == u"xlsx-reader" ? "<!-- het XML-pad -->" : "")}});
        for (auto &[name, bytes] : members) {
            // The list of merged areas comes after the sheet data, so a reader that goes through
            // the rows once learns of them only when the rows are past. That is why the test needs
            // the two passes below.
            if (name == u"xl/worksheets/sheet1.xml")
                bytes.replace("</sheetData>", "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"B1:C3\"/></mergeCells>");
        }
        writeZip(path, members);
    }
    int width = 0;
    std::vector<MergedArea> merged;
    // The counting pass goes through the whole sheet and also returns its width and merged areas.
    // The second reader gets both before its first line is read, as a line once given cannot be
    // filled in later.
    QCOMPARE(countSourceLines(path, {}, &width, {}, &merged), 4);
    WorkbookReader reader;
    reader.open(path);
    reader.setWidth(width);
    reader.setMergedAreas(merged);
    CellSplitter splitter(true);
    QList<QStringList> lines;
    while (!reader.atEnd())
        lines.append(cellTexts(splitter.split(reader.readLine(), u";")));
    // Rows 1 to 3 have the brand in B, the first column of B1:C3, and an empty C. Row 4 lies below
    // the area and has neither, but it still has four cells, so its x stays in column D.
    QCOMPARE(lines, (QList<QStringList>{{"12", "Michelin", "", "x"}, {"13", "Michelin", "", "x"}, {"14", "Michelin", "", "x"}, {"15", "", "", "x"}}));
}

void TestWorkbook::xlsxCells_data()
{
    QTest::addColumn<QByteArray>("cell"); // the <c> element in A1
    QTest::addColumn<QStringList>("shared");
    QTest::addColumn<int>("numberFormat"); // the numFmtId of style 1
    QTest::addColumn<QString>("customFormat");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("note");
    const QStringList none;
    // The lambda fills the first four of the six columns and returns the row, so that each line
    // below adds just the expected text and the note. A row without both of those is incomplete.
    // The shared strings stay empty here, which is why the rows that need them are written out in
    // full.
    auto row = [&](const char *name, const QByteArray &cell, int format = 0, const QString &custom = {}) -> QTestData & {
        return QTest::newRow(name) << cell << none << format << custom;
    };
    row("whole number", "<c r=\"A1\"><v>12</v></c>") << "12" << "";
    row("fraction", "<c r=\"A1\"><v>12.5</v></c>") << "12.5" << "";
    row("negative", "<c r=\"A1\"><v>-3.25</v></c>") << "-3.25" << "";
    row("large", "<c r=\"A1\"><v>123456789012</v></c>") << "123456789012" << "";
    row("tiny, in exponent form", "<c r=\"A1\"><v>1.5E-7</v></c>") << "0.00000015" << "";
    // This text is the shortest one that gives its double, so it is kept and not tidied to 0.3.
    // The import stores what the cell holds, not what a rounding display would show.
    row("binary noise", "<c r=\"A1\"><v>0.30000000000000004</v></c>") << "0.30000000000000004" << "";
    row("percentage", "<c r=\"A1\" s=\"1\"><v>0.125</v></c>", 10) << "12.5" << "";
    // The format is found through the custom table by its id, and its percent sign has the same
    // effect as the built-in format above: 0.07 becomes 7, without the rounding error that a
    // multiplication by 100 brings.
    row("percentage by a custom format", "<c r=\"A1\" s=\"1\"><v>0.07</v></c>", 164, "0%") << "7" << "";
    row("Boolean true", "<c r=\"A1\" t=\"b\"><v>1</v></c>") << "1" << "";
    row("Boolean false", "<c r=\"A1\" t=\"b\"><v>0</v></c>") << "0" << "";
    row("date, built-in format", "<c r=\"A1\" s=\"1\"><v>46386</v></c>", 14) << "2026-12-30" << "";
    row("date and time, custom format", "<c r=\"A1\" s=\"1\"><v>46386.586805555555</v></c>", 164, "dd-mm-yyyy hh:mm")
        << "2026-12-30 14:05:00" << "";
    row("time", "<c r=\"A1\" s=\"1\"><v>0.5868055555555556</v></c>", 20) << "14:05:00" << "";
    row("date cell in ISO form", "<c r=\"A1\" t=\"d\"><v>2026-12-30T14:05:00</v></c>") << "2026-12-30 14:05:00" << "";
    // No column uses are set in this test, so the cell gives its value and the unit stays out. The
    // same format in shownNumbers gives "30 dagen", which is meant for a text field.
    row("number with a unit format", "<c r=\"A1\" s=\"1\"><v>30</v></c>", 164, "0 \"dagen\"") << "30" << "";
    row("inline text with a line break and a quote", "<c r=\"A1\" t=\"inlineStr\"><is><t>205/55 \"R16\"\nZomer</t></is></c>")
        << "205/55 \"R16\"\nZomer" << "";
    row("accents and a separator", "<c r=\"A1\" t=\"inlineStr\"><is><t>Crème; brûlée</t></is></c>") << "Crème; brûlée" << "";
    // Text with mixed formatting is stored as several runs. They are joined without a separator:
    // "Zo" and "mer" are one word.
    row("rich inline text", "<c r=\"A1\" t=\"inlineStr\"><is><r><t>Zo</t></r><r><rPr><b/></rPr><t>mer</t></r></is></c>")
        << "Zomer" << "";
    // The formula is not calculated. The result the spreadsheet program stored in <v> is read, and
    // the text of <f> must not get into the cell.
    row("formula with its cached number", "<c r=\"A1\"><f>1+1</f><v>2</v></c>") << "2" << "";
    row("formula with its cached text", "<c r=\"A1\" t=\"str\"><f>A2&amp;\"x\"</f><v>Bx</v></c>") << "Bx" << "";
    // An error value gives an empty cell, not the text "#N/A", which a text field would otherwise
    // store. The note keeps the error visible, with its position in front.
    row("error value", "<c r=\"A1\" t=\"e\"><v>#N/A</v></c>") << "" << "A1: #N/A";
    row("division error", "<c r=\"A1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>") << "" << "A1: #DIV/0!";
    // The number in the cell is an index that counts from 0, so 1 takes the second text. That text
    // has a semicolon and quotes, so it also checks that shared strings survive the cutting of the
    // line.
    QTest::newRow("shared string") << QByteArray("<c r=\"A1\" t=\"s\"><v>1</v></c>") << QStringList{"eerste", "Zomer; \"banden\""}
                                   << 0 << QString() << "Zomer; \"banden\"" << "";
    QTest::newRow("shared rich text, its phonetic run left out")
        << QByteArray("<c r=\"A1\" t=\"s\"><v>0</v></c>")
        << QStringList{"<r><t>Win</t></r><r><rPr><i/></rPr><t>ter</t></r><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh>"} << 0 << QString()
        << "Winter" << "";
}

void TestWorkbook::xlsxCells()
{
    QFETCH(QByteArray, cell);
    QFETCH(QStringList, shared);
    QFETCH(int, numberFormat);
    QFETCH(QString, customFormat);
    QFETCH(QString, expected);
    QFETCH(QString, note);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("werkboek.xlsx"));
    XlsxStyles styles;
    // Entry 0 is the style of cells without an s attribute, and entry 1 is the one the cells with
    // s="1" use. Without the first entry such cells would point past the end of the list.
    styles.cellFormats = {0, numberFormat};
    // A format code is added only when the row gives one. Otherwise the id stands by itself and
    // must be known to the reader as a built-in format, such as 10 or 14.
    if (!customFormat.isEmpty())
        styles.customFormats = {{numberFormat, customFormat}};
    // A second cell after it shows that the first is cut right.
    writeXlsx(path, {{QStringLiteral("Blad1"), "<row r=\"1\">" + cell + "<c r=\"B1\"><v>7</v></c></row>"}}, shared, styles);
    QCOMPARE(sourceKindOf(path), SourceKind::Xlsx);
    QStringList notes;
    QList<QStringList> lines;
    // Caught here so that a refused workbook fails the row with the reader's own message, which
    // says more than the report of an unexpected exception.
    try {
        lines = linesOf(path, {}, &notes);
    } catch (const Error &e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0], (QStringList{expected, QStringLiteral("7")}));
    // An empty note in the table stands for no notes at all, not for one empty note. A cell that
    // is read without trouble may thus not add a remark either.
    QCOMPARE(notes, note.isEmpty() ? QStringList() : QStringList{note});
}

void TestWorkbook::odsCells_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("note");
    // The value comes from the attribute, with a decimal point, and not from the shown text "12,5"
    // beside it. The next row has no shown text at all and must read just as well.
    QTest::newRow("float") << QByteArray("<table:table-cell office:value-type=\"float\" office:value=\"12.5\"><text:p>12,5</text:p></table:table-cell>")
                           << "12.5" << "";
    QTest::newRow("whole float") << QByteArray("<table:table-cell office:value-type=\"float\" office:value=\"2026\"/>") << "2026" << "";
    QTest::newRow("percentage") << QByteArray("<table:table-cell office:value-type=\"percentage\" office:value=\"0.125\"><text:p>12,5%</text:p></table:table-cell>")
                                << "12.5" << "";
    QTest::newRow("currency") << QByteArray("<table:table-cell office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"-3.25\"/>")
                              << "-3.25" << "";
    QTest::newRow("date") << QByteArray("<table:table-cell office:value-type=\"date\" office:date-value=\"2026-12-30\"/>") << "2026-12-30" << "";
    // The fraction of the second is cut off, so that a date with a time has the same form from
    // either kind of workbook.
    QTest::newRow("date and time") << QByteArray("<table:table-cell office:value-type=\"date\" office:date-value=\"2026-12-30T14:05:00.123\"/>")
                                   << "2026-12-30 14:05:00" << "";
    // The time is stored as a duration of hours, minutes and seconds and is rewritten as a clock
    // time. It gives the same text as the .xlsx cell that holds 14:05 as part of a day.
    QTest::newRow("time") << QByteArray("<table:table-cell office:value-type=\"time\" office:time-value=\"PT14H05M00S\"/>") << "14:05:00" << "";
    // The stored true decides, not the shown word, which depends on the language of the program
    // that wrote the file. The result is 1, as for a Boolean .xlsx cell.
    QTest::newRow("boolean") << QByteArray("<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>WAAR</text:p></table:table-cell>")
                             << "1" << "";
    // Repeated blanks and tabs are elements of their own in this format: <text:s text:c="2"/>
    // stands for two blanks. Reading only the character data would give "abc". A second paragraph
    // starts a new line within the same cell.
    QTest::newRow("text with spaces, a tab and two paragraphs")
        << QByteArray("<table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"2\"/>b<text:tab/>c</text:p>"
                      "<text:p><text:span>Crème</text:span>; \"x\"</text:p></table:table-cell>")
        << "a  b\tc\nCrème; \"x\"" << "";
    QTest::newRow("a comment is not the text")
        << QByteArray("<table:table-cell office:value-type=\"string\"><office:annotation><text:p>nee</text:p></office:annotation>"
                      "<text:p>ja</text:p></table:table-cell>")
        << "ja" << "";
    // The cell also says that it is the float 0. The error mark must be looked at before the
    // value, or a failed division would be imported as a real zero. The name of the error comes
    // from the shown text.
    QTest::newRow("error value")
        << QByteArray("<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"error\">"
                      "<text:p>#DIV/0!</text:p></table:table-cell>")
        << "" << "A1: #DIV/0!";
}

void TestWorkbook::odsCells()
{
    QFETCH(QByteArray, cell);
    QFETCH(QString, expected);
    QFETCH(QString, note);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("werkboek.ods"));
    // The cell after it, with the value 7, shows that the reader left the first cell at the right
    // place, also when that one has nested elements or none at all.
    writeOds(path, {{QStringLiteral("Blad1"), "<table:table-row>" + cell
                                                  + "<table:table-cell office:value-type=\"float\" office:value=\"7\"/></table:table-row>"}});
    QCOMPARE(sourceKindOf(path), SourceKind::Ods);
    QStringList notes;
    const QList<QStringList> lines = linesOf(path, {}, &notes);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0], (QStringList{expected, QStringLiteral("7")}));
    QCOMPARE(notes, note.isEmpty() ? QStringList() : QStringList{note});
}

// Rows are lines by their number: a row left out, or one without values,
// is an empty line; cells left out are empty cells; nothing follows the last
// row with a value.
void TestWorkbook::rowsAndGaps()
{
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("gaten.xlsx"));
    writeXlsx(xlsx, {{QStringLiteral("Blad1"), xlsxTextRow(2, {QStringLiteral("a"), QString(), QStringLiteral("c")})
                                                    + "<row r=\"3\"><c r=\"A3\" s=\"0\"/></row>" + xlsxTextRow(5, {QStringLiteral("e")})
                                                    + "<row r=\"9\"/>"}});
    const QList<QStringList> expected = {{}, {"a", "", "c"}, {}, {}, {"e"}};
    QCOMPARE(linesOf(xlsx), expected);

    const QString ods = dir.filePath(QStringLiteral("gaten.ods"));
    const QByteArray text = "<table:table-cell office:value-type=\"string\"><text:p>";
    writeOds(ods, {{QStringLiteral("Blad1"),
                    "<table:table-row><table:table-cell/></table:table-row>"
                    "<table:table-row>" + text + "a</text:p></table:table-cell><table:table-cell/>" + text + "c</text:p></table:table-cell></table:table-row>"
                    "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
                    "<table:table-row>" + text + "e</text:p></table:table-cell>"
                    "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
                    "<table:table-row table:number-rows-repeated=\"2\">" + text + "r</text:p></table:table-cell></table:table-row>"
                    "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell/></table:table-row>"}});
    // A repeated row that has a value does count as often as it says, so "r" comes twice. Only the
    // repeats of empty rows at the end are dropped.
    QCOMPARE(linesOf(ods), (expected + QList<QStringList>{{"r"}, {"r"}}));
}

void TestWorkbook::sheetsByNameAndNumber()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bladen.xlsx"));
    writeXlsx(path, {{QStringLiteral("Voorblad"), xlsxTextRow(1, {QStringLiteral("titel")})},
                     {QStringLiteral("Artikelgroepen"), xlsxTextRow(1, {QStringLiteral("groep")})}});
    QCOMPARE(workbookSheets(path), (QStringList{"Voorblad", "Artikelgroepen"}));
    // No sheet is hidden here, so without a name the first one is read. The two calls after it
    // find the second sheet by its name in other capitals and by its number, which counts from 1.
    QCOMPARE(linesOf(path), (QList<QStringList>{{"titel"}}));
    QCOMPARE(linesOf(path, QStringLiteral("artikelgroepen")), (QList<QStringList>{{"groep"}}));
    QCOMPARE(linesOf(path, QStringLiteral("2")), (QList<QStringList>{{"groep"}}));
    try {
        // There is no sheet of that name and no third sheet. The message must list the names there
        // are, so that the user can correct the option without opening the workbook.
        linesOf(path, QStringLiteral("3"));
        QFAIL("an unknown sheet was read");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Het werkblad 3 bestaat niet; het werkboek heeft: Voorblad, Artikelgroepen"));
    }
    // The preview has to choose the same sheet as the run and still list all the sheets, as the
    // choice is made from that list. Its line count is that of the chosen sheet, not of the
    // workbook.
    const Preview preview = readPreview(path, kDefaultEncoding, {}, kPreviewRows, QStringLiteral("Artikelgroepen"));
    QVERIFY(preview.workbook);
    QCOMPARE(preview.sheets, (QStringList{"Voorblad", "Artikelgroepen"}));
    QCOMPARE(preview.rows, (QList<QStringList>{{"groep"}}));
    QCOMPARE(preview.lineCount, 1);
}

// A million repeated empty rows, as spreadsheet programs write after the
// data, and a repeated empty cell to the sheet's width, are counted, not made.
void TestWorkbook::hugeRepeatsAreNotExpanded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("herhaald.ods"));
    // Written out, this sheet is 1048576 rows of 16384 columns, or about 17 billion cells. A
    // reader that makes the repeated empty cells would run out of time or memory, while one that
    // counts them needs just the single value.
    writeOds(path, {{QStringLiteral("Blad1"),
                     "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
                     "<table:table-cell table:number-columns-repeated=\"16383\"/></table:table-row>"
                     "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"}});
    QElapsedTimer clock;
    clock.start();
    // The counting pass and the reading pass are both tried, since each has to deal with the
    // repeats. Empty cells after the value are dropped as well, so the line has one cell.
    QCOMPARE(countSourceLines(path), 1);
    QCOMPARE(linesOf(path), (QList<QStringList>{{"1"}}));
}

void TestWorkbook::everySheetFormReadsAlike_data()
{
    // The same two rows written in the forms programs use: the plain one
    // (read by the fast scanner) and others (read by the XML reader), and
    // mixtures, where the reader takes over after the rows already given.
    QTest::addColumn<QByteArray>("sheet");
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // The two rows hold what the forms could lose: a gap at B1, text in runs with character
    // references, a phonetic run to leave out, a formula with its result, and an empty last cell
    // that gives no cell. The variants below change this text by replacing exact pieces of it, so
    // an edit here must keep those pieces intact.
    const QByteArray rows = "<row r=\"1\" spans=\"1:3\"><c r=\"A1\"><v>12.5</v></c><c r=\"C1\" t=\"inlineStr\"><is><r><t>Caf</t></r>"
                            "<r><rPr><b/></rPr><t>&#233; &amp; co</t></r><rPh><t>x</t></rPh></is></c></row>"
                            "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\"><f>A1*2</f><v>25</v></c><c r=\"C2\"/></row>";
    QTest::newRow("plain") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet " + ns + "><sheetData>" + rows + "</sheetData></worksheet>";
    QTest::newRow("without a declaration, blanks between rows")
        << "<worksheet " + ns + ">\n <sheetData>\n  " + QByteArray(rows).replace("</row>", "</row>\n  ") + "</sheetData>\n</worksheet>\n";
    QTest::newRow("a comment before the sheet data")
        << "<worksheet " + ns + "><!-- gemaakt --><sheetData>" + rows + "</sheetData></worksheet>";
    // The comment sits between the two rows, so the change of reader falls after row 1. Row 1 must
    // not come again, and row 2 must not be lost.
    QTest::newRow("a comment after the first row")
        << "<worksheet " + ns + "><sheetData>" + QByteArray(rows).replace("</row><row", "</row><!-- x --><row") + "</sheetData></worksheet>";
    // The first replacement also turns every "</" into "<x:/", and the second one puts the slash
    // back in front of the prefix. Their order matters.
    QTest::newRow("prefixed names")
        << "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
               + QByteArray(rows).replace("<", "<x:").replace("<x:/", "</x:") + "</x:sheetData></x:worksheet>";
    // The marked section is in the second row, so the first row has already been given when the
    // form changes. Its content is plain character data and must read as 25.
    QTest::newRow("CDATA in a value")
        << "<worksheet " + ns + "><sheetData>" + QByteArray(rows).replace("<v>25</v>", "<v><![CDATA[25]]></v>") + "</sheetData></worksheet>";
    QTest::newRow("a root with many declarations, rows with many attributes")
        << "<worksheet " + ns + " xmlns:r=\"a\" xmlns:mc=\"b\" mc:Ignorable=\"x14ac xr xr2 xr3\" xmlns:x14ac=\"c\" xmlns:xr=\"d\" "
               "xmlns:xr2=\"e\" xmlns:xr3=\"f\" xr:uid=\"{00000000-0001-0000-0000-000000000000}\"><sheetData>"
               + QByteArray(rows).replace("<row r=\"2\">", "<row r=\"2\" spans=\"1:3\" s=\"1\" customFormat=\"1\" ht=\"15\" "
                                                              "customHeight=\"1\" x14ac:dyDescent=\"0.25\">")
               + "</sheetData></worksheet>";
    // Elements before the sheet data that the reader has no use for must be passed over with all
    // they contain, and so must an element after it, without adding a row.
    QTest::newRow("elements of other programs around the data")
        << "<worksheet " + ns + " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:AlternateContent><mc:Choice/>"
               "</mc:AlternateContent><sheetData>" + rows + "</sheetData><mergeCells count=\"0\"/></worksheet>";
}

void TestWorkbook::everySheetFormReadsAlike()
{
    QFETCH(QByteArray, sheet);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vormen.xlsx"));
    // The workbook is first made with an empty sheet and then gets the raw bytes as its sheet
    // part. The rest of the package stays as the helper writes it, so a failure can come only from
    // the form of the sheet.
    Members members = xlsxMembers({{QStringLiteral("Blad1"), QByteArray()}});
    for (auto &member : members) {
        if (member.first == u"xl/worksheets/sheet1.xml")
            member.second = sheet;
    }
    writeZip(path, members);
    // Every form must give exactly these lines. The first has an empty cell for the gap at B1, and
    // the second ends after 25, as the empty C2 adds nothing.
    QCOMPARE(linesOf(path), (QList<QStringList>{{"12.5", "", QString::fromUtf8("Caf\u00e9 & co")}, {"1", "25"}}));
}

namespace {

// Only the three prefixes the rows need are declared. Tests put this text in front of their own
// content, and odsHiddenSheetIsPassedOver adds a fourth prefix by replacing the words
// "xmlns:text=", so those must stay in it.
const QByteArray kOdsRoot = "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">";
// The tests make their variants by replacing exact pieces of this text, above all the place where
// the first row ends and the second begins. QByteArray::replace does nothing when it finds no
// match, so a blank or line break added there would leave a variant equal to the plain form, and
// its test would pass without testing anything.
const QByteArray kOdsRows = "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"12.5\"><text:p>12,5</text:p>"
                            "</table:table-cell><table:table-cell/><table:table-cell office:value-type=\"string\"><text:p>Caf&#233; "
                            "&amp; co</text:p></table:table-cell></table:table-row>"
                            "<table:table-row><table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
                            "<table:table-cell office:value-type=\"float\" office:value=\"25\" table:number-columns-repeated=\"2\"/>"
                            "</table:table-row>";

void writeOdsContent(const QString &path, const QByteArray &content)
{
    // These two members are all the reader needs: the type of the document and its content.
    // Leaving out the others keeps a failure tied to content.xml.
    writeZip(path, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                    {QStringLiteral("content.xml"), content}});
}

} // namespace

void TestWorkbook::everyOdsFormReadsAlike_data()
{
    // The same rows in the plain form (read by the fast scanner) and in
    // others (read by the XML reader, from the start or after the rows the
    // scanner gave).
    QTest::addColumn<QByteArray>("content");
    const QByteArray body = "<office:body><office:spreadsheet>";
    const QByteArray end = "</office:spreadsheet></office:body></office:document-content>";
    const QByteArray sheet = "<table:table table:name=\"Blad1\">" + kOdsRows + "</table:table>";
    QTest::newRow("plain") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kOdsRoot + body + sheet + end;
    // The second sheet has the value 9, which must not appear among the lines: reading stops at
    // the end of the chosen sheet and does not run on to the next table.
    QTest::newRow("columns, styles and a second sheet around it")
        << kOdsRoot + "<office:automatic-styles><style:style xmlns:style=\"s\"/></office:automatic-styles>" + body
               + "<table:table table:name=\"Blad1\"><table:table-column table:number-columns-repeated=\"3\"/>" + kOdsRows
               + "</table:table><table:table table:name=\"Blad2\"><table:table-row><table:table-cell office:value-type=\"float\" "
                 "office:value=\"9\"/></table:table-row></table:table>" + end;
    // Rows may be wrapped in a header part or a group. The replacement ends the header after the
    // first row and opens a group for the second, so both wrappers have to be looked into and
    // neither may count as a row.
    QTest::newRow("header rows and a row group")
        << kOdsRoot + body + "<table:table table:name=\"Blad1\"><table:table-header-rows>"
               + QByteArray(kOdsRows).replace("</table:table-row><table:table-row>", "</table:table-row></table:table-header-rows>"
                                                                                      "<table:table-row-group><table:table-row>")
               + "</table:table-row-group></table:table>" + end;
    QTest::newRow("a comment between the rows")
        << kOdsRoot + body + "<table:table table:name=\"Blad1\">"
               + QByteArray(kOdsRows).replace("</table:table-row><table:table-row>", "</table:table-row><!-- x --><table:table-row>")
               + "</table:table>" + end;
    // The prefix is free; the namespace it stands for decides. A reader that goes by the letters
    // "table:" would find no sheet in this content. The rows hold no namespace addresses, so the
    // replacements touch only names.
    QTest::newRow("other prefixes for the same namespaces")
        << "<o:document-content xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" xmlns:x=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
           "<o:body><o:spreadsheet><t:table t:name=\"Blad1\">"
               + QByteArray(kOdsRows).replace("table:", "t:").replace("office:", "o:").replace("text:", "x:")
               + "</t:table></o:spreadsheet></o:body></o:document-content>";
    QTest::newRow("a namespace declared again inside")
        << kOdsRoot + body + "<table:table table:name=\"Blad1\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
               + kOdsRows + "</table:table>" + end;
    QTest::newRow("CDATA in the second row's text")
        << kOdsRoot + body + "<table:table table:name=\"Blad1\">"
               + QByteArray(kOdsRows).replace("table:boolean-value=\"true\"/>", "table:boolean-value=\"true\"><text:p><![CDATA[x]]></text:p></table:table-cell>")
                     .replace("office:boolean-value=\"true\"/>", "office:boolean-value=\"true\"><text:p><![CDATA[x]]></text:p></table:table-cell>")
               + "</table:table>" + end;
    // The reference &#49; is the character 1, so the name is again Blad1. The test compares the
    // name as well as the rows, and so notices a name that is taken over undecoded.
    QTest::newRow("an entity in the sheet's name")
        << kOdsRoot + body + "<table:table table:name=\"Blad&#49;\">" + kOdsRows + "</table:table>" + end;
}

void TestWorkbook::everyOdsFormReadsAlike()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vormen.ods"));
    writeOdsContent(path, content);
    // value(0) gives an empty string when there are no sheets, so a reader that finds none fails
    // the comparison here and does not index past the end of the list.
    QCOMPARE(workbookSheets(path).value(0), QStringLiteral("Blad1"));
    QCOMPARE(linesOf(path), (QList<QStringList>{{"12.5", "", QString::fromUtf8("Caf\u00e9 & co")}, {"1", "25", "25"}}));
}

// content.xml cut off at any byte reads the rows before the cut or fails
// with the workbook's message: never a crash, never a hang.
void TestWorkbook::cutOdsContentFailsCleanly()
{
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kOdsRoot
                               + "<office:body><office:spreadsheet><table:table table:name=\"Blad1\">" + kOdsRows
                               + "</table:table></office:spreadsheet></office:body></office:document-content>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("afgekapt.ods"));
    // The cuts run from an empty part to one that lacks just its last byte, so they fall in the
    // declaration, in names, attributes, references and closing tags. The complete content is left
    // to the test above.
    for (qsizetype cut = 0; cut < content.size(); ++cut) {
        writeOdsContent(path, content.left(cut));
        try {
            const QList<QStringList> lines = linesOf(path);
            // Which cuts give rows and which an error is left open. What counts is that no lines
            // are made up: the content has two rows, so no cut may give more. The position of the
            // cut is printed to find the case again.
            QVERIFY2(lines.size() <= 2, qPrintable(QString::number(cut)));
        } catch (const Error &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Het werkboek kan niet worden gelezen: ")), qPrintable(e.message()));
        }
    }
}

// The first sheet, the usual choice, is read without a pass over the
// whole part for the sheets' names: an .ods without sheets says so, and one
// whose later part is broken still gives its first sheet (listing its
// sheets, as the window does, fails).
void TestWorkbook::odsHiddenSheetIsPassedOver_data()
{
    addReadingPathRows();
}

// A sheet its table style hides (table:display="false") is passed over
// when no sheet is named, and said to be hidden.
void TestWorkbook::odsHiddenSheetIsPassedOver()
{
    QFETCH(bool, readerPath);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("verborgen.ods"));
    QByteArray root = kOdsRoot;
    // The hidden mark sits in a table style, so the content needs the style prefix as well. It is
    // added to a copy, and the shared root stays unchanged for the other tests.
    root.replace("xmlns:text=", "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" xmlns:text=");
    auto sheet = [](const char *name, const char *style, const char *cell) {
        return QByteArray("<table:table table:name=\"") + name + "\" table:style-name=\"" + style
            + "\"><table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + cell
            + "</text:p></table:table-cell></table:table-row></table:table>";
    };
    // The hidden sheet comes first, so skipping it and taking the first are two different results.
    // Both sheets have a style, one with display true: having such a style does not hide a sheet,
    // only the value false does. The comment right after the root moves the whole part to the XML
    // reader.
    writeOdsContent(path, root + (readerPath ? "<!-- het XML-pad -->" : "")
                              + "<office:automatic-styles>"
                                "<style:style style:name=\"ta1\" style:family=\"table\"><style:table-properties table:display=\"true\"/></style:style>"
                                "<style:style style:name=\"ta2\" style:family=\"table\"><style:table-properties table:display=\"false\"/></style:style>"
                                "</office:automatic-styles><office:body><office:spreadsheet>"
                              + sheet("Uitleg", "ta2", "lees mij") + sheet("Groepen", "ta1", "12")
                              + "</office:spreadsheet></office:body></office:document-content>");
    QCOMPARE(linesOf(path), (QList<QStringList>{{QStringLiteral("12")}}));
    // Being hidden matters only when no sheet is named. Named by the user, the sheet is read like
    // another.
    QCOMPARE(linesOf(path, QStringLiteral("Uitleg")), (QList<QStringList>{{QStringLiteral("lees mij")}}));
    WorkbookReader reader;
    reader.open(path);
    // The index counts from 0 and includes the hidden sheets, so the second sheet is 1. It can be
    // used directly in the two lists below, which have one entry for each sheet in the order of
    // the workbook.
    QCOMPARE(reader.sheetIndex(), 1);
    QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("Uitleg"), QStringLiteral("Groepen")}));
    QCOMPARE(reader.hiddenSheets(), (std::vector<bool>{true, false}));
}

void TestWorkbook::odsFirstSheetWithoutTheNames()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bladen.ods"));
    writeOdsContent(path, kOdsRoot + "<office:body><office:spreadsheet/></office:body></office:document-content>");
    // This proves that the call throws. The try block below checks only the message and would pass
    // in silence if nothing were thrown.
    QVERIFY_THROWS_EXCEPTION(Error, linesOf(path));
    try {
        linesOf(path);
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Het werkboek kan niet worden gelezen: het werkboek heeft geen werkbladen"));
    }
    // Listing the sheets of a workbook without any is no error: the list is just empty. Only
    // reading one needs a sheet and so refuses.
    QCOMPARE(workbookSheets(path), QStringList());

    // The second table and its row are not closed, so the part is no valid XML as a whole, while
    // the first sheet is complete before the break.
    writeOdsContent(path, kOdsRoot + "<office:body><office:spreadsheet><table:table table:name=\"Blad1\">" + kOdsRows
                              + "</table:table><table:table table:name=\"Blad2\"><table:table-row></office:spreadsheet>");
    // Reading the first sheet must stop at its end. A pass over the whole part beforehand would
    // meet the break and refuse a sheet that can be read.
    QCOMPARE(linesOf(path), (QList<QStringList>{{"12.5", "", QString::fromUtf8("Caf\u00e9 & co")}, {"1", "25", "25"}}));
    // The names need the part to its end, and a named sheet has to be searched for beyond the
    // first one. Both reach the break and have to report it.
    QVERIFY_THROWS_EXCEPTION(Error, workbookSheets(path));
    QVERIFY_THROWS_EXCEPTION(Error, linesOf(path, QStringLiteral("Blad2")));
}

// Bytes that are no UTF-8, even in an attribute no cell rule reads, make
// the part no XML: the scanners refuse it as the XML reader does.
void TestWorkbook::invalidTextInAnUnreadAttributeIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("ods") << "ods";
}

void TestWorkbook::invalidTextInAnUnreadAttributeIsRefused()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ongeldig.") + kind);
    if (kind == u"ods") {
        // The byte 0xFF cannot occur in UTF-8. It is put in a style name, which has no bearing on
        // a cell's value, so only a check of the whole text finds it and not the reading of the
        // cells.
        writeOdsContent(path, kOdsRoot + "<office:body><office:spreadsheet><table:table table:name=\"Blad1\">"
                                  + QByteArray(kOdsRows).replace("<table:table-row>", "<table:table-row table:style-name=\"r\xff\">")
                                  + "</table:table></office:spreadsheet></office:body></office:document-content>");
    } else {
        Members members = xlsxMembers({{QStringLiteral("Blad1"), QByteArray()}});
        for (auto &member : members) {
            // Here the byte stands in the spans attribute, a hint about the width of the row that
            // the cells do not depend on.
            if (member.first == u"xl/worksheets/sheet1.xml")
                member.second = "<worksheet xmlns=\"x\"><sheetData><row r=\"1\" spans=\"1:\xff\"><c r=\"A1\"><v>1</v></c></row>"
                                "</sheetData></worksheet>";
        }
        writeZip(path, members);
    }
    try {
        linesOf(path);
        // Reached only if the workbook was read. Without it, accepting the wrong bytes would pass
        // the test, as the catch block would not run.
        QFAIL("read");
    } catch (const Error &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Het werkboek kan niet worden gelezen: ")), qPrintable(e.message()));
    }
}

// A sheet part cut off at any byte either reads the rows before the cut
// or fails with the workbook's message: never a crash, never a hang.
void TestWorkbook::cutSheetsFailCleanly()
{
    const QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"x\"><sheetData>"
                             "<row r=\"1\"><c r=\"A1\"><v>12.5</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>a &amp; b</t></is></c></row>"
                             "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c></row></sheetData></worksheet>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("afgekapt.xlsx"));
    // The archive is whole each time and only the sheet part in it is cut, so it is the scanner
    // and the XML reader that have to cope, not the unpacking. The members are built anew for each
    // cut, as the replacement overwrites them.
    for (qsizetype cut = 0; cut < sheet.size(); ++cut) {
        Members members = xlsxMembers({{QStringLiteral("Blad1"), QByteArray()}});
        for (auto &member : members) {
            if (member.first == u"xl/worksheets/sheet1.xml")
                member.second = sheet.left(cut);
        }
        writeZip(path, members);
        try {
            const QList<QStringList> lines = linesOf(path);
            // The sheet has two rows, so a cut may give none, one or both, but not a third made of
            // a half-read piece.
            QVERIFY2(lines.size() <= 2, qPrintable(QString::number(cut)));
        } catch (const Error &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Het werkboek kan niet worden gelezen: ")), qPrintable(e.message()));
        }
    }
}


void TestWorkbook::textIsWhatItsTElementsHold_data()
{
    addReadingPathRows();
}

// A writer that indents its XML (gnumeric) puts line breaks and blanks
// between the parts of a text: they are layout, not text. Only what the <t>
// elements hold is the cell's text, their own blanks kept as written.
void TestWorkbook::textIsWhatItsTElementsHold()
{
    QFETCH(bool, readerPath);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ingesprongen.xlsx"));
    // The layout stands in every place where a careless reader could pick it up: between cells,
    // around <is>, and between the runs of D1. Only the blank inside <t> in " Con" belongs to the
    // text.
    const QByteArray row = "<row r=\"1\">\n"
                           "  <c r=\"A1\" t=\"s\"><v>0</v></c>\n"
                           "  <c r=\"B1\" t=\"s\"><v>1</v></c>\n"
                           "  <c r=\"C1\" t=\"inlineStr\">\n    <is>\n      <t>Ja</t>\n    </is>\n  </c>\n"
                           "  <c r=\"D1\" t=\"inlineStr\"><is>\n  <r>\n    <t xml:space=\"preserve\"> Con</t>\n  </r>\n"
                           "  <r><t>ti</t></r>\n</is></c>\n"
                           "</row>"
                           + QByteArray(readerPath ? "<!-- geschreven met inspringing -->" : "");
    // (Given from their first element on: the helper takes such a text as the XML inside <si>.)
    const QStringList shared = {QStringLiteral("<t>Michelin</t>\n  "),
                                QStringLiteral("<r>\n      <t>Mi</t>\n    </r>\n    <r>\n      <t xml:space=\"preserve\">chelin </t>\n"
                                               "    </r>\n    <rPh sb=\"0\" eb=\"1\"><t>mi</t></rPh>\n  ")};
    writeZip(path, xlsxMembers({{QStringLiteral("Blad1"), row}}, shared));
    // The blank at the end of the second cell and the one at the start of the last are inside
    // their <t> elements and stay. Trimming the texts would remove the line breaks of the layout,
    // but these blanks with them. The phonetic "mi" must not be added to B1.
    QCOMPARE(linesOf(path), (QList<QStringList>{{QStringLiteral("Michelin"), QStringLiteral("Michelin "), QStringLiteral("Ja"), QStringLiteral(" Conti")}}));
}

// With no sheet named, the sheet a user sees first is read: a hidden first
// sheet (instructions, lookups) and a chart sheet are passed over; a chart
// sheet named on purpose is refused, as it has no cells.
void TestWorkbook::firstVisibleWorksheetIsRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bladen.xlsx"));
    Members members = xlsxMembers({{QStringLiteral("Uitleg"), xlsxTextRow(1, {QStringLiteral("2027"), QStringLiteral("lees mij")})},
                                   {QStringLiteral("Grafiek"), QByteArray()},
                                   {QStringLiteral("Groepen"), xlsxTextRow(1, {QStringLiteral("12"), QStringLiteral("Banden")})}});
    for (auto &[name, bytes] : members) {
        // The helper writes all sheets as visible worksheets, so the states are patched in
        // afterwards. The replacements need the exact text the helper writes; when that changes,
        // the patch has no effect and the comparison below fails.
        if (name == u"xl/workbook.xml")
            bytes.replace("<sheet name=\"Uitleg\"", "<sheet name=\"Uitleg\" state=\"hidden\"");
        // Only the type of the relation says that the second sheet is a chart. Its part keeps a
        // worksheet's name and place, so the reader has to go by the type and not by the path.
        if (name == u"xl/_rels/workbook.xml.rels")
            bytes.replace("relationships/worksheet\" Target=\"worksheets/sheet2.xml\"", "relationships/chartsheet\" Target=\"worksheets/sheet2.xml\"");
    }
    writeZip(path, members);
    // Both the hidden first sheet and the chart after it are passed over, which leaves the third.
    QCOMPARE(linesOf(path), (QList<QStringList>{{QStringLiteral("12"), QStringLiteral("Banden")}}));
    // Named, a hidden sheet is read as any other.
    QCOMPARE(linesOf(path, QStringLiteral("Uitleg")), (QList<QStringList>{{QStringLiteral("2027"), QStringLiteral("lees mij")}}));
    try {
        linesOf(path, QStringLiteral("Grafiek"));
        // Reached only when the chart sheet gave lines or an empty result. An empty result would
        // not do either: the user named a sheet that has no cells and has to be told.
        QFAIL("a chart sheet was read");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("geen werkblad met cellen")), qPrintable(e.message()));
    }
}

void TestWorkbook::namesRowIsNoDataLine_data()
{
    // The first two rows map by the names in the sheet, the last one by column numbers, where the
    // names row has to be recognised without being needed for the mapping. All of them run with
    // --streng, so a title row that counted as a faulty line would show in the exit code.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("titleRows"); // rows above the names (a title and a blank row)
    const QStringList byNames = {QStringLiteral("--koppel-op-kolomnamen"), QStringLiteral("--streng")};
    const QStringList byNumbers = {QStringLiteral("--kolom"), QStringLiteral("Artikelgroep=1"), QStringLiteral("--kolom"),
                                   QStringLiteral("Omschrijving=2"), QStringLiteral("--herkennen"), QStringLiteral("--streng")};
    QTest::newRow("by names, names in the first row") << byNames << 0;
    QTest::newRow("by names, below title rows") << byNames << 2;
    QTest::newRow("by numbers, recognised") << byNumbers << 2;
}

// Mapped by the names in its first row, or in the row below its title rows,
// a workbook's names row and the rows above it are title rows: counted,
// neither imported nor skipped, so a clean sheet passes --streng. Mapped
// by numbers, recognition finds the same rows.
void TestWorkbook::namesRowIsNoDataLine()
{
    QFETCH(QStringList, options);
    QFETCH(int, titleRows);
    QTemporaryDir dir;
    TestDatabase db(TestDatabase::Backend::Sqlite, dir.filePath(QStringLiteral("installatie")));
    db.writeConnectionFile();
    const QString path = dir.filePath(QStringLiteral("groepen.xlsx"));
    QByteArray rows;
    // With two title rows only the first is written. Row 2 is left out of the file and becomes an
    // empty line, so the blank row below the title is tested as a gap.
    if (titleRows > 0)
        rows += xlsxTextRow(1, {QStringLiteral("Artikelgroepen voorjaar 2027")});
    // (Three columns, as a real sheet has more than two: a title of one cell then stands out.)
    rows += xlsxTextRow(titleRows + 1, {QStringLiteral("Artikelgroep"), QStringLiteral("Omschrijving"), QStringLiteral("Merk")});
    const int groups = 6;
    // The groups start right below the names. With two title rows the names are in row 3 and the
    // groups in rows 4 to 9, numbered 12 to 17.
    for (int i = 0; i < groups; ++i)
        rows += xlsxTextRow(titleRows + 2 + i, {QString::number(12 + i), QStringLiteral("Banden %1").arg(i), QStringLiteral("Michelin")});
    writeZip(path, xlsxMembers({{QStringLiteral("Blad1"), rows}}));
    const BatchResult result = runBatch(db.installationFolder(), path, options);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    // All lines count for the progress: with two title rows that is 2 + 1 + 6 = 9, without them 7.
    // The created and skipped counters below show that the title rows are in neither of them.
    QCOMPARE(result.counter(QStringLiteral("Voortgang")), titleRows + 1 + groups);
    QCOMPARE(result.counter(QStringLiteral("Aangemaakt")), groups);
    QCOMPARE(result.counter(QStringLiteral("Overgeslagen")), 0);
    QCOMPARE(db.count(), groups);
}

void TestWorkbook::malformedCharacterReferencesAreRefused_data()
{
    QTest::addColumn<QByteArray>("reference");
    // A general number parser accepts a plus sign or a blank in front of the digits and would make
    // "A" of these references. XML allows only digits there, or hexadecimal digits after an x.
    QTest::newRow("a sign") << QByteArray("&#+65;");
    QTest::newRow("a blank") << QByteArray("&# 65;");
    QTest::newRow("a blank after x") << QByteArray("&#x 41;");
    QTest::newRow("no digits") << QByteArray("&#;");
    // An empty reference marks the other case, the blanks before the declaration. The test looks
    // at isEmpty to tell them apart, so the column cannot be used for an empty reference as such.
    QTest::newRow("blanks before the XML declaration") << QByteArray();
}

// A character reference that is no XML (or a declaration after blanks) is
// refused, as the XML reader refuses it, not read by the sheet scanner as
// what it resembles.
void TestWorkbook::malformedCharacterReferencesAreRefused()
{
    QFETCH(QByteArray, reference);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("verwijzing.xlsx"));
    Members members = xlsxMembers({{QStringLiteral("Blad1"), "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + reference
                                                                 + "</t></is></c></row>"}});
    if (reference.isEmpty()) {
        // (The row for a declaration after blanks: the reference is plain text.)
        for (auto &[name, bytes] : members) {
            // An XML declaration may stand only at the very first byte of a part. The blanks are
            // put in front of it once the members are made, as the helper builds the part itself.
            if (name == u"xl/worksheets/sheet1.xml")
                bytes.prepend("\n  ");
        }
    }
    writeZip(path, members);
    const QString failure = failureOf(path);
    // The message must name the part and call it no valid XML. A workbook that was read gives an
    // empty failure and fails this check too.
    QVERIFY2(failure.startsWith(QStringLiteral("Het werkboek kan niet worden gelezen: xl/worksheets/sheet1.xml is geen geldige XML")),
             qPrintable(failure));
}

void TestWorkbook::cellsWithoutAValueAreNamed_data()
{
    addReadingPathRows();
}

// A formula whose result was never stored (openpyxl writes none) is read as
// empty, and said with its cell; so is an error value, by its position also
// when the cell has no "r" attribute.
void TestWorkbook::cellsWithoutAValueAreNamed()
{
    QFETCH(bool, readerPath);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formules.xlsx"));
    // In the first row two formulas, one for a number and one for a text, have no <v>. In the
    // second row the cells have no r attribute, so their positions follow from their order: the 5
    // is in A2 and the error in B2.
    const QByteArray rows = "<row r=\"1\"><c r=\"A1\"><f>1300+4</f></c><c r=\"B1\" t=\"str\"><f>\"Groep\"</f></c>"
                            "<c r=\"C1\"><v>7</v></c></row>"
                            "<row r=\"2\"><c><v>5</v></c><c t=\"e\"><v>#N/A</v></c></row>"
                            + QByteArray(readerPath ? "<!-- een opmerking: het XML-pad -->" : "");
    writeZip(path, xlsxMembers({{QStringLiteral("Blad1"), rows}}));
    QStringList notes;
    const QList<QStringList> lines = linesOf(path, {}, &notes);
    // The empty cells before the 7 stay, as they hold its place. The error in B2 reads as empty at
    // the end of its row and adds no cell, so only the note tells that there was one.
    QCOMPARE(lines, (QList<QStringList>{{QString(), QString(), QStringLiteral("7")}, {QStringLiteral("5")}}));
    // The notes come in reading order and over both rows, which linesOf has put together line by
    // line.
    QCOMPARE(notes, (QStringList{formulaWithoutResultNote(QStringLiteral("A1")), formulaWithoutResultNote(QStringLiteral("B1")),
                                 QStringLiteral("B2: #N/A")}));
    // The position can be taken back out of a note, so the wording made by one function and the
    // search done by the other must be changed together.
    QCOMPARE(formulaWithoutResultPosition(notes.first()), std::optional(QStringLiteral("A1")));
}

void TestWorkbook::hostileWorkbooks_data()
{
    QTest::addColumn<QString>("kind");
    // The message is the start of what is expected, compared with startsWith. Where the reason
    // behind it comes from the zip library, the text stops before that part, as after the opening
    // bracket in the rows for a wrong checksum.
    QTest::addColumn<QString>("message");
    QTest::newRow("zip bomb") << "bomb" << "Het werkboek kan niet worden gelezen: content.xml pakt uit tot meer dan 1024 MiB";
    QTest::newRow("truncated zip") << "truncated" << "Het werkboek kan niet worden gelezen: ";
    QTest::newRow("malformed XML") << "malformed" << "Het werkboek kan niet worden gelezen: xl/worksheets/sheet1.xml is geen geldige XML";
    QTest::newRow("a second root element") << "tworoots" << "Het werkboek kan niet worden gelezen: xl/worksheets/sheet1.xml is geen geldige XML";
    QTest::newRow("entity declarations") << "entities" << "Het werkboek kan niet worden gelezen: xl/worksheets/sheet1.xml declareert eigen entiteiten";
    QTest::newRow("a sheet part missing") << "missing" << "Het werkboek kan niet worden gelezen: het onderdeel xl/worksheets/sheet1.xml ontbreekt";
    QTest::newRow("a zip that is no workbook") << "nonworkbook" << "Het werkboek kan niet worden gelezen: het zip-archief is geen werkboek";
    QTest::newRow("encrypted") << "encrypted" << "Het werkboek kan niet worden gelezen: het werkboek is met een wachtwoord beveiligd";
    QTest::newRow("old binary workbook") << "xls" << "Sla het werkboek op als .xlsx of .ods; een .xls-bestand kan niet worden gelezen.";
    // Millions of levels would cost memory on either path; a few hundred are refused.
    QTest::newRow("deeply nested sheet") << "deep"
                                         << "Het werkboek kan niet worden gelezen: xl/worksheets/sheet1.xml nest elementen dieper dan 256 niveaus";
    QTest::newRow("deeply nested content.xml") << "deepods"
                                               << "Het werkboek kan niet worden gelezen: content.xml nest elementen dieper dan 256 niveaus";
    // The zip library's reason in Dutch, its own text after it.
    QTest::newRow("damaged packed data") << "damaged"
                                         << "Het werkboek kan niet worden gelezen: xl/worksheets/sheet1.xml: de controlesom van de gegevens klopt niet (";
    // Bytes that are no zip, in a file named as a workbook: refused, not read as text.
    QTest::newRow("named .xlsx, no zip") << "nozip" << "Het werkboek kan niet worden gelezen: het is geen zip-archief";
    // (A comment hands the sheet to the XML reader, which must read the member to its end too.)
    QTest::newRow("damaged packed data, read by the XML reader")
        << "damaged-reader" << "Het werkboek kan niet worden gelezen: xl/worksheets/sheet1.xml: de controlesom van de gegevens klopt niet (";
}

void TestWorkbook::hostileWorkbooks()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // Each row gets a new, empty database, so the count at the end shows that this workbook stored
    // nothing.
    TestDatabase db(TestDatabase::Backend::Sqlite, dir.filePath(QStringLiteral("installatie")));
    db.writeConnectionFile();
    // All variants have the name of an .xlsx file, also those with .ods content. For "deepods" the
    // message must name content.xml, so the kind of a workbook follows from what is in the archive
    // and not from its name.
    const QString path = dir.filePath(QStringLiteral("vijandig.xlsx"));
    const QList<XlsxSheet> sheet = {{QStringLiteral("Blad1"), xlsxTextRow(1, {QStringLiteral("1"), QStringLiteral("Groep")})}};
    Members members = xlsxMembers(sheet);
    // Replaces the bytes of a member in the list and does nothing when the name is not in it. The
    // archive is written afterwards, so its checksums fit the new bytes and the content is what
    // gets refused.
    auto replace = [&](const QString &name, const QByteArray &bytes) {
        for (auto &member : members) {
            if (member.first == name)
                member.second = bytes;
        }
    };
    const QByteArray compoundMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (kind == u"bomb") {
        writeZipBomb(path);
    } else if (kind == u"truncated") {
        writeZip(path, members);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A zip keeps its directory at the end, so half a file has lost the list of its members
        // although the first of them may still be complete.
        QVERIFY(file.resize(file.size() / 2));
    } else if (kind == u"malformed") {
        replace(QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><sheetData><row r=\"1\"><c></row></sheetData>");
        writeZip(path, members);
    } else if (kind == u"tworoots") {
        // The only row is complete and correct, and the fault comes after the root has closed. The
        // reader must go on to the end of the part and may not be content once the sheet data is
        // finished.
        replace(QStringLiteral("xl/worksheets/sheet1.xml"),
                "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet><worksheet/>");
        writeZip(path, members);
    } else if (kind == u"entities") {
        // The expansion is harmless in itself, 5 times 10 characters, but it must not happen:
        // declaring entities is reason enough to refuse the part, whatever they would expand to.
        replace(QStringLiteral("xl/worksheets/sheet1.xml"),
                "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>");
        writeZip(path, members);
    } else if (kind == u"missing") {
        // The workbook part and its relations still point to the sheet, but the member they name
        // is gone. The message has to say which part that is.
        members.removeIf([](const auto &m) { return m.first == u"xl/worksheets/sheet1.xml"; });
        writeZip(path, members);
    } else if (kind == u"deep") {
        // The 100000 levels come after the sheet data, where no cells are expected any more. The
        // limit of 256 therefore has to hold for elements that are merely passed over as well.
        replace(QStringLiteral("xl/worksheets/sheet1.xml"),
                "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>" + QByteArray("<a>").repeated(100000)
                    + QByteArray("</a>").repeated(100000) + "</worksheet>");
        writeZip(path, members);
    } else if (kind == u"deepods") {
        // Here the nesting is inside the text of a cell, where elements are followed to collect
        // their characters. A method calling itself for each level would use up the stack, so the
        // limit must apply here too.
        writeOdsContent(path, kOdsRoot + "<office:body><office:spreadsheet><table:table table:name=\"Blad1\"><table:table-row>"
                                  "<table:table-cell office:value-type=\"string\"><text:p>"
                                  + QByteArray("<text:span>").repeated(100000) + "x" + QByteArray("</text:span>").repeated(100000)
                                  + "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
                                    "</office:document-content>");
    } else if (kind == u"damaged" || kind == u"damaged-reader") {
        // The sheet's checksum in the archive made wrong (in its local header
        // and in the directory): its data no longer matches it.
        if (kind == u"damaged-reader")
            members = xlsxMembers({{QStringLiteral("Blad1"), sheet[0].sheetData + "<!-- opmerking -->"}});
        writeZip(path, members);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const QByteArray name = "xl/worksheets/sheet1.xml";
        int patched = 0;
        // The checksum stands twice in a zip. In a member's local header it is at byte 14 and the
        // name at byte 30; in the directory entry these are 16 and 46. Both copies are changed
        // alike, so that they agree with each other and only the data disagrees with them.
        for (const auto &[signature, nameAt, crcAt] : {std::tuple{QByteArray("PK\x03\x04"), 30, 14}, std::tuple{QByteArray("PK\x01\x02"), 46, 16}}) {
            for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
                // The signature also begins the entries of other members, and its four bytes could
                // turn up in packed data by chance. Only an entry with the sheet's name at the
                // right place is changed.
                if (bytes.mid(at + nameAt, name.size()) != name)
                    continue;
                // Inverting all 32 bits always gives a value other than the right one, which
                // writing a fixed value would not guarantee.
                for (int i = 0; i < 4; ++i)
                    bytes[at + crcAt + i] = char(~bytes[at + crcAt + i]);
                ++patched;
            }
        }
        // Exactly one local header and one directory entry must have been found. Otherwise the
        // archive would not be damaged as meant, and the failure would show up further on with a
        // misleading cause.
        QCOMPARE(patched, 2);
        // Reading has left the position at the end of the file. Without going back, the changed
        // archive would be written after the original one. The length is the same, so the old
        // bytes are overwritten in full.
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    } else if (kind == u"nozip") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes;
        // A fixed formula gives the same 3000 bytes in each run, with values from 0 to 250. The
        // first is 13, so the file does not begin with the letters PK of a zip.
        for (int i = 0; i < 3000; ++i)
            bytes.append(char((i * 7919 + 13) % 251));
        file.write(bytes);
    } else if (kind == u"nonworkbook") {
        writeZip(path, {{QStringLiteral("leesmij.txt"), "hallo"}});
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // This branch serves both "encrypted" and "xls". The two files start alike, with the 8
        // signature bytes filled up to 512, and differ only in what follows.
        QByteArray bytes = compoundMagic + QByteArray(504, '\0');
        if (kind == u"encrypted") {
            const QString stream = QStringLiteral("EncryptedPackage");
            // The name of the stream is written as UTF-16, two bytes for each character. It is
            // what sets a workbook with a password apart from an old binary one, and each of the
            // two has its own message.
            bytes += QByteArray(reinterpret_cast<const char *>(stream.utf16()), stream.size() * 2);
        }
        file.write(bytes + QByteArray(1024, '\0'));
    }
    // The bomb is unpacked once, by the batch: each pass takes seconds.
    if (kind != u"bomb") {
        // The workbook is first read directly and then through the batch program. Both must give
        // the same message, so the reason is not lost or reworded on the way to the user.
        const QString failure = failureOf(path);
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
    }
    const BatchResult result = runBatch(db.installationFolder(), path);
    // Exit code 3 stands for a source that cannot be read, where an unknown sheet name gives 2 in
    // unknownSheetNamesTheSheets. The error stream has to start with the message, and the output
    // may not claim that the run was completed.
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
    QVERIFY(!result.out.contains(QStringLiteral("Gereed!")));
    QCOMPARE(db.count(), 0);
}

// The same 27 fields as a text file and as a workbook: the same rows.
void TestWorkbook::sameRowsAsTheTextFile()
{
    QTemporaryDir dir;
    // The two lines differ in what the formats could treat differently: a comma within a cell, an
    // accent, quotes, empty cells in the middle and an empty last cell. Yes and no come as Ja and
    // Nee, as J and N, and as 1 and 0.
    const QList<QStringList> data = {
        {"101", "Zomerbanden", "AB123,CD456", "Michelin", "Mich", "3", "12.5", "8001", "8002", "8003", "8004", "8005", "8006",
         "25.5", "7", "101", "30", "2", "Ja", "Nee", "J", "N", "1", "0", "Ja", "Nee", "Ja"},
        {"102", "Crème \"extra\"", "", "Bosch", "Bosc", "4", "0", "9001", "9002", "9003", "9004", "9005", "9006", "10", "8", "",
         "60", "3", "Nee", "Ja", "N", "J", "0", "1", "Nee", "Ja", ""},
    };
    // The names are in the order of the cells above, as the mapping gives field i the column i +
    // 1. A field moved here without its cells would be filled from another column, in both sources
    // alike, and the comparison would not notice.
    QStringList fields = {"Artikelgroep", "Omschrijving", "AldocCodes", "Merk", "Merkcode", "Assortimentsgroep", "Inkoopkorting",
                          "GrootboekHoog", "GrootboekLaag", "GrootboekNul", "GrootboekVoorraad", "GrootboekNietVoorraad",
                          "GrootboekKostprijsVerkoop", "MinimumWinstMarge", "Webgroep", "Voorkeurleverancier", "LaatsteverkoopDagen",
                          "LaatsteverkoopPOP", "UitgeslotenVoorBudget", "DirectBestelschermTonen", "TonenShop", "BevatBanden",
                          "NegeerPrijsafspraak", "AlleenPrijsbijwerken", "OverslaanCAB", "NietVoorkeurlevAanmaken", "ActieprijzenCAB"};
    QStringList mapping;
    for (int i = 0; i < fields.size(); ++i)
        mapping << QStringLiteral("--kolom") << QStringLiteral("%1=%2").arg(fields[i]).arg(i + 1);

    const QString text = dir.filePath(QStringLiteral("bron.csv"));
    {
        // The file is opened in a block of its own, so that it is closed and all its bytes are on
        // disk before the batch program reads it.
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (const QStringList &line : data) {
            QStringList quoted;
            // Every cell is put in quotes and a quote inside it is doubled, so Crème "extra"
            // becomes "Crème ""extra""". The run on this file therefore needs the option for
            // quotes, which the workbook does without.
            for (const QString &cell : line)
                quoted << u'"' + QString(cell).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
            file.write(quoted.join(u';').toUtf8() + "\r\n");
        }
    }
    const QString xlsx = dir.filePath(QStringLiteral("bron.xlsx"));
    QByteArray rows;
    for (int r = 0; r < data.size(); ++r)
        rows += xlsxTextRow(r + 1, data[r]);
    writeXlsx(xlsx, {{QStringLiteral("Blad1"), rows}});

    // The order is fixed by the group number, as the rows of the two databases are compared by
    // position.
    const QString query = QStringLiteral("SELECT * FROM ArtikelGroepstam ORDER BY artg_Artikelgroep");
    QList<QList<QVariantList>> stored;
    // Each source goes into a database of its own, in a folder named after the file's extension.
    // The runs cannot see each other's rows, so both create two groups where a second run on the
    // same database might find them already there.
    for (const auto &[source, extra] : {std::pair{text, QStringList{"--aanhalingstekens"}}, std::pair{xlsx, QStringList()}}) {
        TestDatabase db(TestDatabase::Backend::Sqlite, dir.filePath(QFileInfo(source).suffix()));
        db.writeConnectionFile();
        QFile ini(QDir(db.installationFolder()).filePath(QStringLiteral("artikelgroep-import.ini")));
        QVERIFY(ini.open(QIODevice::Append));
        // The text file is written as UTF-8, and the setting makes the run read it that way, or
        // the è would come out differently from the workbook's. It is added for both runs, so
        // their installations are equal. The file is closed first, to have it written before the
        // program starts.
        ini.write("\n[bron]\ntekenset = UTF-8\n");
        ini.close();
        const BatchResult result = runBatch(db.installationFolder(), source, mapping + extra);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(result.counter(QStringLiteral("Aangemaakt")), 2);
        // An empty last cell is a cell in both: nothing is missing.
        QCOMPARE(result.counter(QStringLiteral("Overgeslagen")), 0);
        QList<QVariantList> rowsStored = db.rows(query);
        for (QVariantList &row : rowsStored) {
            // The stamps differ by when each run ran.
            for (QVariant &value : row) {
                // A stamp is known by its form: at least 19 characters, with a colon and a dash at
                // the fifth place, as in 2026-12-30 14:05:00. The length is tested before the
                // fifth character is looked at, so that short values are not read past their end.
                // No cell of the data has this form.
                if (value.toString().contains(u':') && value.toString().size() >= 19 && value.toString()[4] == u'-')
                    value = QStringLiteral("stempel");
            }
        }
        stored.append(rowsStored);
    }
    QCOMPARE(stored[1], stored[0]);
    // Two empty results would be equal as well. The number of rows makes sure that the comparison
    // was about the two groups.
    QCOMPARE(stored[0].size(), 2);
}

void TestWorkbook::unknownSheetNamesTheSheets()
{
    QTemporaryDir dir;
    TestDatabase db(TestDatabase::Backend::Sqlite, dir.filePath(QStringLiteral("installatie")));
    db.writeConnectionFile();
    const QString path = dir.filePath(QStringLiteral("bladen.xlsx"));
    writeXlsx(path, {{QStringLiteral("Voorblad"), xlsxTextRow(1, {QStringLiteral("titel")})},
                     {QStringLiteral("Groepen"), xlsxTextRow(1, {QStringLiteral("5"), QStringLiteral("Vijf")})}});
    // The name is wrong, but the workbook is sound, so this counts as a mistake in the call and
    // gives exit code 2. The sheets are listed in the message as they are in linesOf.
    BatchResult result = runBatch(db.installationFolder(), path, groupAndDescription() + QStringList{"--werkblad", "Prijzen"});
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(QStringLiteral("Het werkblad Prijzen bestaat niet; het werkboek heeft: Voorblad, Groepen")),
             qPrintable(result.err));
    QCOMPARE(db.count(), 0);
    // The same database is used again, and the first run has left it empty. An option that means
    // nothing for a workbook must not stop the run: it gives a warning on the error stream, while
    // the exit code stays 0 and the row is stored.
    result = runBatch(db.installationFolder(), path,
                      groupAndDescription() + QStringList{"--werkblad", "Groepen", "--scheidingsteken", "tab"});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.err.contains(QStringLiteral("Let op: --scheidingsteken geldt niet voor een werkboek.")), qPrintable(result.err));
    QCOMPARE(db.count(), 1);
}

// The main function made here starts Qt without a graphical interface, so the tests run on a
// machine without a display. The moc file is included after it because the class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWorkbook)
#include "test_workbook.moc"
