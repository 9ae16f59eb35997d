/*
 * Checks how source text files are decoded, cut into lines, counted, previewed and recognised by
 * shape. Most tests write a byte array to a fresh temporary file and give its path to the code
 * under test, so the bytes go through real file reading with its block edges. LineReader is the
 * common yardstick: the tests compare what it returns, and where it ends up, with fixed
 * expectations, with countLines and with the preview. Inputs sit in the _data methods, whose
 * columns must match the QFETCH names and types in the test they feed. Failures of the code under
 * test arrive as Error exceptions, told apart by their kind.
 */
#include "source/code_page.h"
#include "source/file_shape.h"
#include "source/line_reader.h"
#include "source/preview.h"
#include "source/quoted_records.h"
#include "values/error.h"

#include "support/export_shapes.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace agi;

// Qt Test runs each private slot as a test and pairs it by name with its _data slot, once per row.
// One object serves the whole run, so dir_ and files_ carry over from test to test.
class TestSource : public QObject {
    Q_OBJECT

private slots:
    void quotedCellsSpanLines_data();
    void quotedCellsSpanLines();
    void readsLines_data();
    void readsLines();
    void decodesEveryByteAsItsCodePage_data();
    void decodesEveryByteAsItsCodePage();
    void exportShapesAreRecognised_data();
    void exportShapesAreRecognised();
    void shapeLeftOpen_data();
    void shapeLeftOpen();
    void utf16IsDecodedBeforeCutting_data();
    void utf16IsDecodedBeforeCutting();
    void crLfSplitAcrossBlocks_data();
    void crLfSplitAcrossBlocks();
    void lineCountAtEveryOffset_data();
    void lineCountAtEveryOffset();
    void lineBeyondTheLimitIsSkipped_data();
    void lineBeyondTheLimitIsSkipped();
    void previewShowsALongLineEmpty();
    void missingFileFails();
    void unknownEncodingFails();
    void separator_data();
    void separator();
    void previewShowsFirstLines();
    void previewOfEmptyFile();

private:
    // Returns the path of a new file holding exactly these bytes; the file stays until the test
    // object is destroyed.
    QString write(const QByteArray &bytes);
    // Removes the directory and the fixtures in it on destruction, so a path from write() holds
    // only as long as this object.
    QTemporaryDir dir_;
    // Number of fixtures written so far; it keeps their names apart.
    int files_ = 0;
};

QString TestSource::write(const QByteArray &bytes)
{
    // Counting before use gives f1.txt, f2.txt and so on, so a later row never overwrites or
    // reopens an earlier fixture.
    const QString path = dir_.filePath(QStringLiteral("f%1.txt").arg(++files_));
    QFile file(path);
    // QVERIFY returns without a value and so cannot be used in a method that returns a string;
    // qFatal ends the run instead. The size check also catches a short write.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    // The QFile closes, and so flushes, as it goes out of scope, before the caller can open the
    // path.
    return path;
}

// Rules for line ends: CR, LF and CR LF each end one line, and a line end at the end of the file
// starts no further line. So "\r\n" is one empty line, while an empty file has none.
void TestSource::readsLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("LF alone") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("final line without end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("lone CR at end") << QByteArray("a\r") << QStringList{"a"};
    QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("empty lines") << QByteArray("\r\n\r\nx") << QStringList{"", "", "x"};
    // Only CR followed by LF makes a pair. Here LF ends "a" and CR ends an empty line; in the next
    // row the first CR ends "a" and the CR LF after it ends the empty line.
    QTest::newRow("LF then CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("mixed") << QByteArray("a\rb\nc\r\nd") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("windows-1252") << QByteArray("\x80 caf\xE9\r\n") << QStringList{QString::fromUtf8("\u20AC caf\u00E9")};
    // Wherever it stands in a line, past other high bytes or not.
    QTest::newRow("windows-1252 in a later word") << QByteArray("caf\xE9 1234\x9F\xE9 5678\r\n")
                                                  << QStringList{QString::fromUtf8("caf\u00E9 1234\u0178\u00E9 5678")};
    QTest::newRow("windows-1252 at the end") << QByteArray("0123456789\x80\r\n")
                                             << QStringList{QString::fromUtf8("0123456789\u20AC")};
    // The literal is split because a hex escape takes in as many hex digits as follow: unsplit,
    // the c, a and f of "caf" would become part of \xBF.
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\n")
                               << QStringList{QString::fromUtf8("caf\u00E9")};
    // Without a mark the bytes C3 and A9 are two characters of the code page, not one accented
    // letter; LineReader does not guess UTF-8 from the contents.
    QTest::newRow("utf-8 without bom is the code page") << QByteArray("caf\xC3\xA9")
                                                        << QStringList{QString::fromUtf8("caf\u00C3\u00A9")};
    QTest::newRow("bom only") << QByteArray("\xEF\xBB\xBF") << QStringList{};
    // The length 6 must be given: built from the literal alone, the array would stop at the NUL
    // and hold just "a".
    QTest::newRow("NUL bytes stay") << QByteArray("a\0b\r\nc", 6) << QStringList{QString(QChar(u'a')) + QChar(0) + u'b', "c"};
    QTest::newRow("undefined 1252 byte") << QByteArray("\x81") << QStringList{QString(QChar(0x81))};
}

void TestSource::readsLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const QString path = write(bytes);
    LineReader reader;
    reader.open(path);
    QStringList lines;
    while (!reader.atEnd())
        lines.append(reader.readLine());
    // Comes before the loop because a failed QCOMPARE leaves the method, which keeps expected[i]
    // within range.
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // An undefined Windows-1252 byte may decode as itself or as U+FFFD.
        if (expected[i] == QString(QChar(0x81)))
            QVERIFY(lines[i] == expected[i] || lines[i] == QString(QChar(0xFFFD)));
        else
            QCOMPARE(lines[i], expected[i]);
    }
    // countLines goes over the file separately from the reader, so the two must agree on what ends
    // a line.
    QCOMPARE(countLines(path), qint64(expected.size()));
    // At the end the consumed bytes equal the file size, so line ends and a byte-order mark count
    // too: the file with just a mark gives no lines but 3 bytes.
    QCOMPARE(reader.bytesConsumed(), qint64(bytes.size()));
}

void TestSource::decodesEveryByteAsItsCodePage_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("windows-1252") << QByteArray("windows-1252");
    QTest::newRow("ISO-8859-1") << QByteArray("ISO-8859-1");
    QTest::newRow("IBM850, unlike Latin-1") << QByteArray("IBM850");
}

// Each byte on a line of its own, after plain ASCII, after an accent and
// inside a long line, and all of them on one line: read as the code page's own decoder reads them.
void TestSource::decodesEveryByteAsItsCodePage()
{
    QFETCH(QByteArray, encoding);
    // Qt's own decoder where it knows the code page (on Windows: the system's).
    CodePageDecoder reference(encoding);
    // Skips only the current row; the other code pages are still tested.
    if (!reference.isValid())
        QSKIP("this system does not know the code page");
    QList<QByteArray> lines;
    QByteArray all;
    // CR and LF are left out because they would cut the line they stand in, and NUL because the
    // loop starts at 1. That leaves 253 byte values, four lines for each, and one line with all of
    // them.
    for (int b = 1; b < 256; ++b) {
        if (b == '\r' || b == '\n')
            continue;
        const QByteArray byte(1, char(b));
        // In the last form the byte stands at offset 17 of 38, with plain ASCII on both sides, so
        // decoding that handles several bytes at a time meets it away from the line's edges.
        lines << byte << "abc" + byte << "\xE9" + byte << QByteArray(17, 'x') + byte + QByteArray(20, 'y');
        all.append(char(b));
    }
    lines << all;
    // The file starts with byte 0x01, so it cannot be taken for one with a byte-order mark. The
    // last line has no line end, and the reader must still return it.
    const QString path = write(lines.join("\r\n"));
    LineReader reader(encoding);
    reader.open(path);
    for (const QByteArray &line : lines)
        QCOMPARE(reader.readLine(), reference.decode(line));
    QVERIFY(reader.atEnd());
}

void TestSource::exportShapesAreRecognised_data()
{
    QTest::addColumn<int>("shape");
    // The row carries an index, which the test looks up again, so shapes() must give the same
    // order on both calls.
    for (int i = 0; i < export_shapes::shapes().size(); ++i)
        QTest::newRow(export_shapes::shapes()[i].name) << i;
}

// Each shape a spreadsheet program exports is recognised as the shape it
// is, every aspect settled.
void TestSource::exportShapesAreRecognised()
{
    QFETCH(int, shape);
    const export_shapes::Shape &made = export_shapes::shapes()[shape];
    const FileShape got = recogniseFile(write(export_shapes::exportBytes(made)), kDefaultEncoding);
    QCOMPARE(got.separator, made.separator);
    QCOMPARE(got.quotedCells, true); // a description holds a line break
    QVERIFY(got.quotesMatter);
    QCOMPARE(got.decimalComma, made.dutch);
    QCOMPARE(got.titleLines, made.titleLines);
    // Encoding names are compared without regard to case, since their spelling may differ between
    // recogniser and fixture.
    QCOMPARE(got.encoding.toLower(), made.encoding.toLower());
    // A right value is not enough: a default that happens to match would leave its flag unset and
    // fail here.
    QVERIFY(got.separatorSure && got.quotesSure && got.decimalSure && got.titlesSure && got.encodingSure);
    // The description names it all.
    QVERIFY2(got.description().startsWith(separatorName(made.separator) + QStringLiteral(", cellen tussen aanhalingstekens, ")),
             qPrintable(got.description()));
}

// The last column lists the open aspects in a fixed order: separator, titles, decimal, encoding.
// It must follow the order in which shapeLeftOpen() appends them, as the joined text is compared
// whole. The description still names a value for an aspect left open.
void TestSource::shapeLeftOpen_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("open"); // the aspects left open
    QTest::newRow("one column") << QByteArray("1\r\n2\r\n3\r\n") << "puntkomma, decimale punt, geen kopregels, windows-1252"
                                << "separator titles decimal encoding";
    // Cut at the semicolon the first line gives "1" and "2,5", cut at the comma "1;2" and "5": two
    // cells either way on both lines, so the separator stays open.
    QTest::newRow("two separators cut alike") << QByteArray("1;2,5\r\n2;3,5\r\n") << "puntkomma, decimale komma, geen kopregels, windows-1252"
                                              << "separator titles encoding";
    // Two numbers have a comma and two a point, so the decimal sign falls back to the point and
    // stays open. The separator is settled: semicolons give three cells, commas two.
    QTest::newRow("numbers that vote both ways") << QByteArray("1;2,5;3.5\r\n2;3,5;4.5\r\n") << "puntkomma, decimale punt, geen kopregels, windows-1252"
                                                 << "decimal encoding";
    QTest::newRow("ASCII only: any code page reads it alike") << QByteArray("Groep;Naam\r\n1;a\r\n2;b\r\n")
                                                              << "puntkomma, decimale punt, 1 kopregel, windows-1252" << "decimal encoding";
    // In UTF-8, E9 must be followed by continuation bytes; here a CR follows, which rules UTF-8
    // out and settles the encoding.
    QTest::newRow("bytes that are no UTF-8") << QByteArray("1;caf\xE9\r\n2;b\r\n") << "puntkomma, decimale punt, geen kopregels, windows-1252"
                                             << "decimal";
    // E2 82 are the first two of a three-byte character. Running out of bytes at the end of the
    // file does not count against UTF-8, and the complete C3 A9 before it settles the encoding.
    QTest::newRow("a cut-off UTF-8 character at the end") << QByteArray("1;caf\xC3\xA9\r\n2;\xE2\x82")
                                                          << "puntkomma, decimale punt, geen kopregels, UTF-8" << "decimal";
    QTest::newRow("empty file") << QByteArray() << "puntkomma, decimale punt, geen kopregels, windows-1252"
                                << "separator titles decimal encoding";
}

// What the lines do not settle is left open, so that no warning rests on it.
void TestSource::shapeLeftOpen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, description);
    QFETCH(QString, open);
    const FileShape got = recogniseFile(write(bytes), kDefaultEncoding);
    QCOMPARE(got.description(), description);
    QStringList left;
    if (!got.separatorSure)
        left.append(QStringLiteral("separator"));
    if (!got.titlesSure)
        left.append(QStringLiteral("titles"));
    if (!got.decimalSure)
        left.append(QStringLiteral("decimal"));
    if (!got.encodingSure)
        left.append(QStringLiteral("encoding"));
    QCOMPARE(left.join(u' '), open);
}

// A byte-order mark wins over the code page set, as the first two rows show; without one the name
// decides, in either case of letters.
void TestSource::utf16IsDecodedBeforeCutting_data()
{
    QTest::addColumn<QByteArray>("encoding"); // the code page set
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<bool>("marked");
    QTest::newRow("LE with a mark, any code page") << QByteArray("windows-1252") << false << true;
    QTest::newRow("BE with a mark, any code page") << QByteArray("windows-1252") << true << true;
    QTest::newRow("UTF-16LE named, no mark") << QByteArray("UTF-16LE") << false << false;
    QTest::newRow("UTF-16BE named, no mark") << QByteArray("utf-16be") << true << false;
    QTest::newRow("UTF-16 named, no mark: little-endian") << QByteArray("UTF-16") << false << false;
}

// Every line of a UTF-16 file is read right: characters whose bytes hold
// 0x0A or 0x0D end no line, a character split by a block edge is whole.
void TestSource::utf16IsDecodedBeforeCutting()
{
    QFETCH(QByteArray, encoding);
    QFETCH(bool, bigEndian);
    QFETCH(bool, marked);
    // U+0D0A and U+010A hold a line-end byte; the emoji is a surrogate pair
    // that the first 1 MiB block ends inside.
    const QString emoji = QString::fromUtf8("\U0001F697");
    // One x fewer when there is a mark, which itself takes one 16-bit unit, so the emoji has the
    // same file offset in each row.
    const QString longLine = QString(marked ? 524286 : 524287, u'x') + emoji;
    // In little-endian order U+0D0A U+010A are the bytes 0A 0D 0A 01. Cutting the raw bytes before
    // decoding would find line ends there and break this line.
    const QStringList expected{QString::fromUtf8("Groep;Omschrijving"), QString::fromUtf8("1;caf\u00E9 \u20AC \u0D0A\u010A"), longLine,
                               QStringLiteral(""), QStringLiteral("3;laatste")};
    // The empty line expected[3] comes from "\r\r\n": the first CR ends the long line, the CR LF
    // after it ends an empty one. The last line has no end, so five lines result.
    const QString text = expected[0] + QStringLiteral("\r\n") + expected[1] + QStringLiteral("\n") + expected[2] + QStringLiteral("\r\r\n") + expected[4];
    QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                           marked ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    const QString path = write(encoder.encode(text));
    LineReader reader(encoding);
    reader.open(path);
    QStringList lines;
    while (!reader.atEnd())
        lines.append(reader.readLine());
    QCOMPARE(lines, expected);
    QCOMPARE(countLines(path, encoding), qint64(expected.size()));
    // The preview cuts the same lines.
    const Preview preview = readPreview(path, encoding);
    // value(1) gives an empty list if the row is absent, so a short preview fails the comparison
    // instead of reading out of range.
    QCOMPARE(preview.rows.value(1), (QStringList{"1", QString::fromUtf8("caf\u00E9 \u20AC \u0D0A\u010A")}));
    QCOMPARE(preview.lineCount, qint64(expected.size()));
}

void TestSource::crLfSplitAcrossBlocks_data()
{
    QTest::addColumn<int>("prefix");
    // The reader reads 1 MiB blocks; put the line end on and around the edge.
    for (int shift : {-2, -1, 0, 1})
        QTest::newRow(qPrintable(QString::number(shift))) << (1 << 20) + shift;
}

void TestSource::crLfSplitAcrossBlocks()
{
    QFETCH(int, prefix);
    QByteArray bytes(prefix - 1, 'x');
    bytes += "\r\nnext\r\n";
    // Three MiB without a line end make the last line run over several blocks, so its pieces must
    // be joined.
    bytes += QByteArray(3 << 20, 'y');
    const QString path = write(bytes);
    LineReader reader;
    reader.open(path);
    QCOMPARE(reader.readLine().size(), prefix - 1);
    QCOMPARE(reader.readLine(), QStringLiteral("next"));
    QCOMPARE(reader.readLine().size(), 3 << 20);
    QVERIFY(reader.atEnd());
    QCOMPARE(countLines(path), qint64(3));
}

// A line longer than the reader's limit fails alone: the reader stands at
// the next line afterwards, whatever its end and wherever a block ends.
void TestSource::lineBeyondTheLimitIsSkipped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines"); // "!" for the line that is too long
    // Both lengths go with the limit of 16 that the test gives the reader: 40 bytes are too long
    // within one block, 3 MiB across several.
    const QByteArray longLine(40, 'x');
    const QByteArray overBlocks(3 << 20, 'y');
    QTest::newRow("first, CR LF") << QByteArray(longLine + "\r\nb\r\nc") << QStringList{"!", "b", "c"};
    QTest::newRow("middle, LF") << QByteArray("a\n" + longLine + "\nc\n") << QStringList{"a", "!", "c"};
    QTest::newRow("middle, CR") << QByteArray("a\r" + longLine + "\rc") << QStringList{"a", "!", "c"};
    QTest::newRow("last, no line end") << QByteArray("a\r\n" + longLine) << QStringList{"a", "!"};
    QTest::newRow("over several blocks") << QByteArray("a\r\n" + overBlocks + "\r\nc") << QStringList{"a", "!", "c"};
    // The CR that ends it is a block's last byte, its LF the next block's first.
    QTest::newRow("CR LF across blocks") << QByteArray(QByteArray((1 << 20) - 1, 'z') + "\r\nc") << QStringList{"!", "c"};
    // The reader must look into the next block for an LF, but "c" is found there and must stay the
    // start of the next line.
    QTest::newRow("CR alone at a block's end") << QByteArray(QByteArray((1 << 20) - 1, 'z') + "\rc") << QStringList{"!", "c"};
    QTest::newRow("two in a row") << QByteArray(longLine + "\r\n" + longLine + "\r\nc") << QStringList{"!", "!", "c"};
    // The limit is inclusive and the line end does not count towards it: 16 bytes plus CR LF still
    // pass.
    QTest::newRow("at the limit is kept") << QByteArray(QByteArray(16, 'k') + "\r\nc") << QStringList{QString(16, u'k'), "c"};
}

void TestSource::lineBeyondTheLimitIsSkipped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const QString path = write(bytes);
    LineReader reader(kDefaultEncoding, 16);
    reader.open(path);
    QStringList read;
    while (!reader.atEnd()) {
        try {
            // The loop relies on readLine() having moved past the long line before it throws;
            // otherwise atEnd() would never become true.
            read.append(reader.readLine());
        } catch (const Error &e) {
            QCOMPARE(e.kind(), ErrorKind::LineTooLong);
            read.append(QStringLiteral("!"));
        }
    }
    QCOMPARE(read, lines);
    // Skipped bytes count as consumed, and countLines includes the skipped lines, so positions and
    // totals still fit the file.
    QCOMPARE(reader.bytesConsumed(), qint64(bytes.size()));
    QCOMPARE(countLines(path), qint64(lines.size()));
}

void TestSource::previewShowsALongLineEmpty()
{
    QByteArray bytes = "1;a\r\n";
    // Goes past the default limit, as readPreview is given none. The long line keeps its place as
    // a row without cells, so the rows after it do not shift.
    bytes += QByteArray(kMaxLineBytes + 10, 'x');
    bytes += "\r\n3;c\r\n";
    const Preview preview = readPreview(write(bytes), kDefaultEncoding);
    QCOMPARE(preview.rows.size(), 3);
    QCOMPARE(preview.rows[1], QStringList());
    QCOMPARE(preview.rows[2], (QStringList{"3", "c"}));
    QCOMPARE(preview.lineCount, qint64(3));
}

void TestSource::lineCountAtEveryOffset_data()
{
    QTest::addColumn<QByteArray>("ends");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("CR") << QByteArray("\r");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("LF CR") << QByteArray("\n\r");
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n");
}

// Line ends are counted many bytes at a time; wherever one falls against
// those groups (a CR LF astride two of them, a CR as the last byte of one),
// the count is the number of lines the reader reads.
void TestSource::lineCountAtEveryOffset()
{
    QFETCH(QByteArray, ends);
    // The run of x moves the same pattern one byte at a time through 40 starting positions.
    for (int shift = 0; shift < 40; ++shift) {
        QByteArray bytes(shift, 'x');
        for (int line = 0; line < 5; ++line)
            bytes += ends + QByteArray(line * 7 % 19, 'y');
        const QString path = write(bytes);
        QCOMPARE(countLines(path), qint64(readAllLines(path, "Windows-1252").size()));
    }
}

void TestSource::missingFileFails()
{
    LineReader reader;
    // An absent file, an empty path and a directory must all fail alike, on one reader that has
    // already failed to open before.
    for (const QString &path : {dir_.filePath(QStringLiteral("none.txt")), QString(), dir_.path()}) {
        try {
            reader.open(path);
            QFAIL("expected a failure");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), ErrorKind::File);
            QVERIFY(e.message().contains(QStringLiteral("Het bestand kan niet worden geopend")));
        }
    }
    QVERIFY_THROWS_EXCEPTION(Error, countLines(dir_.filePath(QStringLiteral("none.txt"))));
}

void TestSource::unknownEncodingFails()
{
    // Construction stands outside the check, so an unknown name must be accepted here and refused
    // only by open(). The file exists, which leaves the encoding as the reason.
    LineReader reader("no-such-code-page");
    QVERIFY_THROWS_EXCEPTION(Error, reader.open(write("a")));
}

// A semicolon in the first line decides, even beside a tab; without one the answer is a tab, also
// for an empty line. recogniseFile differs: it falls back to the semicolon for an empty file.
void TestSource::separator_data()
{
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("expected");
    QTest::newRow("semicolons") << "a;b;c" << ";";
    QTest::newRow("tabs") << "a\tb" << "\t";
    QTest::newRow("tab file with a semicolon in text") << "a\tb;c" << ";";
    QTest::newRow("neither") << "abc" << "\t";
    QTest::newRow("empty") << "" << "\t";
}

void TestSource::separator()
{
    QFETCH(QString, firstLine);
    QFETCH(QString, expected);
    QCOMPARE(decideSeparator(firstLine), expected);
}

void TestSource::previewShowsFirstLines()
{
    QByteArray bytes;
    for (int i = 1; i <= 100; ++i)
        bytes += "a" + QByteArray::number(i) + ";b;c;\r\n";
    const Preview preview = readPreview(write(bytes), kDefaultEncoding);
    QCOMPARE(preview.separator, QStringLiteral(";"));
    QCOMPARE(preview.headerCells, 4);
    // Rows stop at 25, while lineCount still covers the whole file.
    QCOMPARE(preview.rows.size(), 25);
    QCOMPARE(preview.rows.first(), (QStringList{"a1", "b", "c", ""}));
    QCOMPARE(preview.rows.last().first(), QStringLiteral("a25"));
    QCOMPARE(preview.lineCount, 100);
}

void TestSource::previewOfEmptyFile()
{
    const Preview preview = readPreview(write(QByteArray()), kDefaultEncoding);
    QCOMPARE(preview.separator, QStringLiteral("\t"));
    QCOMPARE(preview.headerCells, 0);
    QVERIFY(preview.rows.isEmpty());
    QCOMPARE(preview.lineCount, 0);
}

// With quoted cells, a line end inside quotes belongs to the cell: one
// record over several lines, counted once; a quote the file never closes
// ends the record at the end of the file, with a note; a record beyond the
// bound is read to its end and skipped whole.
void TestSource::quotedCellsSpanLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QStringList>("records"); // "!" for one skipped as too long
    QTest::addColumn<QStringList>("notes");
    QTest::newRow("a cell over two lines") << QByteArray("1;\"205/55 R16\r\nZomer\";x\r\n2;B\r\n") << 1000
                                           << QStringList{"1;\"205/55 R16\nZomer\";x", "2;B"} << QStringList();
    QTest::newRow("LF inside, CR LF between records") << QByteArray("\"a\nb\nc\";1\r\n\"d\";2\r\n") << 1000
                                                      << QStringList{"\"a\nb\nc\";1", "\"d\";2"} << QStringList();
    // The doubled quote before the line end is an escaped one, so the cell goes on. In the three
    // quotes after "ja" two are again an escaped quote and the third closes the cell.
    QTest::newRow("an escaped quote before the line end stays inside")
        << QByteArray("\"zeg \"\"\r\nja\"\"\";1\r\n") << 1000 << QStringList{"\"zeg \"\"\nja\"\"\";1"} << QStringList();
    QTest::newRow("a quote inside an unquoted cell opens nothing") << QByteArray("1;12\" velg\r\n2;B\r\n") << 1000
                                                                  << QStringList{"1;12\" velg", "2;B"} << QStringList();
    QTest::newRow("a cell closed at the line end") << QByteArray("1;\"A\"\r\n2;B\r\n") << 1000
                                                   << QStringList{"1;\"A\"", "2;B"} << QStringList();
    QTest::newRow("a quote the file never closes") << QByteArray("1;A\r\n2;\"B\r\n3;C\r\n") << 1000
                                                   << QStringList{"1;A", "2;\"B\n3;C"} << QStringList{unterminatedQuoteNote()};
    // The first line is 33 characters and fits the bound of 40; the second takes the record past
    // it. The remainder must be skipped along with it, not returned as a record of its own.
    QTest::newRow("a record beyond the bound, skipped whole")
        << QByteArray("1;\"" + QByteArray(30, 'x') + "\r\n" + QByteArray(30, 'y') + "\";z\r\n2;B\r\n") << 40
        << QStringList{"!", "2;B"} << QStringList();
}

void TestSource::quotedCellsSpanLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxChars);
    QFETCH(QStringList, records);
    QFETCH(QStringList, notes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bron.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the bytes to disk before the reader opens the same path.
    file.close();
    auto lines = std::make_unique<LineReader>("UTF-8");
    lines->open(path);
    // The source takes over a reader that is already open; after the move, lines is null and must
    // not be used.
    QuotedRecordSource source(std::move(lines), QStringLiteral(";"), maxChars);
    QStringList read, told;
    while (!source.atEnd()) {
        try {
            read.append(source.readLine());
        } catch (const Error &e) {
            QCOMPARE(e.kind(), ErrorKind::LineTooLong);
            read.append(QStringLiteral("!"));
        }
        // Gathered after each record, also one that failed, so a record without trouble must add
        // no note.
        told += source.notes();
    }
    QCOMPARE(read, records);
    QCOMPARE(told, notes);
    // countQuotedRecords gets no bound, so it is compared only for rows whose records all stay
    // below theirs.
    if (maxChars >= 1000)
        QCOMPARE(countQuotedRecords(path, "UTF-8", QStringLiteral(";")), qint64(records.size()));
}

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSource)
#include "test_source.moc"
