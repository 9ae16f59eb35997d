#pragma once

#include "source/source_format.h"

#include <QByteArray>
#include <QString>

namespace agi {

inline constexpr const char *kSettingsFileName = "artikelgroep-import.ini";
inline constexpr const char *kReservePasswordVariable = "ARTIKELGROEP_RESERVEWACHTWOORD";

enum class StoreKind { Sqlite, Odbc };

// How this installation of the tool is set up: its folder, where the article
// groups are stored and how source files are decoded. Read from the optional
// settings file in the installation folder; every key has a default.
struct Installation {
    QString folder;                 // holds iodb.sys and the settings file
    StoreKind storeKind = StoreKind::Sqlite;
    QString storeFolder;            // the folder of the SQLite database files
    QString odbcTemplate;           // with {server}, {database}, {gebruiker}, {wachtwoord}
    QString varnixFolder;           // holds the product's own settings files
    QByteArray sourceEncoding;      // the code page of source files
    SourceFormat sourceFormat;      // how source files are read ([bron] scheidingsteken, aanhalingstekens, ...)
    QString sheet;                  // a workbook's sheet, by name or number ([bron] werkblad); empty: the first
    bool recogniseShape = false;    // a text file is read in the shape it shows ([bron] herkennen)
    QString ReserveWachtwoord;      // the password when no settings source gives one
    int busyTimeoutMs = 5000;       // how long a write waits for another writer of an SQLite file
    // The size of an SQLite file's WAL, in pages, at which a commit brings it
    // into the file (some 40 MiB; SQLite's default of 1,000 made the syncs of
    // frequent checkpoints about 40% of an import, for the same durability).
    int checkpointPages = 10000;
    int waitSeconds = 30;           // how long a login or a statement over ODBC may take ([opslag] wachttijd)
    bool groupedCommits = false;    // [opslag] vastleggen = per-100: commit every 100 lines instead of every line
};

// The value of [opslag] vastleggen (and of the batch's --vastleggen):
// "per-regel" false, "per-100" true; anything else fails with InvalidUse,
// the message naming where the value came from.
bool parseCommitMode(const QString &value, const QString &where);

// The ODBC driver a SQL Server is reached with by default: FreeTDS on
// Linux and other POSIX systems, Microsoft's ODBC Driver 18 on Windows.
enum class OdbcPlatform { Posix, Windows };
QString defaultOdbcTemplate(OdbcPlatform platform);
// The template for the system this program was built for.
QString defaultOdbcTemplate();
QString defaultVarnixFolder();

// Reads the installation folder's settings file (absent or unreadable: all
// defaults) and ReserveWachtwoord from the environment. Fails with an
// InvalidUse error when [opslag] soort names no known store.
Installation readInstallation(const QString &folder);

// Where the installation is, when no --installatiemap names it: the program's
// own folder when it holds iodb.sys or the settings file (a copied folder
// works as it always did); else the user's configuration folder
// (configHome/artikelgroep-import); else the system's (systemFolder); the
// first of those that exists. When none does, the program's folder. With
// programLast (a program folder the user cannot write, as Program Files is
// on Windows), the user's and the system's folders come first, and the
// program's is taken only when neither exists.
QString chooseInstallationFolder(const QString &programFolder, const QString &configHome, const QString &systemFolder,
                                 bool programLast = false);
// The same with this machine's places: $XDG_CONFIG_HOME (default
// ~/.config) and /etc/artikelgroep-import.
QString defaultInstallationFolder(const QString &programFolder);

} // namespace agi
