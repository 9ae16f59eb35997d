#include "ini_file.h"

#include "source/line_reader.h"
#include "values/error.h"

#include <QFileInfo>

namespace agi {
namespace {

QString keyFor(const QString &section, const QString &key)
{
    return section.trimmed().toLower() + u'/' + key.trimmed().toLower();
}

} // namespace

IniFile IniFile::read(const QString &path)
{
    IniFile ini;
    if (!QFileInfo::exists(path))
        return ini;
    QStringList lines;
    try {
        lines = readAllLines(path, "UTF-8");
    } catch (const Error &) {
        // Read as all defaults, it could send the rows to another database.
        throw Error(ErrorKind::InvalidUse, QStringLiteral("Het instellingenbestand kan niet worden gelezen: %1").arg(path));
    }
    QString section;
    for (const QString &raw : std::as_const(lines)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        ini.values_.insert(keyFor(section, line.left(equals)), value);
    }
    return ini;
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const
{
    return values_.value(keyFor(section, key), fallback);
}

} // namespace agi
