/*
 * Builds workbook files out of hand-written XML, so that a test decides each byte a reader will
 * meet. The xlsx path goes from sheets, shared strings and styles through xlsxMembers to a list of
 * named parts, which writeZip packs; writeXlsx is the two in one call, and a test that wants a
 * damaged part changes the list in between. writeOds fills the same kind of list itself.
 * writeZipBomb bypasses writeZip, because that needs each member whole in memory. A failure to
 * write ends the test program through qFatal.
 */
#include "workbook_files.h"

#include <QFile>
#include <QtEndian>

#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <cstdio>

namespace workbook_files {
namespace {

// Turns &, <, > and the double quote into entities, so the result fits both element text and a
// double-quoted attribute. UTF-8 matches the encoding that the XML declarations here name.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Counts from 0 and writes letters from right to left, in base 26 without a zero digit, hence the
// n - 1. Column 0 gives A and 25 gives Z; 26 starts with n = 27, yields A, goes on with n = 1,
// yields A again: AA.
QString columnName(int column)
{
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
    return name;
}

} // namespace

// Members are added in list order, and a later one with the same name replaces the earlier, so a
// test can override a part by appending it again.
void writeZip(const QString &path, const Members &members)
{
    QFile::remove(path);
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        qFatal("cannot create the zip");
    for (const auto &[name, bytes] : members) {
        // libzip gets a heap copy of its own: the last argument of zip_source_buffer hands over
        // ownership, so it frees the block itself. At least one byte is asked for, since malloc(0)
        // may return null for an empty member.
        void *copy = std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(bytes.size()), 1);
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE) < 0)
            qFatal("cannot add a zip member");
    }
    // libzip compresses and writes here, not while adding, so a full disk or a bad folder may show
    // only at this point.
    if (zip_close(archive) != 0)
        qFatal("cannot write the zip");
}

// Rows count from 1 as in a sheet. An empty cell is left out but keeps its column: row 3 with x,
// nothing, y gives A3 and C3, so a reader has to go by the reference and not by the order.
QByteArray xlsxTextRow(int row, const QStringList &cells)
{
    QByteArray xml = "<row r=\"" + QByteArray::number(row) + "\">";
    for (int c = 0; c < cells.size(); ++c) {
        if (cells[c].isEmpty())
            continue;
        xml += "<c r=\"" + columnName(c).toLatin1() + QByteArray::number(row) + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
            + escaped(cells[c]) + "</t></is></c>";
    }
    return xml + "</row>";
}

// The place of a part in the list depends on the number of sheets: xl/workbook.xml stands at index
// 2 + sheets.size(). Look parts up by name. Sheet data goes in as given, so the caller must have
// escaped its texts.
Members xlsxMembers(const QList<XlsxSheet> &sheets, const QStringList &sharedStrings, const XlsxStyles &styles, bool date1904)
{
    Members members;
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    members.append({QStringLiteral("[Content_Types].xml"), types});
    members.append({QStringLiteral("_rels/.rels"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                    "Target=\"xl/workbook.xml\"/></Relationships>"});
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    if (date1904)
        workbook += "<workbookPr date1904=\"1\"/>";
    workbook += "<sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < sheets.size(); ++i) {
        // The one number ties three things together: the sheet entry, its relationship id and the
        // part's file name. The relationships further down end in a letter (rIdS, rIdT) and so
        // never clash with it.
        const QByteArray n = QByteArray::number(i + 1);
        workbook += "<sheet name=\"" + escaped(sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" + n + ".xml\"/>";
        members.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<sheetData>" + sheets[i].sheetData + "</sheetData></worksheet>"});
    }
    workbook += "</sheets></workbook>";
    rels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/>"
            "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/></Relationships>";
    members.append({QStringLiteral("xl/workbook.xml"), workbook});
    members.append({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
    QByteArray shared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // A text that starts with < is taken as ready-made markup for the inside of <si>, such as
    // rich-text runs; anything else is escaped into a single <t>.
    for (const QString &text : sharedStrings)
        shared += text.startsWith(u'<') ? "<si>" + text.toUtf8() + "</si>" : "<si><t xml:space=\"preserve\">" + escaped(text) + "</t></si>";
    members.append({QStringLiteral("xl/sharedStrings.xml"), shared + "</sst>"});
    QByteArray style = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // An empty <numFmts> is avoided, and when present it comes before the cell formats, the order
    // the schema demands.
    if (!styles.customFormats.isEmpty()) {
        style += "<numFmts>";
        for (const auto &[id, code] : styles.customFormats)
            style += "<numFmt numFmtId=\"" + QByteArray::number(id) + "\" formatCode=\"" + escaped(code) + "\"/>";
        style += "</numFmts>";
    }
    // A cell's style number is the position in <cellXfs>: with cellFormats {0, 14}, a cell with
    // s="1" gets format 14.
    style += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\"/></cellStyleXfs><cellXfs>";
    for (int id : styles.cellFormats)
        style += "<xf numFmtId=\"" + QByteArray::number(id) + "\" xfId=\"0\"/>";
    members.append({QStringLiteral("xl/styles.xml"), style + "</cellXfs></styleSheet>"});
    return members;
}

void writeXlsx(const QString &path, const QList<XlsxSheet> &sheets, const QStringList &sharedStrings, const XlsxStyles &styles,
               bool date1904)
{
    writeZip(path, xlsxMembers(sheets, sharedStrings, styles, date1904));
}

// The rows of each sheet are inserted unescaped, while the sheet name is escaped.
void writeOds(const QString &path, const QList<OdsSheet> &sheets)
{
    QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                         "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" office:version=\"1.3\">"
                         "<office:body><office:spreadsheet>";
    for (const OdsSheet &sheet : sheets)
        content += "<table:table table:name=\"" + escaped(sheet.name) + "\">" + sheet.rows + "</table:table>";
    content += "</office:spreadsheet></office:body></office:document-content>";
    writeZip(path, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                    {QStringLiteral("content.xml"), content}});
}

void writeZipBomb(const QString &path)
{
    // Deflated as it is made, so the test holds a block at a time: the
    // member is written by hand (one local header, the data, the directory).
    constexpr qint64 kUnpacked = (qint64(1) << 30) + (qint64(64) << 20);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the zip bomb");
    const QByteArray name = "content.xml";
    const QByteArray head = "<?xml version=\"1.0\"?><a>";
    z_stream z{};
    // The negative window size makes zlib write a bare deflate stream without its own header and
    // trailer, which is the form a zip member holds.
    deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray data;
    uLong crc = crc32(0, nullptr, 0);
    QByteArray block(1 << 20, ' ');
    QByteArray out(1 << 20, '\0');
    // Feeds one piece through the compressor and appends what comes out. A completely filled
    // output block means that more may be waiting, so it goes round again until some room is left
    // over. The checksum runs over the unpacked bytes.
    auto pump = [&](const QByteArray &in, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            data.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(in.constData()), uInt(in.size()));
    };
    // Texts of 16 MiB each: every one well within what one token may take.
    const QByteArray open = "<b>", close = "</b>";
    pump(head, Z_NO_FLUSH);
    qint64 done = head.size();
    // Each round adds 16 MiB + 7 bytes. Starting from the 24 bytes of the head, 67 rounds stay
    // just below kUnpacked and the 68th passes it, ending at 1,140,851,188 bytes.
    while (done < kUnpacked) {
        pump(open, Z_NO_FLUSH);
        for (int i = 0; i < 16; ++i)
            pump(block, Z_NO_FLUSH);
        pump(close, Z_NO_FLUSH);
        done += open.size() + 16 * block.size() + close.size();
    }
    // Without this last call with no input, the bytes zlib still holds back would be lost and the
    // stream would have no end mark.
    pump(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    // The total stays below 4 GiB, so the 32-bit size fields can hold it and no zip64 records are
    // needed.
    const quint32 unpacked = quint32(done);
    auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray &b, quint32 v) { u16(b, quint16(v & 0xFFFF)); u16(b, quint16(v >> 16)); };
    // The header precedes the data in the file but carries its checksum and both sizes, so it can
    // be built only after compressing. Fields are little-endian, as u16 and u32 write them.
    QByteArray local;
    u32(local, 0x04034b50); u16(local, 20); u16(local, 0); u16(local, 8); u16(local, 0); u16(local, 0x21);
    u32(local, quint32(crc)); u32(local, quint32(data.size())); u32(local, unpacked); u16(local, quint16(name.size())); u16(local, 0);
    local += name;
    QByteArray central;
    u32(central, 0x02014b50); u16(central, 20); u16(central, 20); u16(central, 0); u16(central, 8); u16(central, 0); u16(central, 0x21);
    u32(central, quint32(crc)); u32(central, quint32(data.size())); u32(central, unpacked); u16(central, quint16(name.size()));
    u16(central, 0); u16(central, 0); u16(central, 0); u16(central, 0); u32(central, 0); u32(central, 0);
    central += name;
    QByteArray end;
    u32(end, 0x06054b50); u16(end, 0); u16(end, 0); u16(end, 1); u16(end, 1); u32(end, quint32(central.size()));
    // The directory starts right behind the local header and the data; their sizes together are
    // its offset.
    u32(end, quint32(local.size() + data.size())); u16(end, 0);
    file.write(local);
    file.write(data);
    file.write(central);
    file.write(end);
}

} // namespace workbook_files
