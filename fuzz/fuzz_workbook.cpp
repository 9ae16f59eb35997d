// Fuzzes the workbook reader: any bytes as a workbook file, and any bytes as
// the sheet part of an otherwise sound .xlsx and as the content of an .ods,
// must read to their end or fail with an Error, never crash or hang.

#include "source/workbook.h"
#include "values/error.h"

#include <QFile>
#include <QString>

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void readThrough(const QString &path)
{
    try {
        agi::WorkbookReader reader;
        reader.open(path);
        for (int lines = 0; !reader.atEnd() && lines < 2000000; ++lines)
            reader.readLine();
    } catch (const agi::Error &) {
    }
}

void writeZip(const QString &path, const char *member, const std::uint8_t *data, size_t size, const char *other, const char *otherText)
{
    QFile::remove(path);
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (!archive)
        std::abort();
    zip_file_add(archive, member, zip_source_buffer(archive, data, size, 0), ZIP_FL_OVERWRITE);
    if (other)
        zip_file_add(archive, other, zip_source_buffer(archive, otherText, std::strlen(otherText), 0), ZIP_FL_OVERWRITE);
    zip_close(archive);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    static const QString path = QStringLiteral("/tmp/agi-fuzz-workbook-%1.xlsx").arg(::getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    readThrough(path);
    static const char *const workbook = "<workbook xmlns:r=\"r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>";
    writeZip(path, "xl/worksheets/sheet1.xml", data, size, "xl/workbook.xml", workbook);
    {
        // The relationship that leads to the fuzzed sheet.
        zip_t *archive = zip_open(QFile::encodeName(path).constData(), 0, nullptr);
        static const char *const rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
        zip_file_add(archive, "xl/_rels/workbook.xml.rels", zip_source_buffer(archive, rels, std::strlen(rels), 0), ZIP_FL_OVERWRITE);
        zip_close(archive);
    }
    readThrough(path);
    writeZip(path, "content.xml", data, size, "mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    readThrough(path);
    return 0;
}
