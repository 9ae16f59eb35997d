#pragma once

#include "installation.h"
#include "source/line_reader.h"

#include <QString>

#include <cstdint>

namespace agi {

inline constexpr const char *kConnectionFileName = "iodb.sys";
inline constexpr const char *kVarnixSettingsFileName = "VxSettings.xml";
inline constexpr const char *kVarnixConfigFileName = "Brakmo Varnix.NET35.exe.config";
inline constexpr const char *kWorkstationName = "ARTIKELGROEPIMPORT";

// The database the tool works on, settled once at start-up.
struct ConnectionSettings {
    QString Servernaam;
    QString Databasenaam;
    QString Wachtwoord;
    QString ConnectieString;
};

// Reads iodb.sys in the tool's folder: line 1 the server, line 2 the
// database, line 5 the password, each trimmed. Returns the number of lines
// read, 0 when the file is absent, empty or unreadable.
std::int32_t LeesIodbSys(const QString &toolFolder, ConnectionSettings &settings,
                         const QByteArray &encoding = kDefaultEncoding);

// Reads the product's XML settings file, or its configuration file when the
// XML file does not exist; true when exactly three key lines were found.
bool LeesDatabaseInstellingen(const QString &varnixFolder, ConnectionSettings &settings,
                              const QByteArray &encoding = kDefaultEncoding);

// Runs both readers, applies the fallbacks and builds ConnectieString.
void BepaalInstellingen(const Installation &installation, ConnectionSettings &settings);

// The provider's connection string for the three settings.
QString buildConnectieString(const ConnectionSettings &settings);

// True for an ordinary file that a directory search would list: folders and
// hidden files do not count.
bool isOrdinaryFile(const QString &path);

} // namespace agi
