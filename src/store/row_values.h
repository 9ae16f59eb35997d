#pragma once

#include "column_value.h"

#include <QByteArray>
#include <QVarLengthArray>
#include <QVariant>

#include <vector>

namespace agi {

// The values of one table row. A row read from SQLite keeps each column as
// SQLite gave it (a number, or its UTF-8 bytes in one shared buffer) and
// makes a QVariant of it only when it is read: a lookup reads every column,
// but a line compares most of them and reads back only a few. A row of the
// article-group table fits in the row itself: a lookup or a new row takes
// no memory of its own for its values.
class RowValues {
public:
    explicit RowValues(qsizetype width = 0) : cells_(width) {}
    // A row made of these values, one per column.
    static RowValues fromValues(std::vector<ColumnValue> &&values);
    static RowValues fromValues(std::vector<QVariant> &&values);

    qsizetype size() const { return cells_.size(); }

    // As the database gave them.
    void setNull(int column) { cells_[column] = {}; }
    void setInteger(int column, qint64 value)
    {
        Cell &cell = cells_[column];
        cell.kind = Kind::Integer;
        cell.integer = value;
    }
    void setFloat(int column, double value)
    {
        Cell &cell = cells_[column];
        cell.kind = Kind::Float;
        cell.number = value;
    }
    void setText(int column, const char *utf8, qsizetype length);
    void setBlob(int column, const char *bytes, qsizetype length);
    // Any value, kept as it is.
    void set(int column, ColumnValue value);
    void set(int column, QVariant value) { set(column, ColumnValue::fromVariant(std::move(value))); }

    bool isNull(int column) const
    {
        const Cell &cell = cells_[column];
        return cell.kind == Kind::Variant ? isNullVariant(cell) : cell.kind == Kind::Null;
    }
    QVariant value(int column) const;

    // A column as the database gave it, to be bound again unchanged; false
    // for Null and for a value that was set as a QVariant.
    struct Stored {
        enum class Type { Integer, Float, Text, Blob } type;
        qint64 integer;
        double number;
        const char *bytes; // Text (UTF-8) and Blob
        qsizetype length;
    };
    bool stored(int column, Stored &out) const;

    // Whether the column holds exactly this value of the same type (a whole
    // number, a floating-point number or a text); Unknown when the types
    // differ, so that the caller must compare converted values.
    enum class Match { Same, Different, Unknown };
    Match compare(int column, const ColumnValue &value) const;
    Match compare(int column, const QVariant &value) const { return compare(column, ColumnValue::fromVariant(value)); }
    // Whether the column holds exactly this value in the same type, as
    // compare() finds it Same: a whole number, a floating-point number, or a
    // yes/no (read as 0 or 1, or set as a Boolean).
    bool holdsInteger(int column, qint64 value) const
    {
        const Cell &cell = cells_[column];
        if (cell.kind == Kind::Integer)
            return cell.integer == value;
        return cell.kind == Kind::Variant && variantHolds(cell, ColumnValue(value));
    }
    bool holdsFloat(int column, double value) const
    {
        const Cell &cell = cells_[column];
        if (cell.kind == Kind::Float)
            return cell.number == value;
        return cell.kind == Kind::Variant && variantHolds(cell, ColumnValue(value));
    }
    bool holdsYesNo(int column, bool yes) const
    {
        const Cell &cell = cells_[column];
        if (cell.kind == Kind::Integer)
            return cell.integer == (yes ? 1 : 0);
        return cell.kind == Kind::Variant && variantHolds(cell, ColumnValue(yes));
    }
    // Whether the column holds this text as read from the database (a text
    // cell, compared as compare() compares a text); false for any other cell.
    bool holdsReadText(int column, QStringView text) const;

private:
    enum class Kind : quint8 { Null, Integer, Float, Text, Blob, Variant };
    struct Cell {
        Kind kind = Kind::Null;
        qint32 length = 0;       // Text and Blob
        union {
            qint64 integer = 0;  // Integer; for Text and Blob the offset in bytes_; for Variant the index in variants_
            double number;       // Float
        };
    };
    bool isNullVariant(const Cell &cell) const;
    bool variantHolds(const Cell &cell, const ColumnValue &value) const;

    QVarLengthArray<Cell, 40> cells_;
    QVarLengthArray<char, 512> bytes_;
    QVarLengthArray<ColumnValue, 4> variants_;
};

} // namespace agi
