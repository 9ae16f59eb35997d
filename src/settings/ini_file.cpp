/*
 * Turns a settings file into a table of values keyed by section and key together. read() goes
 * through the lines once, carrying the current section along, and value() looks up with the same
 * normalised key, so both must build it through keyFor().
 */
#include "ini_file.h"

#include "source/line_reader.h"
#include "values/error.h"
#include "values/text.h"

#include <QFileInfo>

namespace agi {
namespace {

// Trims and lowers both parts: "Opslag" and " Map " give "opslag/map". A key above the first
// section header gets an empty section, as in "/map".
QString keyFor(const QString &section, const QString &key)
{
    return section.trimmed().toLower() + u'/' + key.trimmed().toLower();
}

} // namespace

IniFile IniFile::read(const QString &path, const QStringList &knownKeys)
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
    const QString fileName = QFileInfo(path).fileName();
    QString section;
    int number = 0;
    for (const QString &raw : std::as_const(lines)) {
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        // The first equals sign splits the line, so a value may hold more of them: "odbc =
        // SERVER=x;UID=y" gives the value "SERVER=x;UID=y".
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0 || line.left(equals).trimmed().isEmpty()) {
            if (knownKeys.isEmpty())
                continue;
            throw Error(ErrorKind::InvalidUse, QStringLiteral("Regel %1 van %2 is geen \"naam = waarde\": %3")
                                                   .arg(number)
                                                   .arg(fileName, visibleControls(line.left(80))));
        }
        if (!knownKeys.isEmpty() && !knownKeys.contains(keyFor(section, line.left(equals)))) {
            const QString key = visibleControls(line.left(equals).trimmed());
            const QString where = section.trimmed().isEmpty() ? key + QStringLiteral(" buiten een [sectie]")
                                                              : QStringLiteral("[%1] %2").arg(visibleControls(section.trimmed()), key);
            throw Error(ErrorKind::InvalidUse, QStringLiteral("Onbekende sleutel %1 in %2, regel %3").arg(where, fileName).arg(number));
        }
        QString value = line.mid(equals + 1).trimmed();
        // The length check keeps a value that is one lone quote from counting as both the opening
        // and the closing one.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // A key that occurs twice keeps its last value.
        ini.values_.insert(keyFor(section, line.left(equals)), value);
    }
    return ini;
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const
{
    // The fallback serves only a key that is absent; a key written with nothing after the equals
    // sign gives an empty string.
    return values_.value(keyFor(section, key), fallback);
}

} // namespace agi
