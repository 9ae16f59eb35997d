#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace agi {

// Reads the number a text begins with and never fails: blanks, tabs and line
// feeds are skipped wherever they stand, "." is the only decimal point, an
// exponent and the prefixes &H and &O are understood; no number reads as 0.
double leadingNumber(QStringView text);

// A plain number read exactly, as the C library reads it: an optional "-",
// up to 15 digits, and at most one "." between digits; anything else is no
// plain number.
std::optional<double> plainNumber(QStringView text);
// The same, telling whether the number has a ".".
std::optional<double> plainNumber(QStringView text, bool &hasPoint);

// Converts a whole text to a number by the system's regional settings; blanks
// at both ends are allowed. Anything else fails with a type mismatch.
double strictNumber(QStringView text);

// Rounds to the nearest whole number, a half to the even neighbour; a result
// outside the type's range fails with an overflow.
std::int32_t roundToInt32(double value);

// Adds one to a 32-bit counter, failing with an overflow at its limit.
void increment(std::int32_t &counter);

} // namespace agi
