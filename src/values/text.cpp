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
    // Room for a usual line's cells at once, instead of growing step by step.
    cells.reserve(32);
    qsizetype start = 0;
    if (separator.size() == 1) {
        // A single character is found by Qt's vectorised character search.
        const QChar mark = separator.front();
        for (qsizetype found; (found = text.indexOf(mark, start)) >= 0; start = found + 1)
            cells.append(text.sliced(start, found - start));
        cells.append(text.sliced(start));
        return cells;
    }
    for (qsizetype found; (found = text.indexOf(separator, start)) >= 0; start = found + separator.size())
        cells.append(text.sliced(start, found - start));
    cells.append(text.sliced(start));
    return cells;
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
