// Fuzzes the value rules and the settings-file readers: no input may crash
// them, and the cleaners must keep only characters of their sets, in order.

#include "settings/connection_settings.h"
#include "settings/ini_file.h"
#include "values/cleaners.h"
#include "values/error.h"
#include "values/numbers.h"
#include "values/text.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// The attributes of an OLE DB connection string as the provider reads them:
// key=value pairs cut at ';', a value in double or single quotes running to
// its closing quote (a doubled quote is one), blanks around a plain value
// dropped. Keys in lower case.
QHash<QString, QString> attributesOf(const QString &text)
{
    QHash<QString, QString> attributes;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype equals = text.indexOf(u'=', i);
        if (equals < 0)
            break;
        const QString key = text.mid(i, equals - i).trimmed().toLower();
        i = equals + 1;
        while (i < n && text[i] == u' ')
            ++i;
        QString value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i++];
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            const qsizetype semicolon = text.indexOf(u';', i);
            i = semicolon < 0 ? n : semicolon + 1;
        } else {
            const qsizetype semicolon = text.indexOf(u';', i);
            const qsizetype end = semicolon < 0 ? n : semicolon;
            value = agi::trimBlanks(text.mid(i, end - i));
            i = end + 1;
        }
        if (!key.isEmpty())
            attributes.insert(key, value);
    }
    return attributes;
}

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
