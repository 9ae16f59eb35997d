/*
 * Works out which folder holds the installation and turns its settings file into a checked
 * Installation. defaultInstallationFolder() collects the system's candidate folders and
 * chooseInstallationFolder() picks one by what exists on disk; readInstallation() then reads the
 * settings from the folder it is given. Each setting has its fallback at the place where it is
 * read, so a missing file gives a complete installation. An invalid value ends the reading with an
 * error, and no partly filled result is returned.
 */
#include "installation.h"

#include "ini_file.h"
#include "source/line_reader.h"
#include "values/error.h"
#include "values/text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include "source/code_page.h"

#include <QStringDecoder>

namespace agi {

// The platform is a parameter, so either template can be had on any system. The names in single
// braces, such as {server}, are returned unfilled.
QString defaultOdbcTemplate(OdbcPlatform platform)
{
    switch (platform) {
    case OdbcPlatform::Windows:
        // Driver 18 encrypts by default and checks the server's certificate;
        // the template says so rather than leave it to the driver's default.
        return QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};SERVER={server};DATABASE={database};UID={gebruiker};"
                              "PWD={wachtwoord};Encrypt=yes");
    case OdbcPlatform::Posix:
        break;
    }
    return QStringLiteral(
        "DRIVER={FreeTDS};SERVER={server};DATABASE={database};UID={gebruiker};PWD={wachtwoord};TDS_Version=7.4");
}

QString defaultOdbcTemplate()
{
#ifdef Q_OS_WIN
    return defaultOdbcTemplate(OdbcPlatform::Windows);
#else
    return defaultOdbcTemplate(OdbcPlatform::Posix);
#endif
}

QString defaultVarnixFolder()
{
    return QStringLiteral("C:\\Program Files (x86)\\Varnix35");
}

namespace {

// Absolute here, or a Windows path with a drive or a server (the product's
// own default), which no folder of this system can make relative.
bool isAbsoluteOnAnySystem(const QString &path)
{
    // Matches "C:\map", "C:/map" and "\\server\map", but not "C:map", which Windows takes relative
    // to the drive's current folder.
    static const QRegularExpression windows(QStringLiteral("^([A-Za-z]:[\\\\/]|\\\\\\\\)"));
    return QDir::isAbsolutePath(path) || windows.match(path).hasMatch();
}

} // namespace

// Relative folders in the settings are resolved against this folder and never against the working
// directory. The checks run in the order of the code, so with several wrong values the first one
// met here is reported.
Installation readInstallation(const QString &folder)
{
    const QDir dir(folder);
    // Every key the settings file may hold.
    static const QStringList known = {
        QStringLiteral("opslag/soort"),          QStringLiteral("opslag/map"),          QStringLiteral("opslag/odbc"),
        QStringLiteral("opslag/wachttijd"),      QStringLiteral("opslag/vastleggen"),   QStringLiteral("varnix/map"),
        QStringLiteral("bron/tekenset"),         QStringLiteral("bron/scheidingsteken"), QStringLiteral("bron/aanhalingstekens"),
        QStringLiteral("bron/decimaalteken"),    QStringLiteral("bron/kopregels"),      QStringLiteral("bron/werkblad"),
        QStringLiteral("bron/herkennen")};
    // A setting added below needs its key in this list too, in lower case, or read() refuses every
    // file that uses it.
    const IniFile ini = IniFile::read(dir.filePath(QString::fromLatin1(kSettingsFileName)), known);

    Installation installation;
    installation.folder = dir.absolutePath();

    const QString kind = ini.value(QStringLiteral("opslag"), QStringLiteral("soort"), QStringLiteral("sqlite")).toLower();
    if (kind == u"sqlite")
        installation.storeKind = StoreKind::Sqlite;
    else if (kind == u"odbc")
        installation.storeKind = StoreKind::Odbc;
    else
        throw Error(ErrorKind::InvalidUse,
                    QStringLiteral("Onbekende opslag \"%1\" in %2: kies sqlite of odbc").arg(kind, QString::fromLatin1(kSettingsFileName)));

    const QString storeFolder = ini.value(QStringLiteral("opslag"), QStringLiteral("map"));
    // With the installation in /opt/agi, "data" becomes /opt/agi/data, an absent or empty value
    // becomes /opt/agi itself, and an absolute path stays where it points.
    installation.storeFolder = QDir::cleanPath(dir.absoluteFilePath(storeFolder.isEmpty() ? QStringLiteral(".") : storeFolder));
    const QString wait = ini.value(QStringLiteral("opslag"), QStringLiteral("wachttijd"), QStringLiteral("30")).trimmed();
    bool whole = false;
    // The flag tells a failed conversion from a real number: "30s", "1.5" and an empty value clear
    // it, while "0" and "3601" convert and are then refused by the range.
    installation.waitSeconds = wait.toInt(&whole);
    if (!whole || installation.waitSeconds < 1 || installation.waitSeconds > 3600)
        throw Error(ErrorKind::InvalidUse, QStringLiteral("Ongeldige wachttijd \"%1\" in %2: geef een aantal seconden van 1 tot 3600")
                                               .arg(wait, QString::fromLatin1(kSettingsFileName)));
    installation.groupedCommits = parseCommitMode(ini.value(QStringLiteral("opslag"), QStringLiteral("vastleggen"), QStringLiteral("per-regel")),
                                                  QStringLiteral("[opslag] vastleggen in %1").arg(QString::fromLatin1(kSettingsFileName)));
    installation.odbcTemplate = ini.value(QStringLiteral("opslag"), QStringLiteral("odbc"), defaultOdbcTemplate());
    // A relative product folder lies in the installation folder, as the
    // store's folder does, whatever folder a scheduled run starts in.
    const QString varnix = ini.value(QStringLiteral("varnix"), QStringLiteral("map"), defaultVarnixFolder());
    // A drive path is kept as written even where the system does not see it as absolute. Otherwise
    // the default, C:\Program Files (x86)\Varnix35, would end up below the installation folder on
    // a POSIX system.
    installation.varnixFolder = isAbsoluteOnAnySystem(varnix) ? varnix : QDir::cleanPath(dir.absoluteFilePath(varnix));
    const QString encoding = ini.value(QStringLiteral("bron"), QStringLiteral("tekenset"), QString::fromLatin1(kDefaultEncoding));
    installation.sourceEncoding = encoding.toLatin1();
    if (!codePageKnown(installation.sourceEncoding))
        throw Error(ErrorKind::InvalidUse,
                    QStringLiteral("Onbekende tekenset in %1: %2").arg(QString::fromLatin1(kSettingsFileName), visibleControls(encoding)));
    // Names the setting for the parsers' messages, for example "[bron] kopregels in" followed by
    // the settings file's name.
    auto where = [](const char *key) { return QStringLiteral("[bron] %1 in %2").arg(QLatin1String(key), QString::fromLatin1(kSettingsFileName)); };
    // A reference, so the assignments below fill the installation itself.
    SourceFormat &format = installation.sourceFormat;
    format.separator = parseSeparatorChoice(ini.value(QStringLiteral("bron"), QStringLiteral("scheidingsteken"), QStringLiteral("auto")),
                                            where("scheidingsteken"));
    format.quotedCells = parseYesNo(ini.value(QStringLiteral("bron"), QStringLiteral("aanhalingstekens"), QStringLiteral("nee")),
                                    where("aanhalingstekens"));
    format.decimalComma = parseDecimalComma(ini.value(QStringLiteral("bron"), QStringLiteral("decimaalteken"), QStringLiteral(".")),
                                            where("decimaalteken"));
    format.titleLines = parseTitleLines(ini.value(QStringLiteral("bron"), QStringLiteral("kopregels"), QStringLiteral("0")),
                                        where("kopregels"));
    installation.sheet = ini.value(QStringLiteral("bron"), QStringLiteral("werkblad"), QString()).trimmed();
    installation.recogniseShape = parseYesNo(ini.value(QStringLiteral("bron"), QStringLiteral("herkennen"), QStringLiteral("nee")),
                                             where("herkennen"));
    // The reserve password comes from the environment and is not a key of the settings file. It is
    // empty when the variable is unset, and BepaalInstellingen() uses it only when neither
    // connection source gives complete settings.
    installation.ReserveWachtwoord = qEnvironmentVariable(kReservePasswordVariable);
    return installation;
}

// Returns true for grouped commits (per-100) and false for per-regel; case and surrounding blanks
// do not matter. Anything else, an empty value included, is an error that names the place given in
// where.
bool parseCommitMode(const QString &value, const QString &where)
{
    const QString mode = value.trimmed().toLower();
    if (mode == u"per-regel")
        return false;
    if (mode == u"per-100")
        return true;
    throw Error(ErrorKind::InvalidUse,
                QStringLiteral("Ongeldige waarde \"%1\" voor %2: kies per-regel of per-100").arg(visibleControls(value), where));
}

// Normally a program folder that holds a connection or settings file wins, then the user's folder,
// then the system's. With programLast the files beside the program are not looked at, and the
// first existing folder of the other two wins. Either way the program folder is the answer when
// nothing else is found, so the result depends on what exists at the time of the call; no folder
// is created.
QString chooseInstallationFolder(const QString &programFolder, const QString &configHome, const QString &systemFolder,
                                 bool programLast)
{
    const QString user = QDir(configHome).filePath(QStringLiteral("artikelgroep-import"));
    auto firstExisting = [&]() -> QString {
        for (const QString &folder : {user, systemFolder}) {
            // An empty systemFolder means there is none. A plain file with the folder's name does
            // not count either.
            if (!folder.isEmpty() && QFileInfo(folder).isDir())
                return folder;
        }
        return {};
    };
    if (programLast) {
        const QString found = firstExisting();
        return found.isEmpty() ? programFolder : found;
    }
    const QDir program(programFolder);
    // One of the two files is enough to mark the program folder as an installation.
    if (QFileInfo::exists(program.filePath(QStringLiteral("iodb.sys")))
        || QFileInfo::exists(program.filePath(QString::fromLatin1(kSettingsFileName))))
        return programFolder;
    const QString found = firstExisting();
    return found.isEmpty() ? programFolder : found;
}

QString defaultInstallationFolder(const QString &programFolder)
{
#ifdef Q_OS_WIN
    // On Windows a user's installation lives in %APPDATA%\artikelgroep-import
    // and the machine's in %ProgramData%\artikelgroep-import (which the
    // installer makes, writable for every user). Where the program's folder
    // cannot be written (Program Files, for a standard user), a database
    // kept there could not be either: it is looked at last. A portable copy
    // in a folder of the user's keeps its files beside the program.
    const QString programData = qEnvironmentVariable("ProgramData");
    return chooseInstallationFolder(programFolder, qEnvironmentVariable("APPDATA"),
                                    programData.isEmpty() ? QString() : QDir(programData).filePath(QStringLiteral("artikelgroep-import")),
                                    !QFileInfo(programFolder).isWritable());
#endif
    // An empty variable counts as unset, as the XDG convention has it, and leads to .config in the
    // home folder. The user's installation is then ~/.config/artikelgroep-import.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::home().filePath(QStringLiteral(".config"));
    return chooseInstallationFolder(programFolder, configHome, QStringLiteral("/etc/artikelgroep-import"));
}

} // namespace agi
