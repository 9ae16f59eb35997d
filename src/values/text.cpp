/*
 * Trims, cuts and joins short texts, copying characters only where a result has to own them. The
 * functions that return views point into the caller's text, so that text must stay alive and
 * unchanged while the views are used. cellTexts turns such views into independent texts once the
 * line itself is no longer kept.
 */
#include "text.h"

#include "error.h"

#include <algorithm>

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
    // When nothing was trimmed the text itself goes back, sharing its data instead of allocating a
    // copy.
    return trimmed.size() == text.size() ? text : trimmed.toString();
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
    if (separator.size() == 1) {
        // One character, the usual separator, is found by a plain scan: a
        // search call per cell costs more than the cell's few characters.
        const char16_t mark = separator.front().unicode();
        const char16_t *const begin = text.utf16();
        const char16_t *const end = begin + text.size();
        const char16_t *cell = begin;
        for (const char16_t *found; (found = std::find(cell, end, mark)) != end; cell = found + 1)
            cells.append(QStringView(cell, found));
        // What follows the last separator is a cell too, even when empty: "a;;b;" gives "a", "",
        // "b" and "".
        cells.append(QStringView(cell, end));
        return cells;
    }
    // The search resumes after the whole separator, so matches never overlap: "a---b" cut at "--"
    // gives "a" and "-b".
    for (qsizetype found; (found = text.indexOf(separator, start)) >= 0; start = found + separator.size())
        cells.append(text.sliced(start, found - start));
    cells.append(text.sliced(start));
    return cells;
}

QStringList cellTexts(const Cells &cells)
{
    QStringList texts;
    texts.reserve(cells.size());
    for (QStringView cell : cells)
        texts.append(cell.toString());
    return texts;
}

QString visibleControls(const QString &text)
{
    QString visible;
    visible.reserve(text.size());
    // A line feed becomes \x0a: the code in hexadecimal, padded to two digits.
    for (const QChar c : text) {
        if (c == u'\0')
            visible += QStringLiteral("\\0");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            visible += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            visible += c;
    }
    return visible;
}

} // namespace agi
