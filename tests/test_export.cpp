// The export: the groups in the import's own layout, a workbook or a text
// file that imports back to exactly the stored values (only the time stamp
// changes), Null told apart from the empty text, a range of groups, and a
// file that cannot be written or a database that is gone leaving nothing
// under the asked name.
#include "source/source_format.h"
#include "source/workbook.h"
#include "source/zip_archive.h"
#include "support/workbook_files.h"
#include "support/batch_process.h"
#include "support/csv_reader.h"
#include "support/small_disk.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/mount.h>
#include <unistd.h>

using namespace agi;

namespace {


// The cells of every line of an exported file, as the import cuts them
// (a text file with quotes on).
QList<QStringList> exportedLines(const QString &path)
{
    QList<QStringList> lines;
    if (path.endsWith(u".xlsx")) {
        WorkbookReader reader;
        reader.open(path);
        CellSplitter splitter(true);
        while (!reader.atEnd())
            lines.append(cellTexts(splitter.split(reader.readLine(), u";")));
        return lines;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QString text = QString::fromLatin1(file.readAll()); // (the test's texts are Latin-1)
    return readCsv(text);
}

// The columns the change list names, each once.
QStringList changedColumns(const QString &list)
{
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no list)")};
    const QList<QStringList> rows = readCsv(QString::fromUtf8(file.readAll()).mid(1));
    QStringList columns;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (rows[i].value(2) == u"einde")
            continue;
        const QString column = rows[i].value(3);
        if (!column.isEmpty() && !columns.contains(column))
            columns.append(column);
    }
    return columns;
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void valuesSurviveTheRoundTrip_data();
    void valuesSurviveTheRoundTrip();
    void fileHoldsWhatTheTableHolds_data();
    void fileHoldsWhatTheTableHolds();
    void rangeAndOrder();
    void oneEditedCellIsTheOneChange_data();
    void oneEditedCellIsTheOneChange();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TestDatabase> db_;
};

void TestExport::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    db_ = std::make_unique<TestDatabase>(TestDatabase::Backend::Sqlite, dir_->filePath(QStringLiteral("installatie")));
    db_->writeConnectionFile();
}

void TestExport::cleanup()
{
    db_.reset();
    dir_.reset();
}

void TestExport::valuesSurviveTheRoundTrip_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value"); // as SQL
    const std::tuple<const char *, const char *, const char *> values[] = {
        {"0.1", "artg_Inkoopkorting", "0.1"},
        {"1e-7", "artg_Inkoopkorting", "1e-7"},
        {"123456789.123", "artg_MinimumWinstmarge", "123456789.123"},
        {"the shortest text of 0.1 + 0.2", "artg_MinimumWinstmarge", "0.30000000000000004"},
        {"-0", "artg_Inkoopkorting", "-0.0"},
        {"the largest integer", "artg_GrtbkrekOmzet", "2147483647"},
        {"a negative integer", "artg_GrtbkrekVoorraad", "-2147483648"},
        {"a text beginning with =", "artg_Omschrijving", "'=SOM(A1)'"},
        {"a text beginning with -", "artg_Merk", "'-Michelin'"},
        {"a text with ;", "artg_Merk", "'Mi;chelin'"},
        {"non-ASCII", "artg_Merk", "'Müller Söhne é'"},
        {"the empty text", "artg_Merk", "''"},
        {"yes", "artg_IsBandengroep", "1"},
        {"no", "artg_IsBandengroep", "0"},
    };
    for (const char *suffix : {"xlsx", "csv"}) {
        for (const auto &[name, column, value] : values)
            QTest::addRow("%s, %s", suffix, name) << suffix << column << value;
    }
}

// Exported and imported back (mapped by the names row), a group's values
// are found unchanged: the change list names the stamp alone.
void TestExport::valuesSurviveTheRoundTrip()
{
    QFETCH(QString, suffix);
    QFETCH(QString, column);
    QFETCH(QString, value);
    // A row as the import makes it (no Null in a text field: the import writes none).
    db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_AldocLeverancierskode, "
                             "artg_Merk, artg_Merkkode) VALUES (7, 'Banden', '', '', '')"));
    db_->exec(QStringLiteral("UPDATE ArtikelGroepstam SET %1 = %2").arg(column, value));
    const QString path = dir_->filePath(QStringLiteral("groepen.") + suffix);
    const BatchResult exported = runBatchWith(db_->installationFolder(), {QStringLiteral("--exporteren"), path});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    QCOMPARE(exported.counter(QStringLiteral("Geëxporteerd")), 1);
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    const BatchResult imported = runBatch(db_->installationFolder(), path,
                                          {QStringLiteral("--koppel-op-kolomnamen"), QStringLiteral("--aanhalingstekens"),
                                           QStringLiteral("--proef"), QStringLiteral("--omschrijving-vervangen"),
                                           QStringLiteral("--wijzigingen"), list});
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.out + imported.err));
    QCOMPARE(imported.counter(QStringLiteral("Geüpdatet")), 1);
    QCOMPARE(changedColumns(list).join(u','), QStringLiteral("TmsUpdate"));
}

void TestExport::fileHoldsWhatTheTableHolds_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("csv") << "csv";
}

// What the import's cleaner would drop is still written as stored (quotes,
// a line break); Null is told apart from the empty text: an .xlsx writes
// no cell for Null and an empty text cell for the empty text, a .csv
// nothing and "" (read without quotes: nothing and two quotes).
void TestExport::fileHoldsWhatTheTableHolds()
{
    QFETCH(QString, suffix);
    db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_Merk, artg_Merkkode) "
                             "VALUES (7, 'Zo \"zeg\";\nmaar', NULL, '')"));
    const QString path = dir_->filePath(QStringLiteral("groepen.") + suffix);
    const BatchResult exported = runBatchWith(db_->installationFolder(), {QStringLiteral("--exporteren"), path});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    const QList<QStringList> lines = exportedLines(path);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].value(0), QStringLiteral("Kolom Artikelgroep"));
    QCOMPARE(lines[0].size(), 27);
    QCOMPARE(lines[1].value(0), QStringLiteral("7"));
    QCOMPARE(lines[1].value(1), QStringLiteral("Zo \"zeg\";\nmaar"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (suffix == u"csv") {
        // AldocLevcodes and Merk (Null) nothing, Merkcode (empty) "".
        QVERIFY2(bytes.contains("maar\";;;\"\";"), bytes.constData());
    } else {
        QVERIFY(bytes.startsWith("PK"));
        WorkbookReader reader;
        reader.open(path);
        QCOMPARE(reader.sheetNames(), QStringList{"Artikelgroepen"});
    }
}

// --groepen takes a range, both ends included; the rows come by group number.
void TestExport::rangeAndOrder()
{
    for (int group : {30, 10, 20, 40})
        db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving) VALUES (%1, 'G')").arg(group));
    const QString path = dir_->filePath(QStringLiteral("groepen.csv"));
    BatchResult exported = runBatchWith(db_->installationFolder(), {QStringLiteral("--exporteren"), path, QStringLiteral("--groepen"),
                                                                    QStringLiteral("10-30")});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    QCOMPARE(exported.counter(QStringLiteral("Geëxporteerd")), 3);
    QList<QStringList> lines = exportedLines(path);
    QCOMPARE(lines.size(), 4);
    QCOMPARE((QStringList{lines[1][0], lines[2][0], lines[3][0]}), (QStringList{"10", "20", "30"}));
    exported = runBatchWith(db_->installationFolder(), {QStringLiteral("--exporteren"), path, QStringLiteral("--groepen"),
                                                        QStringLiteral("25-")});
    QCOMPARE(exported.counter(QStringLiteral("Geëxporteerd")), 2);
    exported = runBatchWith(db_->installationFolder(), {QStringLiteral("--exporteren"), path, QStringLiteral("--groepen"),
                                                        QStringLiteral("30-10")});
    QCOMPARE(exported.exitCode, 2);
}

void TestExport::oneEditedCellIsTheOneChange_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("csv") << "csv";
}

// Exported, one cell edited (the discount of one group), imported back: the
// import writes that column of that group and nothing else but the stamps.
void TestExport::oneEditedCellIsTheOneChange()
{
    QFETCH(QString, suffix);
    for (int group : {10, 20, 30})
        db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_AldocLeverancierskode, "
                                 "artg_Merk, artg_Merkkode, artg_Inkoopkorting) VALUES (%1, 'Groep %1', '', '', '', 12.5)")
                      .arg(group));
    const QString path = dir_->filePath(QStringLiteral("groepen.") + suffix);
    QCOMPARE(runBatchWith(db_->installationFolder(), {QStringLiteral("--exporteren"), path}).exitCode, 0);
    // 12.5 becomes 17.25 in the row of group 20, as a spreadsheet program would save it.
    if (suffix == u"csv") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        const qsizetype row = bytes.indexOf("\r\n20;");
        QVERIFY(row > 0);
        const qsizetype cell = bytes.indexOf(";12.5;", row);
        QVERIFY(cell > row);
        bytes.replace(cell, 6, ";17.25;");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    } else {
        workbook_files::Members members;
        {
            const ZipArchive archive(path);
            for (const char *name : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                     "xl/styles.xml", "xl/worksheets/sheet1.xml"})
                members.append({QString::fromLatin1(name), archive.readAll(QString::fromLatin1(name))});
        }
        QByteArray &sheet = members.last().second;
        const qsizetype row = sheet.indexOf("<row r=\"3\">");
        QVERIFY(row > 0);
        const qsizetype cell = sheet.indexOf("<v>12.5</v>", row);
        QVERIFY(cell > row && cell < sheet.indexOf("</row>", row));
        sheet.replace(cell, 11, "<v>17.25</v>");
        workbook_files::writeZip(path, members);
    }
    const QString list = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    const BatchResult imported = runBatch(db_->installationFolder(), path,
                                          {QStringLiteral("--koppel-op-kolomnamen"), QStringLiteral("--aanhalingstekens"),
                                           QStringLiteral("--omschrijving-vervangen"), QStringLiteral("--wijzigingen"), list});
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.out + imported.err));
    QCOMPARE(changedColumns(list).join(u','), QStringLiteral("TmsUpdate,artg_Inkoopkorting"));
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Inkoopkorting FROM ArtikelGroepstam WHERE artg_Artikelgroep = 20")).toDouble(), 17.25);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT count(*) FROM ArtikelGroepstam WHERE artg_Inkoopkorting = 12.5")).toInt(), 2);
}

void TestExport::failuresLeaveNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("a folder that is not there") << "folder" << 3;
    QTest::newRow("another kind of file") << "suffix" << 3;
    QTest::newRow("the database gone") << "database" << 4;
    QTest::newRow("a full disk") << "full" << 3;
    QTest::newRow("a full disk, a workbook") << "full-xlsx" << 3;
}

// A file that cannot be written or a database that is gone: a Dutch
// message, a non-zero exit, and no file under the name (an old one kept).
void TestExport::failuresLeaveNoFile()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving) VALUES (7, 'Banden')"));
    QString path = dir_->filePath(QStringLiteral("groepen.xlsx"));
    if (kind == u"folder")
        path = dir_->filePath(QStringLiteral("geen-map/groepen.xlsx"));
    else if (kind == u"suffix")
        path = dir_->filePath(QStringLiteral("groepen.ods"));
    else if (kind == u"database")
        QVERIFY(QFile::remove(QDir(db_->installationFolder()).filePath(QStringLiteral("artikelgroep.sqlite"))));
    std::unique_ptr<SmallDisk> disk;
    if (kind.startsWith(u"full")) {
        if (::geteuid() != 0) {
            if (underCi())
                QFAIL("CI runs as root, which a small tmpfs needs");
            QSKIP("mounting a small tmpfs needs root");
        }
        disk = std::make_unique<SmallDisk>(dir_->filePath(QStringLiteral("klein")), "size=64k");
        if (!disk->mounted)
            QSKIP("tmpfs cannot be mounted here");
        // Groups enough for a file larger than the disk.
        db_->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 8 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                                 "INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving) SELECT i, 'Zomerbanden ' || i FROM n"));
        path = QDir(disk->folder).filePath(kind == u"full" ? QStringLiteral("groepen.csv") : QStringLiteral("groepen.xlsx"));
    }
    const BatchResult exported = runBatchWith(db_->installationFolder(), {QStringLiteral("--exporteren"), path});
    QCOMPARE(exported.exitCode, exitCode);
    QVERIFY2(exported.err.startsWith(QStringLiteral("Het exporteren is mislukt: ")) || exported.err.startsWith(QStringLiteral("Exporteren kan")),
             qPrintable(exported.err));
    QVERIFY(!QFileInfo::exists(path));
    if (kind.startsWith(u"full"))
        QVERIFY2(exported.err.contains(QStringLiteral("de schijf is vol")), qPrintable(exported.err));
    // Nothing left beside it either.
    const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : left)
        QVERIFY2(!name.contains(QStringLiteral("groepen")), qPrintable(name));
}

QTEST_GUILESS_MAIN(TestExport)
#include "test_export.moc"
