// Fuzzes the value rules and the settings-file readers: no input may crash
// them, and the cleaners must keep only characters of their sets, in order.

#include "settings/connection_settings.h"
#include "support/connection_string_reader.h"
#include "settings/ini_file.h"
#include "values/cleaners.h"
#include "values/error.h"
#include "values/numbers.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {


// Every character of the result occurs in the cell, in the same order.
bool isSubsequence(const QString &result, const QString &cell)
{
    qsizetype at = 0;
    for (QChar c : result) {
        at = cell.indexOf(c, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    try {
        const QString numeric = agi::AlleenNumeriek(text);
        for (QChar c : numeric) {
            if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-'))
                std::abort();
        }
        const QString allowed = agi::AlleenGeldigeTekens(text);
        if (!isSubsequence(numeric, text) || !isSubsequence(allowed, text))
            std::abort();
        agi::IsJa(text);
    } catch (const agi::Error &e) {
        if (e.kind() != agi::ErrorKind::Overflow || text.size() < 32767)
            std::abort();
    }
    agi::leadingNumber(text);
    try {
        agi::strictNumber(text);
    } catch (const agi::Error &) {
    }

    static const QString folder = QStringLiteral("/tmp/agi-fuzz-settings-%1").arg(::getpid());
    QDir().mkpath(folder);
    for (const char *name : {"artikelgroep-import.ini", "VxSettings.xml", "iodb.sys"}) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(bytes);
    }
    agi::IniFile::read(QDir(folder).filePath(QStringLiteral("artikelgroep-import.ini")));
    agi::ConnectionSettings settings;
    agi::LeesIodbSys(folder, settings);
    agi::LeesDatabaseInstellingen(folder, settings);
    // Whatever the files held, the connection string gives the settings back.
    settings.ConnectieString = agi::buildConnectieString(settings);
    const auto attributes = attributesOf(settings.ConnectieString);
    if (attributes.value(QStringLiteral("password")) != settings.Wachtwoord
        || attributes.value(QStringLiteral("data source")) != settings.Servernaam
        || attributes.value(QStringLiteral("initial catalog")) != settings.Databasenaam)
        std::abort();
    return 0;
}
