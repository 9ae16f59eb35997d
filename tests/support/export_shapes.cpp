/*
 * Builds the bytes of one fixed table in different export shapes, so that the same data can be
 * read back from each of them. exportBytes first composes the lines as text, with the shape's
 * separator, quoting, number format and truth words, then joins them with its line end and encodes
 * the result. Because the rows are the same for every shape, a difference after reading comes from
 * the shape and not from the data. columnFlags names the columns by position, so it has to follow
 * the order in which exportBytes writes the cells.
 */
#include "export_shapes.h"

#include <QLocale>
#include <QStringEncoder>

#ifdef _WIN32
#include <string>

#include <windows.h>
#endif

namespace export_shapes {

const QList<Row> &rows()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<Row> rows{
        {101, QString::fromUtf8("Zomerbanden\n205/55 R16"), 12.5, false},
        {102, QString::fromUtf8("Velgen; staal"), 1234.5, true},
        {103, QString::fromUtf8("Ventiel \"kort\""), 0.25, false},
        {104, QString::fromUtf8("Caf\u00e9-artikelen \u20ac"), 7, true},
        {105, QStringLiteral("Accu's"), 99.99, false},
        {106, QStringLiteral("Ruitenwissers"), 3, false},
    };
    return rows;
}

QStringList header()
{
    return {QStringLiteral("Artikelgroep"), QStringLiteral("Omschrijving"), QStringLiteral("Inkoopkorting"),
            QStringLiteral("Uitgesloten v. Budget")};
}

const QList<Shape> &shapes()
{
    // The values follow Shape's fields: after the encoding come mark, dutch and titleLines. Both
    // comma shapes have dutch false, so 12.5 is written with a point and needs no quotes there.
    static const QList<Shape> shapes{
        {"semicolon, quotes, UTF-8 with mark", QStringLiteral(";"), false, "UTF-8", true, true, 1, QStringLiteral("\r\n")},
        {"semicolon, quotes, UTF-8 without mark", QStringLiteral(";"), false, "UTF-8", false, true, 1, QStringLiteral("\r\n")},
        {"semicolon, Windows-1252", QStringLiteral(";"), false, "windows-1252", false, true, 1, QStringLiteral("\r\n")},
        {"tab", QStringLiteral("\t"), false, "UTF-8", false, true, 1, QStringLiteral("\r\n")},
        {"comma with decimal points", QStringLiteral(","), false, "UTF-8", false, false, 1, QStringLiteral("\r\n")},
        {"a title line above the header", QStringLiteral(";"), false, "UTF-8", true, true, 2, QStringLiteral("\r\n")},
        {"every text quoted", QStringLiteral(";"), true, "UTF-8", true, true, 1, QStringLiteral("\r\n")},
        {"UTF-16 LE with a mark, tab", QStringLiteral("\t"), false, "UTF-16LE", true, true, 1, QStringLiteral("\r\n")},
        {"LF line ends", QStringLiteral(";"), false, "UTF-8", false, true, 1, QStringLiteral("\n")},
        {"no header", QStringLiteral(";"), false, "windows-1252", false, true, 0, QStringLiteral("\r\n")},
        {"comma, every text quoted, Windows-1252", QStringLiteral(","), true, "windows-1252", false, false, 1, QStringLiteral("\r\n")},
    };
    return shapes;
}

namespace {

QString quoted(const QString &text, const Shape &shape, bool isText)
{
    // The need depends on the shape: "Velgen; staal" is quoted where the separator is a semicolon,
    // but stays plain in the tab shape. A line feed inside a description forces quotes in every
    // shape, since it would otherwise end the line.
    const bool needs = text.contains(shape.separator) || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!needs && !(shape.quoteEveryText && isText))
        return text;
    // Quotes inside are doubled before the outer pair is added, or the outer pair would be doubled
    // as well: Ventiel "kort" becomes "Ventiel ""kort""".
    QString inner = text;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString number(double value, bool dutch)
{
    // As a spreadsheet shows a number in the general format, with a
    // thousands separator where the column is formatted with one.
    QLocale locale = dutch ? QLocale(QLocale::Dutch, QLocale::Netherlands) : QLocale(QLocale::English, QLocale::UnitedStates);
    // 1234.5 becomes 1.234,50 in Dutch and 1,234.50 in English. In a comma shape the latter holds
    // the separator, so quoted() puts it in quotes.
    if (value >= 1000)
        return locale.toString(value, 'f', 2);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Up to 15 significant digits without trailing zeros: 12.5 gives 12,5 in Dutch and 7 stays 7.
    return locale.toString(value, 'g', 15);
}

} // namespace

QByteArray exportBytes(const Shape &shape)
{
    QStringList lines;
    const int cells = int(header().size());
    // The title is padded to the table's width: four cells need three separators, as in
    // "Artikelgroepen;;;".
    if (shape.titleLines >= 2)
        lines.append(QStringLiteral("Artikelgroepen") + QString(shape.separator).repeated(cells - 1));
    if (shape.titleLines >= 1) {
        QStringList names;
        for (const QString &name : header())
            names.append(quoted(name, shape, true));
        lines.append(names.join(shape.separator));
    }
    for (const Row &row : rows()) {
        const QString yes = shape.dutch ? QStringLiteral("WAAR") : QStringLiteral("TRUE");
        const QString no = shape.dutch ? QStringLiteral("ONWAAR") : QStringLiteral("FALSE");
        // The discount is passed as no text, so quoteEveryText leaves it plain; the group and the
        // truth word skip quoted() altogether.
        lines.append(QStringList{QString::number(row.group), quoted(row.description, shape, true),
                                 quoted(number(row.discount, shape.dutch), shape, false), row.excluded ? yes : no}
                         .join(shape.separator));
    }
    // The last line gets a line end too. The line feed inside a description is not changed to the
    // shape's line end.
    const QString text = lines.join(shape.lineEnd) + shape.lineEnd;
    // Here the encoder writes the mark itself, and the early return keeps the UTF-8 mark below
    // from being added.
    if (shape.encoding == "UTF-16LE") {
        QStringEncoder encoder(QStringConverter::Utf16LE, shape.mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return encoder.encode(text);
    }
    QStringEncoder encoder(shape.encoding.constData());
    QByteArray bytes = encoder.encode(text);
#ifdef _WIN32
    // Qt for Windows knows no code page by name: the system writes it, as
    // the spreadsheet program would.
    if (!encoder.isValid() && shape.encoding.toLower().startsWith("windows-")) {
        // "windows-" is eight characters long, so "windows-1252" leaves 1252.
        const unsigned codePage = shape.encoding.mid(8).toUInt();
        const std::wstring wide = text.toStdWString();
        // The first call has no buffer and only returns the number of bytes needed; the second
        // fills an array of that size.
        const int length = WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
        bytes = QByteArray(length, Qt::Uninitialized);
        WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), bytes.data(), length, nullptr, nullptr);
    }
#endif
    // These three bytes are the UTF-8 mark, so of the shapes that get this far only UTF-8 ones may
    // set mark.
    if (shape.mark)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

QStringList columnFlags()
{
    // Positions count from 1, in the order of header() and of the cells in each row.
    return {QStringLiteral("--kolom"), QStringLiteral("Artikelgroep=1"), QStringLiteral("--kolom"), QStringLiteral("Omschrijving=2"),
            QStringLiteral("--kolom"), QStringLiteral("Inkoopkorting=3"), QStringLiteral("--kolom"), QStringLiteral("UitgeslotenVoorBudget=4")};
}

} // namespace export_shapes
