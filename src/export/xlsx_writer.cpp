/*
 * Builds an .xlsx workbook with one sheet, in two stages. While rows come in, their XML goes
 * through a memory buffer to a temporary sheet file, so a large table is never held in memory
 * whole. finish() then packs that file with a few fixed parts into an archive under a second
 * temporary name, and renames the archive to the asked one. The fixed parts refer to each other
 * and to the sheet by path and by id, so a name changed in one place has to change in the others.
 * The destructor clears up whichever temporary files are left.
 */
#include "xlsx_writer.h"

#include "platform/library_path.h"
#include "source/xlsx_cells.h"
#include "import/report_csv.h"
#include "values/error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace agi {
namespace {

Error writeFailure(const QString &path, const QString &reason)
{
    // Names the file that was asked for, also when it was one of the temporary files that failed.
    return Error(ErrorKind::File, QStringLiteral("%1 kan niet worden geschreven: %2").arg(path, fileWriteReason(path, reason)));
}

// A file name beside path that no other run takes.
QString besidePath(const QString &path, const char *what)
{
    // In the same folder as the target, so that the rename at the end stays on one file system.
    // For export.xlsx, "blad" and the random number 42 the name is .export.xlsx.blad-0000002a.
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral(".%1.%2-%3").arg(info.fileName(), QString::fromLatin1(what))
                                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

// Text as XML character data: the five reserved characters escaped, and the
// characters XML cannot hold at all (control characters, unpaired
// surrogates) left out, as no cell could hold them.
void appendEscaped(QByteArray &out, const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A proper surrogate pair is copied as a whole and the index moved past its second half; a
        // surrogate that reaches the next test is therefore unpaired.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            clean += c;
            clean += text[++i];
            continue;
        }
        // Tab, line feed and carriage return are the control characters below 0x20 that XML 1.0
        // does allow.
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r'))
            continue;
        switch (u) {
        case u'&': clean += QStringLiteral("&amp;"); break;
        case u'<': clean += QStringLiteral("&lt;"); break;
        case u'>': clean += QStringLiteral("&gt;"); break;
        case u'"': clean += QStringLiteral("&quot;"); break;
        case u'\r': clean += QStringLiteral("&#13;"); break; // kept: a reader joins a bare CR with the line end
        default: clean += c;
        }
    }
    out += clean.toUtf8();
}

// Gives the type of each part by its path in the archive; the paths have to match the names
// finish() adds the parts under.
const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";
// The entry point of the package: leads a reader to xl/workbook.xml.
const char kRootRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// The workbook part refers to the sheet as rId1, so that id has to stay the sheet's. Targets are
// relative to the folder xl.
const char kWorkbookRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";
// A cell's s attribute is an index into cellXfs: 0 is the plain format and 1 the bold one, which
// writeRow() gives the names row. The count attributes have to follow the number of entries.
const char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

} // namespace

// Moves from over to, taking the place of a file already there. Returns false on failure and then
// fills reason, which may be null when the caller does not need it.
bool replaceFile(const QString &from, const QString &to, QString *reason)
{
#ifdef Q_OS_WIN
    // Windows renames onto no existing file.
    if (QFile::exists(to) && !QFile::remove(to)) {
        if (reason)
            *reason = QStringLiteral("het bestaande bestand kan niet worden vervangen");
        return false;
    }
    QFile moved(from);
    if (!moved.rename(to)) {
        if (reason)
            *reason = moved.errorString();
        return false;
    }
    return true;
#else
    // A POSIX rename replaces an existing target in one step, so a reader sees either the old file
    // or the new one. It fails across file systems.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
#endif
}

// The file object is built from sheetPath_, so that member has to be declared before sheet_ in the
// class: members are initialised in the order of their declaration.
XlsxWriter::XlsxWriter(const QString &path, const QString &sheetName)
    : path_(path), sheetName_(sheetName), sheetPath_(besidePath(path, "blad")), packedPath_(besidePath(path, "onvolledig")),
      sheet_(sheetPath_)
{
    if (!sheet_.open(QIODevice::WriteOnly))
        throw writeFailure(path_, sheet_.errorString());
    // Leaves the elements worksheet and sheetData open for the rows; finish() closes them. The
    // pane keeps the first row in view, and A2 is the first cell that scrolls.
    buffer_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
              "state=\"frozen\"/></sheetView></sheetViews><sheetData>";
}

XlsxWriter::~XlsxWriter()
{
    // Closed before it is removed, as Windows does not delete a file that is open.
    sheet_.close();
    QFile::remove(sheetPath_);
    // After a successful finish() the packed file has been renamed and nothing is left under this
    // name; in other cases a half-made archive may be.
    if (!finished_)
        QFile::remove(packedPath_);
}

void XlsxWriter::write(const QByteArray &bytes)
{
    if (sheet_.write(bytes) != bytes.size())
        throw writeFailure(path_, sheet_.errorString());
}

void XlsxWriter::writeRow(const std::vector<ExportCell> &cells)
{
    // Rows count from 1 in the format, and row 1 is taken for the names row below.
    ++row_;
    const QByteArray rowNumber = QByteArray::number(row_);
    buffer_ += "<row r=\"" + rowNumber + "\">";
    // A cell names its column only after a Null left one out; the others
    // follow on from the one before, as the format allows (a third less to
    // write and pack on a large table).
    bool skipped = false;
    // Of the cells 12, Null and a text, the first is written without a position, the second not at
    // all and the third with its position.
    for (size_t i = 0; i < cells.size(); ++i) {
        const ExportCell &cell = cells[i];
        if (cell.kind == ExportCell::Kind::Null) {
            skipped = true;
            continue;
        }
        buffer_ += "<c";
        if (skipped)
            buffer_ += " r=\"" + workbook_detail::cellPosition(int(i), row_).toLatin1() + "\"";
        skipped = false;
        // Written without escaping: the text of a number holds nothing XML reserves. It has to be
        // plain decimal with a point, whatever the language of the system.
        if (cell.kind == ExportCell::Kind::Number) {
            buffer_ += "><v>" + cell.text.toLatin1() + "</v></c>";
            continue;
        }
        // The names row in bold; blanks at either end kept as written.
        if (row_ == 1)
            buffer_ += " s=\"1\"";
        // Without xml:space a reader may drop these blanks. The test also covers a tab or a line
        // break at either end.
        const bool blanks = !cell.text.isEmpty() && (cell.text.front().isSpace() || cell.text.back().isSpace());
        buffer_ += blanks ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
        appendEscaped(buffer_, cell.text);
        buffer_ += "</t></is></c>";
    }
    buffer_ += "</row>";
    // Written out once more than 65536 bytes have gathered, which spares a write for each row.
    // What is left after the last row is written by finish().
    if (buffer_.size() > (1 << 16)) {
        write(buffer_);
        buffer_.clear();
    }
}

void XlsxWriter::finish()
{
    buffer_ += "</sheetData></worksheet>";
    write(buffer_);
    buffer_.clear();
    // Brings a late write error, such as a full disk, to light before the file is packed.
    if (!sheet_.flush())
        throw writeFailure(path_, sheet_.errorString());
    // libzip opens the sheet again by its name, so this side lets go of it first.
    sheet_.close();

    int code = 0;
    zip_t *archive = zip_open(libraryPath(packedPath_).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // There is no archive to ask for its error or to discard yet, so the message comes from the
    // code and the helper below cannot be used.
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw writeFailure(path_, reason);
    }
    // Gives up the archive and returns the error for the caller to throw. The reason comes in as a
    // QString of its own, because the text of zip_strerror() belongs to the archive that is
    // discarded here.
    auto fail = [&](const QString &reason) {
        zip_discard(archive);
        QFile::remove(packedPath_);
        return writeFailure(path_, reason);
    };
    // The sheet name stands in an attribute, where an unescaped quote would end it. The id rId1 is
    // the one kWorkbookRelationships gives the sheet.
    const QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                                "<sheet name=\"" + [&] { QByteArray name; appendEscaped(name, sheetName_); return name; }()
                                + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::pair<const char *, QByteArray> parts[] = {
        {"[Content_Types].xml", QByteArray(kContentTypes)},
        {"_rels/.rels", QByteArray(kRootRelationships)},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", QByteArray(kWorkbookRelationships)},
        {"xl/styles.xml", QByteArray(kStyles)},
    };
    // libzip reads the sources when the archive is closed, long after this loop, so each part is
    // given a copy that lives until then.
    for (const auto &[name, bytes] : parts) {
        // (libzip frees the copy once written.)
        void *copy = std::malloc(size_t(bytes.size()));
        if (!copy)
            throw fail(QStringLiteral("geen geheugen"));
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(bytes.size()), 1);
        // Without a source nobody has taken over the copy, so it is freed here.
        if (!source) {
            std::free(copy);
            throw fail(QString::fromLocal8Bit(zip_strerror(archive)));
        }
        // The archive takes over the source when adding succeeds; after a failure it is still the
        // caller's to free.
        if (zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            throw fail(QString::fromLocal8Bit(zip_strerror(archive)));
        }
    }
    // The sheet from its file, deflated as the archive is closed.
    zip_source_t *sheet = zip_source_file(archive, libraryPath(sheetPath_).constData(), 0, -1);
    if (!sheet)
        throw fail(QString::fromLocal8Bit(zip_strerror(archive)));
    const zip_int64_t index = zip_file_add(archive, "xl/worksheets/sheet1.xml", sheet, ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(sheet);
        throw fail(QString::fromLocal8Bit(zip_strerror(archive)));
    }
    // The fastest deflate: the sheet's XML repeats itself, and a large
    // table packs in a fraction of the time for a few per cent more bytes.
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    // The packing itself happens here, so the sheet file has to exist until this returns, and a
    // read or write error shows up here. After a failed close the archive is still open, which
    // lets fail() discard it.
    if (zip_close(archive) != 0) {
        const QString reason = QString::fromLocal8Bit(zip_strerror(archive));
        throw fail(reason);
    }
    QString reason;
    // Done after the archive is complete, so an existing file under the name is left alone by the
    // failures above.
    if (!replaceFile(packedPath_, path_, &reason)) {
        QFile::remove(packedPath_);
        throw writeFailure(path_, reason);
    }
    // Set last, so that after an error before this point the destructor still removes the packed
    // file.
    finished_ = true;
}

} // namespace agi
