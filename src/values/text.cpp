#include "text.h"

#include "error.h"

namespace agi {

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QString leftCut(const QString &text, qsizetype n)
{
    return text.size() <= n ? text : text.left(n);
}

void VoegRegelToe(QString &message, const QString &line)
{
    message += line;
    message += QStringLiteral("\r\n");
}

QStringList splitCells(const QString &text, const QString &separator)
{
    if (text.isEmpty())
        return {};
    if (separator.isEmpty())
        return {text};
    return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

const QString &cellAt(const QStringList &cells, qsizetype index)
{
    if (index < 0 || index >= cells.size())
        throwSubscriptOutOfRange();
    return cells[index];
}

} // namespace agi
