// bench-workbook: writes the lines of a generated source file (Windows-1252,
// ";"-separated) as a workbook of one sheet, each cell a number where it
// reads as one and a text otherwise, as a spreadsheet program would have
// typed them.   bench-workbook BRON.csv UITVOER.xlsx|UITVOER.ods

#include "bench_args.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <zip.h>

#include <cstdio>
#include <cstring>

namespace {

// Turns each source line into a row of sheet XML in a temporary file and then packs that file into
// a zip archive with the few fixed parts around it. The ending of the output name picks between
// the two formats, and that choice returns at each step: the opening tags, the rows, the closing
// tags and the archive's entries. Texts pass through the escaping here, while numbers are written
// as they stand. The temporary file has to be complete before the packing and must exist until the
// archive is closed.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Counts in letters without a zero, hence the n - 1 in both steps. Column 0 gives A and 25 gives
// Z. Column 26 starts with n = 27: 26 % 26 gives A, n becomes 1, which gives another A, so AA.
QByteArray columnName(int column)
{
    QByteArray name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

bool isNumber(const QString &cell)
{
    // A double holds 15 significant digits for certain, so longer cells, such as long article
    // codes, stay text and lose no digits.
    if (cell.isEmpty() || cell.size() > 15)
        return false;
    bool ok = false;
    cell.toDouble(&ok);
    return ok && !cell.startsWith(u'+') && !cell.startsWith(u'.') && cell == cell.trimmed();
}

} // namespace

int main(int argc, char *argv[])
{
    bench::checkArguments(argc, argv,
                          "Gebruik: bench-workbook BRON.csv UITVOER.xlsx|UITVOER.ods\nSchrijft de regels van BRON.csv als werkboek.\n");
    if (argc != 3) {
        std::fputs("Gebruik: bench-workbook BRON.csv UITVOER.xlsx|UITVOER.ods\n", stderr);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    // The match is case-sensitive, and each other ending gives the xlsx layout.
    const bool ods = output.endsWith(QStringLiteral(".ods"));
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::perror(argv[1]);
        return 1;
    }
    // The sheet is written to a file first and packed from there, never held.
    QTemporaryFile sheet;
    if (!sheet.open())
        return 1;
    QStringDecoder decode("windows-1252");
    sheet.write(ods ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
                      "<table:table table:name=\"Blad1\">"
                    : "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    qint64 row = 0;
    while (!source.atEnd()) {
        QByteArray line = source.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Empty lines count too, so a row's number stays equal to its line number in the source.
        ++row;
        const QString text = decode(line);
        // A plain split: quotes have no meaning, and a separator between quotes still starts a new
        // cell.
        const QStringList cells = text.split(u';');
        QByteArray xml = ods ? QByteArray("<table:table-row>") : "<row r=\"" + QByteArray::number(row) + "\">";
        for (int c = 0; c < cells.size(); ++c) {
            const QString &cell = cells[c];
            if (ods) {
                // Cells in this format carry no address and are placed by their order, so an empty
                // one must be written to keep the next ones in their columns.
                if (cell.isEmpty())
                    xml += "<table:table-cell/>";
                else if (isNumber(cell))
                    xml += "<table:table-cell office:value-type=\"float\" office:value=\"" + cell.toUtf8() + "\"><text:p>"
                        + cell.toUtf8() + "</text:p></table:table-cell>";
                else
                    xml += "<table:table-cell office:value-type=\"string\"><text:p>" + escaped(cell) + "</text:p></table:table-cell>";
                continue;
            }
            // Here a cell names its own place, so empty ones can be left out. Column 2 of row 7 is
            // C7.
            if (cell.isEmpty())
                continue;
            const QByteArray ref = columnName(c) + QByteArray::number(row);
            if (isNumber(cell))
                xml += "<c r=\"" + ref + "\"><v>" + cell.toUtf8() + "</v></c>";
            else
                xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + escaped(cell) + "</t></is></c>";
        }
        xml += ods ? "</table:table-row>" : "</row>";
        sheet.write(xml);
    }
    sheet.write(ods ? "</table:table></office:spreadsheet></office:body></office:document-content>" : "</sheetData></worksheet>");
    // libzip opens the sheet by its name, so what Qt still holds in its buffer must be on file
    // first.
    sheet.flush();

    QFile::remove(output);
    zip_t *archive = zip_open(QFile::encodeName(output).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (!archive)
        return 1;
    auto add = [&](const char *name, const char *text) {
        // libzip keeps the pointer and reads it when the archive is closed; the 0 tells it not to
        // free the text. Text passed in must live that long, as string literals do.
        zip_file_add(archive, name, zip_source_buffer(archive, text, std::strlen(text), 0), ZIP_FL_OVERWRITE);
    };
    const QByteArray sheetPath = QFile::encodeName(sheet.fileName());
    if (ods) {
        add("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
        zip_file_add(archive, "content.xml", zip_source_file(archive, sheetPath.constData(), 0, -1), ZIP_FL_OVERWRITE);
    } else {
        // Each part leads to the next: this one to xl/workbook.xml, whose rId1 is looked up in
        // xl/_rels/workbook.xml.rels and leads to the sheet. Paths and ids have to change
        // together.
        add("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                           "Target=\"xl/workbook.xml\"/></Relationships>");
        add("xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                               "<sheets><sheet name=\"Blad1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
        add("xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                                          "Target=\"worksheets/sheet1.xml\"/></Relationships>");
        zip_file_add(archive, "xl/worksheets/sheet1.xml", zip_source_file(archive, sheetPath.constData(), 0, -1), ZIP_FL_OVERWRITE);
    }
    // The entries are read and the archive is written here, so a missing or unreadable sheet shows
    // up only now. The temporary file is removed after this, when main returns.
    return zip_close(archive) == 0 ? 0 : 1;
}
