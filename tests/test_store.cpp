#include "store/recordset.h"
#include "store/sqlite_datetime.h"
#include "store/unit_of_work.h"
#include "support/test_database.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <cmath>

using namespace agi;
using Backend = TestDatabase::Backend;

Q_DECLARE_METATYPE(TestDatabase::Backend)

// How a test assigns a column's value: as any value, in the types the
// import's rules make, or as texts held only for now.
enum class Assigned { AsValues, InOwnTypes, AsViews };
Q_DECLARE_METATYPE(Assigned)

namespace {

const QString kLookup = QStringLiteral("Select * from ArtikelGroepstam \r\nwhere artg_artikelgroep=?\r\n");

bool sameValue(const QVariant &actual, const QVariant &expected)
{
    switch (expected.typeId()) {
    case QMetaType::Bool:
        return actual.toBool() == expected.toBool() && !actual.isNull();
    case QMetaType::Double:
        return qFuzzyCompare(actual.toDouble(), expected.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return actual.toLongLong() == expected.toLongLong() && !actual.isNull();
    case QMetaType::QDateTime:
        return QDateTime::fromString(actual.toString().replace(u' ', u'T'), Qt::ISODateWithMs) == expected.toDateTime()
            || actual.toDateTime() == expected.toDateTime();
    default:
        return actual.toString() == expected.toString();
    }
}

// A column's index in the recordset's table, -1 for a name it lacks.
int columnOf(const Recordset &rs, const char *name)
{
    return rs.table() ? rs.table()->indexOf(QString::fromLatin1(name)) : -1;
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void conversions_data();
    void conversions();
    void readsNull();
    void insertThenUpdate();
    void newRowStaysCurrentAfterWrite();
    void recordCountIsExact();
    void optimisticLockingRefusesChangedRow();
    void optimisticLockingRefusesDeletedRow();
    void unchangedValuesAreNotWritten_data();
    void unchangedValuesAreNotWritten();
    void yesNoChangesAreWritten();
    void reopenedRecordsetCarriesNothingOver();
    void sqliteDateTimesFollowTheirMoment();
    void operationsFailOnUnopenedRecordset();
    void refusedQueryFails();
    void missingTable();
    void missingSqliteFileIsNotCreated();
    void lockedSqliteDatabase();
    void ownCheckpointsKeepTheFileInPlace();
    void stoppedServerIsUnreachableThenBack();
    void sessionIsSerializable();
    void recordsetOutlivesReconnect();
    void unchangedColumnsAreNotWritten_data();
    void unchangedColumnsAreNotWritten();
    void finerDateTimesAreLocated_data();
    void finerDateTimesAreLocated();
    void unitOfWorkKeepsOnlyWhatItCommitted();
    void manyRowsInFewStatements();

private:
    void insertGroup(int number, const QString &merk = QStringLiteral("Merk"));

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<Store> store_;
};

void TestStore::initTestCase_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::newRow("sqlite") << Backend::Sqlite;
    QTest::newRow("postgresql-odbc") << Backend::Postgres;
}

void TestStore::init()
{
    QFETCH_GLOBAL(Backend, backend);
    AGI_REQUIRE_BACKEND(backend);
    dir_ = std::make_unique<QTemporaryDir>();
    db_ = std::make_unique<TestDatabase>(backend, dir_->path());
    store_ = std::make_unique<Store>(db_->installation(), db_->settings());
}

void TestStore::cleanup()
{
    store_.reset();
    db_.reset();
    dir_.reset();
}

void TestStore::insertGroup(int number, const QString &merk)
{
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {number});
    rs.AddNew();
    rs.Collect(columnOf(rs, "artg_Artikelgroep"), number);
    rs.Collect(columnOf(rs, "artg_Merk"), merk);
    rs.Collect(columnOf(rs, "TmsUpdate"), QDateTime::currentDateTime());
    rs.Update();
}

void TestStore::conversions_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("stored");

    const QVariant none;
    auto row = [](const char *name, const char *column, QVariant value, bool ok, QVariant stored) {
        QTest::newRow(name) << QString::fromLatin1(column) << value << ok << stored;
    };
    row("text", "artg_Merk", QStringLiteral("Michelin"), true, QStringLiteral("Michelin"));
    row("text of full length", "artg_Merk", QString(50, u'x'), true, QString(50, u'x'));
    row("accents after plain letters", "artg_Merk", QStringLiteral("Caf\u00E9 M\u00E9nard"), true, QStringLiteral("Caf\u00E9 M\u00E9nard"));
    row("accent first", "artg_Merk", QStringLiteral("\u00C9lan"), true, QStringLiteral("\u00C9lan"));
    row("full length of three-byte characters", "artg_Merk", QString(50, QChar(0x20AC)), true, QString(50, QChar(0x20AC)));
    row("text too long", "artg_Merk", QString(51, u'x'), false, none);
    row("short text too long", "artg_Merkkode", QStringLiteral("12345678901"), false, none);
    row("accents", "artg_Merk", QString::fromUtf8("Caf\u00E9 \u00C4"), true, QString::fromUtf8("Caf\u00E9 \u00C4"));
    row("integer into text", "artg_Merk", 12, true, QStringLiteral("12"));
    row("column name in another case", "ARTG_MERK", QStringLiteral("x"), true, QStringLiteral("x"));
    row("unknown column", "artg_Bestaatniet", QStringLiteral("x"), false, none);
    row("numeric text", "artg_Assortimentsgroep", QStringLiteral("12"), true, 12);
    row("numeric text half to even", "artg_Assortimentsgroep", QStringLiteral("12.5"), true, 12);
    row("numeric text half up to even", "artg_Assortimentsgroep", QStringLiteral("13.5"), true, 14);
    row("empty text into integer", "artg_Assortimentsgroep", QString(), false, none);
    row("two hyphens", "artg_Assortimentsgroep", QStringLiteral("1-2"), false, none);
    row("comma is no decimal point", "artg_Assortimentsgroep", QStringLiteral("1,5"), false, none);
    row("double into integer", "artg_GrtbkrekOmzet", 2.5, true, 2);
    row("integer", "artg_GrtbkrekOmzet", 8000, true, 8000);
    row("beyond 32 bits", "artg_GrtbkrekOmzet", 3e9, false, none);
    row("double rounded to the 32-bit top", "artg_GrtbkrekOmzet", 2147483647.4, true, 2147483647);
    row("double rounded past the 32-bit top", "artg_GrtbkrekOmzet", 2147483647.5, false, none);
    row("double at the 32-bit bottom", "artg_GrtbkrekOmzet", -2147483648.0, true, -2147483647 - 1);
    row("not a number into integer", "artg_GrtbkrekOmzet", std::nan(""), false, none);
    row("text beyond 32 bits", "artg_Assortimentsgroep", QStringLiteral("3000000000"), false, none);
    row("boolean into integer", "artg_Webgroep", true, true, 1);
    row("double", "artg_Inkoopkorting", 12.5, true, 12.5);
    row("text into double", "artg_Inkoopkorting", QStringLiteral("7.25"), true, 7.25);
    row("integer into double", "artg_MinimumWinstmarge", 3, true, 3.0);
    row("empty text into double", "artg_Inkoopkorting", QString(), false, none);
    row("boolean true", "artg_NietInBudget", true, true, true);
    row("boolean false", "artg_NietInBudget", false, true, false);
    row("integer 0 into bit", "artg_IsBandengroep", 0, true, false);
    row("integer 1 into bit", "artg_IsBandengroep", 1, true, true);
    row("integer 2 into bit", "artg_IsBandengroep", 2, false, none);
    row("date-time", "TmsCreate", QDateTime(QDate(2026, 12, 30), QTime(10, 11, 12, 345)), true,
        QDateTime(QDate(2026, 12, 30), QTime(10, 11, 12, 345)));
    row("number into date-time", "TmsCreate", 5, false, none);
}

void TestStore::conversions()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(QVariant, stored);

    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {77});
    rs.AddNew();
    rs.Collect(columnOf(rs, "artg_Artikelgroep"), 77);
    const auto failure = errorKindOf([&] { rs.Collect(rs.table()->indexOf(column), value); });
    QCOMPARE(failure.has_value(), !ok);
    rs.Update();
    QCOMPARE(db_->count(), 1);
    if (ok) {
        const QVariant actual = db_->scalar(QStringLiteral("SELECT %1 FROM ArtikelGroepstam").arg(column));
        QVERIFY2(sameValue(actual, stored), qPrintable(actual.toString()));
    }
}

void TestStore::readsNull()
{
    db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Merk) VALUES (5, 'A1')"));
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {5});
    QCOMPARE(rs.RecordCount(), 1);
    QVERIFY(rs.Fields(columnOf(rs, "artg_AldocLeverancierskode")).Value.isNull());
    QCOMPARE(rs.Fields(columnOf(rs, "artg_merk")).Value.toString(), QStringLiteral("A1"));
    QVERIFY(errorKindOf([&] { rs.Fields(columnOf(rs, "nope")); }).has_value());
}

void TestStore::insertThenUpdate()
{
    insertGroup(10, QStringLiteral("Eerste"));
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {10});
    QCOMPARE(rs.RecordCount(), 1);
    QCOMPARE(rs.Fields(columnOf(rs, "artg_Merk")).Value.toString(), QStringLiteral("Eerste"));
    rs.Collect(columnOf(rs, "artg_Omschrijving"), QStringLiteral("Banden"));
    rs.Collect(columnOf(rs, "TmsUpdate"), QDateTime::currentDateTime().addSecs(5));
    rs.Update();

    const auto rows = db_->rows(QStringLiteral("SELECT artg_Artikelgroep, artg_Merk, artg_Omschrijving FROM ArtikelGroepstam"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toInt(), 10);
    QCOMPARE(rows[0][1].toString(), QStringLiteral("Eerste"));
    QCOMPARE(rows[0][2].toString(), QStringLiteral("Banden"));

    // A second update on the same recordset starts from the stored values:
    // the row is found by the time stamp the first one wrote.
    rs.Collect(columnOf(rs, "artg_Merk"), QStringLiteral("Tweede"));
    rs.Collect(columnOf(rs, "TmsUpdate"), QDateTime::currentDateTime().addSecs(10));
    rs.Update();
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Merk FROM ArtikelGroepstam")).toString(), QStringLiteral("Tweede"));
}

// A new row stays the current row once written: it reads back as written,
// with Null in every column it was not given; a further new row on the same
// recordset starts from nothing.
void TestStore::newRowStaysCurrentAfterWrite()
{
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {20});
    const int group = columnOf(rs, "artg_Artikelgroep");
    const int merk = columnOf(rs, "artg_Merk");
    const int omschrijving = columnOf(rs, "artg_Omschrijving");
    const int stamp = columnOf(rs, "TmsUpdate");
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 3; ++i) {
        rs.AddNew();
        QVERIFY(rs.Fields(merk).Value.isNull());
        rs.Collect(group, 20 + i);
        if (i != 1)
            rs.Collect(merk, QStringLiteral("Merk %1").arg(i));
        rs.Collect(stamp, now);
        rs.Update();
        QCOMPARE(rs.RecordCount(), i + 1);
        QCOMPARE(rs.Fields(group).Value.toInt(), 20 + i);
        QCOMPARE(rs.Fields(merk).Value.isNull(), i == 1);
        QVERIFY(rs.Fields(omschrijving).Value.isNull());
    }
    QCOMPARE(rs.Fields(merk).Value.toString(), QStringLiteral("Merk 2"));
    const auto rows = db_->rows(
        QStringLiteral("SELECT artg_Artikelgroep, artg_Merk FROM ArtikelGroepstam ORDER BY artg_Artikelgroep"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0][1].toString(), QStringLiteral("Merk 0"));
    QVERIFY(rows[1][1].isNull());
    QCOMPARE(rows[2][1].toString(), QStringLiteral("Merk 2"));
}

void TestStore::recordCountIsExact()
{
    insertGroup(3);
    insertGroup(3);
    insertGroup(4);
    Recordset rs(*store_);
    for (auto [number, expected] : {std::pair{3, 2}, {4, 1}, {5, 0}}) {
        rs.Open(kLookup, db_->connectionText(), {number});
        QCOMPARE(rs.RecordCount(), expected);
    }
}

void TestStore::optimisticLockingRefusesChangedRow()
{
    insertGroup(20, QStringLiteral("Origineel"));
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {20});
    db_->exec(QStringLiteral("UPDATE ArtikelGroepstam SET artg_Merk = 'Ander programma'"));
    rs.Collect(columnOf(rs, "artg_Merk"), QStringLiteral("Import"));
    QCOMPARE(errorKindOf([&] { rs.Update(); }), std::optional(ErrorKind::RowNotLocated));
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Merk FROM ArtikelGroepstam")).toString(),
             QStringLiteral("Ander programma"));
}

void TestStore::optimisticLockingRefusesDeletedRow()
{
    insertGroup(21);
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {21});
    db_->exec(QStringLiteral("DELETE FROM ArtikelGroepstam"));
    rs.Collect(columnOf(rs, "artg_Merk"), QStringLiteral("Import"));
    QCOMPARE(errorKindOf([&] { rs.Update(); }), std::optional(ErrorKind::RowNotLocated));
    QCOMPARE(db_->count(), 0);
}

void TestStore::unchangedValuesAreNotWritten_data()
{
    QTest::addColumn<Assigned>("assigned");
    QTest::newRow("as values") << Assigned::AsValues;
    QTest::newRow("in the rules' own types") << Assigned::InOwnTypes;
    QTest::newRow("as views of the cells") << Assigned::AsViews;
}

void TestStore::unchangedValuesAreNotWritten()
{
    QFETCH(Assigned, assigned);
    const QString merk = QStringLiteral("Zelfde caf\u00E9");
    insertGroup(22, merk);
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {22});
    db_->exec(QStringLiteral("UPDATE ArtikelGroepstam SET artg_Merk = 'Ander programma', artg_Inkoopkorting = 7.5, "
                             "artg_Assortimentsgroep = 9, artg_NietInBudget = TRUE"));
    // Assigning the value the row had when read changes nothing, so the other
    // program's change is neither overwritten nor a conflict; not even after
    // another value was assigned first.
    const int merkColumn = columnOf(rs, "artg_Merk");
    const int discount = columnOf(rs, "artg_Inkoopkorting");
    const int range = columnOf(rs, "artg_Assortimentsgroep");
    const int budget = columnOf(rs, "artg_NietInBudget");
    const QString meanwhile = QStringLiteral("Tussendoor");
    const QString description = QStringLiteral("Nieuw");
    switch (assigned) {
    case Assigned::AsValues:
        rs.Collect(merkColumn, meanwhile);
        rs.Collect(merkColumn, merk);
        rs.Collect(discount, 3.25);
        rs.Collect(discount, 0.0);
        rs.Collect(range, 4);
        rs.Collect(range, 0);
        rs.Collect(budget, true);
        rs.Collect(budget, false);
        rs.Collect(columnOf(rs, "artg_Omschrijving"), description);
        break;
    case Assigned::InOwnTypes:
        rs.CollectText(merkColumn, meanwhile);
        rs.CollectText(merkColumn, merk);
        rs.CollectNumber(discount, 3.25);
        rs.CollectNumber(discount, 0);
        rs.CollectNumber(range, 4);
        rs.CollectNumber(range, 0.4); // rounds to what is stored
        rs.CollectYesNo(budget, true);
        rs.CollectYesNo(budget, false);
        rs.CollectText(columnOf(rs, "artg_Omschrijving"), description);
        break;
    case Assigned::AsViews:
        rs.CollectText(merkColumn, QStringView(meanwhile));
        rs.CollectText(merkColumn, QStringView(merk));
        rs.CollectText(discount, QStringView(u"3.25"));
        rs.CollectText(discount, QStringView(u"0"));
        rs.CollectText(range, QStringView(u"4"));
        rs.CollectText(range, QStringView(u"0"));
        rs.CollectText(columnOf(rs, "artg_Omschrijving"), QStringView(description));
        break;
    }
    rs.Update();
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Merk || '|' || artg_Omschrijving || '|' || artg_Inkoopkorting || '|' "
                                        "|| artg_Assortimentsgroep || '|' || "
                                        "CASE WHEN artg_NietInBudget THEN 'ja' ELSE 'nee' END FROM ArtikelGroepstam"))
                 .toString(),
             QStringLiteral("Ander programma|Nieuw|7.5|9|ja"));
    // The current row holds what was assigned, and what was read elsewhere.
    QCOMPARE(rs.Fields(columnOf(rs, "artg_Omschrijving")).Value.toString(), QStringLiteral("Nieuw"));
    QCOMPARE(rs.Fields(columnOf(rs, "artg_Merk")).Value.toString(), merk);
    QCOMPARE(rs.Fields(columnOf(rs, "artg_Artikelgroep")).Value.toInt(), 22);
    QCOMPARE(rs.Fields(discount).Value.toDouble(), 0.0);
    QCOMPARE(rs.Fields(range).Value.toInt(), 0);

    // A second change of the same row is located by the values it now holds.
    rs.Collect(columnOf(rs, "artg_Omschrijving"), QStringLiteral("Nieuwer"));
    rs.Update();
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Omschrijving FROM ArtikelGroepstam")).toString(), QStringLiteral("Nieuwer"));
}

// A yes/no column is stored as 0/1 (or a Boolean): assigning the other value
// is a change that must be written, assigning the same one is none.
void TestStore::yesNoChangesAreWritten()
{
    insertGroup(23);
    const QString read = QStringLiteral("SELECT CASE WHEN artg_NietInBudget THEN 'ja' ELSE 'nee' END FROM ArtikelGroepstam");
    for (bool value : {true, true, false, true}) {
        Recordset rs(*store_);
        rs.Open(kLookup, db_->connectionText(), {23});
        rs.Collect(columnOf(rs, "artg_NietInBudget"), value);
        rs.Update();
        QCOMPARE(db_->scalar(read).toString(), value ? QStringLiteral("ja") : QStringLiteral("nee"));
    }
}

// One recordset serves line after line: what was assigned to one row and
// not written is not written to the next, nor to the same row opened again.
void TestStore::reopenedRecordsetCarriesNothingOver()
{
    insertGroup(24, QStringLiteral("Vierentwintig"));
    insertGroup(25, QStringLiteral("Vijfentwintig"));
    Recordset rs(*store_);
    rs.recordWrites(true);
    rs.Open(kLookup, db_->connectionText(), {24});
    rs.CollectText(columnOf(rs, "artg_Merk"), QStringLiteral("Niet geschreven"));
    rs.CollectNumber(columnOf(rs, "artg_Inkoopkorting"), 12.5);
    rs.Close();
    QVERIFY(errorKindOf([&] { rs.CollectText(columnOf(rs, "artg_Merk"), QStringLiteral("x")); }).has_value());
    QVERIFY(errorKindOf([&] { rs.Update(); }).has_value());
    for (int group : {25, 24}) {
        rs.Open(kLookup, db_->connectionText(), {group});
        rs.CollectText(columnOf(rs, "artg_Omschrijving"), QStringLiteral("Nieuw"));
        rs.Update();
        QCOMPARE(rs.lastWrites().size(), size_t(1));
    }
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Merk FROM ArtikelGroepstam WHERE artg_Artikelgroep = 24")).toString(),
             QStringLiteral("Vierentwintig"));
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Merk FROM ArtikelGroepstam WHERE artg_Artikelgroep = 25")).toString(),
             QStringLiteral("Vijfentwintig"));
    QCOMPARE(db_->scalar(QStringLiteral("SELECT COUNT(*) FROM ArtikelGroepstam WHERE artg_Inkoopkorting <> 0")).toInt(), 0);
}

// The text of the last stamp is kept for the next: one instant in another
// offset, or the next millisecond, is written anew.
void TestStore::sqliteDateTimesFollowTheirMoment()
{
    const QDateTime utc(QDate(2026, 12, 31), QTime(9, 15, 30, 250), Qt::UTC);
    const QDateTime local(QDate(2026, 12, 31), QTime(10, 15, 30, 250), Qt::LocalTime);
    const std::pair<QDateTime, const char *> moments[] = {
        {utc.toOffsetFromUtc(3600), "2026-12-31 10:15:30.250"},
        {utc.toOffsetFromUtc(7200), "2026-12-31 11:15:30.250"},
        {utc, "2026-12-31 09:15:30.250"},
        {utc.toOffsetFromUtc(3600), "2026-12-31 10:15:30.250"},
        {utc.addMSecs(1).toOffsetFromUtc(3600), "2026-12-31 10:15:30.251"},
        {local, "2026-12-31 10:15:30.250"},
        {local, "2026-12-31 10:15:30.250"},
        {utc.addMSecs(1).toOffsetFromUtc(3600), "2026-12-31 10:15:30.251"},
        // One instant in two time zones, one after the other.
        {utc.toTimeZone(QTimeZone(3600)), "2026-12-31 10:15:30.250"},
        {utc.toTimeZone(QTimeZone(9 * 3600)), "2026-12-31 18:15:30.250"},
        {utc.toTimeZone(QTimeZone(3600)), "2026-12-31 10:15:30.250"},
        {utc, "2026-12-31 09:15:30.250"},
    };
    for (const auto &[moment, expected] : moments) {
        char text[kSqliteDateTimeLength];
        formatSqliteDateTime(moment, text);
        QCOMPARE(QByteArray(text, sizeof text), QByteArray(expected));
    }
}

void TestStore::operationsFailOnUnopenedRecordset()
{
    Recordset rs(*store_);
    QVERIFY(errorKindOf([&] { rs.RecordCount(); }).has_value());
    QVERIFY(errorKindOf([&] { rs.AddNew(); }).has_value());
    QVERIFY(errorKindOf([&] { rs.Collect(columnOf(rs, "artg_Merk"), QStringLiteral("x")); }).has_value());
    QVERIFY(errorKindOf([&] { rs.Update(); }).has_value());
    // An opened recordset without rows has no current row to change.
    rs.Open(kLookup, db_->connectionText(), {99});
    QVERIFY(errorKindOf([&] { rs.Collect(columnOf(rs, "artg_Merk"), QStringLiteral("x")); }).has_value());
}

void TestStore::refusedQueryFails()
{
    Recordset rs(*store_);
    QCOMPARE(errorKindOf([&] { rs.Open(QStringLiteral("Select * from ArtikelGroepstam where nope=?"), db_->connectionText(), {1}); }),
             std::optional(ErrorKind::Database));
    QVERIFY(!rs.isOpen());
    // The connection is still good for the next line.
    rs.Open(kLookup, db_->connectionText(), {1});
    QCOMPARE(rs.RecordCount(), 0);
}

void TestStore::missingTable()
{
    db_->exec(QStringLiteral("DROP TABLE ArtikelGroepstam"));
    Recordset rs(*store_);
    try {
        rs.Open(kLookup, db_->connectionText(), {1});
        QFAIL("expected a failure");
    } catch (const Error &e) {
        QCOMPARE(e.kind(), ErrorKind::DatabaseNotFound);
        QVERIFY2(e.message().contains(QStringLiteral("ArtikelGroepstam")), qPrintable(e.message()));
    }
}

void TestStore::missingSqliteFileIsNotCreated()
{
    QFETCH_GLOBAL(Backend, backend);
    if (backend != Backend::Sqlite)
        QSKIP("an SQLite matter");
    ConnectionSettings other = db_->settings();
    other.Databasenaam = QStringLiteral("bestaatniet");
    other.ConnectieString = buildConnectieString(other);
    Store missing(db_->installation(), other);
    Recordset rs(missing);
    try {
        rs.Open(kLookup, buildConnectieString(other), {1});
        QFAIL("expected a failure");
    } catch (const Error &e) {
        QCOMPARE(e.kind(), ErrorKind::DatabaseNotFound);
        QVERIFY2(e.message().contains(QStringLiteral("bestaatniet.sqlite")), qPrintable(e.message()));
    }
    QVERIFY(!QFileInfo::exists(QDir(dir_->path()).filePath(QStringLiteral("bestaatniet.sqlite"))));

    other.Databasenaam = QStringLiteral("../artikelgroep");
    other.ConnectieString = buildConnectieString(other);
    Store outside(db_->installation(), other);
    Recordset rsOutside(outside);
    QCOMPARE(errorKindOf([&] { rsOutside.Open(kLookup, buildConnectieString(other), {1}); }),
             std::optional(ErrorKind::DatabaseNotFound));
}

void TestStore::lockedSqliteDatabase()
{
    QFETCH_GLOBAL(Backend, backend);
    if (backend != Backend::Sqlite)
        QSKIP("an SQLite matter");
    insertGroup(30);
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {30});
    rs.Collect(columnOf(rs, "artg_Merk"), QStringLiteral("Import"));

    // Another program holds the write lock for longer than the busy timeout.
    QSqlQuery lock(db_->other());
    QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
    QVERIFY(lock.exec(QStringLiteral("UPDATE ArtikelGroepstam SET artg_Merkkode = 'X'")));
    QCOMPARE(errorKindOf([&] { rs.Update(); }), std::optional(ErrorKind::Busy));
    QVERIFY(lock.exec(QStringLiteral("COMMIT")));

    // Once the lock is gone, the row is found and stored as usual (the other
    // program changed a column this update does not touch).
    rs.Update();
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Merk || artg_Merkkode FROM ArtikelGroepstam")).toString(),
             QStringLiteral("ImportX"));
}

// The run's own checkpoints write the main file; that must not read as the
// file replaced, while a backup put in its place after them still does.
void TestStore::ownCheckpointsKeepTheFileInPlace()
{
    QFETCH_GLOBAL(Backend, backend);
    if (backend != Backend::Sqlite)
        QSKIP("an SQLite matter");
    const QString database = QDir(dir_->path()).filePath(QStringLiteral("artikelgroep.sqlite"));
    const QString backup = dir_->filePath(QStringLiteral("reservekopie.sqlite"));
    QVERIFY(QFile::copy(database, backup));
    Installation installation = db_->installation();
    installation.checkpointPages = 2;
    store_ = std::make_unique<Store>(installation, db_->settings());
    const qint64 sizeBefore = QFileInfo(database).size();
    for (int number = 1; number <= 200; ++number)
        insertGroup(number, QString(40, QChar(u'a' + number % 26)));
    QVERIFY2(QFileInfo(database).size() > sizeBefore, "no checkpoint wrote the file");
    QCOMPARE(db_->count(), 200);

    // Replaced by a backup while a line is written: still noticed (Windows
    // renames no file a program holds open).
#ifndef Q_OS_WIN
    db_->other().close();
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {201});
    rs.AddNew();
    rs.Collect(columnOf(rs, "artg_Artikelgroep"), 201);
    QVERIFY(QFile::rename(database, dir_->filePath(QStringLiteral("verplaatst.sqlite"))));
    QVERIFY(QFile::copy(backup, database));
    QCOMPARE(errorKindOf([&] { rs.Update(); }), std::optional(ErrorKind::FileSwapped));
#endif
}

// The store's session is serializable for every transaction it begins (set
// as the connection attribute at login), so that a line's lookup and write
// are one unit; the lookup reads the setting in the session itself.
void TestStore::sessionIsSerializable()
{
    QFETCH_GLOBAL(Backend, backend);
    if (backend != Backend::Postgres)
        QSKIP("a server matter");
    insertGroup(60);
    auto table = store_->table(db_->connectionText());
    std::vector<RowValues> rows;
    table->select(QStringLiteral("Select * from ArtikelGroepstam where artg_artikelgroep=? "
                                 "and current_setting('transaction_isolation') = 'serializable'"),
                  {60}, rows);
    QCOMPARE(rows.size(), size_t(1));
}

void TestStore::stoppedServerIsUnreachableThenBack()
{
    QFETCH_GLOBAL(Backend, backend);
    if (backend != Backend::Postgres)
        QSKIP("a server matter");
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {1});
    db_->other().close();
    QVERIFY(TestDatabase::serverCtl(QStringLiteral("stop")));
    // The store does not reconnect by itself: the lookup fails, and so does
    // a new connection while the server is down.
    QVERIFY(errorKindOf([&] { rs.Open(kLookup, db_->connectionText(), {1}); }).has_value());
    QVERIFY(!store_->answers());
    try {
        store_->reconnect();
        TestDatabase::serverCtl(QStringLiteral("start"));
        QFAIL("expected a failure");
    } catch (const Error &e) {
        QVERIFY(TestDatabase::serverCtl(QStringLiteral("start")));
        QCOMPARE(e.kind(), ErrorKind::DatabaseUnreachable);
        QVERIFY2(!e.message().contains(db_->settings().Wachtwoord), "the password leaked into the message");
    }
    store_->reconnect();
    rs.Open(kLookup, db_->connectionText(), {1});
    QCOMPARE(rs.RecordCount(), 0);
    QVERIFY(db_->other().open());
}

// A recordset that outlives the connection it was opened on (the store
// reconnected, or closed a swapped file) fails cleanly; the sanitizer build
// catches any read of what the reconnect freed.
void TestStore::recordsetOutlivesReconnect()
{
    insertGroup(40, QStringLiteral("Oud"));
    Recordset found(*store_);
    found.Open(kLookup, db_->connectionText(), {40});
    Recordset adding(*store_);
    adding.Open(kLookup, db_->connectionText(), {41});
    adding.AddNew();

    store_->reconnect();

    // What was read stays readable; nothing reaches the closed connection.
    QCOMPARE(found.Fields(columnOf(found, "artg_Merk")).Value.toString(), QStringLiteral("Oud"));
    found.Collect(columnOf(found, "artg_Merk"), QStringLiteral("Nieuw"));
    QCOMPARE(errorKindOf([&] { found.Update(); }), std::optional(ErrorKind::Database));
    adding.Collect(columnOf(adding, "artg_Artikelgroep"), 41);
    QCOMPARE(errorKindOf([&] { adding.Update(); }), std::optional(ErrorKind::Database));
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Merk FROM ArtikelGroepstam WHERE artg_Artikelgroep = 40")).toString(),
             QStringLiteral("Oud"));
    QCOMPARE(db_->count(QStringLiteral("artg_Artikelgroep = 41")), 0);

    // A recordset opened again works on the new connection.
    found.Open(kLookup, db_->connectionText(), {40});
    found.Collect(columnOf(found, "artg_Merk"), QStringLiteral("Nieuw"));
    found.Update();
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Merk FROM ArtikelGroepstam WHERE artg_Artikelgroep = 40")).toString(),
             QStringLiteral("Nieuw"));
}

// A unit of work keeps what it committed and nothing else, whatever its mode.
void TestStore::unitOfWorkKeepsOnlyWhatItCommitted()
{
    {
        UnitOfWork unit(*store_, CommitMode::PerLine);
        unit.beginLine();
        insertGroup(50);
        unit.commitLine();
        unit.beginLine();
        insertGroup(56); // written, never committed
        unit.beginLine();
        Recordset rs(*store_);
        rs.Open(kLookup, db_->connectionText(), {51});
        rs.AddNew();
        rs.Collect(columnOf(rs, "artg_Artikelgroep"), 51);
        // not written: the line's unit is left open
    }
    {
        UnitOfWork unit(*store_, CommitMode::Grouped);
        unit.beginLine();
        insertGroup(52);
        unit.commitLine();
        unit.beginLine();
        insertGroup(57); // its line never committed: rolled back to its savepoint
        unit.commitGroup();
        unit.beginLine();
        insertGroup(53); // in the group, never committed
        unit.commitLine();
    }
    {
        UnitOfWork unit(*store_, CommitMode::DryRun);
        unit.beginLine();
        insertGroup(54);
        unit.commitLine();
        unit.commitGroup(); // a dry run commits nothing
        unit.beginLine();
        insertGroup(55);
    }
    QCOMPARE(db_->count(QStringLiteral("artg_Artikelgroep IN (50, 52)")), 2);
    QCOMPARE(db_->count(QStringLiteral("artg_Artikelgroep IN (51, 53, 54, 55, 56, 57)")), 0);
}

// For every kind of column the import writes, a value assigned as the row
// already holds it is no change: it is not written, and another program's
// change to that column meanwhile neither fails the line nor is overwritten.
// (The values the ODBC driver reads back, a Boolean as an unsigned int for
// one, must be recognised as the same.)
void TestStore::unchangedColumnsAreNotWritten_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("otherProgram");
    QTest::addColumn<QString>("check");
    QTest::newRow("yes/no") << QStringLiteral("artg_NietInBudget") << QVariant(true)
                            << QStringLiteral("artg_NietInBudget = (1=0)")
                            << QStringLiteral("SELECT CASE WHEN artg_NietInBudget THEN 'ja' ELSE 'nee' END");
    QTest::newRow("whole number") << QStringLiteral("artg_Webgroep") << QVariant(7) << QStringLiteral("artg_Webgroep = 8")
                                  << QStringLiteral("SELECT artg_Webgroep");
    QTest::newRow("number") << QStringLiteral("artg_Inkoopkorting") << QVariant(12.5)
                            << QStringLiteral("artg_Inkoopkorting = 3.25") << QStringLiteral("SELECT artg_Inkoopkorting");
    QTest::newRow("text") << QStringLiteral("artg_Merkkode") << QVariant(QStringLiteral("MK"))
                          << QStringLiteral("artg_Merkkode = 'ander'") << QStringLiteral("SELECT artg_Merkkode");
}

void TestStore::unchangedColumnsAreNotWritten()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, otherProgram);
    QFETCH(QString, check);
    insertGroup(60);
    {
        Recordset rs(*store_);
        rs.Open(kLookup, db_->connectionText(), {60});
        rs.Collect(rs.table()->indexOf(column), value);
        rs.Update();
    }
    const QVariant before = db_->scalar(check + QStringLiteral(" FROM ArtikelGroepstam"));
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {60});
    db_->exec(QStringLiteral("UPDATE ArtikelGroepstam SET ") + otherProgram);
    const QVariant changedByOther = db_->scalar(check + QStringLiteral(" FROM ArtikelGroepstam"));
    QVERIFY(changedByOther != before);
    rs.Collect(rs.table()->indexOf(column), value);
    rs.Collect(columnOf(rs, "artg_Merk"), QStringLiteral("Import"));
    rs.Update();
    QCOMPARE(db_->scalar(check + QStringLiteral(" FROM ArtikelGroepstam")), changedByOther);
    QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Merk FROM ArtikelGroepstam")).toString(), QStringLiteral("Import"));
}

// A date-time kept finer than the driver reads it (PostgreSQL timestamp(6),
// like SQL Server's datetime2 and datetime) still locates its row, and a real
// change of it by another program is still noticed.
void TestStore::finerDateTimesAreLocated_data()
{
    QTest::addColumn<bool>("changedByOther");
    QTest::newRow("unchanged") << false;
    QTest::newRow("changed by another program") << true;
}

void TestStore::finerDateTimesAreLocated()
{
    QFETCH_GLOBAL(Backend, backend);
    QFETCH(bool, changedByOther);
    if (backend != Backend::Postgres)
        QSKIP("SQLite keeps the date-time text it was given");
    db_->exec(QStringLiteral("ALTER TABLE ArtikelGroepstam ALTER COLUMN TmsUpdate TYPE timestamp(6)"));
    db_->exec(QStringLiteral("INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Merk, TmsUpdate) "
                             "VALUES (70, 'Oud', '2026-12-30 10:11:12.123456')"));
    Recordset rs(*store_);
    rs.Open(kLookup, db_->connectionText(), {70});
    if (changedByOther)
        db_->exec(QStringLiteral("UPDATE ArtikelGroepstam SET TmsUpdate = '2026-12-30 10:11:13.5'"));
    rs.Collect(columnOf(rs, "artg_Merk"), QStringLiteral("Nieuw"));
    rs.Collect(columnOf(rs, "TmsUpdate"), QDateTime::currentDateTime());
    if (changedByOther) {
        QCOMPARE(errorKindOf([&] { rs.Update(); }), std::optional(ErrorKind::RowNotLocated));
        QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Merk FROM ArtikelGroepstam")).toString(), QStringLiteral("Oud"));
    } else {
        rs.Update();
        QCOMPARE(db_->scalar(QStringLiteral("SELECT artg_Merk FROM ArtikelGroepstam")).toString(), QStringLiteral("Nieuw"));
    }
}

QTEST_GUILESS_MAIN(TestStore)
// A group's held rows are written in statements of many rows, and changes
// in batches of statements, as many as a statement takes: more rows than
// one takes still all arrive, and an update batch counts the rows it found,
// one whose values another program changed meanwhile not among them.
void TestStore::manyRowsInFewStatements()
{
    auto table = store_->table(db_->connectionText());
    const TableInfo &info = *table->info();
    const int group = info.indexOf(QStringLiteral("artg_Artikelgroep"));
    const int merk = info.indexOf(QStringLiteral("artg_Merk"));
    constexpr int kRows = 2500;
    std::vector<HeldInsert> inserts;
    for (int i = 1; i <= kRows; ++i) {
        HeldInsert row{std::vector<ColumnValue>(info.columns.size()), ColumnFlags(qsizetype(info.columns.size()), 0)};
        row.values[size_t(group)] = ColumnValue(qint64(i));
        row.values[size_t(merk)] = ColumnValue(QStringLiteral("M%1").arg(i));
        row.assigned[group] = row.assigned[merk] = 1;
        inserts.push_back(std::move(row));
    }
    Database &database = store_->database();
    database.begin();
    table->insertMany(inserts);
    database.commit();
    QCOMPARE(db_->count(), kRows);

    std::vector<RowValues> rows;
    table->select(QStringLiteral("Select * from ArtikelGroepstam where artg_artikelgroep>?"), {0}, rows);
    QCOMPARE(rows.size(), size_t(kRows));
    // One row as if read before another program changed it.
    std::vector<HeldUpdate> updates;
    for (RowValues &row : rows) {
        if (row.value(group).toInt() == 1234)
            row.set(merk, QVariant(QStringLiteral("Ander")));
        HeldUpdate update{row, std::vector<ColumnValue>(info.columns.size()), ColumnFlags(qsizetype(info.columns.size()), 0)};
        update.values[size_t(merk)] = ColumnValue(QStringLiteral("N") + row.value(group).toString());
        update.changed[merk] = 1;
        updates.push_back(std::move(update));
    }
    database.begin();
    QCOMPARE(table->updateMany(updates), qint64(kRows - 1));
    database.commit();
    QCOMPARE(db_->count(QStringLiteral("artg_Merk LIKE 'N%'")), kRows - 1);
    QCOMPARE(db_->count(QStringLiteral("artg_Merk = 'N2500' AND artg_Artikelgroep = 2500")), 1);
    QCOMPARE(db_->count(QStringLiteral("artg_Merk = 'M1234'")), 1);
}

#include "test_store.moc"
