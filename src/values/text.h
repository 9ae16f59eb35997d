#pragma once

#include <QString>
#include <QStringList>

namespace agi {

// Removes the blanks (U+0020) at both ends; tabs and everything else stay.
QString trimBlanks(const QString &text);

// The first n characters of a text, or all of it when it is shorter.
QString leftCut(const QString &text, qsizetype n);

// Appends the text and then CR LF to the text being built.
void VoegRegelToe(QString &message, const QString &line);

// Cuts a text at every occurrence of the separator. The empty text gives no
// pieces at all; an empty separator gives the whole text as one piece.
QStringList splitCells(const QString &text, const QString &separator);

// The piece at a 0-based position, failing with subscript out of range.
const QString &cellAt(const QStringList &cells, qsizetype index);

} // namespace agi
