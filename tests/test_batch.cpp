/*
 * Checks the built programs from the outside: a test writes its input, starts a process and
 * compares the exit code, both output streams and the rows that TestDatabase reads over its own
 * connection. QtTest calls init and cleanup around each test and each data row, so every run
 * starts with an empty table in a new folder. Most tests go through writeSource and runBatch;
 * those that need a signal, a pipe or another environment handle the QProcess themselves. For the
 * batch program the expected codes are 0 for a finished run, 1 for skips under --streng, 2 for bad
 * arguments or settings, 3 for the source, 4 for the database and 130 for an interrupt.
 */
#include "import/field_catalogue.h"
#include "support/batch_process.h"
#include "support/csv_reader.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Runs artikelgroep-batch as a process on a throw-away installation.
class TestBatch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void importsAndReports();
    void updatesWithOptions();
    // QtTest pairs a slot with the one of the same name plus _data, which fills the table whose
    // rows the test then runs through. Both must be private slots, and the column names must equal
    // the names given to QFETCH.
    void refusesBadArguments_data();
    void refusesBadArguments();
    void missingSourceFile();
    void unreachableDatabase();
    void interruptStopsAtRefreshPoint();
    void badInstallationStopsTheStart_data();
    void badInstallationStopsTheStart();
    void driverLoggingIsWarnedOf_data();
    void driverLoggingIsWarnedOf();
    void warnsOfMappingsThatNeverFit_data();
    void warnsOfMappingsThatNeverFit();
    void reportFileSummaryAndStrict_data();
    void reportFileSummaryAndStrict();
    void reportFileThatCannotBeMade();
    void dryRunStoresNothingAndListsChanges();
    void changeFileThatCannotBeMade();
    void spreadsheetExportWithReadingFlags();
    void titleAboveTheHeader();
    void lineBreakInsideAQuotedCell();
    void headIsReadOnce_data();
    void headIsReadOnce();
    void endlessDeviceStopsOnCtrlC();
    void unreadableSourceIsNoSuccess();
    void mappingFileAndTitleNames_data();
    void mappingFileAndTitleNames();
    void connectionTest_data();
    void connectionTest();
    void helpAndVersion_data();
    void helpAndVersion();

private:
    using Result = BatchResult;
    Result runBatch(const QStringList &arguments);
    QString writeSource(const QByteArray &bytes);

    // The folder is declared before the database that lives in it, so that destruction also takes
    // the database first.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TestDatabase> db_;
};

// The folder has to exist before the database is made in it, and the connection file comes last
// because it describes that database.
void TestBatch::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    db_ = std::make_unique<TestDatabase>(TestDatabase::Backend::Sqlite, dir_->path());
    db_->writeConnectionFile();
}

// Runs after a failed test too. The database object lets go of its file before the folder is
// deleted.
void TestBatch::cleanup()
{
    db_.reset();
    dir_.reset();
}

// The name is the same at each call, so a second source in one test replaces the first. Bytes are
// written exactly as given, line ends included. It stops with qFatal because QVERIFY does a plain
// return, which a function with a result cannot have.
QString TestBatch::writeSource(const QByteArray &bytes)
{
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the source file");
    return path;
}

// The installation folder is put in front of the test's own arguments, which go to the process as
// a list, so spaces and quotes in them need no escaping. finishBatch turns the process into the
// exit code and texts to compare.
TestBatch::Result TestBatch::runBatch(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(AGI_BATCH_PATH), QStringList{QStringLiteral("--installatiemap"), dir_->path()} + arguments);
    return finishBatch(process);
}

void TestBatch::importsAndReports()
{
    // The third line has no number in its group cell and is the one counted as skipped. Voortgang
    // counts all lines read, so 3 = 2 created + 0 updated + 1 skipped.
    const QString path = writeSource("1;Banden;A1\r\n2;Velgen;B2\r\nx;titel\r\n");
    // One field name is in lower case on purpose: names on the command line match regardless of
    // case.
    const Result result = runBatch({QStringLiteral("--bestand"), path, QStringLiteral("--kolom"), QStringLiteral("Artikelgroep=1"),
                                    QStringLiteral("--kolom"), QStringLiteral("omschrijving=2"), QStringLiteral("--kolom"),
                                    QStringLiteral("AldocCodes=3")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QString::fromUtf8("Voortgang: 3\nAangemaakt: 2\nGe\u00fcpdatet: 0\nOvergeslagen: 1\nGereed!\n"));
    QCOMPARE(db_->rows(QStringLiteral("SELECT artg_Artikelgroep || artg_Omschrijving || artg_AldocLeverancierskode "
                                      "FROM ArtikelGroepstam ORDER BY 1")).size(), 2);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT group_concat(artg_Omschrijving, ',') FROM ArtikelGroepstam")).toString(),
             QStringLiteral("Banden,Velgen"));
}

// Imports the same line twice over one existing group. Without options the old description stays
// and the new code is added (Oud, A1,B2); with both replace options the source wins (Nieuw, B2).
void TestBatch::updatesWithOptions()
{
    db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_AldocLeverancierskode) "
                             "VALUES (1, 'Oud', 'A1')"));
    // Separated by tabs with no option to say so: the separator has to be found from the line
    // itself.
    const QString path = writeSource("1\tNieuw\tB2\r\n");
    const QStringList mapping{QStringLiteral("--kolom"), QStringLiteral("Artikelgroep=1"), QStringLiteral("--kolom"),
                              QStringLiteral("Omschrijving=2"), QStringLiteral("--kolom"), QStringLiteral("AldocCodes=3")};
    Result result = runBatch(QStringList{QStringLiteral("--bestand"), path} + mapping);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving || '|' || artg_AldocLeverancierskode FROM ArtikelGroepstam")).toString(),
             QStringLiteral("Oud|A1,B2"));
    // Works on the row as the first run left it, so A1 disappearing shows that the codes are
    // replaced and not merged.
    result = runBatch(QStringList{QStringLiteral("--bestand"), path, QStringLiteral("--omschrijving-vervangen"),
                                  QStringLiteral("--codes-vervangen")} + mapping);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.contains(QString::fromUtf8("Ge\u00fcpdatet: 1\n")));
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving || '|' || artg_AldocLeverancierskode FROM ArtikelGroepstam")).toString(),
             QStringLiteral("Nieuw|B2"));
}

// Each row breaks one thing about the command line and names a piece of the message expected on
// the error stream.
void TestBatch::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString file = QStringLiteral("bron.csv");
    QTest::newRow("description not mapped")
        << QStringList{"--bestand", file, "--kolom", "Artikelgroep=1"} << "Controleer de ingaven.";
    // Column 0 counts as no column at all, so a required field mapped to it is refused like one
    // left out.
    QTest::newRow("group mapped to 0")
        << QStringList{"--bestand", file, "--kolom", "Artikelgroep=0", "--kolom", "Omschrijving=2"}
        << "Omschrijving zijn verplicht.";
    QTest::newRow("unknown option") << QStringList{"--bestand", file, "--snel"} << "Gebruik:";
    QTest::newRow("unknown field")
        << QStringList{"--bestand", file, "--kolom", "Kleur=3"} << "Onbekend veld";
    QTest::newRow("no file") << QStringList{"--kolom", "Artikelgroep=1"} << "--bestand ontbreekt";
    // A complete mapping, so that in the rows built on it only the added option can be the reason
    // for the refusal.
    const QStringList mapped{"--bestand", file, "--kolom", "Artikelgroep=1", "--kolom", "Omschrijving=2"};
    QTest::newRow("bad title line count") << mapped + QStringList{"--kopregels", "x"}
                                          << "Ongeldige waarde \"x\" voor --kopregels: geef een aantal regels van 0 tot 1000";
    QTest::newRow("bad separator") << mapped + QStringList{"--scheidingsteken", "xx"} << "voor --scheidingsteken: kies auto";
    QTest::newRow("bad decimal sign") << mapped + QStringList{"--decimaalteken", "x"} << "voor --decimaalteken: kies . of ,";
    QTest::newRow("bad commit mode") << mapped + QStringList{"--vastleggen", "soms"} << "voor --vastleggen: kies per-regel of per-100";
}

// All of these have to stop with code 2 before anything is stored.
void TestBatch::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // The source really exists, and holds a line that could be imported, so neither a missing file
    // nor an empty one can explain the result.
    writeSource("1;A\r\n");
    // The rows name the source as plain bron.csv; the child process inherits this working folder
    // and resolves the name there.
    QDir::setCurrent(dir_->path());
    const Result result = runBatch(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QCOMPARE(db_->count(), 0);
}

// The whole error stream is compared, so nothing else may be printed beside the message, which
// repeats the path as it was given.
void TestBatch::missingSourceFile()
{
    const QString path = dir_->filePath(QStringLiteral("bestaat-niet.csv"));
    const Result result = runBatch({QStringLiteral("--bestand"), path, QStringLiteral("--kolom"), QStringLiteral("Artikelgroep=1"),
                                    QStringLiteral("--kolom"), QStringLiteral("Omschrijving=2")});
    QCOMPARE(result.exitCode, 3);
    QCOMPARE(result.err, QStringLiteral("Het bestand kan niet worden geopend: %1\n").arg(path));
}

// The settings still point to the database, but its file is gone.
void TestBatch::unreachableDatabase()
{
    const QString path = writeSource("1;A\r\n2;B\r\n");
    // init made this file, and the connection file keeps referring to it.
    QVERIFY(QFile::remove(QDir(dir_->path()).filePath(QStringLiteral("artikelgroep.sqlite"))));
    const Result result = runBatch({QStringLiteral("--bestand"), path, QStringLiteral("--kolom"), QStringLiteral("Artikelgroep=1"),
                                    QStringLiteral("--kolom"), QStringLiteral("Omschrijving=2")});
    // The source has two lines, yet Voortgang stands at 1: the run gives up at the first record
    // instead of failing on each one, and still prints its counters.
    QCOMPARE(result.exitCode, 4);
    QVERIFY2(result.out.startsWith(QStringLiteral("Voortgang: 1\n")), qPrintable(result.out));
    QVERIFY2(result.err.startsWith(QStringLiteral("De database is niet bereikbaar: ")), qPrintable(result.err));
    QVERIFY(!(result.out + result.err).contains(db_->settings().Wachtwoord));
    // SQLite by default creates a missing file on opening. The run must not leave an empty
    // database behind that would look like a real one the next time.
    QVERIFY(!QFile::exists(QDir(dir_->path()).filePath(QStringLiteral("artikelgroep.sqlite"))));
}

// Interrupts a running import and checks that what it reports agrees with what is stored.
void TestBatch::interruptStopsAtRefreshPoint()
{
    // Enough lines that the import is still far from done when the signal arrives.
    QByteArray bytes;
    for (int i = 1; i <= 200000; ++i)
        bytes += QByteArray::number(i) + ";Groep " + QByteArray::number(i) + "\r\n";
    const QString path = writeSource(bytes);
    QProcess process;
    process.start(QStringLiteral(AGI_BATCH_PATH),
                  {QStringLiteral("--installatiemap"), dir_->path(), QStringLiteral("--bestand"), path, QStringLiteral("--kolom"),
                   QStringLiteral("Artikelgroep=1"), QStringLiteral("--kolom"), QStringLiteral("Omschrijving=2")});
    QVERIFY(process.waitForStarted());
    // Wait until some rows are stored, then press Ctrl-C.
    QTRY_VERIFY_WITH_TIMEOUT(db_->count() >= 150, 60000);
    // A running batch holds the password in its memory: it makes no core dump.
    QFile limits(QStringLiteral("/proc/%1/limits").arg(process.processId()));
    // The limits can be read only while the process lives, so this comes before the signal.
    QVERIFY(limits.open(QIODevice::ReadOnly));
    // value(0) gives an empty text when no line matches, so the check below fails with a message
    // instead of running past the list.
    const QString coreLimit = QString::fromLatin1(limits.readAll()).split(u'\n').filter(QStringLiteral("Max core file size")).value(0);
    // simplified() folds the padding between the columns into single spaces; the two zeros are the
    // soft and the hard limit.
    QVERIFY2(coreLimit.simplified().startsWith(QStringLiteral("Max core file size 0 0")), qPrintable(coreLimit));
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(60000));
    // 128 plus the number of SIGINT, 2, as shells report it.
    QCOMPARE(process.exitCode(), 130);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The four counters and the closing word.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.last(), QStringLiteral("Onderbroken!"));
    // Takes what follows the first space: "Voortgang: 300" gives 300.
    const int read = lines[0].section(u' ', 1).toInt();
    // The run stops only at a multiple of 100 records. The bounds exclude a run that did nothing
    // and one that had already reached the end.
    QVERIFY2(read % 100 == 0 && read > 0 && read < 200000, qPrintable(lines[0]));
    // Every line makes one new group, so the rows stored must equal the lines read: nothing half
    // done is kept and nothing counted is lost.
    QCOMPARE(db_->count(), read);
}

// A settings problem found at start-up: a clear message, the exit code, and
// nothing imported anywhere.
void TestBatch::badInstallationStopsTheStart_data()
{
    // The settings file that a row replaces or adds in the installation folder; content is its
    // complete text.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // 2 MiB without a single line end.
    QTest::newRow("iodb.sys with a line beyond the limit")
        << "iodb.sys" << QByteArray(2 << 20, 'x') << 2 << "Het verbindingsbestand kan niet worden gelezen: ";
    // The message has to name the section, the key and the file, so that the user can find the
    // value.
    QTest::newRow("bad reading option") << "artikelgroep-import.ini" << QByteArray("[bron]\nkopregels = -1\n") << 2
                                        << "Ongeldige waarde \"-1\" voor [bron] kopregels in artikelgroep-import.ini";
    QTest::newRow("unknown code page") << "artikelgroep-import.ini" << QByteArray("[opslag]\nsoort = sqlite\n[bron]\ntekenset = klingon\n")
                                       << 2 << "Onbekende tekenset in artikelgroep-import.ini: klingon\n";
    // The NUL is added as a character of its own, since a string literal would end there. The name
    // has to appear with the NUL written out as \0, not cut off at it. This one fails as a
    // database (4), not as a setting (2).
    QTest::newRow("NUL in the database name")
        << "iodb.sys" << (QByteArray("(local)\r\nartikel") + '\0' + QByteArray("groep\r\n\r\n\r\ngeheim\r\n")) << 4
        << "artikel\\0groep.sqlite\n";
    // The driver named does not exist, so the login fails with 4; the warning about the log has to
    // be printed all the same.
    QTest::newRow("driver logging switched on")
        << "artikelgroep-import.ini"
        << QByteArray("[opslag]\nsoort = odbc\nwachttijd = 2\nodbc = DRIVER={Bestaat niet};SERVER={server};Debug=1;PWD={wachtwoord}\n")
        << 4 << "Let op: de ODBC-verbinding zet het logboek van de driver aan (Debug); de driver kan daarin het wachtwoord schrijven.\n";
}

// Shares one check among all rows: the code, the message, no closing Gereed! and an untouched
// table.
void TestBatch::badInstallationStopsTheStart()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // Opening for writing empties an existing file, so for iodb.sys the text that init wrote is
    // gone.
    QFile settings(QDir(dir_->path()).filePath(file));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(content);
    // Closed before the program starts, so that the buffered bytes are really in the file.
    settings.close();
    const QString path = writeSource("1;A\r\n2;B\r\n");
    const Result result = runBatch(QStringList{QStringLiteral("--bestand"), path} + groupAndDescription());
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(!result.out.contains(QStringLiteral("Gereed!")));
    // Counted over the test's own connection, which does not depend on the settings just spoilt.
    QCOMPARE(db_->count(), 0);
}

// A box text that passes the start check but can never select a cell: the
// run goes as always (every line counts its failure there), but the user is
// told first.
void TestBatch::warnsOfMappingsThatNeverFit_data()
{
    // The part after "Merk=" on the command line.
    QTest::addColumn<QString>("text");
    QTest::newRow("letters after the number") << "1abc";
    // 2^31, one more than the largest signed 32-bit number.
    QTest::newRow("beyond the whole numbers") << "2147483648";
    QTest::newRow("a column no line can have") << "1e9";
    // Gives the argument Merk=1=2: only the first equals sign separates the field from its text,
    // and the message quotes the rest whole.
    QTest::newRow("two numbers") << "1=2";
}

// Only the optional field is mapped wrongly; the two required ones are fine, so the lines
// themselves can still be imported.
void TestBatch::warnsOfMappingsThatNeverFit()
{
    QFETCH(QString, text);
    const QString path = writeSource("1;A;M\r\n2;B;M\r\n");
    const Result result = runBatch({QStringLiteral("--bestand"), path, QStringLiteral("--kolom"), QStringLiteral("Artikelgroep=1"),
                                    QStringLiteral("--kolom"), QStringLiteral("Omschrijving=2"), QStringLiteral("--kolom"),
                                    QStringLiteral("Merk=") + text});
    QCOMPARE(result.exitCode, 0);
    // startsWith also fixes the order: the warning comes first, then the count per reason.
    QVERIFY2(result.err.startsWith(QStringLiteral("Let op: kolom Merk '%1' is geen geldig kolomnummer; elke regel zal daar falen.\n"
                                                  "Overgeslagen per reden: 2 \u00d7 ").arg(text)),
             qPrintable(result.err));
    // Two lines give both 2 created and 2 skipped: a failing optional cell is counted, but the
    // rest of its line is still stored.
    QCOMPARE(result.counter(QStringLiteral("Aangemaakt")), 2);
    QCOMPARE(result.counter(QStringLiteral("Overgeslagen")), 2);
}

// The first two rows use the same source and differ only in the option, which turns code 0 into 1.
// The third shows that strictness alone does not spoil a run without skips.
void TestBatch::reportFileSummaryAndStrict_data()
{
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("exitCode");
    // Two failures are built in: the title line has no number as its group, and the last line has
    // no third cell.
    QTest::newRow("skips, not strict") << false << QByteArray("Artikelgroep;Omschrijving\r\n1;A;x\r\n2;B\r\n") << 0;
    QTest::newRow("skips, strict") << true << QByteArray("Artikelgroep;Omschrijving\r\n1;A;x\r\n2;B\r\n") << 1;
    QTest::newRow("no skips, strict") << true << QByteArray("1;A;M\r\n2;B;M\r\n") << 0;
}

// Compares three accounts of the same run: the counters on the output, the summary on the error
// stream and the rows of the report file.
void TestBatch::reportFileSummaryAndStrict()
{
    QFETCH(bool, strict);
    QFETCH(QByteArray, source);
    QFETCH(int, exitCode);
    const QString path = writeSource(source);
    const QString report = dir_->filePath(QStringLiteral("verslag.csv"));
    QStringList arguments{QStringLiteral("--bestand"), path, QStringLiteral("--verslag"), report, QStringLiteral("--kolom"),
                          QStringLiteral("Artikelgroep=1"), QStringLiteral("--kolom"), QStringLiteral("Omschrijving=2"),
                          QStringLiteral("--kolom"), QStringLiteral("Merk=3")};
    if (strict)
        arguments.append(QStringLiteral("--streng"));
    const Result result = runBatch(arguments);
    QCOMPARE(result.exitCode, exitCode);
    // Everything is printed, also when the exit code says something was skipped.
    QVERIFY(result.out.endsWith(QStringLiteral("Gereed!\n")));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Three bytes, the length of a UTF-8 byte-order mark, are cut off, or the first title would
    // not compare equal.
    const QList<QStringList> rows = readCsv(QString::fromUtf8(file.readAll().mid(3)));
    // Only the first five titles are fixed here; columns behind them are left free.
    QCOMPARE(rows.first().mid(0, 5), (QStringList{"Regel", "Veld", "Waarde", "Reden", "Soort"}));
    // Counts the rows of kind "fout" alone. The title line also yields a warning, which must not
    // add to Overgeslagen.
    int failures = 0;
    for (const QStringList &row : rows.mid(1))
        failures += row[4] == u"fout" ? 1 : 0;
    QCOMPARE(failures, result.counter(QStringLiteral("Overgeslagen")));
    if (failures > 0) {
        QCOMPARE(result.err, QString::fromUtf8("Overgeslagen per reden: 1 \u00d7 geen cel in die kolom (Kolom Merk), "
                                               "1 \u00d7 groepnummer 0 of lager\n"
                                               "Waarschuwingen per reden: 1 \u00d7 lijkt een kopregel (geen cijfer in het groepnummer)\n"));
    } else {
        // With nothing skipped the error stream is empty and the report holds just its title row.
        QCOMPARE(result.err, QString());
        QCOMPARE(rows.size(), 1);
    }
}

// The folder for the report does not exist. The run has to notice before the import, hence code 2
// and an empty table although the source is good.
void TestBatch::reportFileThatCannotBeMade()
{
    const QString path = writeSource("1;A\r\n");
    const QString report = dir_->filePath(QStringLiteral("bestaat-niet/verslag.csv"));
    const Result result = runBatch(QStringList{QStringLiteral("--bestand"), path, QStringLiteral("--verslag"), report}
                                   + groupAndDescription());
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith(QStringLiteral("Het verslag kan niet worden aangemaakt: %1 (").arg(report)), qPrintable(result.err));
    QCOMPARE(db_->count(), 0);
}

// Group 1 exists and group 2 does not, so the dry run must announce one update and one new row
// while the table keeps its single row with the old text.
void TestBatch::dryRunStoresNothingAndListsChanges()
{
    db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving) VALUES (1, 'Oud')"));
    const QString path = writeSource("1;Nieuw\r\n2;Twee\r\n");
    const QString changes = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    const Result result = runBatch(QStringList{QStringLiteral("--bestand"), path, QStringLiteral("--proef"), QStringLiteral("--wijzigingen"),
                                               changes, QStringLiteral("--omschrijving-vervangen")}
                                   + groupAndDescription());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QString::fromUtf8("Voortgang: 2\nAangemaakt: 1\nGe\u00fcpdatet: 1\nOvergeslagen: 0\n"
                                           "Proefimport gereed: er is niets opgeslagen.\n"));
    QCOMPARE(db_->count(), 1);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam")).toString(), QStringLiteral("Oud"));
    QFile file(changes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = readCsv(QString::fromUtf8(file.readAll().mid(3)));
    // Eleven columns; the rows checked below have to fill all of them, empty ones included.
    QCOMPARE(rows.first(), (QStringList{"Regel", "Artikelgroep", "Actie", "Kolom", "Oud", "Nieuw", "Null", "Tijd", "Bron",
                                        "Server", "Database"}));
    // The run first: a dry run's, of this source on this database.
    QCOMPARE(rows.at(1).mid(0, 7), (QStringList{"", "", "proefimport", "", "", "", ""}));
    // Columns 8 to 10: the source with its absolute path, then server and database as in the
    // settings.
    QCOMPARE(rows.at(1).mid(8), (QStringList{QFileInfo(path).absoluteFilePath(), db_->settings().Servernaam, db_->settings().Databasenaam}));
    // The time differs at each run, so only its form is checked: ISO with milliseconds.
    QVERIFY(QDateTime::fromString(rows.at(1).at(7), Qt::ISODateWithMs).isValid());
    // Fills the last five columns, Null to Database, which stay empty in rows about a change: 6 +
    // 5 = 11.
    const QStringList tail{"", "", "", "", ""};
    QVERIFY(rows.contains(QStringList{"1", "1", "bijgewerkt", "artg_Omschrijving", "Oud", "Nieuw"} + tail));
    QVERIFY(rows.contains(QStringList{"2", "2", "nieuw", "artg_Omschrijving", "", "Twee"} + tail));
    // The source has no such column: a new group also lists the values the program fills in
    // itself, here 0.
    QVERIFY(rows.contains(QStringList{"2", "2", "nieuw", "artg_NietInBudget", "", "0"} + tail));
}

// Like the report, the list of changes has to be creatable before the first record is imported, or
// nothing is stored.
void TestBatch::changeFileThatCannotBeMade()
{
    const QString path = writeSource("1;A\r\n");
    const QString changes = dir_->filePath(QStringLiteral("bestaat-niet/wijzigingen.csv"));
    const Result result = runBatch(QStringList{QStringLiteral("--bestand"), path, QStringLiteral("--wijzigingen"), changes}
                                   + groupAndDescription());
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith(QStringLiteral("De wijzigingenlijst kan niet worden aangemaakt: %1 (").arg(changes)),
             qPrintable(result.err));
    QCOMPARE(db_->count(), 0);
}

// The boxes come from a mapping file or the title line's names, and single
// --kolom flags go over both; a bad mapping file stops the start.
// A spreadsheet's export: quoted title names and cells, decimal commas, a
// title line; read right with the flags, mapped from its quoted names.
void TestBatch::spreadsheetExportWithReadingFlags()
{
    // The semicolon in the first description stands between quotes and must not split the cell. In
    // 1.234,50 the point only groups the thousands. The doubled quotes stand for one quote each.
    const QString path = writeSource("\"Artikelgroep\";\"Omschrijving\";\"Inkoopkorting\"\r\n"
                                     "12;\"Banden; winter\";\"1.234,50\"\r\n"
                                     "13;\"Zeg \"\"ja\"\"\";-0,25\r\n");
    const Result result = runBatch({QStringLiteral("--bestand"), path, QStringLiteral("--koppel-op-kolomnamen"),
                                    QStringLiteral("--aanhalingstekens"), QStringLiteral("--decimaalteken"), QStringLiteral(","),
                                    QStringLiteral("--kopregels"), QStringLiteral("1"), QStringLiteral("--scheidingsteken"),
                                    QStringLiteral(";")});
    QCOMPARE(result.exitCode, 0);
    // The title line counts as read but not as skipped: 3 read, 2 created, 0 skipped.
    QCOMPARE(result.counter(QStringLiteral("Voortgang")), 3);
    QCOMPARE(result.counter(QStringLiteral("Aangemaakt")), 2);
    QCOMPARE(result.counter(QStringLiteral("Overgeslagen")), 0);
    QStringList stored;
    // Joins each stored row into one text, so a difference shows up readably in the failure
    // message.
    for (const QVariantList &row : db_->rows(QStringLiteral(
             "SELECT artg_Artikelgroep, artg_Omschrijving, artg_Inkoopkorting FROM ArtikelGroepstam ORDER BY artg_Id")))
        stored.append(QStringLiteral("%1|%2|%3").arg(row[0].toString(), row[1].toString(), row[2].toString()));
    // The quotes around ja are gone: they are taken out of the description before it is stored.
    // 1.234,50 has become 1234.5.
    QCOMPARE(stored, (QStringList{"12|Banden; winter|1234.5", "13|Zeg ja|-0.25"}));
}

// A title above the header: the automatic separator is decided by the
// first line after the title lines, and the names are read from the last
// title line.
void TestBatch::titleAboveTheHeader()
{
    // The first line has no separator at all, so deciding on it would go wrong. The titles stand
    // in reverse order, so a mapping by position instead of by name would be noticed.
    const QString path = writeSource("Artikelgroepen 2026\r\n"
                                     "Omschrijving;Artikelgroep\r\n"
                                     "Banden;12\r\n"
                                     "Velgen;13\r\n");
    const Result result = runBatch({QStringLiteral("--bestand"), path, QStringLiteral("--koppel-op-kolomnamen"),
                                    QStringLiteral("--kopregels"), QStringLiteral("2")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // The mapping found is told to the user, field by field and with column numbers counted from
    // 1.
    QCOMPARE(result.err, QStringLiteral("Gekoppeld op kolomnamen: Artikelgroep=2, Omschrijving=1\n"));
    QCOMPARE(result.counter(QStringLiteral("Aangemaakt")), 2);
    QStringList stored;
    for (const QVariantList &row : db_->rows(QStringLiteral("SELECT artg_Artikelgroep, artg_Omschrijving FROM ArtikelGroepstam ORDER BY artg_Id")))
        stored.append(QStringLiteral("%1|%2").arg(row[0].toString(), row[1].toString()));
    QCOMPARE(stored, (QStringList{"12|Banden", "13|Velgen"}));
}

// A spreadsheet's cell with a line break, exported between quotes: one
// record, not a second group made of its second half.
void TestBatch::lineBreakInsideAQuotedCell()
{
    // Five lines in the file but three records: the first and the third have a line break between
    // quotes, once as LF and once as CRLF. The third also has no brand cell.
    const QString path = writeSource("12;\"Zomerbanden\n205/55 R16\";M\r\n"
                                     "13;\"Velgen\";M\r\n"
                                     "14;\"Zonder\r\nmerk\"\r\n");
    const QString report = dir_->filePath(QStringLiteral("verslag.csv"));
    const Result result = runBatch({QStringLiteral("--bestand"), path, QStringLiteral("--aanhalingstekens"), QStringLiteral("--verslag"),
                                    report, QStringLiteral("--kolom"), QStringLiteral("Artikelgroep=1"), QStringLiteral("--kolom"),
                                    QStringLiteral("Omschrijving=2"), QStringLiteral("--kolom"), QStringLiteral("Merk=3")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(result.counter(QStringLiteral("Voortgang")), 3);
    QCOMPARE(result.counter(QStringLiteral("Aangemaakt")), 3);
    QCOMPARE(db_->count(), 3);
    // The report counts records as Voortgang does, not the file's lines.
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = readCsv(QString::fromUtf8(file.readAll().mid(3)));
    QStringList told;
    // Keeps only the record number and the field of each report row.
    for (const QStringList &row : rows.mid(1))
        told.append(row.mid(0, 2).join(u'|'));
    // The line breaks themselves are cleaned out of the descriptions, and said.
    QCOMPARE(told, (QStringList{"1|Kolom Omschrijving", "3|Kolom Omschrijving", "3|Kolom Merk"}));
    // The record without a brand is stored too, just without that value, so 2 of the 3 rows have
    // M.
    QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM ArtikelGroepstam WHERE artg_Merk = 'M'")).toInt(), 2);
    QVERIFY(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam WHERE artg_Artikelgroep = 12"))
                .toString()
                .startsWith(QStringLiteral("Zomerbanden")));
}

void TestBatch::headIsReadOnce_data()
{
    // Whatever the head holds, the same three data lines follow, and the same three groups must
    // end up in the table.
    QTest::addColumn<QByteArray>("head");  // the lines before the data
    QTest::addColumn<bool>("pipe");        // the file comes through standard input
    QTest::addColumn<QStringList>("more");
    // The expected Voortgang: three data lines, plus one when there is a head, even if that line
    // could not be used.
    QTest::addColumn<int>("read");
    QTest::newRow("a pipe with a title line")
        << QByteArray("Artikelgroepen\r\n") << true << QStringList{QStringLiteral("--kopregels"), QStringLiteral("1")} << 4;
    QTest::newRow("a pipe without title lines") << QByteArray() << true << QStringList{} << 3;
    // The separator is decided by the first line that could be read.
    QTest::newRow("a first line of NULs") << QByteArray(1000, '\0') + "\r\n" << false << QStringList{} << 4;
    // Ten bytes past 64 MiB, so the line goes over the limit by its length alone.
    QTest::newRow("a first line beyond 64 MiB") << QByteArray((64 << 20) + 10, 'x') + "\n" << false << QStringList{} << 4;
    QTest::newRow("the same through a pipe") << QByteArray((64 << 20) + 10, 'x') + "\n" << true << QStringList{} << 4;
}

// The head that decides how lines are cut is the head the run imports: a
// pipe imports like a file, and a first line that cannot be read decides
// nothing.
void TestBatch::headIsReadOnce()
{
    // Runs one source either as a file or through standard input and expects the same result.
    QFETCH(QByteArray, head);
    QFETCH(bool, pipe);
    QFETCH(QStringList, more);
    QFETCH(int, read);
    const QByteArray bytes = head + "2;twee\r\n3;drie\r\n4;vier\r\n";
    QProcess process;
    // /dev/stdin makes the pipe look like an ordinary path to the program. A pipe cannot be
    // rewound, so bytes read to find the separator must be used again for the import.
    const QString path = pipe ? QStringLiteral("/dev/stdin") : writeSource(bytes);
    process.start(QStringLiteral(AGI_BATCH_PATH), QStringList{QStringLiteral("--installatiemap"), dir_->path(), QStringLiteral("--bestand"), path}
                                                      + groupAndDescription() + more);
    QVERIFY(process.waitForStarted());
    if (pipe) {
        // Written in pieces, as a pipe delivers them.
        for (qsizetype at = 0; at < bytes.size(); at += 1 << 20) {
            // 1 MiB at a time, each waited for until it is written, so the program has to take in
            // the data as it comes.
            process.write(bytes.mid(at, 1 << 20));
            QVERIFY(process.waitForBytesWritten(60000));
        }
    }
    // Tells the program that the input ends here; without it a run on the pipe would wait for
    // more. For a file it makes no difference.
    process.closeWriteChannel();
    const Result result = finishBatch(process);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(result.counter(QStringLiteral("Voortgang")), read);
    // A long or unreadable head leaves no row behind, and the first data line is not lost with it.
    QCOMPARE(db_->rows(QStringLiteral("SELECT artg_Artikelgroep || artg_Omschrijving FROM ArtikelGroepstam ORDER BY 1")),
             (QList<QVariantList>{{"2twee"}, {"3drie"}, {"4vier"}}));
}

// A device without line ends reads its first line for ever: Ctrl-C ends it.
void TestBatch::endlessDeviceStopsOnCtrlC()
{
    QProcess process;
    // /dev/zero opens like a file and delivers NULs without end.
    startBatch(process, dir_->path(), QStringLiteral("/dev/zero"));
    QVERIFY(process.waitForStarted());
    // Gives the program time to get into reading; the next check then shows that it did not give
    // up by itself.
    QTest::qWait(1500);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGINT);
    // An interrupt has to be noticed within the line being read: no record is ever completed here.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 130);
    QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).endsWith(QStringLiteral("Onderbroken!\n")));
    QCOMPARE(db_->count(), 0);
}

// A source that opens but cannot be read ends with the read error and exit
// 3, the counters printed first; an endless mapping file is refused.
void TestBatch::unreadableSourceIsNoSuccess()
{
    // On Linux this file can be opened, but reading from its start fails because nothing is mapped
    // at address 0. That tells a read error apart from a file that cannot be opened.
    const Result unreadable = runBatch({QStringLiteral("--bestand"), QStringLiteral("/proc/self/mem"), QStringLiteral("--kolom"),
                                        QStringLiteral("Artikelgroep=1"), QStringLiteral("--kolom"), QStringLiteral("Omschrijving=2")});
    QCOMPARE(unreadable.exitCode, 3);
    QCOMPARE(unreadable.counter(QStringLiteral("Voortgang")), 0);
    QVERIFY(!unreadable.out.contains(QStringLiteral("Gereed!")));
    QVERIFY2(unreadable.err.contains(QStringLiteral("Het bestand kan niet verder worden gelezen: /proc/self/mem.")), qPrintable(unreadable.err));

    // The source is good, so code 2 can come only from the mapping. That the process ends at all
    // shows that the endless file is not read to its end.
    const Result endless = runBatch({QStringLiteral("--bestand"), writeSource("1;a\r\n"), QStringLiteral("--koppeling"), QStringLiteral("/dev/zero")});
    QCOMPARE(endless.exitCode, 2);
    QCOMPARE(db_->count(), 0);
}

void TestBatch::mappingFileAndTitleNames_data()
{
    QTest::addColumn<QByteArray>("mapping");   // empty: no --koppeling
    QTest::addColumn<bool>("titles");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stored");       // group|description|brand of the stored rows
    QTest::newRow("mapping file") << QByteArray("[kolommen]\nArtikelgroep=1\nOmschrijving=2\nMerk=3\n") << false << QStringList{}
                                  << 0 << "1|A|M";
    // The file says column 3 (M) and the flag column 2 (A); the stored brand is A, so the flag
    // wins.
    QTest::newRow("--kolom over the file") << QByteArray("[kolommen]\nArtikelgroep=1\nOmschrijving=2\nMerk=3\n") << false
                                           << QStringList{"--kolom", "Merk=2"} << 0 << "1|A|A";
    QTest::newRow("title names") << QByteArray() << true << QStringList{} << 0 << "1|A|M";
    // The same rule over names: the title puts the description in column 2, the flag moves it to
    // 3, which gives 1|M|M.
    QTest::newRow("--kolom over the title names") << QByteArray() << true << QStringList{"--kolom", "Omschrijving=3"} << 0 << "1|M|M";
    // The unknown field stands on the second line, the number that the message has to give.
    QTest::newRow("bad mapping file") << QByteArray("[kolommen]\nKleur=1\n") << false << QStringList{} << 2 << "";
}

// Builds the source and the arguments from the row's columns, so the ways to map a field can be
// combined freely.
void TestBatch::mappingFileAndTitleNames()
{
    QFETCH(QByteArray, mapping);
    QFETCH(bool, titles);
    QFETCH(QStringList, flags);
    QFETCH(int, exitCode);
    QFETCH(QString, stored);
    // The title line is added only where the names are to be read from it.
    const QString path = writeSource(titles ? QByteArray("Artikelgroep;Omschrijving;Merk\r\n1;A;M\r\n") : QByteArray("1;A;M\r\n"));
    QStringList arguments{QStringLiteral("--bestand"), path};
    if (!mapping.isEmpty()) {
        const QString file = dir_->filePath(QStringLiteral("koppeling.ini"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(mapping);
        out.close();
        arguments << QStringLiteral("--koppeling") << file;
    }
    if (titles)
        arguments << QStringLiteral("--koppel-op-kolomnamen");
    // The single flags go last on the command line.
    const Result result = runBatch(arguments + flags);
    QCOMPARE(result.exitCode, exitCode);
    // Only the bad mapping file ends with 2, so its message can be written out here instead of in
    // the table.
    if (exitCode == 2) {
        QVERIFY2(result.err.contains(QStringLiteral("regel 2: onbekend veld \"Kleur\"")), qPrintable(result.err));
        QCOMPARE(db_->count(), 0);
        return;
    }
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Artikelgroep || '|' || artg_Omschrijving || '|' || artg_Merk "
                                        "FROM ArtikelGroepstam WHERE artg_Artikelgroep = 1")).toString(),
             stored);
}

void TestBatch::connectionTest_data()
{
    QTest::addColumn<QString>("backend");
    // Names the damage to do before the program starts: the table, one column or the port. Empty
    // means none.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("sqlite, in order") << "sqlite" << "" << 0 << "Verbinding in orde.";
    QTest::newRow("sqlite, no table") << "sqlite" << "table" << 4 << "De verbinding werkt niet: De tabel ArtikelGroepstam ontbreekt";
    // The message has to name the missing column, not merely say that the table is wrong.
    QTest::newRow("sqlite, a column missing") << "sqlite" << "column" << 4 << "De tabel ArtikelGroepstam mist de kolommen: artg_Merk";
    QTest::newRow("postgresql, in order") << "postgresql" << "" << 0 << "Verbinding in orde.";
    QTest::newRow("postgresql, unreachable") << "postgresql" << "port" << 4 << "De verbinding werkt niet: ";
}

// Starts the program with --verbinding-testen, so no source or mapping is given.
void TestBatch::connectionTest()
{
    QFETCH(QString, backend);
    QFETCH(QString, fault);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // The PostgreSQL rows get a database and folder of their own beside the SQLite one from init.
    // db only points at whichever is in use; pg and db_ stay the owners.
    std::unique_ptr<TestDatabase> pg;
    QString folder = dir_->path();
    TestDatabase *db = db_.get();
    if (backend == u"postgresql") {
        // Leaves the test here when the server cannot be used, before anything is made on it.
        AGI_REQUIRE_BACKEND(TestDatabase::Backend::Postgres);
        folder = dir_->filePath(QStringLiteral("pg"));
        pg = std::make_unique<TestDatabase>(TestDatabase::Backend::Postgres, folder);
        pg->writeConnectionFile();
        db = pg.get();
    }
    // The damage is done over the test's own connection, and is complete before the program
    // connects.
    if (fault == u"table")
        db->exec(QStringLiteral("DROP TABLE ArtikelGroepstam"));
    if (fault == u"column")
        db->exec(QStringLiteral("ALTER TABLE ArtikelGroepstam DROP COLUMN artg_Merk"));
    // Points the settings at port 1 instead of the real one, leaving everything else as it was.
    // The file is read and closed first, because reopening it with Truncate empties it.
    if (fault == u"port") {
        QFile ini(QDir(folder).filePath(QStringLiteral("artikelgroep-import.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        ini.close();
        text.replace("PORT=" + qgetenv("AGI_PG_PORT"), "PORT=1");
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text + "wachttijd = 5\n");
    }
    QProcess process;
    process.start(QStringLiteral(AGI_BATCH_PATH), {QStringLiteral("--installatiemap"), folder, QStringLiteral("--verbinding-testen")});
    const Result result = finishBatch(process);
    QCOMPARE(result.exitCode, exitCode);
    // Server and database are printed in every case, also when the connection fails, so the user
    // sees what was tried.
    QVERIFY2(result.out.startsWith(QStringLiteral("Server: %1\nDatabase: %2\n").arg(db->settings().Servernaam, db->settings().Databasenaam)),
             qPrintable(result.out));
    // Success and failure may be reported on different streams, so both are searched.
    QVERIFY2((result.out + result.err).contains(message), qPrintable(result.out + result.err));
    // Driver messages can quote the connection string; the password must not come along with them.
    QVERIFY(!(result.out + result.err).contains(db->settings().Wachtwoord));
}

// Both programs answer --help and --version in Dutch, also without a
// display; the window without one says to use the batch command; an
// unknown option is named in Dutch.
void TestBatch::helpAndVersion_data()
{
    // Each row says which of the two programs runs. An empty out or err means that the stream must
    // stay empty; a filled one gives its beginning.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString batch = QStringLiteral(AGI_BATCH_PATH);
    const QString window = QStringLiteral(AGI_WINDOW_PATH);
    QTest::newRow("batch --help") << batch << QStringList{"--help"} << 0 << "Gebruik: artikelgroep-batch" << "";
    QTest::newRow("batch --version") << batch << QStringList{"--version"} << 0 << "artikelgroep-batch 1.0.1\n" << "";
    QTest::newRow("batch unknown option") << batch << QStringList{"--snel"} << 2 << "" << "Onbekende optie: --snel\n";
    QTest::newRow("window --help") << window << QStringList{"--help"} << 0 << "Gebruik: artikelgroep-import" << "";
    QTest::newRow("window --version") << window << QStringList{"--version"} << 0 << "artikelgroep-import 1.0.1\n" << "";
    QTest::newRow("window unknown option") << window << QStringList{"--snel"} << 2 << "" << "Onbekende optie: --snel\n";
    QTest::newRow("window without a display") << window << QStringList{} << 1 << ""
                                              << "Geen beeldscherm gevonden; gebruik artikelgroep-batch.\n";
    // A display named but not there (a number no server holds on this
    // machine): said in Dutch, not Qt's abort.
    int unused = 971;
    // An X server shows itself by a socket and a lock file that carry its number. The first number
    // from 971 up with neither of them is taken.
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(unused)))
        ++unused;
    // DISPLAY=... is no argument for the program: helpAndVersion moves it to the environment and
    // sets the expected message itself.
    QTest::newRow("window with a display that cannot be opened")
        << window << QStringList{QStringLiteral("DISPLAY=:%1").arg(unused)} << 1 << "" << "";
    QTest::newRow("window with an installation folder that does not exist")
        << window << QStringList{"--installatiemap", "/geen/map/hier"} << 2 << "" << "De installatiemap bestaat niet: /geen/map/hier\n";
}

// Runs either program without a display and checks how it ends and what it prints.
void TestBatch::helpAndVersion()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three are removed: a platform preset in the test's own environment could let the window
    // program start without any display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!arguments.isEmpty() && arguments.first().startsWith(u"DISPLAY=")) {
        // Cuts off the 8 characters of "DISPLAY=". takeFirst also removes the entry, so the
        // program starts with no arguments.
        environment.insert(QStringLiteral("DISPLAY"), arguments.takeFirst().mid(8));
        err = QStringLiteral("Geen beeldscherm gevonden; gebruik artikelgroep-batch.\n");
    }
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(30000));
    // Separates a proper exit from a crash, such as the abort by which Qt ends when it cannot open
    // a display.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString stdoutText = QString::fromUtf8(process.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(out.isEmpty() ? stdoutText.isEmpty() : stdoutText.startsWith(out), qPrintable(stdoutText));
    QVERIFY2(err.isEmpty() ? stderrText.isEmpty() : stderrText.startsWith(err), qPrintable(stderrText));
    // The field names are taken from the catalogue, so a field added there fails here until the
    // help text lists it. The help shows each name without the first 8 characters of its box name.
    if (arguments == QStringList{"--help"} && program.endsWith(QStringLiteral("artikelgroep-batch"))) {
        // Every field by its name, and the exit codes.
        for (const agi::CatalogueEntry &entry : agi::Veldcatalogus)
            QVERIFY2(stdoutText.contains(entry.boxName().mid(8)), qPrintable(entry.boxName()));
        QVERIFY(stdoutText.contains(QStringLiteral("Eindcodes:")));
    }
}

// The driver's own logs, wherever the ODBC configuration switches them on,
// are warned of before a login could write the password into them. Each row
// is a process of its own: the driver manager reads its files once.
void TestBatch::driverLoggingIsWarnedOf_data()
{
    // The connection template for the settings, the texts of three configuration files, the
    // TDSDUMP variable (empty: not set) and the switches the warning has to list, in that order.
    QTest::addColumn<QString>("odbcTemplate");
    QTest::addColumn<QByteArray>("odbcinst");
    QTest::addColumn<QByteArray>("odbc");
    QTest::addColumn<QByteArray>("freetds");
    QTest::addColumn<QString>("tdsdump");
    QTest::addColumn<QStringList>("expected");
    const QByteArray psql = "[PG]\nDriver=/usr/lib/psqlodbcw.so\n";
    const QByteArray tds = "[TDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n";
    // The keys are present but set to 0 and no: presence alone must not lead to a warning.
    QTest::newRow("nothing switched on") << "DRIVER={PG};SERVER={server}" << (psql + "CommLog=0\nDebug=no\n") << QByteArray()
                                         << QByteArray() << QString() << QStringList();
    QTest::newRow("in the template") << "DRIVER={PG};Debug=1;CommLog=yes" << psql << QByteArray() << QByteArray() << QString()
                                     << QStringList{"Debug", "CommLog"};
    QTest::newRow("the driver's CommLog") << "DRIVER={PG};SERVER={server}" << (psql + "CommLog=1\n") << QByteArray()
                                          << QByteArray() << QString() << QStringList{"CommLog in ODBCINST.INI [PG]"};
    // What the template says goes over the driver's section, key by key: CommLog is off there and
    // drops out, Debug is not mentioned and remains.
    QTest::newRow("the driver's CommLog switched off by the template")
        << "DRIVER={PG};CommLog=0" << (psql + "CommLog=1\nDebug=1\n") << QByteArray() << QByteArray() << QString()
        << QStringList{"Debug in ODBCINST.INI [PG]"};
    // The data source likewise goes over its driver: Debug=0 there cancels the 1 in the driver's
    // section.
    QTest::newRow("the driver's Debug switched off by the data source")
        << "DSN=artikel" << (psql + "Debug=1\n") << QByteArray("[artikel]\nDriver=PG\nDebug=0\n") << QByteArray() << QString()
        << QStringList();
    QTest::newRow("the data source's Debug")
        << "DSN=artikel;UID={gebruiker}" << psql << QByteArray("[artikel]\nDriver=PG\nDebug=1\n") << QByteArray() << QString()
        << QStringList{"Debug in ODBC.INI [artikel]"};
    // The template names only the data source. Its Driver line leads to [PG], where a trace file
    // is set.
    QTest::newRow("the driver of a data source")
        << "DSN=artikel" << (psql + "TraceFile=/tmp/pg.log\n") << QByteArray("[artikel]\nDriver=PG\n") << QByteArray()
        << QString() << QStringList{"TraceFile in ODBCINST.INI [PG]"};
    // The [ODBC] section belongs to the driver manager, so it counts whatever driver is chosen.
    // Trace is reported once, without its file.
    QTest::newRow("the driver manager's trace")
        << "DRIVER={PG}" << (psql + "[ODBC]\nTrace=Yes\nTraceFile=/tmp/sql.log\n") << QByteArray() << QByteArray() << QString()
        << QStringList{"Trace in ODBCINST.INI [ODBC]"};
    QTest::newRow("FreeTDS's TDSDUMP") << "DRIVER={TDS};SERVER={server}" << tds << QByteArray() << QByteArray()
                                       << "/tmp/tds.log" << QStringList{"TDSDUMP"};
    QTest::newRow("FreeTDS's dump file")
        << "DRIVER={TDS}" << tds << QByteArray() << QByteArray("[global]\n\tdump file = /tmp/freetds.log\n") << QString()
        << QStringList{"dump file in FREETDS"};
    // The same line as in the row before, but behind a semicolon, so it has no effect and must
    // give no warning.
    QTest::newRow("a dump file that is a comment")
        << "DRIVER={TDS}" << tds << QByteArray() << QByteArray("[global]\n;\tdump file = /tmp/freetds.log\n") << QString()
        << QStringList();
    // The variable is set, but the driver in use is not FreeTDS, so there is nothing to warn of.
    QTest::newRow("TDSDUMP does not concern another driver")
        << "DRIVER={PG}" << psql << QByteArray() << QByteArray() << "/tmp/tds.log" << QStringList();
}

// Builds a complete ODBC configuration in the test's folder and points the program at it, so the
// outcome does not depend on what this machine has installed.
void TestBatch::driverLoggingIsWarnedOf()
{
    QFETCH(QString, odbcTemplate);
    QFETCH(QByteArray, odbcinst);
    QFETCH(QByteArray, odbc);
    QFETCH(QByteArray, freetds);
    QFETCH(QString, tdsdump);
    QFETCH(QStringList, expected);
    const QDir dir(dir_->path());
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    };
    write(QStringLiteral("odbcinst.ini"), odbcinst);
    write(QStringLiteral("odbc.ini"), odbc);
    // An empty user file keeps the data sources of whoever runs the tests out of the result.
    write(QStringLiteral("user.odbc.ini"), QByteArray());
    write(QStringLiteral("freetds.conf"), freetds);
    write(QStringLiteral("artikelgroep-import.ini"), "[opslag]\nsoort = odbc\nwachttijd = 1\nodbc = " + odbcTemplate.toUtf8() + "\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // unixODBC looks for odbcinst.ini and the system's odbc.ini in this folder.
    environment.insert(QStringLiteral("ODBCSYSINI"), dir.path());
    environment.insert(QStringLiteral("ODBCINI"), dir.filePath(QStringLiteral("user.odbc.ini")));
    environment.insert(QStringLiteral("FREETDSCONF"), dir.filePath(QStringLiteral("freetds.conf")));
    // Removed first, because a value inherited from the shell would raise a warning in rows that
    // expect none.
    environment.remove(QStringLiteral("TDSDUMP"));
    if (!tdsdump.isEmpty())
        environment.insert(QStringLiteral("TDSDUMP"), tdsdump);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(AGI_BATCH_PATH), QStringList{QStringLiteral("--installatiemap"), dir.path(), QStringLiteral("--bestand"),
                                                              writeSource("1;A\r\n")} + groupAndDescription());
    const Result result = finishBatch(process);
    QCOMPARE(result.exitCode, 4); // no such driver: nothing is stored
    // The message names the configuration file by its path, which changes with each temporary
    // folder; a fixed word takes its place so that the table can hold the expected text.
    const QString err = QString(result.err).replace(dir.filePath(QStringLiteral("freetds.conf")), QStringLiteral("FREETDS"));
    // Without expected switches no warning at all may appear; otherwise all of them have to stand
    // in one message, joined in the table's order.
    if (expected.isEmpty())
        QVERIFY2(!err.contains(QStringLiteral("Let op")), qPrintable(err));
    else
        QVERIFY2(err.contains(QStringLiteral("Let op: de ODBC-verbinding zet het logboek van de driver aan (%1); "
                                             "de driver kan daarin het wachtwoord schrijven.\n")
                                  .arg(expected.join(QStringLiteral(", ")))),
                 qPrintable(err));
}

// Makes a main with a QCoreApplication, so the tests themselves run without a display. The moc
// file has to be included here because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestBatch)
#include "test_batch.moc"
