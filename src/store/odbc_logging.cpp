#include "odbc_logging.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#ifdef _WIN32
#include <windows.h>
#endif
#include <odbcinst.h>

#include <iterator>
#include <string>

namespace agi {
namespace {

// The keys by which drivers switch their own logs on, and those that name a log file.
const char *const kSwitches[] = {"Debug", "CommLog", "Trace", "Logging"};
const char *const kFiles[] = {"TraceFile", "DumpFile", "LogFile"};

bool switchedOn(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == u"1" || v == u"yes" || v == u"true" || v == u"on";
}

// One key of the ODBC configuration (odbc.ini or odbcinst.ini, on Windows
// the registry's copy of them), as the driver manager reads it.
QString profile(const QString &section, const char *key, const char *file)
{
#ifdef _WIN32
    // The wide call: names and values beyond the ANSI code page stay whole.
    wchar_t value[1024] = {};
    const std::wstring name = section.toStdWString();
    const std::wstring wideKey = QString::fromLatin1(key).toStdWString();
    const std::wstring wideFile = QString::fromLatin1(file).toStdWString();
    const int length = SQLGetPrivateProfileStringW(name.c_str(), wideKey.c_str(), L"", value, int(std::size(value)), wideFile.c_str());
    return length > 0 ? QString::fromWCharArray(value, qMin(length, int(std::size(value)) - 1)) : QString();
#else
    char value[1024] = {};
    const QByteArray name = section.toLocal8Bit();
    const int length = SQLGetPrivateProfileString(name.constData(), key, "", value, int(sizeof value), file);
    return length > 0 ? QString::fromLocal8Bit(value, qMin(length, int(sizeof value) - 1)) : QString();
#endif
}

// The value of one attribute of the connection template, braces taken off.
QString attribute(const QString &odbcTemplate, const QString &name)
{
    const QRegularExpression pattern(QStringLiteral("(?:^|;)\\s*%1\\s*=\\s*(\\{(?:[^}]|\\}\\})*\\}|[^;]*)").arg(name),
                                     QRegularExpression::CaseInsensitiveOption);
    const QString value = pattern.match(odbcTemplate).captured(1).trimmed();
    if (value.startsWith(u'{') && value.endsWith(u'}'))
        return value.mid(1, value.size() - 2).replace(QStringLiteral("}}"), QStringLiteral("}"));
    return value;
}

// The logging keys set in one section of the ODBC configuration, but for
// those an earlier place (the template, then the data source) sets already:
// the driver takes the first.
void checkSection(QStringList &found, QStringList &decided, const QString &section, const char *file)
{
    const QString where = QStringLiteral("%1 [%2]").arg(QString::fromLatin1(file), section);
    auto check = [&](const char *key, bool isFile) {
        const QString name = QString::fromLatin1(key);
        if (decided.contains(name, Qt::CaseInsensitive))
            return;
        const QString value = profile(section, key, file);
        if (value.trimmed().isEmpty())
            return;
        decided.append(name);
        if (isFile || switchedOn(value))
            found.append(QStringLiteral("%1 in %2").arg(name, where));
    };
    for (const char *key : kSwitches)
        check(key, false);
    for (const char *key : kFiles)
        check(key, true);
}

// FreeTDS's configuration files, as FreeTDS looks for them.
QStringList freetdsConfigurations()
{
    QStringList files;
    if (const QString own = qEnvironmentVariable("FREETDSCONF"); !own.isEmpty())
        files.append(own);
    files.append(QDir::home().filePath(QStringLiteral(".freetds.conf")));
    files.append(QStringLiteral("/etc/freetds/freetds.conf"));
    files.append(QStringLiteral("/etc/freetds.conf"));
    return files;
}

// A "dump file" set in a FreeTDS configuration file: its file name, or empty.
QString freetdsDumpFile()
{
    for (const QString &path : freetdsConfigurations()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A configuration file is small; a strange one is not read to its end.
        for (int lines = 0; lines < 10000 && !file.atEnd(); ++lines) {
            const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
            if (line.startsWith(u';') || line.startsWith(u'#'))
                continue;
            const QString key = line.section(u'=', 0, 0).simplified().toLower();
            if (key == u"dump file" && !line.section(u'=', 1).trimmed().isEmpty())
                return path;
        }
    }
    return {};
}

} // namespace

QStringList driverLogging(const QString &odbcTemplate)
{
    QStringList found;
    QStringList decided; // the keys whose value is settled by an earlier place
    // The template's own attributes.
    for (const char *key : kSwitches) {
        const QString name = QString::fromLatin1(key);
        if (const QString value = attribute(odbcTemplate, name); !value.isEmpty()) {
            decided.append(name);
            if (switchedOn(value))
                found.append(name);
        }
    }
    for (const char *key : kFiles) {
        const QString name = QString::fromLatin1(key);
        if (!attribute(odbcTemplate, name).isEmpty()) {
            decided.append(name);
            found.append(name);
        }
    }

    // The data source's settings, and the driver it names.
    QString driver = attribute(odbcTemplate, QStringLiteral("DRIVER"));
    if (const QString dsn = attribute(odbcTemplate, QStringLiteral("DSN")); !dsn.isEmpty()) {
        checkSection(found, decided, dsn, "ODBC.INI");
        if (driver.isEmpty())
            driver = profile(dsn, "Driver", "ODBC.INI");
    }
    // The driver's own settings; a data source may name the driver's
    // library instead of its entry.
    if (!driver.isEmpty() && !driver.contains(u'/') && !driver.contains(u'\\'))
        checkSection(found, decided, driver, "ODBCINST.INI");
    // The driver manager's trace writes every call, the login's text among them.
    if (switchedOn(profile(QStringLiteral("ODBC"), "Trace", "ODBCINST.INI")))
        found.append(QStringLiteral("Trace in ODBCINST.INI [ODBC]"));

    const QString library = driver.contains(u'/') || driver.contains(u'\\') ? driver : profile(driver, "Driver", "ODBCINST.INI");
    const bool freetds = driver.contains(QStringLiteral("tds"), Qt::CaseInsensitive)
        || library.contains(QStringLiteral("tdsodbc"), Qt::CaseInsensitive);
    if (freetds) {
        if (!qEnvironmentVariable("TDSDUMP").isEmpty())
            found.append(QStringLiteral("TDSDUMP"));
        if (const QString conf = freetdsDumpFile(); !conf.isEmpty())
            found.append(QStringLiteral("dump file in %1").arg(QDir::toNativeSeparators(conf)));
    }
    found.removeDuplicates();
    return found;
}

} // namespace agi
