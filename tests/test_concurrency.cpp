#include "support/batch_process.h"
#include "support/test_database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using Backend = TestDatabase::Backend;

Q_DECLARE_METATYPE(TestDatabase::Backend)

// Several batch runs import into one database at the same time: a line's
// lookup and its insert are one unit, so no group number ends up held by two
// rows, and what the runs counted is what the table holds.
class TestConcurrency : public QObject {
    Q_OBJECT

private slots:
    void concurrentRunsCreateNoDuplicates_data();
    void concurrentRunsCreateNoDuplicates();
    void runsBesideOtherWritersAndCheckpoints_data();
    void runsBesideOtherWritersAndCheckpoints();
};

void TestConcurrency::concurrentRunsCreateNoDuplicates_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("shift"); // how far each run's groups lie from the previous run's
    for (const auto &[name, backend] : {std::pair{"sqlite", Backend::Sqlite}, std::pair{"postgresql-odbc", Backend::Postgres}}) {
        QTest::addRow("%s, 2 runs of one file", name) << backend << 2 << 0;
        QTest::addRow("%s, 4 runs of one file", name) << backend << 4 << 0;
        QTest::addRow("%s, 2 runs of overlapping files", name) << backend << 2 << 100;
        QTest::addRow("%s, 4 runs of overlapping files", name) << backend << 4 << 100;
    }
}

void TestConcurrency::concurrentRunsCreateNoDuplicates()
{
    QFETCH(Backend, backend);
    QFETCH(int, runs);
    QFETCH(int, shift);
    AGI_REQUIRE_BACKEND(backend);
    QTemporaryDir dir;
    TestDatabase db(backend, dir.path());
    db.writeConnectionFile();

    constexpr int kLines = 300;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int run = 0; run < runs; ++run) {
        const QString path = dir.filePath(QStringLiteral("bron%1.csv").arg(run));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int line = 1; line <= kLines; ++line)
            file.write(QStringLiteral("%1;Groep %1\r\n").arg(run * shift + line).toUtf8());
        file.close();
        processes.push_back(std::make_unique<QProcess>());
        startBatch(*processes.back(), dir.path(), path);
    }
    int created = 0, updated = 0, skipped = 0;
    for (auto &process : processes) {
        const BatchResult result = finishBatch(*process);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        created += result.counter(QStringLiteral("Aangemaakt"));
        updated += result.counter(QString::fromUtf8("Ge\u00fcpdatet"));
        skipped += result.counter(QStringLiteral("Overgeslagen"));
    }
    const int groups = (runs - 1) * shift + kLines;
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT artg_Artikelgroep FROM ArtikelGroepstam "
                                      "GROUP BY artg_Artikelgroep HAVING COUNT(*) > 1) AS twice"))
                 .toInt(),
             0);
    QCOMPARE(db.count(), groups);
    QCOMPARE(created, groups);
    QCOMPARE(skipped, 0);
    QCOMPARE(created + updated, runs * kLines);
}

void TestConcurrency::runsBesideOtherWritersAndCheckpoints_data()
{
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("commits");
    for (const char *commits : {"per-regel", "per-100"}) {
        QTest::addRow("2 runs, %s", commits) << 2 << QString::fromLatin1(commits);
        QTest::addRow("4 runs, %s", commits) << 4 << QString::fromLatin1(commits);
    }
}

// Imports into one SQLite file while the sqlite3 shell, another program,
// inserts rows and checkpoints the WAL into the file again and again, and a
// further import starts while they run: none of it is a swapped file, so
// every run completes, and the table holds exactly what was counted.
void TestConcurrency::runsBesideOtherWritersAndCheckpoints()
{
    QFETCH(int, runs);
    QFETCH(QString, commits);
    AGI_REQUIRE_BACKEND(Backend::Sqlite);
    QTemporaryDir dir;
    TestDatabase db(Backend::Sqlite, dir.path());
    db.writeConnectionFile();
    db.other().close();
    const QString database = QDir(dir.path()).filePath(QStringLiteral("artikelgroep.sqlite"));

    auto writeSource = [&](int run, int lines) {
        const QString path = dir.filePath(QStringLiteral("bron%1.csv").arg(run));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the source file");
        for (int line = 1; line <= lines; ++line)
            file.write(QStringLiteral("%1;Groep %1\r\n").arg(run * 100000 + line).toUtf8());
        return path;
    };
    const QStringList options = groupAndDescription() + QStringList{QStringLiteral("--vastleggen"), commits};
    constexpr int kLines = 20000;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int run = 0; run < runs; ++run) {
        processes.push_back(std::make_unique<QProcess>());
        startBatch(*processes.back(), dir.path(), writeSource(run, kLines), options);
    }

    // The other program: the sqlite3 shell, started again and again, each
    // time checkpointing the WAL into the file, every third time after
    // inserting a row of its own.
    int inserted = 0;
    int checkpoints = 0;
    bool thirdStarted = false;
    QElapsedTimer elapsed;
    elapsed.start();
    auto running = [&] {
        for (const auto &process : processes) {
            if (process->state() != QProcess::NotRunning)
                return true;
        }
        return false;
    };
    while ((running() || checkpoints < 3) && elapsed.elapsed() < 120000) {
        QString sql;
        if (++checkpoints % 3 == 0)
            sql = QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving) VALUES (%1, 'ander'); ")
                      .arg(9000000 + ++inserted);
        sql += QStringLiteral("PRAGMA wal_checkpoint(PASSIVE);");
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), database, sql});
        QVERIFY(shell.waitForFinished(30000));
        QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
        if (!thirdStarted && checkpoints == 3) {
            // A further import starts while the others run.
            thirdStarted = true;
            processes.push_back(std::make_unique<QProcess>());
            startBatch(*processes.back(), dir.path(), writeSource(runs, 2000), options);
        }
        QTest::qWait(50);
    }

    int created = 0;
    for (auto &process : processes) {
        const BatchResult result = finishBatch(*process);
        QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
        QVERIFY2(result.out.contains(QStringLiteral("Gereed!")), qPrintable(result.out));
        QCOMPARE(result.counter(QStringLiteral("Overgeslagen")), 0);
        created += result.counter(QStringLiteral("Aangemaakt"));
    }
    QCOMPARE(created, runs * kLines + 2000);
    QCOMPARE(sqliteScalar(database, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(sqliteScalar(database, QStringLiteral("SELECT count(*) FROM ArtikelGroepstam")).toInt(), created + inserted);
    QCOMPARE(sqliteScalar(database, QStringLiteral("SELECT count(*) FROM (SELECT artg_Artikelgroep FROM ArtikelGroepstam "
                                                   "GROUP BY artg_Artikelgroep HAVING count(*) > 1)"))
                 .toInt(),
             0);
    QVERIFY(!QFile::exists(database + QStringLiteral("-wal.niet-toegepast")));
}

QTEST_GUILESS_MAIN(TestConcurrency)
#include "test_concurrency.moc"
