#include "import/import_run.h"
#include "source/line_reader.h"
#include "support/engine_fixture.h"
#include "support/fake_front_end.h"
#include "support/test_database.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace agi;

namespace {

// The peak resident memory of this process so far, in KiB.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// Longer runs, behind the "soak" label: memory stays bounded on large files,
// and a line beyond the limit is skipped whole without being held.
class TestSoak : public QObject, EngineFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void memoryDoesNotGrowWithTheFile();
    void lineBeyondTheLimitIsSkipped();

private:
    RunOutcome run(const QString &path);
};

void TestSoak::init()
{
    setUpEngine();
    frontEnd_.map(1, QStringLiteral("1"));
    frontEnd_.map(2, QStringLiteral("2"));
    frontEnd_.map(4, QStringLiteral("3"));
}

void TestSoak::cleanup()
{
    tearDownEngine(false);
}

RunOutcome TestSoak::run(const QString &path)
{
    frontEnd_.path = path;
    counters_ = RunCounters();
    // No report: the memory a run needs must not grow with the file.
    return runEngineWith({}, false);
}

void TestSoak::memoryDoesNotGrowWithTheFile()
{
    auto write = [&](const QString &name, int lines) {
        const QString path = dir_->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the source file");
        for (int i = 1; i <= lines; ++i)
            file.write(QByteArray::number(i) + ";Groep " + QByteArray::number(i) + ";" + QByteArray(40, 'm') + "\r\n");
        return path;
    };
    const QString small = write(QStringLiteral("klein.csv"), 20000);
    const QString large = write(QStringLiteral("groot.csv"), 200000);
    QCOMPARE(int(run(small).end), int(RunEnd::Completed));
    const long afterSmall = peakKiB();
    QCOMPARE(int(run(large).end), int(RunEnd::Completed));
    QCOMPARE(counters_.linesRead, 200000);
    QCOMPARE(counters_.created, 180000);
    QCOMPARE(counters_.updated, 20000);
    const long growth = peakKiB() - afterSmall;
    QVERIFY2(growth < 20 * 1024, qPrintable(QStringLiteral("the peak grew by %1 KiB").arg(growth)));
}

void TestSoak::lineBeyondTheLimitIsSkipped()
{
    const QString path = dir_->filePath(QStringLiteral("lang.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("6;Ervoor;M\r\n7;Een heel lange regel;");
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 100; ++i)
            file.write(block);
        file.write("\r\n8;Daarna;M\r\n");
    }
    const long before = peakKiB();
    QCOMPARE(int(run(path).end), int(RunEnd::Completed));
    QCOMPARE(counters_.linesRead, 3);
    QCOMPARE(counters_.created, 2);
    // The long line cannot be read (1), so it has no group number (1) and
    // goes to neither path (1); the line after it is imported.
    QCOMPARE(counters_.skipped, 3);
    QCOMPARE(db_->count(QStringLiteral("artg_Merk = 'M'")), 2);
    QCOMPARE(db_->count(QStringLiteral("artg_Artikelgroep = 7")), 0);
    // At most the limit is held, never the line.
    const long growth = peakKiB() - before;
    QVERIFY2(growth < 100 * 1024, qPrintable(QStringLiteral("the peak grew by %1 KiB").arg(growth)));
}

QTEST_GUILESS_MAIN(TestSoak)
#include "test_soak.moc"
