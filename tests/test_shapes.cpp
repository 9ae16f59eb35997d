#include "support/batch_process.h"
#include "support/csv_reader.h"
#include "support/export_shapes.h"
#include "support/test_database.h"
#include "support/workbook_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// One table typed into a spreadsheet program and exported in each of its
// text shapes: with --herkennen alone every export imports exactly what the
// workbook itself gives; without it the settings read the file as they
// always did, and the one shape warning says so.
class TestShapes : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recognisedExportImportsAsTheWorkbook_data();
    void recognisedExportImportsAsTheWorkbook();
    void unrecognisedShapeIsWarnedOf_data();
    void unrecognisedShapeIsWarnedOf();
    void flagsGoBeforeTheRecognisedShape();

private:
    QList<QVariantList> stored();
    QString write(const QString &name, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TestDatabase> db_;
};

void TestShapes::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    db_ = std::make_unique<TestDatabase>(TestDatabase::Backend::Sqlite, dir_->path());
    db_->writeConnectionFile();
}

void TestShapes::cleanup()
{
    db_.reset();
    dir_.reset();
}

QList<QVariantList> TestShapes::stored()
{
    return db_->rows(QStringLiteral("SELECT artg_Artikelgroep, artg_Omschrijving, artg_Inkoopkorting, artg_NietInBudget "
                                    "FROM ArtikelGroepstam ORDER BY artg_Artikelgroep"));
}

QString TestShapes::write(const QString &name, const QByteArray &bytes)
{
    const QString path = dir_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the source file");
    return path;
}

namespace {

// The table as a workbook: numbers and yes/no as the program types them.
void writeWorkbook(const QString &path)
{
    QByteArray rows = workbook_files::xlsxTextRow(1, export_shapes::header());
    int r = 1;
    for (const export_shapes::Row &row : export_shapes::rows()) {
        const QByteArray n = QByteArray::number(++r);
        QByteArray description = row.description.toUtf8();
        description.replace("&", "&amp;").replace("<", "&lt;").replace("\"", "&quot;");
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + QByteArray::number(row.group) + "</v></c>"
                + "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + description + "</t></is></c>"
                + "<c r=\"C" + n + "\"><v>" + QByteArray::number(row.discount, 'g', 15) + "</v></c>"
                + "<c r=\"D" + n + "\" t=\"b\"><v>" + (row.excluded ? "1" : "0") + "</v></c></row>";
    }
    workbook_files::writeXlsx(path, {{QStringLiteral("Blad1"), rows}});
}

} // namespace

void TestShapes::recognisedExportImportsAsTheWorkbook_data()
{
    QTest::addColumn<int>("shape");
    for (int i = 0; i < export_shapes::shapes().size(); ++i)
        QTest::newRow(export_shapes::shapes()[i].name) << i;
}

void TestShapes::recognisedExportImportsAsTheWorkbook()
{
    QFETCH(int, shape);
    // What the workbook gives.
    const QString book = dir_->filePath(QStringLiteral("groepen.xlsx"));
    writeWorkbook(book);
    const BatchResult fromBook = runBatch(dir_->path(), book, export_shapes::columnFlags() + QStringList{QStringLiteral("--kopregels"), QStringLiteral("1")});
    QVERIFY2(fromBook.exitCode == 0, qPrintable(fromBook.err));
    const QList<QVariantList> expected = stored();
    QCOMPARE(expected.size(), export_shapes::rows().size());
    QCOMPARE(expected[3][3].toInt(), 1);
    db_->exec(QStringLiteral("DELETE FROM ArtikelGroepstam"));

    const export_shapes::Shape &made = export_shapes::shapes()[shape];
    const QString path = write(QStringLiteral("export.txt"), export_shapes::exportBytes(made));
    const BatchResult result = runBatch(dir_->path(), path, export_shapes::columnFlags() + QStringList{QStringLiteral("--herkennen"), QStringLiteral("--streng")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY2(result.err.startsWith(QStringLiteral("Herkend: ")), qPrintable(result.err));
    // Nothing skipped, and no warning but those the workbook gives too (the
    // text cleaner's) and a thousands separator dropped from a number.
    QVERIFY2(!result.err.contains(QStringLiteral("Overgeslagen per reden")), qPrintable(result.err));
    const QString warnings = result.err.section(QStringLiteral("Waarschuwingen per reden: "), 1).section(u'\n', 0, 0);
    QStringList reasons;
    for (const QString &part : warnings.split(QStringLiteral(", "), Qt::SkipEmptyParts))
        reasons.append(part.section(QStringLiteral(" × "), 1).section(QStringLiteral(" ("), 0, 0));
    reasons.removeAll(QStringLiteral("tekens uit het getal weggelaten"));
    QCOMPARE(reasons, (QStringList{QStringLiteral("niet toegestane tekens verwijderd")}));
    QVERIFY(fromBook.err.contains(QStringLiteral("niet toegestane tekens verwijderd")));
    QCOMPARE(result.counter(QStringLiteral("Aangemaakt")), export_shapes::rows().size());
    QCOMPARE(stored(), expected);
}

void TestShapes::unrecognisedShapeIsWarnedOf_data()
{
    QTest::addColumn<int>("shape");
    for (int i = 0; i < export_shapes::shapes().size(); ++i)
        QTest::newRow(export_shapes::shapes()[i].name) << i;
}

// Without recognition the settings hold: the file reads as before, plus one
// warning before the first line and one report entry on line 0; --streng
// ends before anything is stored.
void TestShapes::unrecognisedShapeIsWarnedOf()
{
    QFETCH(int, shape);
    const export_shapes::Shape &made = export_shapes::shapes()[shape];
    const QString path = write(QStringLiteral("export.txt"), export_shapes::exportBytes(made));
    const QString report = dir_->filePath(QStringLiteral("verslag.csv"));
    const BatchResult strict = runBatch(dir_->path(), path, export_shapes::columnFlags() + QStringList{QStringLiteral("--streng"), QStringLiteral("--verslag"), report});
    QCOMPARE(strict.exitCode, 1);
    QVERIFY2(strict.err.startsWith(QStringLiteral("Let op: dit bestand lijkt ")), qPrintable(strict.err));
    QVERIFY(strict.err.contains(QStringLiteral("; gebruik --herkennen of de leesopties.\n")));
    QCOMPARE(strict.out, QString());
    QCOMPARE(db_->count(), 0);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = readCsv(QString::fromUtf8(file.readAll().mid(3)));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].value(0), QStringLiteral("0"));
    QCOMPARE(rows[1].value(5), QStringLiteral("vorm-wijkt-af"));

    // Without --streng the run reads the file as the settings say.
    const BatchResult plain = runBatch(dir_->path(), path, export_shapes::columnFlags());
    QCOMPARE(plain.exitCode, 0);
    QCOMPARE(plain.err.count(QStringLiteral("Let op: dit bestand lijkt")), 1);
    QVERIFY(plain.err.contains(QStringLiteral("vorm wijkt af")) || plain.err.contains(QStringLiteral("andere vorm")));
    QVERIFY(plain.out.endsWith(QStringLiteral("Gereed!\n")));
}

// A flag beside --herkennen goes first; the rest is recognised.
void TestShapes::flagsGoBeforeTheRecognisedShape()
{
    const QString path = write(QStringLiteral("export.txt"), export_shapes::exportBytes(export_shapes::shapes()[0]));
    const BatchResult result = runBatch(dir_->path(), path, export_shapes::columnFlags() + QStringList{QStringLiteral("--herkennen"), QStringLiteral("--kopregels"), QStringLiteral("0")});
    QCOMPARE(result.exitCode, 0);
    // The header line is read as data: its group cell holds no digit.
    QCOMPARE(result.counter(QStringLiteral("Voortgang")), export_shapes::rows().size() + 1);
    QCOMPARE(result.counter(QStringLiteral("Aangemaakt")), export_shapes::rows().size());
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Inkoopkorting FROM ArtikelGroepstam WHERE artg_Artikelgroep = 101")).toDouble(), 12.5);
}

QTEST_GUILESS_MAIN(TestShapes)
#include "test_shapes.moc"
