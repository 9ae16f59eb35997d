#include "change_list.h"

#include "report_csv.h"
#include "values/error.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace agi {

QString storedText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QLocale::c().toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    default:
        return value.toString();
    }
}

QString csvLine(const ChangeEntry &change)
{
    const QStringList cells{QString::number(change.line),
                            QString::number(change.group),
                            change.created ? QStringLiteral("nieuw") : QStringLiteral("bijgewerkt"),
                            csvCell(change.column),
                            csvCell(change.oldValue),
                            csvCell(change.newValue)};
    return cells.join(u';') + QStringLiteral("\r\n");
}

CsvChangeFile::CsvChangeFile(const QString &path)
    : file_(path, QStringLiteral("Regel;Artikelgroep;Actie;Kolom;Oud;Nieuw\r\n"), QStringLiteral("De wijzigingenlijst"))
{
}

void CsvChangeFile::add(const ChangeEntry &change)
{
    file_.write(csvLine(change));
}

void writeChangesCsv(const QString &path, const std::vector<ChangeEntry> &changes)
{
    CsvChangeFile file(path);
    for (const ChangeEntry &change : changes)
        file.add(change);
    file.finish();
}

} // namespace agi
