#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace agi {

// A small INI reader: "[section]" lines, "key = value" lines, comment lines
// beginning with ";" or "#". Values are taken literally (backslashes and
// semicolons stay, as Windows paths and ODBC templates need); one pair of
// surrounding double quotes is removed. A missing file is empty; an
// unreadable one fails.
class IniFile {
public:
    // With known keys ("section/key", lower case), a key not among them or a
    // line that is not "naam = waarde" fails with a message naming the line:
    // a misspelt key would otherwise be ignored without a word.
    static IniFile read(const QString &path, const QStringList &knownKeys = {});

    // Section and key compare case-insensitively; a missing key gives fallback.
    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;

private:
    QHash<QString, QString> values_;
};

} // namespace agi
