/*
 * Writes CSV files, and the run report as one of them. A CsvFile opens one of its two devices,
 * chosen by its mode, and sends everything through device(). write() only remembers a failure;
 * flush() and finish() throw it, so a caller must call one of them to learn of it, and finish() to
 * get the file under its name. After the first failure nothing more is written and later calls
 * repeat the same message.
 */
#include "report_csv.h"

#include "values/error.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QStringList>

namespace agi {
QString csvCell(const QString &text)
{
    // Only a space counts as a blank at the ends. A cell a"b;c comes out as "a""b;c": the inner
    // quotes are doubled before the outer ones are added.
    const bool quoted = text.contains(u';') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n')
        || text.startsWith(u' ') || text.endsWith(u' ');
    if (!quoted)
        return text;
    QString inner = text;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// The titles stand in the order in which csvLine() puts its cells; change both together.
QString csvHeader()
{
    return QStringLiteral("Regel;Veld;Waarde;Reden;Soort;Code;Artikelgroep\r\n");
}

QString csvLine(const ReportEntry &entry)
{
    // Group 0 stands for no group and gives an empty cell, so that the line keeps its number of
    // cells.
    const QStringList cells{QString::number(entry.line),
                            csvCell(entry.field),
                            csvCell(entry.cell),
                            csvCell(entry.reasonWithDetail()),
                            entry.isWarning() ? QStringLiteral("waarschuwing") : QStringLiteral("fout"),
                            reasonCode(entry.reason),
                            entry.group != 0 ? QString::number(entry.group) : QString()};
    return cells.join(u';') + QStringLiteral("\r\n");
}

CsvFile::CsvFile(const QString &path, const QString &header, const QString &what, CsvFileMode mode)
    : mode_(mode), path_(path), saveFile_(path), growing_(path + QString::fromLatin1(kIncompleteSuffix)), what_(what)
{
    // Truncate empties an incomplete file that an earlier run left under the same name.
    const QByteArray start = QByteArray("\xEF\xBB\xBF") + header.toUtf8();
    if (!device().open(QIODevice::WriteOnly | QIODevice::Truncate) || device().write(start) != start.size())
        throw Error(ErrorKind::File, QStringLiteral("%1 kan niet worden aangemaakt: %2 (%3)").arg(what_, path, device().errorString()));
}

void CsvFile::write(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    // Once a write has failed the rest is dropped, so no later line can follow a gap.
    if (!failed_ && device().write(bytes) != bytes.size())
        failed_ = true;
}

QString fileWriteReason(const QString &path, const QString &deviceReason, bool resourceError)
{
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    // Less than 65,536 bytes free counts as full, even if the device gave another reason. A
    // negative number means the free space is not known and proves nothing.
    const bool full = resourceError || (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < 64 * 1024);
    return full ? QStringLiteral("de schijf is vol") : deviceReason;
}

void CsvFile::fail()
{
    // Told once, with the first reason: what fails after it fails for that.
    if (failure_.isEmpty()) {
        failed_ = true;
        // Asked before the device is cancelled or closed, since that can change its error.
        const QString why = fileWriteReason(path_, device().errorString(), device().error() == QFileDevice::ResourceError);
        // A file put in place at the end is given up; one that grows under
        // its incomplete name keeps what it holds: all it flushed is whole.
        if (mode_ == CsvFileMode::PutInPlaceAtEnd)
            saveFile_.cancelWriting();
        else
            growing_.close();
        failure_ = QStringLiteral("%1 kan niet worden geschreven: %2 (%3)").arg(what_, path_, why);
    }
    throw Error(ErrorKind::File, failure_);
}

void CsvFile::flush()
{
    if (failed_ || !device().flush())
        fail();
}

void CsvFile::finish()
{
    // Flushed first, so that a failed write ends here and an incomplete file is not put in place.
    flush();
    if (mode_ == CsvFileMode::PutInPlaceAtEnd) {
        if (!saveFile_.commit())
            fail();
        return;
    }
    // Closed before the rename, which an open file can prevent on Windows. An old file under the
    // target name must go first, as QFile::rename() does not overwrite.
    growing_.close();
    // Complete now: under the name asked for (a file there before is replaced).
    if (QFile::exists(path_) && !QFile::remove(path_))
        throw Error(ErrorKind::File, QStringLiteral("%1 kan niet op zijn plaats worden gezet: %2 (het bestand dat er staat, kan niet "
                                                    "worden vervangen); ze staat in %3")
                                         .arg(what_, path_, growing_.fileName()));
    if (!QFile::rename(growing_.fileName(), path_))
        throw Error(ErrorKind::File, QStringLiteral("%1 kan niet op zijn plaats worden gezet: %2; ze staat in %3")
                                         .arg(what_, path_, growing_.fileName()));
}

// Takes the default mode, so the report stands under its own name only after finish().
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
    // Without this the temporary file is thrown away with the object, and an earlier file at path
    // stays as it was.
    file.finish();
}

} // namespace agi
