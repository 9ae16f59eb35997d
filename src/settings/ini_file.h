#pragma once

#include <QHash>
#include <QString>

namespace agi {

// A small INI reader: "[section]" lines, "key = value" lines, comment lines
// beginning with ";" or "#". Values are taken literally (backslashes and
// semicolons stay, as Windows paths and ODBC templates need); one pair of
// surrounding double quotes is removed. A missing or unreadable file is empty.
class IniFile {
public:
    static IniFile read(const QString &path);

    // Section and key compare case-insensitively; a missing key gives fallback.
    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;

private:
    QHash<QString, QString> values_;
};

} // namespace agi
