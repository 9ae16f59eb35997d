#include "connection_settings.h"

#include "source/line_reader.h"
#include "values/error.h"
#include "values/text.h"

#include <QDir>
#include <QFileInfo>

namespace agi {
namespace {

QString valueOf(QString line)
{
    line.remove(QStringLiteral("</value>"));
    line.remove(QStringLiteral("<value>"));
    return trimBlanks(line);
}

// A value that could be read as more than itself is quoted: wrapped in double
// quotes with every inner double quote doubled.
QString quotedIfNeeded(const QString &value)
{
    const bool needsQuotes = value.contains(u';') || value.contains(u'=') || value.contains(u'"')
        || value.startsWith(u'\'') || value.startsWith(u' ') || value.endsWith(u' ');
    if (!needsQuotes)
        return value;
    QString inner = value;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

} // namespace

// The lines of a connection or settings file that exists; one that cannot
// be read is an error, never taken as absent (the tool would connect to the
// fallback database instead).
QStringList linesOfExisting(const QString &path, const QByteArray &encoding)
{
    try {
        return readAllLines(path, encoding);
    } catch (const Error &) {
        throw Error(ErrorKind::File, QStringLiteral("Het verbindingsbestand kan niet worden gelezen: %1").arg(visibleControls(path)));
    }
}

bool isOrdinaryFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

std::int32_t LeesIodbSys(const QString &toolFolder, ConnectionSettings &settings, const QByteArray &encoding)
{
    const QString path = QDir(toolFolder).filePath(QString::fromLatin1(kConnectionFileName));
    if (!isOrdinaryFile(path))
        return 0;
    const QStringList lines = linesOfExisting(path, encoding);
    for (qsizetype n = 1; n <= lines.size(); ++n) {
        if (n == 1)
            settings.Servernaam = trimBlanks(lines[0]);
        else if (n == 2)
            settings.Databasenaam = trimBlanks(lines[1]);
        else if (n == 5)
            settings.Wachtwoord = trimBlanks(lines[4]);
    }
    return std::int32_t(std::min<qsizetype>(lines.size(), INT32_MAX));
}

bool LeesDatabaseInstellingen(const QString &varnixFolder, ConnectionSettings &settings, const QByteArray &encoding)
{
    const QDir dir(varnixFolder);
    QString path = dir.filePath(QString::fromLatin1(kVarnixSettingsFileName));
    if (!isOrdinaryFile(path)) {
        path = dir.filePath(QString::fromLatin1(kVarnixConfigFileName));
        if (!isOrdinaryFile(path))
            return false;
    }
    const QStringList lines = linesOfExisting(path, encoding);
    int keyLines = 0;
    qsizetype next = 0;
    // Each key line is followed by its value line; a key line that is the
    // file's last line is counted but sets nothing.
    auto readValue = [&](QString &current, QString &setting) {
        ++keyLines;
        if (next >= lines.size())
            return false;
        current = lines[next++];
        setting = valueOf(current);
        return true;
    };
    while (next < lines.size()) {
        QString current = lines[next++];
        if (current.contains(QStringLiteral("DBPassword")) && !readValue(current, settings.Wachtwoord))
            break;
        if (current.contains(QStringLiteral("DBDatabasename")) && !readValue(current, settings.Databasenaam))
            break;
        if (current.contains(QStringLiteral("DBServername")) && !readValue(current, settings.Servernaam))
            break;
    }
    return keyLines == 3;
}

void BepaalInstellingen(const Installation &installation, ConnectionSettings &settings)
{
    // The settings files share the source files' code page, but are never
    // UTF-16: for UTF-16 sources they are read in the default code page
    // (a byte-order mark is still followed).
    const QByteArray encoding = installation.sourceEncoding.toUpper().startsWith("UTF-16") ? QByteArray(kDefaultEncoding)
                                                                                            : installation.sourceEncoding;
    if (LeesIodbSys(installation.folder, settings, encoding) < 5) {
        if (!LeesDatabaseInstellingen(installation.varnixFolder, settings, encoding)) {
            settings.Databasenaam = QStringLiteral("MELDO");
            settings.Servernaam = QStringLiteral("(local)");
            settings.Wachtwoord = installation.ReserveWachtwoord;
        }
    }
    settings.ConnectieString = buildConnectieString(settings);
}

QString buildConnectieString(const ConnectionSettings &settings)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=SA;Password=")
        + quotedIfNeeded(settings.Wachtwoord) + QStringLiteral(";Initial Catalog=")
        + quotedIfNeeded(settings.Databasenaam) + QStringLiteral(";Data Source=")
        + quotedIfNeeded(settings.Servernaam)
        + QStringLiteral(";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Workstation ID=")
        + QString::fromLatin1(kWorkstationName)
        + QStringLiteral(";Use Encryption for Data=False;Tag with column collation when possible=False");
}

} // namespace agi
