#include "report_csv.h"

#include "values/error.h"

#include <QStringList>

namespace agi {
namespace {

Error cannotWrite(const QString &path, const QString &why)
{
    return Error(ErrorKind::File, QStringLiteral("Het verslag kan niet worden aangemaakt: %1 (%2)").arg(path, why));
}

} // namespace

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

CsvReportFile::CsvReportFile(const QString &path) : file_(path)
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw cannotWrite(path, file_.errorString());
    const QByteArray start = QByteArray("\xEF\xBB\xBF") + csvHeader().toUtf8();
    if (file_.write(start) != start.size())
        throw cannotWrite(path, file_.errorString());
}

void CsvReportFile::add(const ReportEntry &entry)
{
    const QByteArray line = csvLine(entry).toUtf8();
    if (file_.write(line) != line.size())
        failed_ = true;
}

void CsvReportFile::finish()
{
    if (!file_.flush() || failed_)
        throw Error(ErrorKind::File, QStringLiteral("Het verslag kan niet worden geschreven: %1 (%2)")
                                         .arg(file_.fileName(), file_.errorString()));
    file_.close();
}

void writeReportCsv(const QString &path, const std::vector<ReportEntry> &entries)
{
    CsvReportFile file(path);
    for (const ReportEntry &entry : entries)
        file.add(entry);
    file.finish();
}

} // namespace agi
