#pragma once

#include "values/text.h"

#include <QHash>
#include <QString>

// Splits an OLE DB connection string into its attributes as the provider
// reads it, undoing the quoting that buildConnectieString applies: key=value
// pairs cut at ';', a value in double or single quotes running to its
// closing quote (a doubled quote is one), blanks around a plain value
// dropped. Keys in lower case. Header-only: the fuzz harnesses use it too.
inline QHash<QString, QString> attributesOf(const QString &text)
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
