// Faults under every commit mode: whatever ends a run, the rows in the
// database equal the counters it ends with, the change list names exactly the
// committed changes, and a dry run leaves the table as it was.
#include "import/change_list.h"
#include "import/import_run.h"
#include "import/run_report.h"
#include "support/batch_process.h"
#include "support/fake_front_end.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <future>
#include <thread>
#include <tuple>

#include <sys/types.h>

using namespace agi;
using Backend = TestDatabase::Backend;

Q_DECLARE_METATYPE(TestDatabase::Backend)
Q_DECLARE_METATYPE(agi::CommitMode)

namespace {

constexpr int kLines = 350;
// The clock is read twice per new row: the fault strikes while row 150 is stored.
constexpr int kFaultAtClockRead = 2 * 150;

QByteArray numberedLines(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += QByteArray::number(i) + ";Groep " + QByteArray::number(i) + "\r\n";
    return bytes;
}

// The groups the change list names as created.
QSet<int> createdInChangeList(const ChangeCollector &changes)
{
    QSet<int> groups;
    for (const ChangeEntry &change : changes.changes()) {
        if (change.created())
            groups.insert(change.group);
    }
    return groups;
}

} // namespace

class TestCommitFaults : public QObject {
    Q_OBJECT

private slots:
    void faultsMidRun_data();
    void faultsMidRun();
    void concurrentGroupedRuns_data();
    void concurrentGroupedRuns();
    void killedInEveryMode_data();
    void killedInEveryMode();
    void tableLockedLongerThanTheWait_data();
    void tableLockedLongerThanTheWait();

private:
    struct Result {
        RunOutcome outcome;
        RunCounters counters;
        ReportCollector report;
        ChangeCollector changes{100000};
    };
};

void TestCommitFaults::faultsMidRun_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<CommitMode>("mode");
    QTest::addColumn<QString>("fault");
    const std::pair<const char *, CommitMode> modes[] = {
        {"per line", CommitMode::PerLine}, {"per 100", CommitMode::Grouped}, {"dry run", CommitMode::DryRun}};
    for (const auto &[name, mode] : modes) {
        QTest::addRow("postgresql, session ended by the server, %s", name) << Backend::Postgres << mode << "session";
        QTest::addRow("postgresql, server stopped, %s", name) << Backend::Postgres << mode << "server";
        QTest::addRow("sqlite, file renamed, %s", name) << Backend::Sqlite << mode << "rename";
        QTest::addRow("sqlite, file deleted, %s", name) << Backend::Sqlite << mode << "delete";
        QTest::addRow("sqlite, file replaced by a backup, %s", name) << Backend::Sqlite << mode << "replace";
        QTest::addRow("sqlite, backup copied over the file, %s", name) << Backend::Sqlite << mode << "overwrite";
        // Another program's checkpoint writes the file as well: by itself
        // it is no swap, and before a swap it hides none.
        QTest::addRow("sqlite, another program checkpoints, %s", name) << Backend::Sqlite << mode << "checkpoint";
        for (const char *fault : {"rename", "delete", "replace", "overwrite"})
            QTest::addRow("sqlite, another program checkpoints, then %s, %s", fault, name)
                << Backend::Sqlite << mode << QStringLiteral("checkpoint+") + QString::fromLatin1(fault);
    }
}

void TestCommitFaults::faultsMidRun()
{
    QFETCH(Backend, backend);
    QFETCH(CommitMode, mode);
    QFETCH(QString, fault);
    AGI_REQUIRE_BACKEND(backend);
    const bool checkpointFirst = fault.startsWith(QStringLiteral("checkpoint"));
    if (checkpointFirst)
        fault = fault.section(u'+', 1);
    QTemporaryDir dir;
    TestDatabase db(backend, dir.filePath(QStringLiteral("installatie")));
    const QString source = dir.filePath(QStringLiteral("bron.csv"));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(numberedLines(kLines));
    }
    const QString database = QDir(db.installationFolder()).filePath(QStringLiteral("artikelgroep.sqlite"));
    const QString moved = dir.filePath(QStringLiteral("verplaatst.sqlite"));
    const QString backup = dir.filePath(QStringLiteral("reservekopie.sqlite"));
    if (backend == Backend::Sqlite) {
        // A backup with rows of its own, taken before the run.
        db.exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving) VALUES (9001, 'eigen')"));
        db.scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QVERIFY(QFile::copy(database, backup));
        db.exec(QStringLiteral("DELETE FROM ArtikelGroepstam"));
        db.other().close();
    }
    bool serverStopped = false;
    bool checkpointed = false;
    auto strike = [&] {
        if (checkpointFirst) {
            // The sqlite3 shell, as another program, copies what is
            // committed in the WAL into the file (the run holds the write
            // lock just now, so it can write nothing of its own).
            QProcess shell;
            shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), database, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE);")});
            QVERIFY(shell.waitForFinished(30000));
            QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
            // (A dry run has committed nothing to copy.)
            if (mode != CommitMode::DryRun)
                QVERIFY2(!shell.readAllStandardOutput().startsWith("0|0|0"), "the checkpoint copied nothing");
            checkpointed = true;
        }
        if (fault.isEmpty())
            return;
        if (fault == u"session") {
            QSqlQuery kill(db.other());
            QVERIFY(kill.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                             "WHERE datname = current_database() AND pid <> pg_backend_pid()")));
        } else if (fault == u"server") {
            db.other().close();
            serverStopped = TestDatabase::serverCtl(QStringLiteral("stop"));
            QVERIFY(serverStopped);
        } else if (fault == u"overwrite") {
            // As cp does: the same file, its content another's.
            QFile from(backup), to(database);
            QVERIFY(from.open(QIODevice::ReadOnly) && to.open(QIODevice::ReadWrite | QIODevice::Truncate));
            QVERIFY(to.write(from.readAll()) > 0);
        } else if (fault == u"delete") {
            QVERIFY(QFile::remove(database));
        } else {
            QVERIFY(QFile::rename(database, moved));
            if (fault == u"replace")
                QVERIFY(QFile::copy(backup, database));
        }
    };

    Result result;
    {
        Store store(db.installation(), db.settings());
        FakeFrontEnd frontEnd;
        frontEnd.map(1, QStringLiteral("1"));
        frontEnd.map(2, QStringLiteral("2"));
        frontEnd.path = source;
        ImportContext context{frontEnd, store, db.settings(), result.counters};
        context.report = &result.report;
        context.changes = &result.changes;
        context.commitMode = mode;
        RunCounters committed;
        context.committed = [&](const RunCounters &counters) {
            committed = counters;
            return QString();
        };
        int reads = 0;
        context.clock = [&] {
            if (++reads == kFaultAtClockRead)
                strike();
            return QDateTime::currentDateTime();
        };
        result.outcome = ImporteerBestand(context);
        // What a forced exit would print is what the run ends with.
        QCOMPARE(committed.created, result.counters.created);
        QCOMPARE(committed.skipped, result.counters.skipped);
    }
    if (serverStopped)
        QVERIFY(TestDatabase::serverCtl(QStringLiteral("start")));
    const QString message = result.outcome.message;
    const bool uncertain = message.contains(QStringLiteral("niet bekend"));
    if (fault.isEmpty()) {
        // Only the checkpoint: the run goes through, its rows beside the other's.
        QVERIFY(checkpointed);
        QVERIFY2(result.outcome.end == RunEnd::Completed, qPrintable(message));
        QCOMPARE(result.counters.created, kLines);
        QCOMPARE(sqliteScalar(database, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(sqliteScalar(database, QStringLiteral("SELECT count(*) FROM ArtikelGroepstam")).toInt(),
                 (mode == CommitMode::DryRun ? 0 : kLines));
        QVERIFY(!QFile::exists(database + QStringLiteral("-wal.niet-toegepast")));
        return;
    }

    // The rows are counted in the file the run opened.
    auto rowsStored = [&]() -> int {
        if (backend == Backend::Postgres) {
            if (!db.other().isOpen())
                db.other().open();
            return db.count();
        }
        if (fault == u"delete")
            return -1; // the file is gone with the rows
        const QString opened = fault == u"rename" || fault == u"replace" ? moved : database;
        if (sqliteScalar(opened, QStringLiteral("PRAGMA integrity_check")).toString() != u"ok")
            return -2;
        return sqliteScalar(opened, QStringLiteral("SELECT count(*) FROM ArtikelGroepstam")).toInt();
    };
    if (fault == u"overwrite") {
        // Noticed: the run ends, and the file put there keeps its own rows,
        // undamaged; the run's WAL is set aside, not found beside it.
        QCOMPARE(result.outcome.end, RunEnd::DatabaseUnreachable);
        QVERIFY2(message.contains(QStringLiteral("verwijderd of vervangen")), qPrintable(message));
        QCOMPARE(sqliteScalar(database, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(sqliteScalar(database, QStringLiteral("SELECT count(*) FROM ArtikelGroepstam WHERE artg_Omschrijving = 'eigen'")).toInt(), 1);
        QVERIFY(QFileInfo(database + QStringLiteral("-wal")).size() == 0);
        return;
    }
    const int rows = rowsStored();

    if (mode == CommitMode::DryRun) {
        QCOMPARE(result.outcome.end, RunEnd::DatabaseUnreachable);
        if (fault == u"session")
            QVERIFY2(message.startsWith(QStringLiteral("De proefimport is afgebroken bij regel")), qPrintable(message));
        if (rows != -1)
            QCOMPARE(rows, 0);
        return;
    }
    if (fault == u"session") {
        // The server stayed up: the line or the group is done again on a new
        // connection, and the run completes.
        QCOMPARE(result.outcome.end, RunEnd::Completed);
        QCOMPARE(result.counters.linesRead, kLines);
        QCOMPARE(result.counters.created + result.counters.skipped, kLines);
    } else {
        QCOMPARE(result.outcome.end, RunEnd::DatabaseUnreachable);
        QVERIFY2(!message.isEmpty(), "no message");
    }
    QCOMPARE(result.report.failures(), qint64(result.counters.skipped));
    if (rows == -1)
        return;
    QVERIFY2(rows >= 0, "integrity_check failed on the file the run opened");
    if (uncertain)
        QVERIFY2(rows >= result.counters.created, qPrintable(message));
    else
        QCOMPARE(rows, result.counters.created);
    if (mode == CommitMode::Grouped && result.outcome.end != RunEnd::Completed && !uncertain)
        QCOMPARE(result.counters.created % kRefreshEvery, 0);
    // The change list names exactly the rows kept.
    QCOMPARE(createdInChangeList(result.changes).size(), result.counters.created);
    if (fault == u"replace") {
        // What the run left at the path does not take over the file put there.
        QCOMPARE(sqliteScalar(database, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(sqliteScalar(database, QStringLiteral("SELECT count(*) FROM ArtikelGroepstam")).toInt(), 1);
    }
    // Nothing of the opened file's WAL is left at the path: none at all, or,
    // with another file there now, an empty one that holds nothing.
    if (backend == Backend::Sqlite) {
        const QFileInfo wal(database + QStringLiteral("-wal"));
        QVERIFY2(fault == u"replace" ? wal.size() == 0 : !wal.exists(), "a WAL was left at the path");
    }
}

void TestCommitFaults::concurrentGroupedRuns_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("overlapping");
    for (const auto &[name, backend] : {std::pair{"sqlite", Backend::Sqlite}, std::pair{"postgresql", Backend::Postgres}}) {
        QTest::addRow("%s, 2 runs, disjoint", name) << backend << 2 << false;
        QTest::addRow("%s, 4 runs, overlapping", name) << backend << 4 << true;
    }
}

// Grouped runs side by side: a group that meets another session at its
// commit is done again, so every run completes and no group is created twice.
void TestCommitFaults::concurrentGroupedRuns()
{
    QFETCH(Backend, backend);
    QFETCH(int, runs);
    QFETCH(bool, overlapping);
    AGI_REQUIRE_BACKEND(backend);
    QTemporaryDir dir;
    TestDatabase db(backend, dir.filePath(QStringLiteral("installatie")));
    constexpr int kPerRun = 300;
    std::vector<QString> sources;
    for (int run = 0; run < runs; ++run) {
        QByteArray bytes;
        const int from = overlapping ? 1 : run * kPerRun + 1;
        for (int i = from; i < from + kPerRun; ++i)
            bytes += QByteArray::number(i) + ";Groep " + QByteArray::number(i) + "\r\n";
        sources.push_back(dir.filePath(QStringLiteral("bron%1.csv").arg(run)));
        QFile file(sources.back());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::vector<RunCounters> counters{size_t(runs)};
    std::vector<RunOutcome> outcomes{size_t(runs)};
    std::vector<std::thread> threads;
    for (int run = 0; run < runs; ++run) {
        threads.emplace_back([&, run] {
            Store store(db.installation(), db.settings());
            FakeFrontEnd frontEnd;
            frontEnd.map(1, QStringLiteral("1"));
            frontEnd.map(2, QStringLiteral("2"));
            frontEnd.path = sources[size_t(run)];
            ImportContext context{frontEnd, store, db.settings(), counters[size_t(run)]};
            context.commitMode = CommitMode::Grouped;
            outcomes[size_t(run)] = ImporteerBestand(context);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    int created = 0, updated = 0;
    for (int run = 0; run < runs; ++run) {
        QVERIFY2(outcomes[size_t(run)].end == RunEnd::Completed, qPrintable(outcomes[size_t(run)].message));
        QCOMPARE(counters[size_t(run)].linesRead, kPerRun);
        QCOMPARE(counters[size_t(run)].skipped, 0);
        created += counters[size_t(run)].created;
        updated += counters[size_t(run)].updated;
    }
    const int distinct = overlapping ? kPerRun : runs * kPerRun;
    QCOMPARE(created, distinct);
    QCOMPARE(created + updated, runs * kPerRun);
    QCOMPARE(db.count(), distinct);
}

void TestCommitFaults::killedInEveryMode_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("lines"); // enough that the kill strikes mid-run
    // Grouped commits and a dry run go faster (fewer commits, or none): more
    // lines keep them running at the kill.
    for (const auto &[name, backend, lines, groupedLines, dryLines] :
         {std::tuple{"sqlite", Backend::Sqlite, 20000, 100000, 200000}, std::tuple{"postgresql", Backend::Postgres, 5000, 50000, 10000}}) {
        QTest::addRow("%s, per line", name) << backend << QStringList() << lines;
        QTest::addRow("%s, per 100", name) << backend << QStringList{QStringLiteral("--vastleggen"), QStringLiteral("per-100")} << groupedLines;
        QTest::addRow("%s, dry run", name) << backend << QStringList{QStringLiteral("--proef")} << dryLines;
    }
}

// The batch killed outright (kill -9) while it stores: nothing but whole
// commits is kept (whole groups of 100 under per-100, nothing in a dry run),
// no report file stands cut short under its name, and a new run completes
// the file exactly.
void TestCommitFaults::killedInEveryMode()
{
    QFETCH(Backend, backend);
    QFETCH(QStringList, flags);
    QFETCH(int, lines);
    AGI_REQUIRE_BACKEND(backend);
    QTemporaryDir dir;
    TestDatabase db(backend, dir.filePath(QStringLiteral("installatie")));
    db.writeConnectionFile();
    const int total = lines;
    const QString source = dir.filePath(QStringLiteral("bron.csv"));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(numberedLines(total));
    }
    const QString changes = dir.filePath(QStringLiteral("wijzigingen.csv"));
    const bool dryRun = flags.contains(QStringLiteral("--proef"));
    QProcess process;
    startBatch(process, db.installationFolder(), source,
               groupAndDescription() + flags + QStringList{QStringLiteral("--wijzigingen"), changes});
    QVERIFY(process.waitForStarted());
    if (dryRun) {
        // Nothing shows in the table: the run is given time to be well under way.
        QTest::qWait(400);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(db.count() >= 300, 60000);
    }
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished(30000));

    if (backend == Backend::Postgres) {
        // The server ends the session it lost; what it committed stays.
        QTRY_VERIFY_WITH_TIMEOUT(db.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'SA' "
                                                          "AND pid <> pg_backend_pid()")).toInt() == 0, 20000);
    } else {
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
    const int stored = db.count();
    if (dryRun)
        QCOMPARE(stored, 0);
    else
        QVERIFY2(stored >= 300 && stored < total, qPrintable(QString::number(stored)));
    if (flags.contains(QStringLiteral("per-100")))
        QCOMPARE(stored % 100, 0);
    QVERIFY2(!QFile::exists(changes), "a change list cut short stands under its name");
    int left = stored;
    const QString incomplete = changes + QStringLiteral(".onvolledig");
    if (!dryRun) {
        // What the killed run committed is in its list, under the name that
        // says it is not complete; its undo takes back exactly that.
        QVERIFY2(QFile::exists(incomplete), "the killed run left no change list");
        const BatchResult undone = runBatchWith(db.installationFolder(), {QStringLiteral("--terugdraaien"), incomplete});
        QVERIFY2(undone.exitCode == 0, qPrintable(undone.out + undone.err));
        QVERIFY2(undone.err.contains(QStringLiteral("niet is afgemaakt")), qPrintable(undone.err));
        QCOMPARE(undone.counter(QStringLiteral("Verwijderd")), stored);
        QCOMPARE(db.count(), 0);
        left = 0;
    }

    // (Grouped commits, which take the many lines of the dry run's file quickly.)
    const BatchResult again = runBatch(db.installationFolder(), source,
                                       groupAndDescription() + QStringList{QStringLiteral("--vastleggen"), QStringLiteral("per-100")});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.counter(QStringLiteral("Aangemaakt")), total - left);
    QCOMPARE(db.count(), total);
}

void TestCommitFaults::tableLockedLongerThanTheWait_data()
{
    QTest::addColumn<CommitMode>("mode");
    QTest::newRow("per line") << CommitMode::PerLine;
    QTest::newRow("per 100") << CommitMode::Grouped;
}

// Another session holds LOCK TABLE for longer than the wait time: every line
// that meets it is one skipped line with one entry and the database's
// reason, and the counters add up to the lines read.
void TestCommitFaults::tableLockedLongerThanTheWait()
{
    QFETCH(CommitMode, mode);
    AGI_REQUIRE_BACKEND(Backend::Postgres);
    QTemporaryDir dir;
    TestDatabase db(Backend::Postgres, dir.filePath(QStringLiteral("installatie")));
    const QString source = dir.filePath(QStringLiteral("bron.csv"));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(numberedLines(kLines));
    }
    Installation installation = db.installation();
    installation.waitSeconds = 1;
    const QString otherName = db.other().connectionName();
    std::thread locker;
    bool lockTaken = false;

    Result result;
    {
        Store store(installation, db.settings());
        FakeFrontEnd frontEnd;
        frontEnd.map(1, QStringLiteral("1"));
        frontEnd.map(2, QStringLiteral("2"));
        frontEnd.path = source;
        // After the first refresh, the lock is taken and held for 2.5 s.
        frontEnd.onEvents = [&] {
            if (lockTaken)
                return;
            lockTaken = true;
            std::promise<bool> locked;
            auto lockedNow = locked.get_future();
            locker = std::thread([&otherName, &locked] {
                {
                    QSqlDatabase own = QSqlDatabase::cloneDatabase(otherName, QStringLiteral("locker"));
                    QSqlQuery lock(own);
                    locked.set_value(own.open() && lock.exec(QStringLiteral("BEGIN"))
                                     && lock.exec(QStringLiteral("LOCK TABLE ArtikelGroepstam IN ACCESS EXCLUSIVE MODE")));
                    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                    lock.exec(QStringLiteral("ROLLBACK"));
                }
                QSqlDatabase::removeDatabase(QStringLiteral("locker"));
            });
            QVERIFY(lockedNow.get());
        };
        ImportContext context{frontEnd, store, db.settings(), result.counters};
        context.report = &result.report;
        context.changes = &result.changes;
        context.commitMode = mode;
        result.outcome = ImporteerBestand(context);
    }
    if (locker.joinable())
        locker.join();
    QVERIFY(lockTaken);
    QCOMPARE(result.outcome.end, RunEnd::Completed);
    const RunCounters &counters = result.counters;
    QCOMPARE(counters.linesRead, kLines);
    QCOMPARE(counters.created + counters.updated + counters.skipped, counters.linesRead);
    QVERIFY2(counters.skipped >= 1 && counters.skipped <= 10, qPrintable(QString::number(counters.skipped)));
    QCOMPARE(result.report.failures(), qint64(counters.skipped));
    QSet<int> linesTold;
    for (const ReportEntry &entry : result.report.entries()) {
        QVERIFY2(!entry.detail.contains(QStringLiteral("niet geopend")), qPrintable(entry.detail));
        QVERIFY2(!entry.detail.isEmpty(), "no reason from the database");
        QCOMPARE(entry.reason, Reason::DatabaseBusy);
        linesTold.insert(entry.line);
    }
    QCOMPARE(linesTold.size(), counters.skipped);
    QCOMPARE(db.count(), counters.created);
    QCOMPARE(createdInChangeList(result.changes).size(), counters.created);
}

QTEST_GUILESS_MAIN(TestCommitFaults)
#include "test_commit_faults.moc"
