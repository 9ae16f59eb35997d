#include "text.h"

#include "error.h"

namespace agi {

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.sliced(begin, end - begin);
}

QString trimBlanks(const QString &text)
{
    const QStringView trimmed = trimBlanks(QStringView(text));
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

QString leftCut(const QString &text, qsizetype n)
{
    return text.size() <= n ? text : text.left(n);
}

QStringView leftCut(QStringView text, qsizetype n)
{
    return text.size() <= n ? text : text.first(n);
}

void VoegRegelToe(QString &message, const QString &line)
{
    message += line;
    message += QStringLiteral("\r\n");
}

Cells splitCells(QStringView text, QStringView separator)
{
    if (text.isEmpty())
        return {};
    if (separator.isEmpty())
        return {text};
    Cells cells;
    qsizetype start = 0;
    for (;;) {
        const qsizetype found = text.indexOf(separator, start, Qt::CaseSensitive);
        if (found < 0) {
            cells.append(text.sliced(start));
            return cells;
        }
        cells.append(text.sliced(start, found - start));
        start = found + separator.size();
    }
}

QStringView cellAt(const Cells &cells, qsizetype index)
{
    if (index < 0 || index >= cells.size())
        throwSubscriptOutOfRange();
    return cells[index];
}

QStringList cellTexts(const Cells &cells)
{
    QStringList texts;
    texts.reserve(cells.size());
    for (QStringView cell : cells)
        texts.append(cell.toString());
    return texts;
}

} // namespace agi
