#pragma once

#include "error.h"

#include <QString>
#include <QStringList>
#include <QVarLengthArray>

namespace agi {

// Removes the blanks (U+0020) at both ends; tabs and everything else stay.
QString trimBlanks(const QString &text);
QStringView trimBlanks(QStringView text);

// The first n characters of a text, or all of it when it is shorter.
QStringView leftCut(QStringView text, qsizetype n);

// The cells of one line: views into the line's text, which must outlive them.
// A usual line's cells fit without a heap allocation.
using Cells = QVarLengthArray<QStringView, 32>;

// Appends the text and then CR LF to the text being built.
void VoegRegelToe(QString &message, const QString &line);

// Cuts a text at every occurrence of the separator. The empty text gives no
// pieces at all; an empty separator gives the whole text as one piece.
Cells splitCells(QStringView text, QStringView separator);

// The piece at a 0-based position, failing with subscript out of range.
inline QStringView cellAt(const Cells &cells, qsizetype index)
{
    if (index < 0 || index >= cells.size()) [[unlikely]]
        throwSubscriptOutOfRange();
    return cells[index];
}

// The cells as texts of their own.
QStringList cellTexts(const Cells &cells);

// The text with its control characters made visible for a message: NUL as
// \0, the others as \xNN, so that none cuts a message short or hides in it.
QString visibleControls(const QString &text);

} // namespace agi
