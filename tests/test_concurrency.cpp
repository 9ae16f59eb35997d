#include "support/batch_process.h"
#include "support/test_database.h"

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

QTEST_GUILESS_MAIN(TestConcurrency)
#include "test_concurrency.moc"
