#include "import/change_list.h"
#include "import/import_run.h"
#include "import/run_report.h"
#include "support/batch_process.h"
#include "support/fake_front_end.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace agi;
using Backend = TestDatabase::Backend;

Q_DECLARE_METATYPE(TestDatabase::Backend)

namespace {

// Every row, every column, as text, in key order: what "unchanged" means.
QStringList allRows(TestDatabase &db)
{
    QStringList rows;
    for (const QVariantList &row : db.rows(QStringLiteral("SELECT * FROM ArtikelGroepstam ORDER BY artg_Id"))) {
        QStringList cells;
        for (const QVariant &cell : row)
            cells.append(cell.isNull() ? QStringLiteral("<null>") : cell.toString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

// The change list without the time stamps, which depend on the clock (and
// are no change when a row is stamped twice within a millisecond).
QStringList changesAsText(const ChangeCollector &changes)
{
    QStringList lines;
    for (const ChangeEntry &change : changes.changes()) {
        if (change.column.compare(QStringLiteral("TmsCreate"), Qt::CaseInsensitive) == 0
            || change.column.compare(QStringLiteral("TmsUpdate"), Qt::CaseInsensitive) == 0)
            continue;
        lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                         .arg(change.line)
                         .arg(change.group)
                         .arg(actionText(change.action), change.column.toLower(),
                              change.oldValue, change.newValue));
    }
    return lines;
}

QStringList reportAsText(const ReportCollector &report)
{
    QStringList lines;
    for (const ReportEntry &entry : report.entries())
        lines.append(QStringLiteral("%1|%2|%3").arg(entry.line).arg(entry.field, reasonCode(entry.reason)));
    return lines;
}

} // namespace

// A dry run does all a real run does, in the same order and with the same
// counters, report and change list, and leaves the database as it was.
class TestDryRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void dryRunTellsWhatARealRunDoes_data();
    void dryRunTellsWhatARealRunDoes();
    void changeListOfARowUpdatedTwice();
    void killedDryRunLeavesTheDatabaseUnchanged();
    void groupedCommitsKeepWhatTheCountersShow_data();
    void groupedCommitsKeepWhatTheCountersShow();
    void killedGroupedRunKeepsTheLastRefresh();
    void groupLostByTheDriverIsNotReportedAsStored();

private:
    struct Outcome {
        RunOutcome outcome;
        RunCounters counters;
        QStringList report;
        QStringList changes;
    };
    Outcome run(bool dryRun, const QString &interruption);
    Outcome runOn(bool dryRun, const QString &interruption, const QString &database, const QString &moved);
    void refusedLine150Of250();
    FakeFrontEnd groupsFrontEnd() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TestDatabase> db_;
    QString source_;
};

void TestDryRun::initTestCase_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::newRow("sqlite") << Backend::Sqlite;
    QTest::newRow("postgresql-odbc") << Backend::Postgres;
}

void TestDryRun::init()
{
    QFETCH_GLOBAL(Backend, backend);
    AGI_REQUIRE_BACKEND(backend);
    dir_ = std::make_unique<QTemporaryDir>();
    db_ = std::make_unique<TestDatabase>(backend, dir_->filePath(QStringLiteral("installatie")));
    db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_Merk, artg_Webgroep) "
                             "VALUES (2, 'Oud', 'Merk', 4), (7, 'X', 'A', 1), (7, 'Y', 'B', 1)"));
    source_ = dir_->filePath(QStringLiteral("bron.csv"));
    QFile file(source_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Artikelgroep;Omschrijving;Merk;Webgroep\r\n"
               "1;Een;M1;3\r\n"
               "2;Twee;Merk;5\r\n"
               "7;Dubbel;Z;9\r\n"
               "1;Een weer;M2;x\r\n"
               "3;Drie\r\n");
    for (int i = 10; i < 260; ++i)
        file.write(QByteArray::number(i) + ";Groep " + QByteArray::number(i) + ";M;1\r\n");
}

void TestDryRun::cleanup()
{
    db_.reset();
    dir_.reset();
}

TestDryRun::Outcome TestDryRun::run(bool dryRun, const QString &interruption)
{
    const QString database = QDir(db_->installationFolder()).filePath(QStringLiteral("artikelgroep.sqlite"));
    const QString moved = dir_->filePath(QStringLiteral("verplaatst.sqlite"));
    Outcome result = runOn(dryRun, interruption, database, moved);
    if (interruption == u"file") {
        // The run has closed the file it had open: put it back in its place.
        QFile::remove(database);
        QFile::rename(moved, database);
    }
    return result;
}

TestDryRun::Outcome TestDryRun::runOn(bool dryRun, const QString &interruption, const QString &database, const QString &moved)
{
    Store store(db_->installation(), db_->settings());
    FakeFrontEnd frontEnd;
    for (int entry : {1, 2})
        frontEnd.map(entry, QString::number(entry));
    frontEnd.map(4, QStringLiteral("3"));
    frontEnd.map(15, QStringLiteral("4")); // Webgroep
    frontEnd.checks[agi::Option::OmschrijvingOverschrijven] = 1;
    frontEnd.path = source_;
    frontEnd.onEvents = [&] {
        if (interruption == u"stop")
            frontEnd.stop = kStopAsked;
        else if (interruption == u"server" && frontEnd.eventRounds == 1)
            TestDatabase::serverCtl(QStringLiteral("stop"));
        else if (interruption == u"file" && frontEnd.eventRounds == 1)
            QFile::rename(database, moved); // the database file swapped away: unreachable
    };
    Outcome result;
    ReportCollector report;
    ChangeCollector changes;
    ImportContext context{frontEnd, store, db_->settings(), result.counters};
    context.report = &report;
    context.changes = &changes;
    context.commitMode = commitModeFor(dryRun, false);
    result.outcome = ImporteerBestand(context);
    if (interruption == u"server")
        TestDatabase::serverCtl(QStringLiteral("start"));
    result.report = reportAsText(report);
    result.changes = changesAsText(changes);
    return result;
}

void TestDryRun::dryRunTellsWhatARealRunDoes_data()
{
    QTest::addColumn<QString>("interruption");
    QTest::newRow("to the end") << "";
    QTest::newRow("stopped") << "stop";
    QTest::newRow("server stopped") << "server";
    QTest::newRow("database file swapped away") << "file";
}

void TestDryRun::dryRunTellsWhatARealRunDoes()
{
    QFETCH_GLOBAL(Backend, backend);
    QFETCH(QString, interruption);
    if (interruption == u"server" && backend != Backend::Postgres)
        QSKIP("a server matter");
    if (interruption == u"file" && backend != Backend::Sqlite)
        QSKIP("an SQLite matter");
    if (interruption == u"server")
        db_->other().close();
    auto reopen = [&] {
        if (!db_->other().isOpen())
            QVERIFY(db_->other().open());
    };
    reopen();
    const QStringList before = allRows(*db_);
    if (interruption == u"server")
        db_->other().close();

    const Outcome dry = run(true, interruption);
    reopen();
    QCOMPARE(allRows(*db_), before);
    if (interruption == u"server")
        db_->other().close();

    const Outcome real = run(false, interruption);
    reopen();
    QCOMPARE(int(dry.outcome.end), int(real.outcome.end));
    QCOMPARE((QList<int>{dry.counters.linesRead, dry.counters.created, dry.counters.updated, dry.counters.skipped}),
             (QList<int>{real.counters.linesRead, real.counters.created, real.counters.updated, real.counters.skipped}));
    QCOMPARE(dry.report, real.report);
    QCOMPARE(dry.changes, real.changes);
    if (interruption.isEmpty()) {
        QCOMPARE(real.counters.linesRead, 256);
        QVERIFY(allRows(*db_) != before);
    }
}

void TestDryRun::changeListOfARowUpdatedTwice()
{
    const Outcome real = run(false, QString());
    // Group 1 is created on line 2 and changed on line 5: its old values are
    // those line 2 stored (Webgroep "x" reads as 0); columns that keep their
    // value are not listed.
    QStringList group1;
    for (const QString &line : real.changes) {
        if (line.section(u'|', 1, 1) == u"1")
            group1.append(line);
    }
    QVERIFY(group1.contains(QStringLiteral("2|1|nieuw|artg_omschrijving||Een")));
    QVERIFY(group1.contains(QStringLiteral("2|1|nieuw|artg_webgroep||3")));
    const QStringList updated = group1.filter(QStringLiteral("|bijgewerkt|"));
    QCOMPARE(updated, (QStringList{"5|1|bijgewerkt|artg_omschrijving|Een|Een weer", "5|1|bijgewerkt|artg_merk|M1|M2",
                                   "5|1|bijgewerkt|artg_webgroep|3|0"}));
    // Group 2's Merk is assigned the value it holds: not listed.
    QCOMPARE(real.changes.filter(QStringLiteral("|2|bijgewerkt|")),
             (QStringList{"3|2|bijgewerkt|artg_omschrijving|Oud|Twee", "3|2|bijgewerkt|artg_webgroep|4|5"}));
}

void TestDryRun::killedDryRunLeavesTheDatabaseUnchanged()
{
    QFETCH_GLOBAL(Backend, backend);
    db_->writeConnectionFile();
    QFile big(source_);
    QVERIFY(big.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 200000; ++i)
        big.write(QByteArray::number(i) + ";Groep\r\n");
    big.close();
    const QStringList before = allRows(*db_);
    QProcess batch;
    startBatch(batch, db_->installationFolder(), source_, groupAndDescription() + QStringList{QStringLiteral("--proef")});
    QVERIFY(batch.waitForStarted());
    QThread::msleep(1500);
    ::kill(pid_t(batch.processId()), SIGKILL);
    QVERIFY(batch.waitForFinished(30000));
    if (backend == Backend::Sqlite)
        QCOMPARE(db_->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(allRows(*db_), before);
}

// An empty table that refuses Webgroep 13, and 250 new groups of which line
// 150 has Webgroep 13.
void TestDryRun::refusedLine150Of250()
{
    db_->exec(QStringLiteral("DELETE FROM ArtikelGroepstam"));
    if (db_->backend() == Backend::Sqlite)
        db_->exec(QStringLiteral("CREATE TRIGGER geen13 BEFORE INSERT ON ArtikelGroepstam WHEN NEW.artg_Webgroep = 13 "
                                 "BEGIN SELECT RAISE(ABORT, 'dertien'); END"));
    else
        db_->exec(QStringLiteral("ALTER TABLE ArtikelGroepstam ADD CONSTRAINT geen13 CHECK (artg_Webgroep <> 13)"));
    QFile file(source_);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the source file");
    for (int i = 1; i <= 250; ++i)
        file.write(QByteArray::number(i) + ";Groep;M;" + (i == 150 ? "13" : "1") + "\r\n");
}

// The front end of that file: group, description and Webgroep mapped.
FakeFrontEnd TestDryRun::groupsFrontEnd() const
{
    FakeFrontEnd frontEnd;
    for (int entry : {1, 2})
        frontEnd.map(entry, QString::number(entry));
    frontEnd.map(15, QStringLiteral("4"));
    frontEnd.path = source_;
    return frontEnd;
}

void TestDryRun::groupedCommitsKeepWhatTheCountersShow_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::newRow("one commit per line") << false;
    QTest::newRow("a commit per 100 lines") << true;
}

// Before each line is read, another session counts the committed rows: one
// per line stored so far, or per 100 only the lines up to the last refresh
// point. A line whose write the database refuses is undone alone, in the
// middle of a group too, and the lines after it are stored.
void TestDryRun::groupedCommitsKeepWhatTheCountersShow()
{
    QFETCH(bool, grouped);
    refusedLine150Of250();

    Store store(db_->installation(), db_->settings());
    FakeFrontEnd frontEnd = groupsFrontEnd();
    RunCounters counters;
    QList<int> seen;
    QList<int> expected;
    frontEnd.onStopAsked = [&] {
        const int done = counters.linesRead;
        const int kept = grouped ? done / 100 * 100 : done;
        expected.append(kept - (kept >= 150 ? 1 : 0));
        seen.append(db_->count());
    };
    ImportContext context{frontEnd, store, db_->settings(), counters};
    context.commitMode = commitModeFor(false, grouped);
    const RunOutcome outcome = ImporteerBestand(context);
    QCOMPARE(outcome.end, RunEnd::Completed);
    QCOMPARE(seen, expected);
    QCOMPARE(counters.created, 249);
    QCOMPARE(counters.skipped, 1);
    QCOMPARE(db_->count(), 249);
    QCOMPARE(db_->count(QStringLiteral("artg_Artikelgroep = 150")), 0);
    QCOMPARE(db_->count(QStringLiteral("artg_Artikelgroep = 151")), 1);
}

// A run with a commit per 100 lines that is killed keeps exactly the lines
// of a refresh point: whole hundreds, never a half group or a half line.
void TestDryRun::killedGroupedRunKeepsTheLastRefresh()
{
    QFETCH_GLOBAL(Backend, backend);
    db_->writeConnectionFile();
    db_->exec(QStringLiteral("DELETE FROM ArtikelGroepstam"));
    QFile big(source_);
    QVERIFY(big.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 200000; ++i)
        big.write(QByteArray::number(i) + ";Groep\r\n");
    big.close();
    QProcess batch;
    startBatch(batch, db_->installationFolder(), source_,
               groupAndDescription() + QStringList{QStringLiteral("--vastleggen"), QStringLiteral("per-100")});
    QVERIFY(batch.waitForStarted());
    // Killed once some groups are in, somewhere between two refresh points.
    QElapsedTimer waited;
    waited.start();
    while (db_->count() < 300 && waited.elapsed() < 60000)
        QThread::msleep(20);
    QThread::msleep(7);
    ::kill(pid_t(batch.processId()), SIGKILL);
    QVERIFY(batch.waitForFinished(30000));
    if (backend == Backend::Sqlite)
        QCOMPARE(db_->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    const int rows = db_->count();
    QVERIFY2(rows >= 300 && rows < 200000, qPrintable(QString::number(rows)));
    QCOMPARE(rows % 100, 0);
    // The kept lines are the first ones, each once.
    QCOMPARE(db_->scalar(QStringLiteral("SELECT MAX(artg_Artikelgroep) FROM ArtikelGroepstam")).toInt(), rows);
}

// A driver that rolls back the whole transaction on an error (psqlODBC's
// Protocol=7.4-1) takes the group's earlier lines with it: the run ends at
// that line, and the counters go back to what the last commit kept.
void TestDryRun::groupLostByTheDriverIsNotReportedAsStored()
{
    QFETCH_GLOBAL(Backend, backend);
    if (backend != Backend::Postgres)
        QSKIP("a driver matter");
    refusedLine150Of250();
    Installation installation = db_->installation();
    installation.odbcTemplate.replace(QStringLiteral("Protocol=7.4-0"), QStringLiteral("Protocol=7.4-1"));
    QVERIFY(installation.odbcTemplate.contains(QStringLiteral("7.4-1")));
    for (const bool dryRun : {false, true}) {
        Store store(installation, db_->settings());
        FakeFrontEnd frontEnd = groupsFrontEnd();
        RunCounters counters;
        ImportContext context{frontEnd, store, db_->settings(), counters};
        context.commitMode = commitModeFor(dryRun, true);
        const RunOutcome outcome = ImporteerBestand(context);
        QCOMPARE(outcome.end, RunEnd::DatabaseUnreachable);
        QCOMPARE(counters.linesRead, 150);
        if (dryRun) {
            QVERIFY2(outcome.message.startsWith(QStringLiteral("De proefimport is afgebroken bij regel 150: ")), qPrintable(outcome.message));
        } else {
            QVERIFY2(outcome.message.startsWith(QStringLiteral("De regels 101 tot en met 150 konden niet worden vastgelegd")),
                     qPrintable(outcome.message));
            QCOMPARE(counters.created, 100);
            QCOMPARE(frontEnd.captions.value(Counter::Created), QStringLiteral("100"));
        }
        QCOMPARE(db_->count(), 100);
    }
}

QTEST_GUILESS_MAIN(TestDryRun)
#include "test_dry_run.moc"
