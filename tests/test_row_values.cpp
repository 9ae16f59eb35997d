/*
 * Builds one small row holding each kind of column and checks both ways out of it: compare(),
 * which answers Same, Different or Unknown, and value() with isNull(). sampleRow() makes a fresh
 * row for each use, so a test that changes its row can't affect another. The _data slot holds the
 * comparison cases, and the slot of the same name without _data runs once for each of them.
 */
#include "store/row_values.h"

#include <QtTest>

using agi::RowValues;
using Match = RowValues::Match;

// Lets Match be stored in a QVariant, which addColumn and QFETCH need to carry the expected
// answer.
Q_DECLARE_METATYPE(RowValues::Match)

// A row read from SQLite keeps its columns raw; comparing and reading them
// must give what the QVariant of each column would.
class TestRowValues : public QObject {
    Q_OBJECT

private slots:
    void compareRawColumns_data();
    void compareRawColumns();
    void readsBackEveryKind();
};

namespace {

// Columns 0..5: integer 7, float 2.5, two texts side by side in the shared
// buffer, an empty text, and Null.
RowValues sampleRow()
{
    // Column 5 is never set below, and that alone makes it the Null column.
    RowValues row(6);
    row.setInteger(0, 7);
    row.setFloat(1, 2.5);
    // In UTF-8 these 11 characters take 13 bytes, since each é needs two, so character and byte
    // counts differ for this column.
    const QByteArray first = QStringLiteral("Café Ménard").toUtf8();
    const QByteArray second = QByteArrayLiteral("Velgen");
    row.setText(2, first.constData(), first.size());
    row.setText(3, second.constData(), second.size());
    row.setText(4, "", 0);
    return row;
}

} // namespace

void TestRowValues::compareRawColumns_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Match>("expected");
    QTest::newRow("same whole number") << 0 << QVariant(qlonglong(7)) << Match::Same;
    QTest::newRow("other whole number") << 0 << QVariant(qlonglong(8)) << Match::Different;
    // A bool is compared as a number: true equals a stored 1, as the last test checks, but not a
    // 7.
    QTest::newRow("true against a stored 7") << 0 << QVariant(true) << Match::Different;
    QTest::newRow("whole number against float: convert") << 0 << QVariant(7.0) << Match::Unknown;
    QTest::newRow("same float") << 1 << QVariant(2.5) << Match::Same;
    QTest::newRow("other float") << 1 << QVariant(2.25) << Match::Different;
    QTest::newRow("same accented text") << 2 << QVariant(QStringLiteral("Café Ménard")) << Match::Same;
    QTest::newRow("text differing in an accent") << 2 << QVariant(QStringLiteral("Cafe Ménard")) << Match::Different;
    // In UTF-8 é and è share their first byte and differ only in the second, so a comparison must
    // look at the whole character.
    QTest::newRow("other accent after the same start") << 2 << QVariant(QStringLiteral("Café Mènard")) << Match::Different;
    QTest::newRow("accented text one longer") << 2 << QVariant(QStringLiteral("Café Ménards")) << Match::Different;
    QTest::newRow("accented text one shorter") << 2 << QVariant(QStringLiteral("Café Ménar")) << Match::Different;
    QTest::newRow("text longer than the stored bytes") << 3 << QVariant(QStringLiteral("Velgen!")) << Match::Different;
    QTest::newRow("second text, not the first") << 3 << QVariant(QStringLiteral("Velgen")) << Match::Same;
    QTest::newRow("prefix of a text") << 3 << QVariant(QStringLiteral("Velg")) << Match::Different;
    // A null QString counts as empty text and equals column 4, while the Null column below gives
    // Unknown even for empty text.
    QTest::newRow("empty text") << 4 << QVariant(QString()) << Match::Same;
    QTest::newRow("text against number: convert") << 3 << QVariant(qlonglong(1)) << Match::Unknown;
    QTest::newRow("Null: the caller decides") << 5 << QVariant(QStringLiteral("")) << Match::Unknown;
}

void TestRowValues::compareRawColumns()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(Match, expected);
    QCOMPARE(sampleRow().compare(column, value), expected);
}

void TestRowValues::readsBackEveryKind()
{
    RowValues row = sampleRow();
    QCOMPARE(row.value(0), QVariant(qlonglong(7)));
    QCOMPARE(row.value(1), QVariant(2.5));
    QCOMPARE(row.value(2), QVariant(QStringLiteral("Café Ménard")));
    QCOMPARE(row.value(3), QVariant(QStringLiteral("Velgen")));
    QVERIFY(!row.isNull(4));
    QVERIFY(row.isNull(5));
    QVERIFY(!row.value(5).isValid());

    // A value set later replaces the raw one, and is compared as itself.
    row.set(3, QStringLiteral("Banden"));
    // The second call replaces a value that was itself set, no longer a raw one.
    row.set(3, QStringLiteral("Sloten"));
    QCOMPARE(row.value(3), QVariant(QStringLiteral("Sloten")));
    QCOMPARE(row.compare(3, QStringLiteral("Sloten")), Match::Same);
    QCOMPARE(row.value(2), QVariant(QStringLiteral("Café Ménard")));
    // Setting an invalid QVariant keeps the column Null.
    row.set(5, QVariant());
    QVERIFY(row.isNull(5));

    const RowValues made = RowValues::fromValues({QVariant(qlonglong(1)), QVariant(), QVariant(QStringLiteral("x"))});
    QCOMPARE(made.value(2), QVariant(QStringLiteral("x")));
    QVERIFY(made.isNull(1));
    QCOMPARE(made.compare(0, QVariant(qlonglong(1))), Match::Same);

    RowValues bit(1);
    bit.setInteger(0, 1);
    QCOMPARE(bit.compare(0, QVariant(true)), Match::Same);
    QCOMPARE(bit.compare(0, QVariant(false)), Match::Different);
}

QTEST_APPLESS_MAIN(TestRowValues)
#include "test_row_values.moc"
