/*
 * Writes exported rows as semicolon-separated text to a save file that takes the asked name at
 * finish(). Each row is built as one string, then encoded and written in one go; a failure at any
 * step is thrown as a File error that names the path.
 */
#include "csv_writer.h"

#include "import/report_csv.h"
#include "values/error.h"


namespace agi {
namespace {

Error writeFailure(const QString &path, const QString &reason)
{
    return Error(ErrorKind::File, QStringLiteral("%1 kan niet worden geschreven: %2").arg(path, fileWriteReason(path, reason)));
}

} // namespace

CsvWriter::CsvWriter(const QString &path, const QByteArray &encoding)
    : path_(path), file_(path), encoder_(encoding.constData(), QStringConverter::Flag::Default)
{
    // An encoding name Qt does not know falls back to Latin-1.
    if (!encoder_.isValid())
        encoder_ = QStringEncoder(QStringConverter::Latin1);
    if (!file_.open(QIODevice::WriteOnly))
        throw writeFailure(path_, file_.errorString());
}

void CsvWriter::write(const QString &text)
{
    const QByteArray bytes = encoder_.encode(text);
    if (file_.write(bytes) != bytes.size())
        throw writeFailure(path_, file_.errorString());
}

void CsvWriter::writeRow(const std::vector<ExportCell> &cells)
{
    QString line;
    for (size_t i = 0; i < cells.size(); ++i) {
        // Set before the Null check, so that a Null keeps its place: 12, Null and an empty text
        // give 12;;"".
        if (i)
            line += u';';
        const ExportCell &cell = cells[i];
        if (cell.kind == ExportCell::Kind::Null)
            continue;
        const QString &text = cell.text;
        const bool quoted = (cell.kind == ExportCell::Kind::Text && text.isEmpty()) || text.contains(u';') || text.contains(u'"')
                            || text.contains(u'\n') || text.contains(u'\r');
        if (!quoted) {
            line += text;
            continue;
        }
        line += u'"';
        line += QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\""));
        line += u'"';
    }
    line += QStringLiteral("\r\n");
    write(line);
}

void CsvWriter::finish()
{
    // Without this commit the save file is discarded and an existing file under the name stays as
    // it was.
    if (!file_.commit())
        throw writeFailure(path_, file_.errorString());
}

} // namespace agi
