#pragma once

#include "column_value.h"
#include "row_values.h"
#include "table_info.h"

#include <QVariant>

#include <cmath>
#include <optional>

namespace agi {

// Converts a value as the import gives it (text, 32-bit integer, double,
// Boolean or date-time) to the column's type, or fails with an error naming
// the column. The result is a QString, qlonglong, double, bool or QDateTime;
// a null QVariant stays Null where the column allows it.
QVariant convertForColumn(const ColumnInfo &column, const QVariant &value);
// The same, taking over a value that already has the column's type, uncopied.
QVariant convertForColumn(const ColumnInfo &column, QVariant &&value);
// The same in place: a value that already has the column's type is left as it is.
void convertInPlace(const ColumnInfo &column, QVariant &value);

// The value converted for the column into out: any value, and the three
// kinds of value the import's rules make, these without a QVariant on the
// way when they fit the column as they are (the usual case). A conversion
// that fails leaves out as it was.
void assignValue(const ColumnInfo &column, QVariant value, ColumnValue &out);
void assignNumber(const ColumnInfo &column, double number, ColumnValue &out);
void assignYesNo(const ColumnInfo &column, bool yes, ColumnValue &out);
void assignText(const ColumnInfo &column, QString &&text, ColumnValue &out);
// Whether assignText() stores a (non-null) text of this many characters as it is.
inline bool textFitsAsItIs(const ColumnInfo &column, qsizetype size)
{
    return column.type == ColumnType::Text && (column.length < 0 || size <= column.length);
}

// The number rounded, a half to the even neighbour as every rounding of the
// tool does, when that whole number lies from minimum to maximum. maximum + 1
// is exact as a double at the top of every integer type, where maximum itself
// need not be (2^63 - 1 is not a double).
inline std::optional<qint64> roundedWithin(double number, qint64 minimum, qint64 maximum)
{
    const double rounded = std::nearbyint(number);
    if (rounded >= double(minimum) && rounded < double(maximum) + 1.0)
        return qint64(rounded);
    return std::nullopt; // also for NaN and the infinities
}

// What assignNumber() stores as it is: the whole number of an Integer column
// that the number rounds to within the column's range, or the finite number
// of a Float column.
inline std::optional<qint64> wholeNumberFitting(const ColumnInfo &column, double number)
{
    if (column.type != ColumnType::Integer)
        return std::nullopt;
    return roundedWithin(number, column.minimum, column.maximum);
}
inline bool floatFitsAsItIs(const ColumnInfo &column, double number)
{
    return column.type == ColumnType::Float && std::isfinite(number);
}

// Whether a column of a row read from the database already holds the
// assigned (converted) value: both Null; or, read in the assigned type, the
// same value; else the stored value converted for the column equal to it.
bool storedHolds(const ColumnInfo &column, const RowValues &original, int index, const ColumnValue &assigned);

} // namespace agi
