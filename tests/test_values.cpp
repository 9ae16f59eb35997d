/*
 * Checks the value helpers in agi: cleaners that filter cell text, the yes/no test, number reading
 * and rounding, cell splitting and small text functions. Qt Test runs the private slots one by
 * one; a slot with a twin ending in _data first has its table filled by that twin, then runs once
 * per row and fetches the columns by name. A refused input shows up as an Error with a kind, or as
 * an empty optional from plainNumber. The tests share no members, so each can be run alone.
 */
#include "values/cleaners.h"
#include "values/error.h"
#include "values/numbers.h"
#include "values/text.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cstdlib>

using namespace agi;

// Qt Test finds tests through the meta-object, so a function has to stay under private slots to be
// run. The _data twin is matched by name alone, so rename both together. Several slots carry the
// name of the function they test and hide it inside the class, which is why their bodies call it
// with agi:: in front.
class TestValues : public QObject {
    Q_OBJECT

private slots:
    void alleenNumeriek_data();
    void alleenNumeriek();
    void alleenGeldigeTekens_data();
    void alleenGeldigeTekens();
    void isJa_data();
    void isJa();
    void cleanersRefuseLongCells_data();
    void cleanersRefuseLongCells();
    void allowedSetIsExactly118Characters();
    void leadingNumber_data();
    void leadingNumber();
    void plainNumbersReadAsTheCLibraryReadsThem();
    void plainNumber_data();
    void plainNumber();
    void strictNumber_data();
    void strictNumber();
    void rounding_data();
    void rounding();
    void splitCells_data();
    void splitCells();
    void cellBeyondLastFails();
    void trimBlanksOnlyBlanks();
    void voegRegelToeEndsEveryLine();
};

void TestValues::alleenNumeriek_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("stops and hyphens stay") << "1-2.3.4" << "1-2.3.4";
    QTest::newRow("trailing hyphen") << "-12.5-" << "-12.5-";
    // The cleaner drops characters without looking at the number they form, so the result can have
    // another value: 12,50 becomes 1250 and 1e3 becomes 13. Hyphens and points stay wherever they
    // stand, even where no number results.
    QTest::newRow("comma goes") << "12,50" << "1250";
    QTest::newRow("blanks go") << " 12 " << "12";
    QTest::newRow("plus goes") << "+5" << "5";
    QTest::newRow("exponent letter goes") << "1e3" << "13";
    QTest::newRow("currency") << "EUR 7" << "7";
    QTest::newRow("letters only") << "abc" << "";
    // These are an Arabic-Indic one and a superscript two. QChar::isNumber accepts both, so this
    // row fails if the cleaner's digit test is widened from 0-9 to that.
    QTest::newRow("non-ascii digits go") << QString::fromUtf8("\u0661\u00B2") << "";
}

void TestValues::alleenNumeriek()
{
    QFETCH(QString, cell);
    QFETCH(QString, expected);
    QCOMPARE(AlleenNumeriek(cell), expected);
    // The reading form gives the same text, whether it copies or not; the
    // buffer may hold an earlier, longer result.
    QString buffer = QStringLiteral("0123456789012345678901234567890123456789");
    QCOMPARE(AlleenNumeriek(cell, buffer).toString(), expected);
}

void TestValues::alleenGeldigeTekens_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("apostrophe") << "O'Neill" << "ONeill";
    // Only the ampersand goes. The blanks on either side of it both stay, so two remain in a row;
    // nothing is collapsed or trimmed.
    QTest::newRow("ampersand") << "Smit & Zn." << "Smit  Zn.";
    QTest::newRow("double quotes") << "\"Extra\"" << "Extra";
    QTest::newRow("asterisk") << "50*50" << "5050";
    QTest::newRow("blanks stay") << " Band " << " Band ";
    QTest::newRow("accents in set") << QString::fromUtf8("CAF\u00C9 caf\u00E9") << QString::fromUtf8("CAF\u00C9 caf\u00E9");
    QTest::newRow("capital E grave") << QString::fromUtf8("\u00C8COLE") << "COLE";
    QTest::newRow("n tilde") << QString::fromUtf8("\u00D1and\u00FA") << QString::fromUtf8("and\u00FA");
    QTest::newRow("tab") << "twee\twoorden" << "tweewoorden";
    QTest::newRow("percent") << "100%" << "100%";
    QTest::newRow("euro and degree") << QString::fromUtf8("5\u20AC 20\u00B0") << "5 20";
    QTest::newRow("controls") << "a\r\nb\x01" << "ab";
}

void TestValues::alleenGeldigeTekens()
{
    QFETCH(QString, cell);
    QFETCH(QString, expected);
    QCOMPARE(AlleenGeldigeTekens(cell), expected);
    QString buffer = QStringLiteral("0123456789012345678901234567890123456789");
    QCOMPARE(AlleenGeldigeTekens(cell, buffer).toString(), expected);
}

void TestValues::isJa_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("expected");
    // A plain no is read as no without a warning; anything else that is not
    // a yes is read as no and warned about.
    QTest::addColumn<bool>("plainNo");
    // Quotes, apostrophes and an asterisk do not spoil a yes, and case does not matter in the
    // spellings listed. The third column is false because a yes may not also count as a plain no.
    for (const char *yes : {"Ja", "JA", "ja", "J", "Y", "Yes", "YES", "True", "TRUE", "1", "\"ja\"", "'J'", "Ja*", "WAAR", "waar", "Waar"})
        QTest::newRow(yes) << QString::fromLatin1(yes) << true << false;
    // An empty cell belongs here, so it reads as no without a warning. The row name puts the text
    // in brackets to keep that row recognisable in the output.
    for (const char *no : {"N", "n", "Nee", "NO", "False", "0", "ONWAAR", "onwaar", "\"nee\"", ""})
        QTest::newRow(qPrintable(QStringLiteral("plain no: [%1]").arg(QString::fromLatin1(no)))) << QString::fromLatin1(no) << false << true;
    // Near misses: surrounding blanks are not trimmed, so " J " is no yes although J is. Numbers
    // are compared as text too, so 01 and 1.0 fail where 1 passes.
    for (const char *no : {" J ", "ja ", "Yes!", "-1", "01", "1.0", "waar!", "x", "neen", "nee nee"})
        QTest::newRow(qPrintable(QStringLiteral("other: [%1]").arg(QString::fromLatin1(no)))) << QString::fromLatin1(no) << false << false;
}

void TestValues::isJa()
{
    QFETCH(QString, cell);
    QFETCH(bool, expected);
    QFETCH(bool, plainNo);
    QCOMPARE(IsJa(cell), expected);
    QCOMPARE(IsPlainNee(cell), plainNo);
}

void TestValues::cleanersRefuseLongCells_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("fails");
    // The longest accepted cell has 32766 characters; one more is already an overflow. Both sides
    // of the limit are tested so that a shift by one shows.
    QTest::newRow("32766") << 32766 << false;
    QTest::newRow("32767") << 32767 << true;
    QTest::newRow("100000") << 100000 << true;
}

void TestValues::cleanersRefuseLongCells()
{
    QFETCH(int, length);
    QFETCH(bool, fails);
    // Digits survive both cleaners, so the cell keeps its full length and the size check at the
    // end can expect exactly the input length.
    const QString cell(length, u'7');
    // Turns the outcome of a call into one int: -1 when it returns, otherwise the kind of the
    // Error. That way one comparison covers both accepted and refused lengths. Exceptions of other
    // types pass through and fail the test.
    auto kindOf = [](auto &&call) -> int {
        try {
            call();
            return -1;
        } catch (const Error &e) {
            return int(e.kind());
        }
    };
    const int expected = fails ? int(ErrorKind::Overflow) : -1;
    QCOMPARE(kindOf([&] { AlleenNumeriek(cell); }), expected);
    QCOMPARE(kindOf([&] { AlleenGeldigeTekens(cell); }), expected);
    QCOMPARE(kindOf([&] { IsJa(cell); }), expected);
    QString buffer;
    QCOMPARE(kindOf([&] { AlleenNumeriek(cell, buffer); }), expected);
    QCOMPARE(kindOf([&] { AlleenGeldigeTekens(cell, buffer); }), expected);
    // Not throwing is not enough; a cell just under the limit must also come back whole instead of
    // being cut short.
    if (!fails)
        QCOMPARE(AlleenNumeriek(cell).size(), length);
}

void TestValues::allowedSetIsExactly118Characters()
{
    int kept = 0;
    // Feeds every code unit below 0x3000 through the cleaner as a one-character string, so each
    // adds 1 if kept and 0 if dropped. The total alone would miss one character being swapped for
    // another; the rows of alleenGeldigeTekens pin down individual ones.
    for (char16_t c = 0; c < 0x3000; ++c)
        kept += AlleenGeldigeTekens(QString(QChar(c))).size();
    QCOMPARE(kept, 118);
    QCOMPARE(AlleenGeldigeTekens(QStringLiteral("\"&'*")), QString());
}

void TestValues::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    // Blanks between digits are skipped, so 1 000 reads as 1000 and 1 2 as 12. Reading ends at the
    // first character that cannot continue the number, and text without a leading number gives 0
    // instead of an error.
    QTest::newRow("blank inside") << "1 000" << 1000.0;
    QTest::newRow("comma stops") << "12,50" << 12.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    // The prefix picks the base, in either case for hex: 1F is 1*16 + 15 = 31, and octal 17 is 1*8
    // + 7 = 15.
    QTest::newRow("hex") << "&H1F" << 31.0;
    QTest::newRow("hex lower") << "&h1f" << 31.0;
    QTest::newRow("octal") << "&O17" << 15.0;
    QTest::newRow("lone hyphen") << "-" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("3x") << "3x" << 3.0;
    QTest::newRow("leading blanks and tabs") << " \t\n 3" << 3.0;
    QTest::newRow("negative") << "-12" << -12.0;
    QTest::newRow("sign then blank") << "- 5" << -5.0;
    QTest::newRow("plus") << "+7" << 7.0;
    QTest::newRow("fraction") << "0.5" << 0.5;
    QTest::newRow("point first") << ".25" << 0.25;
    QTest::newRow("exponent") << "1.5E3" << 1500.0;
    QTest::newRow("negative exponent") << "25e-1" << 2.5;
    // An E without digits after it is left out of the number, so the 4 before it still counts.
    QTest::newRow("exponent without digits") << "4E" << 4.0;
    QTest::newRow("1 2") << "1 2" << 12.0;
    // A carriage return ends the number, whereas the line feed among the leading blanks above is
    // skipped.
    QTest::newRow("CR stops") << "1\r2" << 1.0;
}

void TestValues::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(agi::leadingNumber(text), expected);
}

// Plain numbers have a shortcut of their own; every one of them, up to the
// longest it takes, must read as the C library reads the same text.
void TestValues::plainNumbersReadAsTheCLibraryReadsThem()
{
    // The fixed seed makes each run produce the same texts, so a failure can be repeated.
    QRandomGenerator random(20261230);
    for (int n = 0; n < 20000; ++n) {
        const int length = 1 + random.bounded(15);
        QString text;
        for (int d = 0; d < length; ++d)
            text += QChar(u'0' + random.bounded(10));
        // Two texts in three get a point, at any position including both ends. Texts such as .5
        // and 5. are not plain numbers, so the general reader is compared here as well.
        if (random.bounded(3) > 0)
            text.insert(random.bounded(length + 1), u'.');
        if (random.bounded(4) == 0)
            text.prepend(u'-');
        const double expected = std::strtod(text.toLatin1().constData(), nullptr);
        // Compared with != because QCOMPARE on doubles allows a small relative difference, while
        // here the last bit counts. The message prints 17 significant digits, enough to tell any
        // two different doubles apart.
        if (agi::leadingNumber(text) != expected)
            QFAIL(qPrintable(QStringLiteral("%1 read as %2, not %3")
                                 .arg(text)
                                 .arg(agi::leadingNumber(text), 0, 'g', 17)
                                 .arg(expected, 0, 'g', 17)));
    }
}

// What is a plain number and what is left to the general reader.
void TestValues::plainNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("hasPoint");
    QTest::newRow("whole") << "1234" << true << 1234.0 << false;
    QTest::newRow("decimal") << "-0.25" << true << -0.25 << true;
    // The point does not count towards the limit: 8 digits before it and 7 after make 15. The
    // sixteen-digit value below would still fit a double exactly, so that row tests the digit
    // count and not the size of the number.
    QTest::newRow("fifteen digits") << "12345678.9012345" << true << 12345678.9012345 << true;
    QTest::newRow("sixteen digits") << "1234567890123456" << false << 0.0 << false;
    QTest::newRow("empty") << "" << false << 0.0 << false;
    QTest::newRow("minus alone") << "-" << false << 0.0 << false;
    QTest::newRow("point first") << ".5" << false << 0.0 << false;
    QTest::newRow("minus point") << "-.5" << false << 0.0 << false;
    QTest::newRow("point last") << "5." << false << 0.0 << false;
    QTest::newRow("two points") << "1.2.3" << false << 0.0 << false;
    QTest::newRow("two minus signs") << "--1" << false << 0.0 << false;
    QTest::newRow("plus") << "+1" << false << 0.0 << false;
    QTest::newRow("blank") << " 1" << false << 0.0 << false;
    QTest::newRow("letter after") << "12a" << false << 0.0 << false;
    QTest::newRow("letter after the point") << "1.2x" << false << 0.0 << false;
}

void TestValues::plainNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, plain);
    QFETCH(double, expected);
    QFETCH(bool, hasPoint);
    // Starts as the opposite of the expected answer, so the check below passes only if plainNumber
    // really writes the flag.
    bool point = !hasPoint;
    const std::optional<double> read = agi::plainNumber(text, point);
    // Has to come before the dereference: a failed QCOMPARE leaves the function, so *read is
    // reached only when there is a value. For refused texts the other two columns are not looked
    // at.
    QCOMPARE(read.has_value(), plain);
    if (plain) {
        QCOMPARE(*read, expected);
        QCOMPARE(point, hasPoint);
    }
}

void TestValues::strictNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected");
    QTest::newRow("whole") << "3" << true << 3.0;
    QTest::newRow("blanks around") << "  3 " << true << 3.0;
    QTest::newRow("fraction") << "0.5" << true << 0.5;
    QTest::newRow("negative") << "-2" << true << -2.0;
    QTest::newRow("hex") << "&H10" << true << 16.0;
    // These last three rows are where strict and leading reading part: leadingNumber gives 0, 3
    // and 12 for the same texts. Blanks around the number are accepted, a blank inside it is not.
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("3x") << "3x" << false << 0.0;
    QTest::newRow("1 2") << "1 2" << false << 0.0;
}

void TestValues::strictNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, expected);
    try {
        QCOMPARE(agi::strictNumber(text), expected);
        // Needed because the refusal rows expect 0.0: a call that wrongly returned 0 would pass
        // the comparison and is caught only here.
        QVERIFY(ok);
    } catch (const Error &e) {
        QVERIFY2(!ok, qPrintable(e.message()));
        QCOMPARE(e.kind(), ErrorKind::TypeMismatch);
    }
}

void TestValues::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("expected");
    // Halves go to the even neighbour, not away from zero: 2.5 gives 2 but 3.5 gives 4, and -2.5
    // gives -2.
    QTest::newRow("2.5") << 2.5 << true << 2;
    QTest::newRow("3.5") << 3.5 << true << 4;
    QTest::newRow("-2.5") << -2.5 << true << -2;
    QTest::newRow("12.5") << 12.5 << true << 12;
    QTest::newRow("13.5") << 13.5 << true << 14;
    QTest::newRow("2.6") << 2.6 << true << 3;
    QTest::newRow("max") << 2147483647.0 << true << 2147483647;
    QTest::newRow("min") << -2147483648.0 << true << int(-2147483648LL);
    // The limit applies after rounding. 2147483647.5 lies between an odd and an even number, goes
    // to the even 2147483648, and that no longer fits in 32 bits.
    QTest::newRow("max plus a half rounds up") << 2147483647.5 << false << 0;
    QTest::newRow("beyond") << 3e9 << false << 0;
    QTest::newRow("below") << -2147483649.0 << false << 0;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << 0;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false << 0;
}

void TestValues::rounding()
{
    QFETCH(double, value);
    QFETCH(bool, ok);
    QFETCH(int, expected);
    try {
        QCOMPARE(roundToInt32(value), expected);
        QVERIFY(ok);
    } catch (const Error &e) {
        QVERIFY(!ok);
        QCOMPARE(e.kind(), ErrorKind::Overflow);
    }
}

void TestValues::splitCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("expected");
    // Empty text gives no cells at all, not one empty cell. Otherwise the number of cells is one
    // more than the number of separators, so a;b;c; yields four, the last one empty.
    QTest::newRow("empty text") << "" << ";" << QStringList{};
    QTest::newRow("empty separator") << "a;b" << "" << QStringList{"a;b"};
    QTest::newRow("trailing separator") << "a;b;c;" << ";" << QStringList{"a", "b", "c", ""};
    QTest::newRow("leading and double") << ";a;;b" << ";" << QStringList{"", "a", "", "b"};
    QTest::newRow("no separator") << "abc" << ";" << QStringList{"abc"};
    QTest::newRow("only separator") << ";" << ";" << QStringList{"", ""};
    QTest::newRow("quotes do not protect") << "\"a;b\";c" << ";" << QStringList{"\"a", "b\"", "c"};
    QTest::newRow("tab") << "a\tb; c" << "\t" << QStringList{"a", "b; c"};
    QTest::newRow("blanks kept") << " a ; b " << ";" << QStringList{" a ", " b "};
}

void TestValues::splitCells()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, expected);
    QCOMPARE(cellTexts(agi::splitCells(text, separator)), expected);
}

void TestValues::cellBeyondLastFails()
{
    const QString line = QStringLiteral("a;b");
    const Cells cells = agi::splitCells(line, u";");
    QCOMPARE(cellAt(cells, 1), u"b");
    // Indexes count from 0, so with two cells -1 and 2 are the nearest positions outside the range
    // on either side.
    for (qsizetype index : {qsizetype(-1), qsizetype(2)}) {
        try {
            cellAt(cells, index);
            QFAIL("expected a failure");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), ErrorKind::SubscriptOutOfRange);
        }
    }
    // Empty text has no cells, so even index 0 is out of range.
    QVERIFY_THROWS_EXCEPTION(Error, cellAt(agi::splitCells(QString(), u";"), 0));
}

void TestValues::trimBlanksOnlyBlanks()
{
    QCOMPARE(trimBlanks(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    // Only spaces are trimmed. The tab at the end stops the trimming, so the space before it stays
    // too.
    QCOMPARE(trimBlanks(QStringLiteral("\ta \t")), QStringLiteral("\ta \t"));
    QCOMPARE(trimBlanks(QStringLiteral("   ")), QString());
    QCOMPARE(leftCut(QStringLiteral("abcdef"), 3), QStringLiteral("abc"));
    // A text shorter than the requested length comes back as it is, without padding or an error.
    QCOMPARE(leftCut(QStringLiteral("ab"), 3), QStringLiteral("ab"));
}

void TestValues::voegRegelToeEndsEveryLine()
{
    QString message;
    VoegRegelToe(message, QStringLiteral("Controleer de ingaven."));
    // An empty line still adds its CR LF, which is how callers can put a blank line in a message.
    // Text already in the message is kept and the new line goes behind it.
    VoegRegelToe(message, QString());
    QCOMPARE(message, QStringLiteral("Controleer de ingaven.\r\n\r\n"));
}

// Supplies main with a QCoreApplication and no GUI, so the tests run without a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file, and its
// meta-object code needs the full class definition above it.
QTEST_GUILESS_MAIN(TestValues)
#include "test_values.moc"
