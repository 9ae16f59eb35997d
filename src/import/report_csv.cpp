#include "report_csv.h"

#include "values/error.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QStringList>

namespace agi {
QString csvCell(const QString &text)
{
    const bool quoted = text.contains(u';') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n')
        || text.startsWith(u' ') || text.endsWith(u' ');
    if (!quoted)
        return text;
    QString inner = text;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString csvHeader()
{
    return QStringLiteral("Regel;Veld;Waarde;Reden;Soort;Code;Artikelgroep\r\n");
}

QString csvLine(const ReportEntry &entry)
{
    const QStringList cells{QString::number(entry.line),
                            csvCell(entry.field),
                            csvCell(entry.cell),
                            csvCell(entry.reasonWithDetail()),
                            entry.isWarning() ? QStringLiteral("waarschuwing") : QStringLiteral("fout"),
                            reasonCode(entry.reason),
                            entry.group != 0 ? QString::number(entry.group) : QString()};
    return cells.join(u';') + QStringLiteral("\r\n");
}

CsvFile::CsvFile(const QString &path, const QString &header, const QString &what) : file_(path), what_(what)
{
    const QByteArray start = QByteArray("\xEF\xBB\xBF") + header.toUtf8();
    if (!file_.open(QIODevice::WriteOnly) || file_.write(start) != start.size())
        throw Error(ErrorKind::File, QStringLiteral("%1 kan niet worden aangemaakt: %2 (%3)").arg(what_, path, file_.errorString()));
}

void CsvFile::write(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    if (!failed_ && file_.write(bytes) != bytes.size())
        failed_ = true;
}

void CsvFile::fail()
{
    // Told once, with the first reason: what fails after it fails for that.
    if (failure_.isEmpty()) {
        failed_ = true;
        // A full disk is said as such: the file's own text for it is often
        // only "unknown error".
        const QStorageInfo volume(QFileInfo(file_.fileName()).absolutePath());
        const bool full = file_.error() == QFileDevice::ResourceError
            || (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < 64 * 1024);
        const QString why = full ? QStringLiteral("de schijf is vol") : file_.errorString();
        file_.cancelWriting();
        failure_ = QStringLiteral("%1 kan niet worden geschreven: %2 (%3)").arg(what_, file_.fileName(), why);
    }
    throw Error(ErrorKind::File, failure_);
}

void CsvFile::flush()
{
    if (failed_ || !file_.flush())
        fail();
}

void CsvFile::finish()
{
    flush();
    if (!file_.commit())
        fail();
}

CsvReportFile::CsvReportFile(const QString &path) : file_(path, csvHeader(), QStringLiteral("Het verslag")) {}

void CsvReportFile::add(const ReportEntry &entry)
{
    file_.write(csvLine(entry));
}

void writeReportCsv(const QString &path, const std::vector<ReportEntry> &entries)
{
    CsvReportFile file(path);
    for (const ReportEntry &entry : entries)
        file.add(entry);
    file.finish();
}

} // namespace agi
