#pragma once

#include <QString>

namespace agi {

// The longest cell the cleaners accept; a longer one fails with an overflow.
inline constexpr qsizetype kLongestCleanableCell = 32766;

// Keeps only the characters of "1234567890.-".
QString AlleenNumeriek(QStringView cell);

// Keeps only the characters of the fixed set of allowed text characters.
QString AlleenGeldigeTekens(QStringView cell);

// The same two cleaners for a caller that only reads the result: the cell
// itself when every character is kept (the usual case, which costs no copy),
// otherwise the kept characters, written into buffer.
QStringView AlleenNumeriek(QStringView cell, QString &buffer);
QStringView AlleenGeldigeTekens(QStringView cell, QString &buffer);

// True when the cell, cleaned by AlleenGeldigeTekens and lower-cased, is one of
// "yes", "y", "j", "ja", "1", "true", "waar".
bool IsJa(QStringView cell);
// True when the cell, cleaned and lower-cased the same way, is a plain no:
// empty, "nee", "n", "no", "false", "0" or "onwaar". A cell that is neither
// this nor a yes word is read as no all the same, but not by its own word.
bool IsPlainNee(QStringView cell);
// Both questions at once, with the cell cleaned once: a yes word, a plain
// no, or anything else (read as no, but not by its own word).
enum class YesNoWord { Yes, PlainNo, Other };
YesNoWord readYesNoWord(QStringView cell);

} // namespace agi
