/*
 * Runs the import on small source files and checks what it leaves: counters, report entries,
 * captions and stored rows. Most tests set boxes and options on the fake front end, let run()
 * write the file and start the engine, and then read the table back through column(). Tests that
 * need their own report sinks, commit mode or previewed separator build an ImportContext
 * themselves. The rest call parts of the import directly: extending codes, reading boxes, mapping
 * files, title matching and the local clock. The fixture's objects are shared within a test and
 * set up again for the next one, so boxes and set-up SQL must be in place before the run.
 */
#include "import/field_values.h"
#include "import/import_run.h"
#include "import/local_clock.h"
#include "import/mapping_file.h"
#include "import/report_csv.h"
#include "import/run_report.h"
#include "source/preview.h"
#include "values/cleaners.h"
#include "support/csv_reader.h"
#include "support/engine_fixture.h"
#include "support/fake_front_end.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <time.h>

using namespace agi;

namespace {

// "1=1,2=2,4=5": catalogue entry = box text.
void applyMapping(FakeFrontEnd &frontEnd, const QString &mapping)
{
    // Splits at commas and then at the first equals sign. The box text is handed on as typed, so a
    // case can put "3x" or "0.5" in a box; a comma cannot be part of it.
    for (const QString &pair : mapping.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        frontEnd.map(pair.left(equals).toInt(), pair.mid(equals + 1));
    }
}

// Builds codes of five characters, each named after the length reached so far: "C000,", "C005,"
// and so on, so they all differ. The last one is cut where the length requires it; a length of 195
// is exactly 39 codes and ends in a comma.
QString longCodes(int length)
{
    QString codes;
    while (codes.size() < length)
        codes += QStringLiteral("C%1,").arg(codes.size(), 3, 10, QChar(u'0'));
    return codes.left(length);
}

} // namespace

// The engine's state (directory, database, front end, counters, report) comes from the fixture and
// is used by the slots directly. QObject must stay the first base class, as moc requires.
class TestImport : public QObject, EngineFixture {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and each of its data rows, so
    // rows stored or boxes filled by one case are gone in the next.
    void init();
    void cleanup();
    void localClockKeepsTheZonesOffset_data();
    void localClockKeepsTheZonesOffset();

    void wholeLines_data();
    void wholeLines();
    void allFieldsMapped();
    void onlyGroupAndDescription();
    void runColumnsAndClock();
    void fileThatCannotBeOpened_data();
    void fileThatCannotBeOpened();
    void unreachableDatabaseEndsTheRun();
    void refusedQueryCountsOncePerLine();
    void stopOnlyAtRefreshPoints_data();
    void stopOnlyAtRefreshPoints();
    void injectionReachesTheDatabaseAsData();
    void numberFromTextTellsWhatItRead_data();
    void numberFromTextTellsWhatItRead();
    void extendedCodes_data();
    void extendedCodes();
    void boxTextChangedBetweenReadings();
    void reportFileReadsBack();
    void reportCountsBeyondWhatItKeeps_data();
    void reportCountsBeyondWhatItKeeps();
    void mappingFile_data();
    void mappingFile();
    void mappingFileRoundTrip();
    void titleNames_data();
    void titleNames();
    void readingOptions_data();
    void readingOptions();
    void silentChangesAreWarned_data();
    void silentChangesAreWarned();

private:
    RunOutcome run(const QStringList &lines, const QString &lineEnd = QStringLiteral("\r\n"), const SourceFormat &format = {});
    QStringList column(const QString &expression);

};

void TestImport::init()
{
    setUpEngine();
}

void TestImport::cleanup()
{
    tearDownEngine();
}

// Writes the lines to bron.csv and starts the engine on it. Boxes, options, clock and front-end
// callbacks have to be set before the call; counters, report and table are read after it.
RunOutcome TestImport::run(const QStringList &lines, const QString &lineEnd, const SourceFormat &format)
{
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the source file");
    // Written as Latin-1, one byte per character. A character outside that set would not survive,
    // so the lines passed in keep to it.
    for (const QString &line : lines)
        file.write((line + lineEnd).toLatin1());
    file.close();
    // Tests for null, not for empty: a test may have set an empty path on purpose, to stand for a
    // cancelled choice, and that path has to reach the run unchanged.
    if (frontEnd_.path.isNull())
        frontEnd_.path = path;
    return runEngineWith(format);
}

// The report's entries as "line:field:code", failures and warnings apart.
QStringList told(const ReportCollector &report, bool warnings)
{
    QStringList entries;
    for (const ReportEntry &entry : report.entries()) {
        // The flag selects one kind and keeps the order of the report, so a test can compare
        // failures and warnings as two separate texts.
        if (entry.isWarning() == warnings)
            entries.append(QStringLiteral("%1:%2:%3").arg(entry.line).arg(entry.field, reasonCode(entry.reason)));
    }
    return entries;
}

// Evaluates one SQL expression for each stored row, in order of creation. The expression is pasted
// into the statement as it is, so it can join several columns with ||.
QStringList TestImport::column(const QString &expression)
{
    QStringList values;
    for (const QVariantList &row : db_->rows(QStringLiteral("SELECT %1 FROM ArtikelGroepstam ORDER BY artg_Id").arg(expression)))
        values.append(row[0].isNull() ? QStringLiteral("<null>") : row[0].toString());
    return values;
}

void TestImport::wholeLines_data()
{
    QTest::addColumn<QStringList>("setup");     // SQL run first
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<int>("checks");            // 1: description, 2: replace codes
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("counters");   // read, created, updated, skipped
    QTest::addColumn<QString>("expression");    // per stored row, in key order
    QTest::addColumn<QStringList>("expected");

    // Joining with || gives NULL as soon as one part is NULL, and the row would then read "<null>"
    // as a whole. Expressions for columns that may be NULL therefore wrap them in IFNULL.
    const QString desc = QStringLiteral("artg_Artikelgroep || '|' || artg_Omschrijving");
    const QString codes = QStringLiteral("artg_Artikelgroep || '|' || IFNULL(artg_AldocLeverancierskode, '<null>')");
    // The codes are inserted as raw SQL, not as text: a caller writes "'A1'" with its quotes for a
    // value, or leaves the default to store a real NULL.
    auto insert = [](int number, const QString &omschrijving, const QString &codesValue = QStringLiteral("NULL")) {
        return QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_AldocLeverancierskode) "
                              "VALUES (%1, '%2', %3)").arg(number).arg(omschrijving, codesValue);
    };
    const QString twoFields = QStringLiteral("1=1,2=2");
    const QString threeFields = QStringLiteral("1=1,2=2,3=3");

    QTest::newRow("empty file") << QStringList{} << twoFields << 0 << QStringList{} << QList<int>{0, 0, 0, 0} << desc
                                << QStringList{};
    // The empty line counts as read and as two skipped steps: it has no cell for the group number,
    // and the 0 that remains cannot be created. Hence 3 read and 2 skipped for one bad line.
    QTest::newRow("empty line between data lines")
        << QStringList{} << twoFields << 0 << QStringList{"1;A", "", "2;B"} << QList<int>{3, 2, 0, 2} << desc
        << QStringList{"1|A", "2|B"};
    // A title reads as group number 0 and is refused for that reason. There is no separate rule
    // that passes it over; the report merely adds the warning that it looks like a title.
    QTest::newRow("title line") << QStringList{} << twoFields << 0 << QStringList{"Artikelgroep;Omschrijving", "1;A"}
                                << QList<int>{2, 1, 0, 1} << desc << QStringList{"1|A"};
    // The same reading as 0 has an effect once a row numbered 0 exists: the title line then
    // updates that row and overwrites its description with the title.
    QTest::newRow("title line with one row numbered 0 updates it")
        << QStringList{insert(0, "Nul")} << twoFields << 1 << QStringList{"Artikelgroep;Omschrijving"}
        << QList<int>{1, 0, 1, 0} << desc << QStringList{"0|Omschrijving"};
    QTest::newRow("two rows with the number: neither touched")
        << QStringList{insert(7, "X"), insert(7, "Y")} << twoFields << 1 << QStringList{"7;Nieuw"}
        << QList<int>{1, 0, 0, 1} << desc << QStringList{"7|X", "7|Y"};
    // The second line finds the row the first one created. It counts as an update, but the
    // description stays "A" because the option to overwrite is off.
    QTest::newRow("same new number twice: created, then updated")
        << QStringList{} << twoFields << 0 << QStringList{"5;A", "5;B"} << QList<int>{2, 1, 1, 0} << desc
        << QStringList{"5|A"};
    QTest::newRow("negative and zero are never created")
        << QStringList{} << twoFields << 0 << QStringList{"-5;A", "0;B", "A-12;C"} << QList<int>{3, 0, 0, 3} << desc
        << QStringList{};
    // The refusal of 0 and lower concerns creation. A row that already has such a number is found
    // and updated like others.
    QTest::newRow("one row numbered -5 is updated")
        << QStringList{insert(-5, "Oud")} << twoFields << 1 << QStringList{"-5;Nieuw"} << QList<int>{1, 0, 1, 0}
        << desc << QStringList{"-5|Nieuw"};
    // A half goes to the even neighbour: 12.5 becomes 12 and 13.5 becomes 14. Blanks inside the
    // number are dropped without a warning, so " 1 000 " is 1000.
    QTest::newRow("group number rounds half to even")
        << QStringList{} << twoFields << 0 << QStringList{"12.5;A", "13.5;B", " 1 000 ;C"} << QList<int>{3, 3, 0, 0}
        << desc << QStringList{"12|A", "14|B", "1000|C"};
    // One line, two skipped steps: the number does not fit, and the line is then refused as having
    // group 0 or lower.
    QTest::newRow("group number beyond 32 bits")
        << QStringList{} << twoFields << 0 << QStringList{"99999999999;A"} << QList<int>{1, 0, 0, 2} << desc
        << QStringList{};
    // A missing cell costs that field, not the line: the row is created, the brand stays NULL and
    // one step is counted as skipped.
    QTest::newRow("mapped column beyond the line's cells")
        << QStringList{} << QStringLiteral("1=1,2=2,4=5") << 0 << QStringList{"1;A;x"} << QList<int>{1, 1, 0, 1}
        << QStringLiteral("artg_Omschrijving || '|' || IFNULL(artg_Merk, '<null>')") << QStringList{"A|<null>"};
    QTest::newRow("a box holding 3x fails on every line")
        << QStringList{} << QStringLiteral("1=1,2=2,4=3x") << 0 << QStringList{"1;A;M", "2;B;M"}
        << QList<int>{2, 2, 0, 2} << QStringLiteral("IFNULL(artg_Merk, '<null>')") << QStringList{"<null>", "<null>"};
    // A box above 0 counts as mapped, and 0.5 ends at the first cell, so the brand becomes the
    // group number "1".
    QTest::newRow("a box holding 0.5 selects the first cell")
        << QStringList{} << QStringLiteral("1=1,2=2,4=0.5") << 0 << QStringList{"1;A"} << QList<int>{1, 1, 0, 0}
        << QStringLiteral("artg_Merk") << QStringList{"1"};
    QTest::newRow("two boxes on one cell")
        << QStringList{} << QStringLiteral("1=1,2=2,4=2") << 0 << QStringList{"1;Zelfde"} << QList<int>{1, 1, 0, 0}
        << QStringLiteral("artg_Omschrijving || '|' || artg_Merk") << QStringList{"Zelfde|Zelfde"};
    // The order matters. The second description has 3 quotes and 57 letters; cut to 50 it keeps 3
    // quotes and 47 letters, and cleaning leaves 47. Cleaning first would have given 50.
    QTest::newRow("description cut to 50, then cleaned")
        << QStringList{} << twoFields << 0
        << QStringList{QStringLiteral("1;") + QString(60, u'a'), QStringLiteral("2;\"\"\"") + QString(57, u'b')}
        << QList<int>{2, 2, 0, 0} << QStringLiteral("length(artg_Omschrijving)") << QStringList{"50", "47"};
    // The new row stores an empty text and not NULL: the expression yields "." where NULL would
    // give "<null>.".
    QTest::newRow("description that cleans to empty on a new row")
        << QStringList{} << twoFields << 0 << QStringList{"1;\"**\""} << QList<int>{1, 1, 0, 0}
        << QStringLiteral("IFNULL(artg_Omschrijving, '<null>') || '.'") << QStringList{"."};
    QTest::newRow("description kept when not asked")
        << QStringList{insert(1, "Oud")} << twoFields << 0 << QStringList{"1;Nieuw"} << QList<int>{1, 0, 1, 0} << desc
        << QStringList{"1|Oud"};
    QTest::newRow("description replaced when asked")
        << QStringList{insert(1, "Oud")} << twoFields << 1 << QStringList{"1;Nieuw"} << QList<int>{1, 0, 1, 0} << desc
        << QStringList{"1|Nieuw"};
    // An update treats a description that cleans to nothing differently from a new row: it writes
    // "Onbekend", where a new row gets an empty text.
    QTest::newRow("description that cleans to empty becomes Onbekend")
        << QStringList{insert(1, "Oud")} << twoFields << 1 << QStringList{"1;\"**\""} << QList<int>{1, 0, 1, 0} << desc
        << QStringList{"1|Onbekend"};
    QTest::newRow("codes extended")
        << QStringList{insert(1, "O", "'A1'")} << threeFields << 0 << QStringList{"1;O; B2 "} << QList<int>{1, 0, 1, 0}
        << codes << QStringList{"1|A1,B2"};
    QTest::newRow("codes extended from empty")
        << QStringList{insert(1, "O", "''")} << threeFields << 0 << QStringList{"1;O;B2"} << QList<int>{1, 0, 1, 0}
        << codes << QStringList{"1|B2"};
    // A stored blank is kept and gets no comma: the result is " B2". An empty text and NULL both
    // give plain "B2", as the neighbouring cases show.
    QTest::newRow("codes extended from a blank")
        << QStringList{insert(1, "O", "' '")} << threeFields << 0 << QStringList{"1;O;B2"} << QList<int>{1, 0, 1, 0}
        << codes << QStringList{"1| B2"};
    QTest::newRow("codes extended from Null")
        << QStringList{insert(1, "O")} << threeFields << 0 << QStringList{"1;O;B2"} << QList<int>{1, 0, 1, 0} << codes
        << QStringList{"1|B2"};
    // From the first line C3 is added and B2 is passed over as present; the second line brings
    // nothing new. Both still count as updates.
    QTest::newRow("codes already present are not added again")
        << QStringList{insert(1, "O", "'A1,B2'")} << threeFields << 0 << QStringList{"1;O;B2,C3", "1;O;A1"}
        << QList<int>{2, 0, 2, 0} << codes << QStringList{"1|A1,B2,C3"};
    // The 195 stored characters, a comma and the 5 of "B2345" make 201, one more than the column
    // takes. The codes stay as they were, the step is counted as skipped, and the row still counts
    // as updated.
    QTest::newRow("extending past 200 fails and keeps the codes")
        << QStringList{insert(1, "O", QStringLiteral("'%1'").arg(longCodes(195)))} << threeFields << 0
        << QStringList{"1;O;B2345"} << QList<int>{1, 0, 1, 1} << QStringLiteral("length(artg_AldocLeverancierskode)")
        << QStringList{"195"};
    QTest::newRow("codes replaced")
        << QStringList{insert(1, "O", "'A1'")} << threeFields << 2 << QStringList{"1;O;\"B2\",C3"}
        << QList<int>{1, 0, 1, 0} << codes << QStringList{"1|B2,C3"};
    // A cell that cleans to nothing leaves the stored codes alone, whether the option says extend
    // or replace; the next case is the same with replacing on.
    QTest::newRow("codes that clean to empty stay, extending")
        << QStringList{insert(1, "O", "'A1'")} << threeFields << 0 << QStringList{"1;O;**"} << QList<int>{1, 0, 1, 0}
        << codes << QStringList{"1|A1"};
    QTest::newRow("codes that clean to empty stay, replacing")
        << QStringList{insert(1, "O", "'A1'")} << threeFields << 2 << QStringList{"1;O;**"} << QList<int>{1, 0, 1, 0}
        << codes << QStringList{"1|A1"};
    // The option to replace codes has no effect while no box is mapped to them, so a run without
    // that column cannot wipe them.
    QTest::newRow("codes not mapped stay")
        << QStringList{insert(1, "O", "'A1'")} << twoFields << 2 << QStringList{"1;O;B2"} << QList<int>{1, 0, 1, 0}
        << codes << QStringList{"1|A1"};
    // Five skipped steps for three missing cells: description and codes are each reported twice,
    // the brand once. The row keeps its values, yet TmsUpdate is set and the line counts as
    // updated.
    QTest::newRow("update whose mapped cells are all missing")
        << QStringList{insert(1, "Oud", "'A1'")} << QStringLiteral("1=1,2=2,3=3,4=4") << 1 << QStringList{"1"}
        << QList<int>{1, 0, 1, 5} << QStringLiteral("artg_Omschrijving || '|' || artg_AldocLeverancierskode || '|' || "
                                                    "IFNULL(artg_Merk,'<null>') || '|' || (TmsUpdate IS NOT NULL)")
        << QStringList{"Oud|A1|<null>|1"};
    // The two lines are passed as one string with a bare LF between them, and only the end of the
    // file has CR LF, so the file mixes both kinds.
    QTest::newRow("unix line ends are line ends")
        << QStringList{} << twoFields << 0 << QStringList{"1;A\n2;B"} << QList<int>{2, 2, 0, 0} << desc
        << QStringList{"1|A", "2|B"};
}

void TestImport::wholeLines()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, mapping);
    QFETCH(int, checks);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, counters);
    QFETCH(QString, expression);
    QFETCH(QStringList, expected);

    for (const QString &sql : setup)
        db_->exec(sql);
    applyMapping(frontEnd_, mapping);
    // The checks are bits: 1 turns on overwriting the description, 2 replacing the codes. Both
    // boxes are set in each case, so a case does not depend on the front end's defaults.
    frontEnd_.checks[Option::OmschrijvingOverschrijven] = (checks & 1) ? 1 : 0;
    frontEnd_.checks[Option::AldoccodesVervangen] = (checks & 2) ? 1 : 0;

    const RunOutcome outcome = run(lines);
    QCOMPARE(int(outcome.end), int(RunEnd::Completed));
    // The extra parentheses keep the commas of the braced list from being taken as separate macro
    // arguments.
    QCOMPARE((QList<int>{counters_.linesRead, counters_.created, counters_.updated, counters_.skipped}), counters);
    // Every step counted as skipped is one entry of the report, and the
    // entries say which line, which field and why.
    QCOMPARE(report_.failures(), qint64(counters_.skipped));
    // Cases not listed tell nothing.
    static const QHash<QString, std::pair<QString, QString>> toldPerCase{
        {"empty line between data lines", {"2:Artikelgroep:geen-cel 2:Artikelgroep:groep-0-of-lager", ""}},
        {"title line", {"1:Artikelgroep:groep-0-of-lager", "1:Artikelgroep:kopregel"}},
        {"title line with one row numbered 0 updates it", {"", "1:Artikelgroep:kopregel"}},
        {"two rows with the number: neither touched", {"1:Artikelgroep:groep-meermaals", ""}},
        {"negative and zero are never created",
         {"1:Artikelgroep:groep-0-of-lager 2:Artikelgroep:groep-0-of-lager 3:Artikelgroep:groep-0-of-lager",
          "3:Artikelgroep:getal-opgeschoond"}},
        {"group number rounds half to even", {"", "1:Artikelgroep:groepnummer-afgerond 2:Artikelgroep:groepnummer-afgerond"}},
        {"group number beyond 32 bits", {"1:Artikelgroep:buiten-bereik 1:Artikelgroep:groep-0-of-lager", ""}},
        {"mapped column beyond the line's cells", {"1:Kolom Merk:geen-cel", ""}},
        {"a box holding 3x fails on every line", {"1:Kolom Merk:niet-om-te-zetten 2:Kolom Merk:niet-om-te-zetten", ""}},
        {"description cut to 50, then cleaned",
         {"", "1:Kolom Omschrijving:tekst-afgekapt 2:Kolom Omschrijving:tekst-afgekapt 2:Kolom Omschrijving:tekens-verwijderd"}},
        {"description that cleans to empty on a new row", {"", "1:Kolom Omschrijving:tekens-verwijderd"}},
        {"extending past 200 fails and keeps the codes", {"1:Kolom AldocLevcodes:buiten-bereik", ""}},
        {"codes replaced", {"", "1:Kolom AldocLevcodes:tekens-verwijderd"}},
        {"update whose mapped cells are all missing",
         {"1:Kolom Omschrijving:geen-cel 1:Kolom Omschrijving:geen-cel 1:Kolom AldocLevcodes:geen-cel "
          "1:Kolom AldocLevcodes:geen-cel 1:Kolom Merk:geen-cel",
          ""}},
    };
    // Looked up by the name of the data row; a name that is not in the table gives two empty
    // texts, which means that nothing may be reported. Whoever renames a row has to rename its
    // entry here too.
    const auto expectedTold = toldPerCase.value(QString::fromUtf8(QTest::currentDataTag()));
    QCOMPARE(told(report_, false).join(u' '), expectedTold.first);
    QCOMPARE(told(report_, true).join(u' '), expectedTold.second);
    QCOMPARE(column(expression), expected);
    // The counters shown equal the counters kept.
    QCOMPARE(frontEnd_.captions.value(Counter::LinesRead), QString::number(counters[0]));
    // The front end is told the counters while the run goes on; these checks make sure that the
    // last values shown are not behind the real ones.
    QCOMPARE(frontEnd_.captions.value(Counter::Created), QString::number(counters[1]));
    QCOMPARE(frontEnd_.captions.value(Counter::Updated), QString::number(counters[2]));
    QCOMPARE(frontEnd_.captions.value(Counter::Skipped), QString::number(counters[3]));
}

// Maps each of the 27 catalogue entries to the column of its own number, so the cells of the line
// stand in catalogue order and a field that lands in the wrong column shows up.
void TestImport::allFieldsMapped()
{
    for (int entry = 1; entry <= 27; ++entry)
        frontEnd_.map(entry, QString::number(entry));
    // The same text can read differently per field: "A12" gives 12 in the sixth cell and 0 in the
    // sixteenth. Without the decimal comma option "12,50" becomes 1250, "30 dagen" gives 30, and
    // the yes/no cells accept Ja, TRUE, y, yes, 1 and a quoted j.
    run({QStringLiteral("12;Banden zomer;A1,B2;Michelin;MI;A12;12,50;8000;8001;8002;3000;3001;7000;15.5;4;A12;"
                        "30 dagen;5;Ja;nee;TRUE;0;y;'j';1;yes;Nee")});
    QCOMPARE((QList<int>{counters_.linesRead, counters_.created, counters_.updated, counters_.skipped}),
             (QList<int>{1, 1, 0, 0}));
    QStringList columns;
    for (const CatalogueEntry &entry : Veldcatalogus)
        columns.append(entry.columnName());
    // These two columns have no catalogue entry; a new row gets an empty artg_Kladblok and a Uid
    // of 1 from the run itself.
    columns << QStringLiteral("artg_Kladblok") << QStringLiteral("Uid");
    // Taking the row with value(0) gives an empty row when nothing was stored, so the comparison
    // fails with a message instead of reading past the end.
    const QVariantList row = db_->rows(QStringLiteral("SELECT %1 FROM ArtikelGroepstam").arg(columns.join(u','))).value(0);
    QStringList values;
    for (const QVariant &value : row)
        values.append(value.toString());
    QCOMPARE(values, (QStringList{"12", "Banden zomer", "A1,B2", "Michelin", "MI", "12", "1250", "8000", "8001", "8002",
                                  "3000", "3001", "7000", "15.5", "4", "0", "30", "5", "1", "0", "1", "0", "1", "1", "1",
                                  "1", "0", "", "1"}));
}

void TestImport::onlyGroupAndDescription()
{
    applyMapping(frontEnd_, QStringLiteral("1=1,2=2"));
    run({QStringLiteral("3;Velgen")});
    QCOMPARE(counters_.created, 1);
    QCOMPARE(counters_.skipped, 0);
    // Columns without a box get an empty text or a zero in a new row, not NULL. A single NULL
    // would turn the whole joined expression into "<null>", so this one comparison covers them
    // together.
    QCOMPARE(column(QStringLiteral("artg_Omschrijving || '|' || artg_AldocLeverancierskode || '|' || artg_Merk || '|' || "
                                   "artg_Merkkode || '|' || artg_Assortimentsgroep || '|' || artg_Inkoopkorting || '|' || "
                                   "artg_ActieprijzenAanmakenCAB || '|' || artg_Kladblok || '|' || Uid")),
             QStringList{"Velgen||||0|0.0|0||1"});
}

void TestImport::runColumnsAndClock()
{
    applyMapping(frontEnd_, QStringLiteral("1=1,2=2"));
    QDateTime moment(QDate(2026, 12, 30), QTime(9, 0, 0, 0));
    // Each reading moves the clock 250 ms on before it is returned: the first reading is .250, the
    // second .500, the third .750. The stored times thus tell which reading they came from.
    clock_ = [&moment] { return moment = moment.addMSecs(250); };
    // The second line updates the row made by the first. TmsCreate keeps the first reading and
    // TmsUpdate ends at the third.
    run({QStringLiteral("3;Velgen"), QStringLiteral("3;Velgen")});
    QCOMPARE(column(QStringLiteral("TmsCreate || ' ' || TmsUpdate")),
             QStringList{"2026-12-30 09:00:00.250 2026-12-30 09:00:00.750"});
    // The update read the clock once more, and left TmsCreate alone.
    QCOMPARE(counters_.updated, 1);
}

void TestImport::fileThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no file chosen") << QStringLiteral("Zoek bestand eerst op");
    // An empty text that is not null. A null one would be replaced by run() with the path of the
    // real file, and the case would test nothing.
    QTest::newRow("cancelled choice") << QString(QLatin1String(""));
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/bron.csv");
}

void TestImport::fileThatCannotBeOpened()
{
    QFETCH(QString, path);
    applyMapping(frontEnd_, QStringLiteral("1=1,2=2"));
    frontEnd_.path = path;
    // run() still writes a good bron.csv, but the path set above is kept, so the result shows that
    // the run opens the chosen path and nothing else.
    const RunOutcome outcome = run({QStringLiteral("1;A")});
    QCOMPARE(int(outcome.end), int(RunEnd::FileNotOpened));
    QCOMPARE(outcome.message, QStringLiteral("Het bestand kan niet worden geopend: ") + path);
    // The failure to open counts as one skipped step although no line was read.
    QCOMPARE(counters_.skipped, 1);
    QCOMPARE(counters_.linesRead, 0);
    QCOMPARE(db_->count(), 0);
}

void TestImport::unreachableDatabaseEndsTheRun()
{
    applyMapping(frontEnd_, QStringLiteral("1=1,2=2"));
    // Windows deletes no file that a program (here the other connection) holds open.
    db_->other().close();
    // With the file gone the lookup of the first line cannot reach a database. That line is
    // counted as read and skipped, and the run ends there without trying the other two.
    QVERIFY(QFile::remove(QDir(dir_->path()).filePath(QStringLiteral("artikelgroep.sqlite"))));
    const RunOutcome outcome = run({QStringLiteral("1;A"), QStringLiteral("2;B"), QStringLiteral("3;C")});
    QCOMPARE(int(outcome.end), int(RunEnd::DatabaseUnreachable));
    QVERIFY2(outcome.message.startsWith(QStringLiteral("De database is niet bereikbaar: ")), qPrintable(outcome.message));
    // The message is shown to the user, so the password from the settings must not appear in it,
    // even when the text comes from the database driver.
    QVERIFY(!outcome.message.contains(db_->settings().Wachtwoord));
    QCOMPARE((QList<int>{counters_.linesRead, counters_.created, counters_.updated, counters_.skipped}),
             (QList<int>{1, 0, 0, 1}));
    QCOMPARE(frontEnd_.captions.value(Counter::LinesRead), QStringLiteral("1"));
}

void TestImport::refusedQueryCountsOncePerLine()
{
    // A live database that refuses the lookup: every line counts the failed
    // lookup once, with the database's reason, and the run goes on (nothing
    // of the line is tried without its lookup).
    db_->exec(QStringLiteral("ALTER TABLE ArtikelGroepstam RENAME COLUMN artg_Artikelgroep TO iets_anders"));
    applyMapping(frontEnd_, QStringLiteral("1=1,2=2"));
    const RunOutcome outcome = run({QStringLiteral("1;A"), QStringLiteral("2;B")});
    QCOMPARE(int(outcome.end), int(RunEnd::Completed));
    QCOMPARE(counters_.linesRead, 2);
    QCOMPARE(counters_.skipped, 2);
    QCOMPARE(told(report_, false).join(u' '), QStringLiteral("1:Artikelgroep:databasefout 2:Artikelgroep:databasefout"));
    QCOMPARE(db_->count(), 0);
}

void TestImport::stopOnlyAtRefreshPoints_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("clickAtLine"); // the Stop click happens while this line is handled
    QTest::addColumn<int>("read");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("150 lines, click at 101: not handled") << 150 << 101 << 150 << false;
    QTest::newRow("250 lines, click at 150: handled after 200") << 250 << 150 << 200 << true;
    // The refresh point falls together with the end of the file: the flag is set, but there was
    // nothing left to stop.
    QTest::newRow("200 lines, click at 150: file ends with the flag set") << 200 << 150 << 200 << true;
    QTest::newRow("250 lines, no click") << 250 << 0 << 250 << false;
}

void TestImport::stopOnlyAtRefreshPoints()
{
    QFETCH(int, lines);
    QFETCH(int, clickAtLine);
    QFETCH(int, read);
    QFETCH(bool, stopped);
    applyMapping(frontEnd_, QStringLiteral("1=1,2=2"));
    frontEnd_.onEvents = [&] {
        if (clickAtLine > 0 && counters_.linesRead >= clickAtLine)
            frontEnd_.stop = kStopAsked;
    };
    QStringList file;
    for (int i = 1; i <= lines; ++i)
        file.append(QStringLiteral("%1;Groep %1").arg(i));
    const RunOutcome outcome = run(file);
    // Stopping on request is a normal end: the outcome is Completed, and the flag on the front end
    // is what tells the two apart.
    QCOMPARE(int(outcome.end), int(RunEnd::Completed));
    QCOMPARE(frontEnd_.stop == kStopAsked, stopped);
    QCOMPARE(counters_.linesRead, read);
    QCOMPARE(counters_.created, read);
    QCOMPARE(db_->count(), read);
    // Whole division: 150 lines give 1 round, 200 and 250 lines give 2. The stopped run of 250
    // lines has read 200 and also had 2.
    QCOMPARE(frontEnd_.eventRounds, read / 100);
}

void TestImport::injectionReachesTheDatabaseAsData()
{
    applyMapping(frontEnd_, QStringLiteral("1=1,2=2,4=3"));
    // The cells contain semicolons, so the file is separated by tabs; otherwise the SQL texts
    // would be cut up before they reached the database.
    frontEnd_.separatorText = QStringLiteral("\t");
    run({QStringLiteral("1\t'; DROP TABLE ArtikelGroepstam; --\tRobert'); DELETE FROM ArtikelGroepstam;--\\"),
         QStringLiteral("1 OR 1=1\tx\ty")});
    QCOMPARE(counters_.created, 2);
    QCOMPARE(counters_.skipped, 0);
    // Apart from the quotes that the cleaning removes, the texts are stored literally. The second
    // group number keeps its digits alone: "1 OR 1=1" becomes 111.
    QCOMPARE(column(QStringLiteral("artg_Artikelgroep || '|' || artg_Omschrijving || '|' || artg_Merk")),
             (QStringList{"1|; DROP TABLE ArtikelGroepstam; --|Robert); DELETE FROM ArtikelGroepstam;--\\", "111|x|y"}));
}

// A number read from a text ("240 dagen") is warned of with the number it
// was read as.
void TestImport::numberFromTextTellsWhatItRead_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("detail");
    QTest::newRow("whole") << "240 dagen" << "gelezen als 240";
    QTest::newRow("negative") << "-3 dgn" << "gelezen als -3";
    QTest::newRow("fraction") << "1.5 week" << "gelezen als 1.5";
    QTest::newRow("leading zeros") << "0070 dagen" << "gelezen als 70";
    QTest::newRow("no number") << "nooit" << "gelezen als 0";
}

void TestImport::numberFromTextTellsWhatItRead()
{
    QFETCH(QString, cell);
    QFETCH(QString, detail);
    // Entry 17 is the number of days, a field that takes its number from the front of a text.
    applyMapping(frontEnd_, QStringLiteral("1=1,17=2"));
    run(QStringList{QStringLiteral("1;") + cell});
    QStringList details;
    for (const ReportEntry &entry : report_.entries()) {
        // Other reasons, such as rounding, may be reported for the same cell; the check looks at
        // the entries for a cleaned number and expects exactly one.
        if (entry.reason == Reason::NumberCleaned)
            details.append(entry.detail);
    }
    QCOMPARE(details, QStringList{detail});
}

void TestImport::extendedCodes_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("expected"); // "<unchanged>" when nothing is appended
    QTest::newRow("simple") << QVariant(QStringLiteral("A1")) << "B2" << "A1,B2";
    // A null QString inside the variant, as a NULL column gives it. It counts as empty, so no
    // comma is put in front.
    QTest::newRow("null is empty") << QVariant(QMetaType::fromType<QString>()) << "B2" << "B2";
    QTest::newRow("blank stored") << QVariant(QStringLiteral(" ")) << "B2" << " B2";
    QTest::newRow("all present") << QVariant(QStringLiteral("A1, B2")) << "B2,A1" << "<unchanged>";
    QTest::newRow("some present") << QVariant(QStringLiteral("A1,B2")) << "A1, C3" << "A1,B2,C3";
    // Codes are compared whole. "A1" occurs inside "A12" but is a different code, so it is added.
    QTest::newRow("present only as a part") << QVariant(QStringLiteral("A12")) << "A1" << "A12,A1";
    // The cell is reduced before it is joined: the second B2 and the blank codes fall away, so no
    // empty places are added to the stored text.
    QTest::newRow("repeats and blanks in the cell") << QVariant(QStringLiteral("A1")) << "B2,B2, ,,C3" << "A1,B2,C3";
    QTest::newRow("a blank code after new ones") << QVariant(QStringLiteral("A1,B2")) << "C3, ,A1" << "A1,B2,C3";
    QTest::newRow("only blank codes") << QVariant(QStringLiteral("A1")) << " , ,," << "<unchanged>";
    QTest::newRow("blanks around new codes") << QVariant(QStringLiteral("A1")) << " B2 , C3 " << "A1,B2,C3";
    // What is stored is not tidied up: its empty places stay, and a comma and the new code follow.
    // The stored text ends in a comma already, which gives the double comma before C3.
    QTest::newRow("empty stored codes, first and last") << QVariant(QStringLiteral(",A1,,B2,")) << "B2,C3,A1"
                                                         << ",A1,,B2,,C3";
    QTest::newRow("a code at either end of the cell") << QVariant(QStringLiteral("B2")) << "A1,B2,C3" << "B2,A1,C3";
}

void TestImport::extendedCodes()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, added);
    QFETCH(QString, expected);
    // Qualified with the namespace, because inside the class the plain name would mean this test
    // slot. The null text that means "nothing to add" is told apart from an empty one below.
    const QString joined = agi::extendedCodes(stored, added);
    QCOMPARE(joined.isNull() ? QStringLiteral("<unchanged>") : joined, expected);
}

// What a box reads as is remembered while its text stays the same; a text
// changed in any way, even in place, is read again.
void TestImport::boxTextChangedBetweenReadings()
{
    const Cells cells = agi::splitCells(u"a;b;c", u";");
    const agi::CatalogueEntry &entry = agi::catalogueEntry(4);
    frontEnd_.map(4, QStringLiteral("2"));
    QCOMPARE(agi::cellOf(frontEnd_, entry, cells), u"b");
    QVERIFY(agi::isMapped(frontEnd_, entry));

    // A reference to the text in the front end itself, so the changes below reach the box without
    // going through map().
    QString &text = frontEnd_.boxes[entry.boxName()];
    // Same string object and same length, another character: a check by length alone would miss
    // this change and still give cell b.
    text[0] = u'3';
    QCOMPARE(agi::cellOf(frontEnd_, entry, cells), u"c");
    text = QStringLiteral("0");
    QVERIFY(!agi::isMapped(frontEnd_, entry));
    text = QStringLiteral("x");
    // Asked twice on purpose: a text that cannot be read has to fail again the second time, and
    // must not fall back on the column remembered before it.
    QVERIFY_THROWS_EXCEPTION(agi::Error, agi::cellOf(frontEnd_, entry, cells));
    QVERIFY_THROWS_EXCEPTION(agi::Error, agi::cellOf(frontEnd_, entry, cells));
    // After the failure a readable text works again, so a remembered error lasts no longer than
    // the text that caused it.
    text = QStringLiteral("1");
    QCOMPARE(agi::cellOf(frontEnd_, entry, cells), u"a");
}

// The report file as a spreadsheet reads it: quotes, separators, line ends
// and accents survive, a long cell is cut to 200 characters, and the file
// starts with the UTF-8 byte-order mark and ends its lines in CR LF.
void TestImport::reportFileReadsBack()
{
    frontEnd_.map(1, QStringLiteral("1"));
    frontEnd_.map(2, QStringLiteral("2"));
    frontEnd_.map(7, QStringLiteral("3"));   // Inkoopkorting
    // Column 9 does not exist in lines of three cells, which gives a failure on both lines.
    frontEnd_.map(4, QStringLiteral("9"));   // Merk, beyond the cells
    const QString path = dir_->filePath(QStringLiteral("verslag.csv"));
    {
        // The inner block closes the report file at its end, so the reading back below sees the
        // complete file.
        CsvReportFile file(path);
        ReportFanOut both;
        both.addSink(&report_);
        both.addSink(&file);
        const QString bron = dir_->filePath(QStringLiteral("bron.csv"));
        QFile source(bron);
        QVERIFY(source.open(QIODevice::WriteOnly));
        // The byte E9 is an accented e in Latin-1, while the report is written in UTF-8; the check
        // on the cell below shows that it was converted and not copied.
        source.write("1;Caf\xe9 \"Zuid\";12,50\r\n");
        // 32767 characters are too many for a number cell. The entry shows both the failure for
        // its length and the cutting of long cells in the report.
        source.write("2;B;" + QByteArray(32767, 'x') + "\r\n");
        source.close();
        frontEnd_.path = bron;
        ImportContext context{frontEnd_, *store_, db_->settings(), counters_};
        context.report = &both;
        ImporteerBestand(context);
        file.finish();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    // An empty line between records, or a line end translated twice, would show here.
    QVERIFY(!bytes.contains("\n\n"));
    // Skips the three bytes of the byte-order mark, which would otherwise become part of the first
    // title.
    const QList<QStringList> rows = readCsv(QString::fromUtf8(bytes.mid(3)));
    QCOMPARE(rows.first(), (QStringList{"Regel", "Veld", "Waarde", "Reden", "Soort", "Code", "Artikelgroep"}));
    QStringList summary;
    for (const QStringList &row : rows.mid(1)) {
        // A quote or separator that was not escaped would shift the cells, and the row would no
        // longer have seven.
        QCOMPARE(row.size(), 7);
        summary.append(QStringLiteral("%1|%2|%3|%4").arg(row[0], row[1], row[5], row[4]));
    }
    // Five entries in the order in which the run met them: by line, and within a line description,
    // brand, discount. The columns taken are line, field, code and kind.
    QCOMPARE(summary, (QStringList{"1|Kolom Omschrijving|tekens-verwijderd|waarschuwing",
                                   "1|Kolom Merk|geen-cel|fout",
                                   "1|Kolom Inkoopkorting|getal-opgeschoond|waarschuwing",
                                   "2|Kolom Merk|geen-cel|fout",
                                   "2|Kolom Inkoopkorting|tekst-te-lang|fout"}));
    QCOMPARE(rows[1][2], QString::fromUtf8("Caf\u00e9 \"Zuid\""));
    QCOMPARE(rows[3][2], QStringLiteral("12,50"));
    QCOMPARE(rows[3][3], QStringLiteral("tekens uit het getal weggelaten: gelezen als \"1250\""));
    // The first 200 characters and then an ellipsis, which tells the reader that the cell was
    // longer.
    QCOMPARE(rows[5][2], QString(200, u'x') + QChar(0x2026));
    QCOMPARE(rows[5][6], QStringLiteral("2"));
}

// A report that keeps only its first entries still counts every warning by
// its reason and field, with a grouped commit too; a sink beside it that
// keeps everything still gets every entry with its cell and detail.
void TestImport::reportCountsBeyondWhatItKeeps_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("per line") << int(CommitMode::PerLine);
    QTest::newRow("grouped") << int(CommitMode::Grouped);
}

void TestImport::reportCountsBeyondWhatItKeeps()
{
    QFETCH(int, mode);
    // Copies each entry when it arrives, so it can be compared afterwards with what the run
    // reported, without the limit of the collector beside it.
    struct Everything : ReportSink {
        std::vector<ReportEntry> entries;
        void add(const ReportEntry &entry) override { entries.push_back(entry); }
    };
    applyMapping(frontEnd_, QStringLiteral("1=1,17=2"));
    QStringList lines;
    for (int i = 1; i <= 6; ++i)
        lines.append(QStringLiteral("%1;%2 dagen").arg(i).arg(i * 10));
    // This run also sets the path of the source file, which the contexts built below rely on.
    run(lines); // the rows, so that both passes below do the same
    const auto expectEntry = [](const ReportEntry &entry, int line) {
        QCOMPARE(entry.line, line);
        QCOMPARE(entry.field, u"Kolom Laatste verkoop dagen");
        QCOMPARE(entry.cell, QStringLiteral("%1 dagen").arg(line * 10));
        QCOMPARE(entry.detail, QStringLiteral("gelezen als %1").arg(line * 10));
    };
    // First the limited collector is the sink itself, then it stands behind a fan-out next to a
    // sink that wants everything. In the second pass the entries must stay complete although one
    // receiver has stopped keeping them.
    for (const bool beside : {false, true}) {
        ReportCollector few(3);
        Everything all;
        ReportFanOut both;
        both.addSink(&few);
        both.addSink(&all);
        // The counters belong to the fixture and would go on from the run before; without the
        // reset the check on 6 updates would fail.
        counters_ = RunCounters();
        ImportContext context{frontEnd_, *store_, db_->settings(), counters_};
        context.report = beside ? static_cast<ReportSink *>(&both) : &few;
        context.commitMode = CommitMode(mode);
        ImporteerBestand(context);
        QCOMPARE(counters_.updated, 6);
        // Six warnings are counted although three are kept, so the totals cannot be derived from
        // the stored entries.
        QCOMPARE(few.count(Reason::NumberCleaned), qint64(6));
        QCOMPARE(few.warnings(), qint64(6));
        QCOMPARE(few.fieldsOf(Reason::NumberCleaned), QStringList{QStringLiteral("Kolom Laatste verkoop dagen")});
        QCOMPARE(few.entries().size(), size_t(3));
        // The kept entries are the first three, with cell and detail filled in; a collector that
        // kept the last ones or dropped the texts would fail here.
        for (int i = 0; i < 3; ++i)
            expectEntry(few.entries()[size_t(i)], i + 1);
        QCOMPARE(all.entries.size(), beside ? size_t(6) : size_t(0));
        for (size_t i = 0; i < all.entries.size(); ++i)
            expectEntry(all.entries[i], int(i) + 1);
    }
}

void TestImport::mappingFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("boxes");   // "Veld=tekst,..." of the named boxes; or the error
    QTest::addColumn<bool>("ok");
    // Keys are matched without regard to case and with or without blanks around the equals sign.
    QTest::newRow("valid") << QByteArray("[kolommen]\r\nArtikelgroep = 1\r\nomschrijving=2\r\n[opties]\r\nomschrijving-vervangen = ja\r\n")
                           << "Artikelgroep=1,Omschrijving=2,+omschrijving" << true;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[kolommen]\nMerk = 4\n") << "Merk=4" << true;
    QTest::newRow("CR-only lines") << QByteArray("[kolommen]\rMerk = 4\rWebgroep = 9\r") << "Merk=4,Webgroep=9" << true;
    QTest::newRow("comments and blanks") << QByteArray("; mijn koppeling\n\n# ook\n[kolommen]\n  Merk  =  4  \n") << "Merk=4" << true;
    QTest::newRow("empty") << QByteArray("") << "" << true;
    QTest::newRow("unknown key") << QByteArray("[kolommen]\nMerk = 4\nKleur = 5\n") << "regel 3: onbekend veld \"Kleur\"" << false;
    // The second key differs in case but names the same field, so it counts as a duplicate and is
    // not silently taken as the later value.
    QTest::newRow("duplicate key") << QByteArray("[kolommen]\nMerk = 4\nmerk = 5\n") << "regel 3: het veld Merk staat er twee keer in" << false;
    QTest::newRow("unknown section") << QByteArray("[bron]\n") << "regel 1: onbekende sectie [bron]" << false;
    QTest::newRow("no key and value") << QByteArray("[kolommen]\nMerk 4\n") << "regel 2: geen \"naam = waarde\"" << false;
    QTest::newRow("option not ja or nee") << QByteArray("[opties]\ncodes-vervangen = misschien\n")
                                          << "regel 2: codes-vervangen moet ja of nee zijn, niet \"misschien\"" << false;
}

void TestImport::mappingFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, boxes);
    QFETCH(bool, ok);
    const QString path = dir_->filePath(QStringLiteral("koppeling.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    try {
        const Mapping mapping = readMappingFile(path);
        // Reached when the file was read without an error; a row that should have been refused
        // fails here.
        QVERIFY(ok);
        QStringList named;
        for (const CatalogueEntry &entry : Veldcatalogus) {
            // The boxes are stored by catalogue number less one, and a field that the file does
            // not name has no value, which is something else than an empty text.
            if (const auto &box = mapping.boxes[size_t(entry.number - 1)])
                named.append(QStringLiteral("%1=%2").arg(fieldName(entry), *box));
        }
        if (mapping.replaceDescription)
            named.append(QStringLiteral("+omschrijving"));
        QCOMPARE(named.join(u','), boxes);
    } catch (const Error &e) {
        QVERIFY2(!ok, qPrintable(e.message()));
        // The message names the file, and then the line and the problem that the data row expects.
        QCOMPARE(e.message(), QStringLiteral("Koppelingsbestand %1, %2").arg(path, boxes));
    }
}

void TestImport::mappingFileRoundTrip()
{
    Mapping mapping;
    // Index 0 belongs to catalogue entry 1, so these are entries 1, 2, 4 and 5.
    mapping.boxes[0] = QStringLiteral("1");
    mapping.boxes[1] = QStringLiteral("2");
    mapping.boxes[3] = QStringLiteral(" 3x"); // kept as typed, also when it is no number
    mapping.boxes[4] = QString();             // empty: not written
    mapping.replaceCodes = true;
    const QString path = dir_->filePath(QStringLiteral("koppeling.ini"));
    writeMappingFile(path, mapping);
    const Mapping read = readMappingFile(path);
    QCOMPARE(read.boxes[0], std::optional(QStringLiteral("1")));
    QCOMPARE(read.boxes[1], std::optional(QStringLiteral("2")));
    QCOMPARE(read.boxes[3], std::optional(QStringLiteral("3x"))); // surrounding blanks are not kept
    // An empty box is left out of the file and so comes back as having no value.
    QVERIFY(!read.boxes[4]);
    QVERIFY(read.replaceCodes);
    QVERIFY(!read.replaceDescription);
    // A line break inside a box would be read back as a second line of the file, so writing
    // refuses it.
    mapping.boxes[2] = QStringLiteral("1\n2");
    QCOMPARE(errorKindOf([&] { writeMappingFile(path, mapping); }), std::optional(ErrorKind::InvalidUse));
}

void TestImport::titleNames_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("filled");    // "Veld=kolom,..."
    QTest::addColumn<QStringList>("ambiguous");
    QTest::newRow("field names") << "Artikelgroep;Omschrijving;Merk" << "Artikelgroep=1,Omschrijving=2,Merk=3" << QStringList{};
    QTest::newRow("case and blanks") << " ARTIKELGROEP ;omschrijving" << "Artikelgroep=1,Omschrijving=2" << QStringList{};
    // A field can be found by its own name, by the caption of its box with or without "Kolom", or
    // by its column name, without regard to case.
    QTest::newRow("captions with and without Kolom") << "Kolom Artikelgroep;AldocLevcodes;Kolom Grootb. Omz. Hoog"
                                                     << "Artikelgroep=1,AldocCodes=2,GrootboekHoog=3" << QStringList{};
    QTest::newRow("column names") << "artg_Artikelgroep;ARTG_MERK" << "Artikelgroep=1,Merk=2" << QStringList{};
    QTest::newRow("none") << "Nummer;Naam" << "" << QStringList{};
    // Titles 1 and 3 both come down to the same field; the first one keeps it, and the third is
    // left over as unused. That leaves 3 titles matched out of 4, with none called ambiguous.
    QTest::newRow("dots, repeated blanks and a letter typed twice")
        << "Grootb.Voorraad;grootb  omz nul;Kolom Grootb. Voorrraad.;Laatste verkoop popc" << "GrootboekNul=2,GrootboekVoorraad=1,LaatsteverkoopPOP=4"
        << QStringList{};
    // Every header of the sample file finds its field, each its own column.
    QFile sample(projectFile(QStringLiteral("voorbeeld/artikelgroepen.csv")));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QStringList all;
    // Expects header n at entry n, so the sample file has to list its columns in catalogue order.
    // A field added to the catalogue must be added to the sample too.
    for (const CatalogueEntry &entry : Veldcatalogus)
        all.append(QStringLiteral("%1=%2").arg(fieldName(entry)).arg(entry.number));
    QTest::newRow("the sample file's headers") << QString::fromUtf8(sample.readLine()).trimmed() << all.join(u',') << QStringList{};
}

void TestImport::titleNames()
{
    QFETCH(QString, line);
    QFETCH(QString, filled);
    QFETCH(QStringList, ambiguous);
    const TitleMatch match = matchTitleNames(splitCells(line, u";"));
    QStringList got;
    // Goes through the catalogue and not the line, so the expected texts list fields in catalogue
    // order even when the columns stand otherwise.
    for (const CatalogueEntry &entry : Veldcatalogus) {
        if (match.columns[size_t(entry.number - 1)] > 0)
            got.append(QStringLiteral("%1=%2").arg(fieldName(entry)).arg(match.columns[size_t(entry.number - 1)]));
    }
    QCOMPARE(got.join(u','), filled);
    QCOMPARE(match.ambiguous, ambiguous);
    // Every other non-empty title is named as unused.
    QCOMPARE(match.unused.size() + match.ambiguous.size() + got.size(), line.split(u';', Qt::SkipEmptyParts).size());
}

// "quotes,comma,titles=1,sep=;": the reading options of a data row.
SourceFormat formatOf(const QString &options)
{
    SourceFormat format;
    // The options are split at commas, so a comma as separator cannot be written as itself and is
    // spelled "sep=comma". Options not named keep the defaults of SourceFormat.
    for (const QString &option : options.split(u',', Qt::SkipEmptyParts)) {
        if (option == u"quotes")
            format.quotedCells = true;
        else if (option == u"comma")
            format.decimalComma = true;
        else if (option.startsWith(u"titles="))
            format.titleLines = option.mid(7).toInt();
        else if (option.startsWith(u"sep="))
            format.separator = parseSeparatorChoice(option == u"sep=comma" ? QStringLiteral(",") : option.mid(4), QStringLiteral("test"));
    }
    return format;
}

void TestImport::readingOptions_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("counters"); // read, created, updated, skipped
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("expected");
    // Columns: group; description; Inkoopkorting (a number); Laatste verkoop dagen (a number from text).
    const QStringList export_{"Groep;Omschrijving;Korting;Dagen", "10;\"Banden; zomer\";12,50;30", "11;\"Zeg \"\"ja\"\"\";1.234,5;2,6"};
    // Without the quotes option "Banden; zomer" falls apart into two cells: the discount reads "
    // zomer" as 0.0 and the days read 12,50 as 12. In the other line the comma is dropped from
    // 1.234,5, which gives 1.2345. The skipped step is the title, read as group 0.
    QTest::newRow("spreadsheet export, all options off: as the plain rules read it")
        << "" << export_ << QList<int>{3, 2, 0, 1} << "artg_Omschrijving || '|' || artg_Inkoopkorting || '|' || artg_BestOrdLaatsteVerkoopDagenAG"
        << QStringList{"Banden|0.0|12", "Zeg ja|1.2345|2"};
    // The same file read as meant: the separator stays inside the description, 1.234,5 is 1234.5,
    // and 2,6 days round to 3. The title line counts as read but not as skipped.
    QTest::newRow("spreadsheet export with quotes, decimal comma and a title line")
        << "quotes,comma,titles=1" << export_ << QList<int>{3, 2, 0, 0}
        << "artg_Omschrijving || '|' || artg_Inkoopkorting || '|' || artg_BestOrdLaatsteVerkoopDagenAG"
        << QStringList{"Banden; zomer|12.5|30", "Zeg ja|1234.5|3"};
    // Quotes.
    QTest::newRow("quotes: separator inside, doubled quote, empty quoted cell")
        << "quotes" << QStringList{"1;\"a;b\";\"\"", "2;\"x\"\"y\";5"} << QList<int>{2, 2, 0, 0}
        << "artg_Omschrijving || '|' || artg_Inkoopkorting" << QStringList{"a;b|0.0", "xy|5.0"};
    // A quote left open takes the rest of the file into its cell (a line
    // break inside quotes belongs to the cell), and is warned of.
    QTest::newRow("quotes: unterminated quote runs to the file's end")
        << "quotes" << QStringList{"1;\"open;3", "2;dicht;4"} << QList<int>{1, 1, 0, 1}
        << "artg_Omschrijving || '|' || artg_Inkoopkorting" << QStringList{"open;32;dicht;4|0.0"};
    // A quote opens a quoted cell when it stands at the start. Here it is ordinary text, which the
    // cleaning of the description then removes.
    QTest::newRow("quotes: a quote in the middle of a cell is a character")
        << "quotes" << QStringList{"1;ab\"c;7"} << QList<int>{1, 1, 0, 0}
        << "artg_Omschrijving || '|' || artg_Inkoopkorting" << QStringList{"abc|7.0"};
    // Decimal comma.
    QTest::newRow("comma: plain, grouped, negative, none")
        << "comma" << QStringList{"1;a;12,50", "2;b;1.234,5", "3;c;-0,25", "4;d;7"} << QList<int>{4, 4, 0, 0}
        << "artg_Inkoopkorting" << QStringList{"12.5", "1234.5", "-0.25", "7"};
    // The option concerns decimal fields. A group number drops its comma as before, so "1,5"
    // becomes 15 and not 1 or 2.
    QTest::newRow("comma: the group number keeps its own rule")
        << "comma" << QStringList{"1,5;a;1"} << QList<int>{1, 1, 0, 0} << "artg_Artikelgroep" << QStringList{"15"};
    // A bare column comes back as a number and prints as 1250; joined to a text with ||, SQLite
    // writes a real number with its fraction, hence the "7.0" in other cases.
    QTest::newRow("comma off: 12,50 is read as 1250")
        << "" << QStringList{"1;a;12,50"} << QList<int>{1, 1, 0, 0} << "artg_Inkoopkorting" << QStringList{"1250"};
    // Title lines.
    QTest::newRow("titles=0 reads a title line as data")
        << "titles=0" << QStringList{"Groep;Naam", "1;a"} << QList<int>{2, 1, 0, 1} << "artg_Omschrijving" << QStringList{"a"};
    // Read as data, the first title could yield a group number from its date. Skipped title lines
    // still count as read: 3 read, 1 created, 0 skipped.
    QTest::newRow("titles=2: a padded title with a date in it creates nothing")
        << "titles=2" << QStringList{"Export 30-12-2026;;", "Groep;Naam", "1;a"} << QList<int>{3, 1, 0, 0}
        << "artg_Omschrijving" << QStringList{"a"};
    // Asking for more title lines than there are is no error; the run simply ends with nothing
    // stored.
    QTest::newRow("titles beyond the file's end")
        << "titles=5" << QStringList{"1;a", "2;b"} << QList<int>{2, 0, 0, 0} << "artg_Omschrijving" << QStringList{};
    // Separators.
    QTest::newRow("auto: a first line without ; splits the file at tabs")
        << "" << QStringList{"Artikelgroepen", "1;a"} << QList<int>{2, 1, 0, 2} << "artg_Artikelgroep"
        << QStringList{"1"};
    // In the case above, the first line has no semicolon, so both lines become a single cell: the
    // title is refused as 0, and "1;a" makes row 1 without a description. Fixing the separator
    // keeps the first line from deciding.
    QTest::newRow("sep=; fixed: the same file read right")
        << "sep=;,titles=1" << QStringList{"Artikelgroepen", "1;a"} << QList<int>{2, 1, 0, 0} << "artg_Omschrijving"
        << QStringList{"a"};
    QTest::newRow("sep=, with quotes") << "sep=comma,quotes" << QStringList{"1,\"a,b\",3"} << QList<int>{1, 1, 0, 0}
                                     << "artg_Omschrijving || '|' || artg_Inkoopkorting" << QStringList{"a,b|3.0"};
    // A semicolon in a file separated by tabs is ordinary text and stays in the description.
    QTest::newRow("sep=tab") << "sep=tab" << QStringList{"1\ta;b\t4"} << QList<int>{1, 1, 0, 0}
                             << "artg_Omschrijving || '|' || artg_Inkoopkorting" << QStringList{"a;b|4.0"};
    QTest::newRow("sep=|") << "sep=|" << QStringList{"1|a|4"} << QList<int>{1, 1, 0, 0}
                           << "artg_Omschrijving || '|' || artg_Inkoopkorting" << QStringList{"a|4.0"};
}

// Each option on its own and together, and all off as the plain rules
// read; the preview shows exactly the cells the run stores.
void TestImport::readingOptions()
{
    QFETCH(QString, options);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, counters);
    QFETCH(QString, expression);
    QFETCH(QStringList, expected);
    const SourceFormat format = formatOf(options);
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QString &line : lines)
        file.write((line + QStringLiteral("\r\n")).toLatin1());
    file.close();
    // The window's order: the preview decides the separator the run uses.
    const Preview preview = readPreview(path, kDefaultEncoding, format);
    frontEnd_.separatorText = preview.separator;
    // The third and fourth columns are mapped only where the data lines have them.
    const Cells last = CellSplitter(format.quotedCells).split(lines.last(), preview.separator);
    applyMapping(frontEnd_, last.size() >= 4   ? QStringLiteral("1=1,2=2,7=3,17=4")
                            : last.size() >= 3 ? QStringLiteral("1=1,2=2,7=3")
                                               : QStringLiteral("1=1,2=2"));
    frontEnd_.path = path;
    ImportContext context{frontEnd_, *store_, db_->settings(), counters_};
    context.report = &report_;
    context.format = format;
    QCOMPARE(ImporteerBestand(context).end, RunEnd::Completed);
    QCOMPARE((QList<int>{counters_.linesRead, counters_.created, counters_.updated, counters_.skipped}), counters);
    QCOMPARE(column(expression), expected);
    // Every data line that created a row stored its description as the preview shows it.
    if (counters_.created == counters_.linesRead - format.titleLines) {
        QStringList shown;
        // Starts after the title lines, which the preview shows but the run does not store. The
        // shown cell then gets the same treatment as a stored description: cut to 50 first,
        // cleaned after.
        for (qsizetype j = format.titleLines; j < preview.rows.size(); ++j)
            shown.append(AlleenGeldigeTekens(leftCut(preview.rows[j].value(1), 50)));
        QCOMPARE(column(QStringLiteral("artg_Omschrijving")), shown);
    }
    // No warning about a decimal comma once it is read as one.
    if (format.decimalComma)
        QVERIFY2(!told(report_, true).join(u' ').contains(QStringLiteral("Kolom Inkoopkorting:getal-opgeschoond")),
                 qPrintable(told(report_, true).join(u' ')));
}

void TestImport::silentChangesAreWarned_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("warnings"); // "line:field:code" of every warning
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("expected");
    // An empty cell, nee and ONWAAR are plain ways to say no and pass in silence. "x" and "Ja!"
    // are stored as 0 too, but are warned of, since the writer may have meant yes.
    QTest::newRow("yes/no: WAAR is yes, a plain no is quiet, anything else is warned")
        << "" << "1=1,2=2,19=3" << QStringList{"1;a;WAAR", "2;b;ONWAAR", "3;c;nee", "4;d;", "5;e;x", "6;f;Ja!"}
        << "5:Kolom Uitgesloten v. Budget:gelezen-als-nee 6:Kolom Uitgesloten v. Budget:gelezen-als-nee"
        << "artg_NietInBudget" << QStringList{"1", "0", "0", "0", "0", "0"};
    // "1.234" is stored as 1 and "12-3" as 12, so part of what was typed is lost and is warned of.
    // Blanks around a number change nothing and stay quiet.
    QTest::newRow("group number with more than a whole number")
        << "" << "1=1,2=2" << QStringList{"1.234;a", "12-3;b", "7;c", " 8 ;d"}
        << "1:Artikelgroep:groepnummer-afgerond 2:Artikelgroep:groepnummer-afgerond" << "artg_Artikelgroep"
        << QStringList{"1", "12", "7", "8"};
    // 1.234 might be meant as 1234, and 80.000.000 reads as 80, so both are warned of. 0.500 and
    // 12.5 cannot be thousands grouping and are taken as they stand.
    QTest::newRow("decimal point: thousands grouping read as a fraction")
        << "" << "1=1,2=2,7=3" << QStringList{"1;a;1.234", "2;b;0.500", "3;c;12.5", "4;d;80.000.000"}
        << "1:Kolom Inkoopkorting:decimaalteken-twijfel 4:Kolom Inkoopkorting:decimaalteken-twijfel"
        << "artg_Inkoopkorting" << QStringList{"1.234", "0.5", "12.5", "80"};
    // With the comma as decimal sign a point is dropped: 1.234 is proper grouping and passes, but
    // 12.5 becomes 125, ten times too much, and is warned of.
    QTest::newRow("decimal comma: a decimal point read away")
        << "comma" << "1=1,2=2,7=3" << QStringList{"1;a;12.5", "2;b;1.234", "3;c;12,5", "4;d;1.234,5"}
        << "1:Kolom Inkoopkorting:decimaalteken-twijfel" << "artg_Inkoopkorting"
        << QStringList{"125", "1234", "12.5", "1234.5"};
    QTest::newRow("more cells than the header")
        << "titles=1" << "1=1,2=2" << QStringList{"Groep;Naam", "1;a", "2;Banden; zomer", "3;c;"}
        << "3:Regel:meer-cellen 4:Regel:meer-cellen" << "artg_Omschrijving" << QStringList{"a", "Banden", "c"};
    // The counterpart of the other cases: quoting, decimal commas and empty cells that are read as
    // meant produce no warning, so that real ones stand out.
    QTest::newRow("a clean export tells nothing")
        << "titles=1,comma,quotes" << "1=1,2=2,7=3,19=4"
        << QStringList{"Groep;Naam;Korting;Budget", "1;\"Banden; zomer\";12,5;WAAR", "2;b;1.234,5;ONWAAR", "3;c;;"}
        << "" << "artg_Inkoopkorting || '|' || artg_NietInBudget" << QStringList{"12.5|1", "1234.5|0", "0.0|0"};
}

// Every change the rules make to a cell that the user could not have meant
// is warned of on its line, and a file with nothing doubtful tells nothing.
void TestImport::silentChangesAreWarned()
{
    QFETCH(QString, options);
    QFETCH(QString, mapping);
    QFETCH(QStringList, lines);
    QFETCH(QString, warnings);
    QFETCH(QString, expression);
    QFETCH(QStringList, expected);
    // The separator is fixed to the semicolon in each case, so a warning cannot come from a wrong
    // guess on the first line.
    const SourceFormat format = formatOf(options.isEmpty() ? QStringLiteral("sep=;") : options + QStringLiteral(",sep=;"));
    frontEnd_.separatorText = QStringLiteral(";");
    applyMapping(frontEnd_, mapping);
    const RunOutcome outcome = run(lines, QStringLiteral("\r\n"), format);
    QCOMPARE(outcome.end, RunEnd::Completed);
    // These cases are about values that were accepted but changed; a failure would mean that the
    // cell was refused, and the warnings below would say little.
    QCOMPARE(told(report_, false).join(u' '), QString());
    QCOMPARE(told(report_, true).join(u' '), warnings);
    QCOMPARE(column(expression), expected);
}

// The clock every run stamps its rows with keeps the wall time and offset
// of the zone the program runs in, for zones east and west of UTC and those
// off by a half or three quarters of an hour.
void TestImport::localClockKeepsTheZonesOffset_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC0");
    // In this notation the sign is reversed: hours are counted west of UTC, so CET-1 is one hour
    // ahead and "<+0545>-5:45" is 5 hours and 45 minutes ahead.
    QTest::newRow("Central Europe") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3");
    QTest::newRow("+05:45") << QByteArray("<+0545>-5:45");
    QTest::newRow("-03:30") << QByteArray("<-0330>+3:30");
}

void TestImport::localClockKeepsTheZonesOffset()
{
    QFETCH(QByteArray, zone);
#ifdef Q_OS_WIN
    QSKIP("Windows takes the zone from its own settings: TZ reaches the C runtime, not all of Qt's local time");
#endif
    // A variable that was not set differs from one set to an empty text; both facts are kept, so
    // the old state can be put back exactly.
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", zone);
    // The C runtime keeps the zone it has read; tzset() makes it read TZ again. The clock is made
    // after this, so it starts in the new zone.
    tzset();
    agi::LocalClock clock;
    const QDateTime stamped = clock.now();
    // Made a fixed offset at once: a local time reads the zone when asked.
    const QDateTime expected = QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc());
    // Put back before the first comparison: a comparison that fails leaves the function at once,
    // and the tests after it would then run in the wrong zone.
    if (wasSet)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
    tzset();
    QCOMPARE(stamped.offsetFromUtc(), expected.offsetFromUtc());
    // The wall time as the zone shows it, not only the same moment.
    const QDateTime wall(stamped.date(), stamped.time(), Qt::UTC);
    // Both wall times are labelled UTC, so their difference shows the clock faces alone. A time
    // with the right moment but another offset would pass the last check and fail this one.
    const QDateTime expectedWall(expected.date(), expected.time(), Qt::UTC);
    QVERIFY2(qAbs(wall.msecsTo(expectedWall)) < 2000, qPrintable(wall.toString(Qt::ISODateWithMs)));
    // The two clocks are read one after the other, so up to two seconds between them is allowed.
    QVERIFY(qAbs(stamped.msecsTo(expected)) < 2000);
}

QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
