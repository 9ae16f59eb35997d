#include "import/field_catalogue.h"
#include "import/import_run.h"
#include "import/run_report.h"
#include "source/line_reader.h"
#include "source/preview.h"
#include "support/batch_process.h"
#include "support/engine_fixture.h"
#include "support/fake_front_end.h"
#include "support/small_disk.h"
#include "support/test_database.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <future>
#include <thread>

#include <sys/mount.h>
#include <unistd.h>

using namespace agi;

Q_DECLARE_METATYPE(agi::CommitMode)

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray numberedLines(int count, int from = 1)
{
    QByteArray bytes;
    for (int i = from; i < from + count; ++i)
        bytes += QByteArray::number(i) + ";Groep " + QByteArray::number(i) + ";A" + QByteArray::number(i % 7) + "\r\n";
    return bytes;
}

// Every row holds what a completed insert writes: a description and both stamps.
int incompleteRows(TestDatabase &db)
{
    return db.count(QStringLiteral("artg_Omschrijving IS NULL OR TmsCreate IS NULL OR TmsUpdate IS NULL OR Uid <> 1"));
}

} // namespace

class TestReliability : public QObject, EngineFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void databaseFileSwappedDuringRun_data();
    void databaseFileSwappedDuringRun();
    void lockedDatabase_data();
    void lockedDatabase();
    void lockHeldWhenTheRunStarts_data();
    void lockHeldWhenTheRunStarts();
    void shortLockWhileSwitchingToWal();
    void tableWithoutExpectedColumns();
    void databaseFolderVanished();
    void badInput_data();
    void badInput();
    void brokenZipIsRefused();
    void fullDisk_data();
    void fullDisk();
    void fullDiskForAReportFile_data();
    void fullDiskForAReportFile();
    void killedMidRun();
    void serverStoppedMidRun();
    void serverThatStopsAnsweringEndsTheRun_data();
    void serverThatStopsAnsweringEndsTheRun();
    void passwordNeverShown();

private:
    RunOutcome runEngine(const QString &path, int mappedFields = 2);

};

void TestReliability::init()
{
    setUpEngine(QStringLiteral("installatie"));
}

void TestReliability::cleanup()
{
    tearDownEngine();
}

RunOutcome TestReliability::runEngine(const QString &path, int mappedFields)
{
    for (int entry = 1; entry <= mappedFields; ++entry)
        frontEnd_.map(entry, QString::number(entry));
    frontEnd_.path = path;
    frontEnd_.separatorText = readPreview(path, kDefaultEncoding).separator;
    return runEngineWith();
}

void TestReliability::databaseFileSwappedDuringRun_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("atRefreshPoint");
    QTest::newRow("deleted at a refresh point") << "delete" << true;
    QTest::newRow("renamed at a refresh point") << "rename" << true;
    QTest::newRow("replaced by a backup at a refresh point") << "replace" << true;
    QTest::newRow("renamed between two rows") << "rename" << false;
    QTest::newRow("deleted between two rows") << "delete" << false;
    QTest::newRow("replaced by a backup between two rows") << "replace" << false;
}

void TestReliability::databaseFileSwappedDuringRun()
{
    QFETCH(QString, how);
    QFETCH(bool, atRefreshPoint);
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    writeBytes(path, numberedLines(350));
    const QString database = QDir(db_->installationFolder()).filePath(QStringLiteral("artikelgroep.sqlite"));
    const QString moved = dir_->filePath(QStringLiteral("verplaatst.sqlite"));
    const QString backup = dir_->filePath(QStringLiteral("reservekopie.sqlite"));
    // A backup with rows of its own, taken before the run.
    db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving) VALUES (9001, 'eigen'), (9002, 'eigen')"));
    db_->scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    QVERIFY(QFile::copy(database, backup));
    db_->exec(QStringLiteral("DELETE FROM ArtikelGroepstam"));
    db_->other().close();

    auto swap = [&] {
        if (how == u"delete") {
            QFile::remove(database);
        } else {
            QFile::rename(database, moved);
            if (how == u"replace")
                QFile::copy(backup, database);
        }
    };
    int rowsBefore = -1;
    int reads = 0;
    if (atRefreshPoint) {
        frontEnd_.onEvents = [&] {
            if (rowsBefore < 0) {
                rowsBefore = counters_.created;
                swap();
            }
        };
    } else {
        // The clock is read twice per new row: swap while row 150 is being stored.
        clock_ = [&] {
            if (++reads == 2 * 150) {
                rowsBefore = counters_.created;
                swap();
            }
            return QDateTime::currentDateTime();
        };
    }
    const RunOutcome outcome = runEngine(path);
    QCOMPARE(int(outcome.end), int(RunEnd::DatabaseUnreachable));
    QVERIFY2(outcome.message.contains(QStringLiteral("verwijderd of vervangen")), qPrintable(outcome.message));
    // No row is reported stored that is not in the file the run opened,
    // and every row reported is there, none besides.
    QCOMPARE(counters_.created, rowsBefore);
    store_.reset();
    if (how != u"delete") {
        QCOMPARE(sqliteScalar(moved, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(sqliteScalar(moved, QStringLiteral("SELECT count(*) FROM ArtikelGroepstam")).toInt(), counters_.created);
    }
    // What the run left at the path does not corrupt a file put there.
    if (how == u"replace") {
        QCOMPARE(sqliteScalar(database, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(sqliteScalar(database, QStringLiteral("SELECT count(*) FROM ArtikelGroepstam WHERE artg_Omschrijving = 'eigen'")).toInt(), 2);
        QCOMPARE(sqliteScalar(database, QStringLiteral("SELECT count(*) FROM ArtikelGroepstam")).toInt(), 2);
    }
}

void TestReliability::lockedDatabase_data()
{
    QTest::addColumn<int>("lockMs");
    QTest::addColumn<bool>("failures");
    // The store waits 300 ms for another writer (TestDatabase sets it).
    QTest::newRow("longer than the busy timeout") << 1500 << true;
    QTest::newRow("shorter than the busy timeout") << 100 << false;
}

void TestReliability::lockedDatabase()
{
    QFETCH(int, lockMs);
    QFETCH(bool, failures);
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    writeBytes(path, numberedLines(200));
    const QString database = QDir(db_->installationFolder()).filePath(QStringLiteral("artikelgroep.sqlite"));

    // After line 100 another program takes the write lock for a while.
    std::thread locker;
    frontEnd_.onEvents = [&] {
        if (locker.joinable())
            return;
        std::promise<void> locked;
        auto lockedNow = locked.get_future();
        locker = std::thread([&database, lockMs, &locked] {
            {
                QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
                other.setDatabaseName(database);
                other.open();
                QSqlQuery query(other);
                query.exec(QStringLiteral("BEGIN IMMEDIATE"));
                query.exec(QStringLiteral("UPDATE ArtikelGroepstam SET artg_Merk = 'bezet' WHERE artg_Artikelgroep = 1"));
                locked.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(lockMs));
                query.exec(QStringLiteral("COMMIT"));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        });
        lockedNow.wait();
    };
    const RunOutcome outcome = runEngine(path, 3);
    locker.join();
    QCOMPARE(int(outcome.end), int(RunEnd::Completed));
    QCOMPARE(counters_.linesRead, 200);
    QCOMPARE(counters_.skipped > 0, failures);
    // Each failed line failed at its one write: nothing of it is stored, nothing half.
    QCOMPARE(counters_.created + counters_.skipped, 200);
    QCOMPARE(db_->count(), counters_.created);
    QCOMPARE(incompleteRows(*db_), 0);
}

// Each commit mode, a row of its own.
static void addCommitModeRows()
{
    QTest::addColumn<CommitMode>("mode");
    QTest::newRow("per line") << CommitMode::PerLine;
    QTest::newRow("per 100") << CommitMode::Grouped;
    QTest::newRow("dry run") << CommitMode::DryRun;
}

void TestReliability::lockHeldWhenTheRunStarts_data()
{
    addCommitModeRows();
}

// Another program holds the write lock when the run starts, for five times
// the busy timeout: in every mode each line waits as long as any write, so
// only the few lines of that time are skipped for a busy database; a dry
// run says it could not try them.
void TestReliability::lockHeldWhenTheRunStarts()
{
    QFETCH(CommitMode, mode);
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    writeBytes(path, numberedLines(200));
    const QString database = QDir(db_->installationFolder()).filePath(QStringLiteral("artikelgroep.sqlite"));
    // In WAL already, as any database the tool has used: the lock is on the rows alone.
    QCOMPARE(db_->scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString(), QStringLiteral("wal"));
    std::promise<bool> locked;
    auto lockedNow = locked.get_future();
    std::thread locker([&database, &locked] {
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            other.setDatabaseName(database);
            QSqlQuery lock(other);
            locked.set_value(other.open() && lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * 300));
            lock.exec(QStringLiteral("ROLLBACK"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    });
    QVERIFY(lockedNow.get());
    mode_ = mode;
    const RunOutcome outcome = runEngine(path, 3);
    locker.join();
    QCOMPARE(int(outcome.end), int(RunEnd::Completed));
    QCOMPARE(counters_.linesRead, 200);
    QVERIFY2(counters_.skipped >= 1 && counters_.skipped <= 10, qPrintable(QString::number(counters_.skipped)));
    QCOMPARE(counters_.created + counters_.skipped, 200);
    for (const ReportEntry &entry : report_.entries())
        QCOMPARE(entry.reason, Reason::DatabaseBusy);
    if (mode == CommitMode::DryRun) {
        QCOMPARE(outcome.busyLines, counters_.skipped);
        QVERIFY2(dryRunDoneText(outcome).startsWith(QStringLiteral("Proefimport onvolledig: ")), qPrintable(dryRunDoneText(outcome)));
        QCOMPARE(db_->count(), 0);
    } else {
        QCOMPARE(db_->count(), counters_.created);
    }
}

// A database still in rollback-journal mode (as made from the schema) is
// switched to WAL by the first run; a short lock by another program then
// waits like any write, within the busy timeout.
void TestReliability::shortLockWhileSwitchingToWal()
{
    const QString database = QDir(db_->installationFolder()).filePath(QStringLiteral("artikelgroep.sqlite"));
    db_->other().close();
    QCOMPARE(sqliteScalar(database, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    Installation installation = db_->installation();
    installation.busyTimeoutMs = 5000;
    store_ = std::make_unique<Store>(installation, db_->settings());
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    writeBytes(path, numberedLines(10));

    // Another program holds an exclusive lock for 1.5 s (its connection lives in its thread).
    std::promise<bool> locked;
    auto lockedNow = locked.get_future();
    std::thread locker([&database, &locked] {
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            other.setDatabaseName(database);
            QSqlQuery lock(other);
            locked.set_value(other.open() && lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            lock.exec(QStringLiteral("COMMIT"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    });
    QVERIFY(lockedNow.get());
    const RunOutcome outcome = runEngine(path);
    locker.join();
    QCOMPARE(int(outcome.end), int(RunEnd::Completed));
    QCOMPARE(counters_.skipped, 0);
    QCOMPARE(counters_.created, 10);
}

void TestReliability::tableWithoutExpectedColumns()
{
    db_->exec(QStringLiteral("DROP TABLE ArtikelGroepstam"));
    db_->exec(QStringLiteral("CREATE TABLE ArtikelGroepstam (artg_Id integer PRIMARY KEY, artg_Artikelgroep int, "
                             "artg_Omschrijving varchar(50))"));
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    writeBytes(path, numberedLines(5));
    const RunOutcome outcome = runEngine(path);
    QCOMPARE(int(outcome.end), int(RunEnd::DatabaseUnreachable));
    QVERIFY2(outcome.message.startsWith(QStringLiteral("De tabel ArtikelGroepstam mist de kolommen: artg_AldocLeverancierskode, ")),
             qPrintable(outcome.message));
    QCOMPARE(db_->count(), 0);
}

void TestReliability::databaseFolderVanished()
{
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    writeBytes(path, numberedLines(5));
    db_->other().close();
    QVERIFY(QDir(db_->installationFolder()).removeRecursively());
    const RunOutcome outcome = runEngine(path);
    QCOMPARE(int(outcome.end), int(RunEnd::DatabaseUnreachable));
    // One sentence: the cause goes on after the message's own start.
    QVERIFY2(outcome.message.startsWith(QStringLiteral("De database is niet bereikbaar: het databasebestand is niet gevonden: ")),
             qPrintable(outcome.message));
    QVERIFY(!QFileInfo::exists(db_->installationFolder()));
}

void TestReliability::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("created"); // -1: whatever the bytes make of it

    QRandomGenerator random(20261230);
    QByteArray noise(200000, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random.bounded(256));
    QByteArray nuls("1;A\0B;C\r\n2;\0\0\0\r\n\0\0\0;x\r\n", 23);
    QByteArray wide = "1;Breed";
    for (int i = 0; i < 10000; ++i)
        wide += ";" + QByteArray::number(i);
    QByteArray row = "1;Omschrijving;codes;Merk;MK;1;2;3;4;5;6;7;8;9;10;11;12;13;ja;ja;ja;ja;ja;ja;ja;ja;ja\r\n";

    QTest::newRow("random bytes") << noise << -1;
    QTest::newRow("NUL bytes") << nuls << 2;
    QTest::newRow("10,000 cells in one line") << wide << 1;
    QTest::newRow("cells of 32,766 characters") << QByteArray("1;" + QByteArray(32766, 'd') + ";" + QByteArray(32766, '7') + "\r\n") << 1;
    QTest::newRow("cells of 32,767 characters") << QByteArray("1;" + QByteArray(32767, 'd') + ";" + QByteArray(32767, '7') + "\r\n") << 1;
    QTest::newRow("group cell of 32,767 digits") << QByteArray(QByteArray(32767, '1') + ";A\r\n") << 0;
    QTest::newRow("CR, LF and CR LF mixed") << QByteArray("1;A\r2;B\n3;C\r\n4;D") << 4;
    QTest::newRow("lone CR at the end") << QByteArray("1;A\r") << 1;
    QTest::newRow("bytes the code page leaves undefined") << QByteArray("1;\x81\x8D\x8F\x90\x9D;\x81\r\n") << 1;
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF" "1;Caf\xC3\xA9\r\n") << 1;
    QTest::newRow("UTF-8 without byte-order mark") << QByteArray("1;Caf\xC3\xA9\r\n") << 1;
    QTest::newRow("all 27 fields, twice") << QByteArray(row + row) << 1;
}

// A file that looks like a zip archive is read as a workbook: one that is
// broken is refused whole, with nothing stored.
void TestReliability::brokenZipIsRefused()
{
    QByteArray zip("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
    QRandomGenerator random(20261230);
    for (int i = 0; i < 5000; ++i)
        zip += char(random.bounded(256));
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    writeBytes(path, zip);
    frontEnd_.map(1, QStringLiteral("1"));
    frontEnd_.map(2, QStringLiteral("2"));
    frontEnd_.path = path;
    const RunOutcome outcome = runEngineWith();
    QCOMPARE(int(outcome.end), int(RunEnd::FileNotOpened));
    QVERIFY2(outcome.message.startsWith(QStringLiteral("Het werkboek kan niet worden gelezen: ")), qPrintable(outcome.message));
    QCOMPARE(db_->count(), 0);
}

void TestReliability::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, created);
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    writeBytes(path, bytes);
    const RunOutcome outcome = runEngine(path, 27);
    QCOMPARE(int(outcome.end), int(RunEnd::Completed));
    QCOMPARE(qint64(counters_.linesRead), countLines(path));
    if (created >= 0)
        QCOMPARE(counters_.created, created);
    // What the counters say is what the table holds.
    QCOMPARE(db_->count(), counters_.created);
    QCOMPARE(db_->count(QStringLiteral("TmsUpdate IS NULL")), 0);
    QVERIFY(db_->scalar(QStringLiteral("SELECT MAX(length(artg_Omschrijving)) FROM ArtikelGroepstam")).toInt() <= 50);
    if (QTest::currentDataTag() == QByteArray("UTF-8 with byte-order mark"))
        QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam")).toString(), QString::fromUtf8("Caf\u00e9"));
}

void TestReliability::fullDisk_data()
{
    addCommitModeRows();
}

void TestReliability::fullDisk()
{
    QFETCH(CommitMode, mode);
    mode_ = mode;
    if (::geteuid() != 0) {
        if (underCi())
            QFAIL("CI runs as root, which a small tmpfs needs");
        QSKIP("mounting a small tmpfs needs root");
    }
    store_.reset();
    db_.reset();
    const QString folder = dir_->filePath(QStringLiteral("klein"));
    QDir().mkpath(folder);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=160k") != 0)
        QSKIP("tmpfs cannot be mounted here");
    struct Unmount {
        QString folder;
        ~Unmount() { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); }
    } unmount{folder};
    db_ = std::make_unique<TestDatabase>(TestDatabase::Backend::Sqlite, folder);
    store_ = std::make_unique<Store>(db_->installation(), db_->settings());

    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    writeBytes(path, numberedLines(3000));
    const RunOutcome outcome = runEngine(path, 3);
    // A full disk ends the run like an unreachable database, never as
    // "Gereed!"; a group that cannot be committed says so. (A dry run may
    // hold all it does in memory and never meet the full disk.)
    if (mode != CommitMode::DryRun || outcome.end != RunEnd::Completed) {
        QCOMPARE(int(outcome.end), int(RunEnd::DatabaseUnreachable));
        if (mode == CommitMode::Grouped)
            QVERIFY2(outcome.message.contains(QStringLiteral("de schijf is vol")), qPrintable(outcome.message));
        else
            QVERIFY2(outcome.message.startsWith(QStringLiteral("De database kan niet meer schrijven: ")), qPrintable(outcome.message));
        QVERIFY(counters_.linesRead < 3000);
    }
    store_.reset();
    QCOMPARE(db_->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(db_->count(), mode == CommitMode::DryRun ? 0 : counters_.created);
    if (mode == CommitMode::Grouped)
        QCOMPARE(counters_.created % kRefreshEvery, 0);
    QCOMPARE(incompleteRows(*db_), 0);
    db_.reset();
}

void TestReliability::fullDiskForAReportFile_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("commits");
    QTest::addColumn<QString>("message");
    for (const char *commits : {"per-regel", "per-100"}) {
        QTest::addRow("report, %s", commits) << "--verslag" << commits << "Het verslag kan niet worden geschreven";
        QTest::addRow("change list, %s", commits) << "--wijzigingen" << commits << "De wijzigingenlijst kan niet worden geschreven";
    }
}

// A report file that cannot be written ends the run: exit 4 after the
// counters, and no file cut short under the name asked for.
void TestReliability::fullDiskForAReportFile()
{
    QFETCH(QString, option);
    QFETCH(QString, commits);
    QFETCH(QString, message);
    if (::geteuid() != 0) {
        if (underCi())
            QFAIL("CI runs as root, which a small tmpfs needs");
        QSKIP("mounting a small tmpfs needs root");
    }
    SmallDisk disk(dir_->filePath(QStringLiteral("klein")), "size=64k");
    if (!disk.mounted)
        QSKIP("tmpfs cannot be mounted here");
    db_->writeConnectionFile();
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    // Every line warns (the description loses its accents) and changes columns.
    QByteArray lines;
    for (int i = 1; i <= 3000; ++i)
        lines += QByteArray::number(i) + ";Gr\xc3\xa9\xc3\xa9p " + QByteArray::number(i) + "\r\n";
    writeBytes(path, lines);
    const QString target = QDir(disk.folder).filePath(QStringLiteral("uit.csv"));
    const BatchResult result = runBatch(db_->installationFolder(), path,
                                        groupAndDescription() + QStringList{option, target, QStringLiteral("--vastleggen"), commits});
    QCOMPARE(result.exitCode, 4);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // Said once, and as what it is.
    QCOMPARE(result.err.count(message), 1);
    QVERIFY2(result.err.contains(QStringLiteral("de schijf is vol")), qPrintable(result.err));
    QVERIFY2(!result.out.contains(QStringLiteral("Gereed!")), qPrintable(result.out));
    QVERIFY(result.counter(QStringLiteral("Voortgang")) < 3000);
    QVERIFY2(!QFile::exists(target), "a file cut short is left under the name asked for");
    QCOMPARE(db_->count(), result.counter(QStringLiteral("Aangemaakt")));
}

void TestReliability::killedMidRun()
{
    db_->writeConnectionFile();
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    // Long enough that the kill surely strikes while the run goes on.
    constexpr int kLines = 20000;
    writeBytes(path, numberedLines(kLines));
    QProcess process;
    startBatch(process, db_->installationFolder(), path);
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(db_->count() >= 500, 60000);
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished(30000));

    QCOMPARE(db_->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    const int stored = db_->count();
    QVERIFY(stored >= 500 && stored < kLines);
    QCOMPARE(incompleteRows(*db_), 0);

    const BatchResult again = runBatch(db_->installationFolder(), path);
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.counter(QStringLiteral("Aangemaakt")), kLines - stored);
    QCOMPARE(again.counter(QStringLiteral("Ge\u00fcpdatet")), stored);
    QCOMPARE(db_->count(), kLines);
}

// The PostgreSQL test server's processes: the postmaster and its children.
// A server that stops answering (its processes stopped, the connection left
// open) ends the run as unreachable after the wait time, and a second
// Ctrl-C ends it at once; what was committed stays.
void TestReliability::serverThatStopsAnsweringEndsTheRun_data()
{
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<QString>("commits");
    for (const char *commits : {"per-regel", "per-100"}) {
        QTest::addRow("wait time passes, %s", commits) << false << commits;
        QTest::addRow("two interrupts, %s", commits) << true << commits;
    }
}

void TestReliability::serverThatStopsAnsweringEndsTheRun()
{
    QFETCH(bool, interrupted);
    QFETCH(QString, commits);
    AGI_REQUIRE_BACKEND(TestDatabase::Backend::Postgres);
    const QString folder = dir_->filePath(QStringLiteral("pg"));
    const QString changes = dir_->filePath(QStringLiteral("wijzigingen.csv"));
    TestDatabase pg(TestDatabase::Backend::Postgres, folder);
    pg.writeConnectionFile();
    {
        QFile ini(QDir(folder).filePath(QString::fromLatin1(kSettingsFileName)));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("wachttijd = 1\n");
    }
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    writeBytes(path, numberedLines(200000));
    QProcess batch;
    startBatch(batch, folder, path,
               groupAndDescription() + QStringList{QStringLiteral("--vastleggen"), commits, QStringLiteral("--wijzigingen"), changes});
    QDeadlineTimer started(20000);
    while (pg.count() < 200 && !started.hasExpired())
        QThread::msleep(20);
    const QStringList pids = postgresProcesses();
    QVERIFY(!pids.isEmpty());
    signalAll(pids, SIGSTOP);
    QElapsedTimer stopped;
    stopped.start();
    if (interrupted) {
        QThread::msleep(300);
        batch.terminate();
        QThread::msleep(300);
        batch.terminate();
    }
    const bool ended = batch.waitForFinished(30000);
    const qint64 tookMs = stopped.elapsed();
    signalAll(pids, SIGCONT);
    QVERIFY2(ended, "the batch waited for the stopped server");
    const QString err = QString::fromUtf8(batch.readAllStandardError());
    const BatchResult result{batch.exitCode(), QString::fromUtf8(batch.readAllStandardOutput()), err};
    if (interrupted) {
        QCOMPARE(batch.exitCode(), 130);
        QVERIFY2(tookMs < 5000, qPrintable(QString::number(tookMs)));
    } else {
        QCOMPARE(batch.exitCode(), 4);
        QVERIFY2(err.contains(QStringLiteral("antwoordt niet binnen")), qPrintable(err));
        QVERIFY2(!err.contains(pg.settings().Wachtwoord), "the password leaked");
    }
    // What the batch printed is what the database keeps (once the server,
    // running again, has ended the session the batch left), and the change
    // list, put in place, names those rows and at most the unit whose commit
    // was under way at the forced end (written ahead of its commit; an undo
    // finds it not made).
    const int created = result.counter(QStringLiteral("Aangemaakt"));
    QVERIFY2(created >= 200, qPrintable(result.out + err));
    QTRY_VERIFY_WITH_TIMEOUT(pg.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'SA' "
                                                      "AND pid <> pg_backend_pid()")).toInt() == 0, 20000);
    if (err.contains(QStringLiteral("niet bekend")))
        QVERIFY(pg.count() >= created);
    else
        QCOMPARE(pg.count(), created);
    if (commits == u"per-100")
        QCOMPARE(created % 100, 0);
    QFile list(changes);
    QVERIFY2(list.open(QIODevice::ReadOnly), "the change list was not put in place");
    int created_in_list = 0;
    for (const QByteArray &line : list.readAll().split('\n')) {
        if (line.toLower().contains(";nieuw;artg_artikelgroep;"))
            ++created_in_list;
    }
    const int underWay = commits == u"per-100" ? 100 : 1;
    QVERIFY2(created_in_list >= created && created_in_list <= created + underWay,
             qPrintable(QStringLiteral("%1 in the list, %2 counted").arg(created_in_list).arg(created)));
}

void TestReliability::serverStoppedMidRun()
{
    AGI_REQUIRE_BACKEND(TestDatabase::Backend::Postgres);
    TestDatabase pg(TestDatabase::Backend::Postgres, dir_->filePath(QStringLiteral("pg")));
    pg.writeConnectionFile();
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    // Long enough that the server is surely stopped while the run goes on.
    constexpr int kLines = 10000;
    writeBytes(path, numberedLines(kLines));
    const QStringList allThree = groupAndDescription() + QStringList{QStringLiteral("--kolom"), QStringLiteral("AldocCodes=3")};

    QProcess process;
    startBatch(process, pg.installationFolder(), path, allThree);
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(pg.count() >= 300, 60000);
    pg.other().close();
    QVERIFY(TestDatabase::serverCtl(QStringLiteral("stop")));
    const BatchResult stopped = finishBatch(process);
    QVERIFY(TestDatabase::serverCtl(QStringLiteral("start")));
    QCOMPARE(stopped.exitCode, 4);
    // The server stops between two statements, or while a line's commit is
    // on its way: then that one line may be stored, and the message says so.
    const bool uncertain = stopped.err.contains(QStringLiteral("of die regel is opgeslagen, is niet bekend"));
    QVERIFY2(uncertain || stopped.err.startsWith(QStringLiteral("De database is niet bereikbaar: ")), qPrintable(stopped.err));
    QVERIFY(!(stopped.out + stopped.err).contains(pg.settings().Wachtwoord));

    // Every row counted as created is stored, and none besides (but for
    // the line whose commit was under way).
    QVERIFY(pg.other().open());
    const int created = stopped.counter(QStringLiteral("Aangemaakt"));
    if (uncertain)
        QVERIFY2(pg.count() == created || pg.count() == created + 1, qPrintable(stopped.out));
    else
        QCOMPARE(pg.count(), created);

    // A new run completes the file; the table then equals one uninterrupted run's.
    const BatchResult resumed = runBatch(pg.installationFolder(), path, allThree);
    QCOMPARE(resumed.exitCode, 0);
    const QString content = QStringLiteral(
        "SELECT artg_Artikelgroep, artg_Omschrijving, artg_AldocLeverancierskode, artg_Merk, Uid FROM ArtikelGroepstam "
        "ORDER BY artg_Artikelgroep");
    const auto afterResume = pg.rows(content);
    pg.exec(QStringLiteral("DELETE FROM ArtikelGroepstam"));
    QCOMPARE(runBatch(pg.installationFolder(), path, allThree).exitCode, 0);
    QCOMPARE(afterResume, pg.rows(content));
    QCOMPARE(afterResume.size(), kLines);
}

void TestReliability::passwordNeverShown()
{
    // A password that would show anywhere it leaked: in messages, in output.
    const QString secret = QStringLiteral("Ge;heim}\"wachtwoord");
    QFile iodb(QDir(db_->installationFolder()).filePath(QStringLiteral("iodb.sys")));
    QVERIFY(iodb.open(QIODevice::WriteOnly));
    iodb.write(QStringLiteral("127.0.0.1\r\nartikelgroep\r\n\r\n\r\n%1\r\n").arg(secret).toUtf8());
    iodb.close();
    QFile ini(QDir(db_->installationFolder()).filePath(QStringLiteral("artikelgroep-import.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // A port nothing listens on: the connection fails with the driver's own message.
    ini.write("[opslag]\nsoort = odbc\nodbc = DRIVER={PostgreSQL Unicode};SERVER={server};PORT=1;DATABASE={database};"
              "UID={gebruiker};PWD={wachtwoord};CommLog=0\n");
    ini.close();
    const QString path = dir_->filePath(QStringLiteral("bron.csv"));
    writeBytes(path, numberedLines(3));
    const BatchResult result = runBatch(db_->installationFolder(), path);
    QCOMPARE(result.exitCode, 4);
    QVERIFY2(!(result.out + result.err).contains(QStringLiteral("heim")), qPrintable(result.err));
    QVERIFY(result.err.startsWith(QStringLiteral("De database is niet bereikbaar: ")));
}

QTEST_GUILESS_MAIN(TestReliability)
#include "test_reliability.moc"
