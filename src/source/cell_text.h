#pragma once

#include <QString>

namespace agi {

// How a workbook's cell values become the text the value rules read.

// A number in plain decimal with "." and no exponent for ordinary
// magnitudes: the shortest text that reads back to the same double, a whole
// number without ".0". shift moves the decimal point to the right (2 gives
// a fraction as percent: 0.125 gives "12.5"), on the digits, so that no
// rounding of the multiplication shows.
QString plainDecimal(double value, int shift = 0);
// Whether a number's text is that form already (as spreadsheet programs
// mostly write it): then the text itself is its plain decimal, without a
// round through the number.
bool isPlainDecimal(QStringView text);
// The number a cell's value text holds ("34.24", "-1.5E-3"); ok false when
// it holds none. Plain decimals are read without the locale machinery
// (several times slower, and a workbook holds millions of them).
double cellNumber(QStringView text, bool *ok);

// What a number format shows a number as.
enum class NumberShape { Plain, Percent, Date, Time, DateTime };
// The shape of a spreadsheet number format code ("dd-mm-yyyy", "0.0%",
// "[$-413]d mmmm yyyy", "#,##0 \"dagen\"").
NumberShape shapeOfFormatCode(const QString &code);
// The shape of one of the built-in number formats, by its id.
NumberShape shapeOfBuiltInFormat(int id);

// A date-time serial number (days since the workbook's epoch, the time as
// the fraction) as ISO 8601 text: "2026-12-30", "14:05:00" or
// "2026-12-30 14:05:00" by the shape, the date with its time when the time
// is not midnight.
QString serialDateText(double serial, bool date1904, NumberShape shape);

} // namespace agi
