#pragma once

#include "conversion.h"
#include "row_values.h"
#include "store.h"
#include "table_backend.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace agi {

// One column's current value, read through Fields(column).Value.
struct Field {
    QVariant Value;
};

// The rows of one query on one table, held whole (a static cursor) with the
// first row current; rows can be changed and new rows added, and Update
// writes the current row with optimistic locking: a row that another program
// changed or deleted since it was read is not overwritten.
//
// Columns are given by their index in table()->columns, which a caller
// resolves once rather than for every row.
class Recordset {
public:
    explicit Recordset(Store &store);

    // Runs the query with its bound values ("?" placeholders) and holds its
    // rows. The query reads the article-group table.
    void Open(const QString &query, const QString &connectionText, std::initializer_list<QVariant> bound = {});
    bool isOpen() const { return backend_ != nullptr; }
    // Lets go of the rows and the table, as a new recordset would hold
    // nothing; the room for assigned values is kept for the next Open.
    void Close();

    std::int32_t RecordCount() const;

    // A new, empty row becomes the current row.
    void AddNew();

    // Sets a column of the current row, converted to the column's type.
    void Collect(int column, QVariant value);
    // The same for the values the import's rules make and for its time
    // stamps, converted without a QVariant of their own on the way. A
    // looked-up row's column that already holds exactly the converted number
    // or yes/no is left as it is.
    void CollectNumber(int column, double number)
    {
        requireCurrentRow();
        requireColumn(column);
        if (!adding_ && storedHoldsNumber(column, number))
            return keepStored(column);
        assignNumberTo(column, number);
    }
    void CollectYesNo(int column, bool yes)
    {
        requireCurrentRow();
        requireColumn(column);
        if (!adding_ && storedHoldsYesNo(column, yes))
            return keepStored(column);
        assignYesNoTo(column, yes);
    }
    void CollectDateTime(int column, const QDateTime &moment);
    void CollectText(int column, QString text);
    // The same for a text the caller holds only for now: a looked-up row's
    // column that already holds exactly this text, as its column stores it,
    // is left as it is, without a copy of the text; a plain number for a
    // number column is taken as CollectNumber takes it.
    void CollectText(int column, QStringView text);

    // The current value of a column of the current row; it may be Null.
    Field Fields(int column) const;

    // Writes the new or changed current row; when this returns, it is stored.
    void Update();

    // Deletes the current row, found by its key and by the values read of
    // the checked columns (optimistic locking, as Update); when this
    // returns, it is gone. Fails as Update does when another program
    // changed or deleted it meanwhile, and with the database's reason when
    // other tables still refer to it.
    void Delete(const std::vector<int> &checkedColumns);

    // Whether the current row's column, as read, holds the value converted
    // for the column; false when it cannot be converted.
    bool Holds(int column, const QVariant &value) const;

    // What the last Update or Delete wrote, when asked to record it: each
    // column a new row was given (old value Null), each column an update
    // changed, or each column of a deleted row but its key (new value Null).
    struct WrittenColumn {
        int column;
        QVariant before;
        QVariant after;
    };
    void recordWrites(bool record) { recordWrites_ = record; }
    const std::vector<WrittenColumn> &lastWrites() const { return lastWrites_; }

    // The open table's columns; null before Open.
    const std::shared_ptr<const TableInfo> &table() const { return table_; }

private:
    // A value read from the row, in the form the change list tells it.
    QVariant asWritten(int column, const QVariant &stored) const;
    void requireCurrentRow() const
    {
        if (!backend_ || (!adding_ && current_ < 0) || insertedUnread_) [[unlikely]]
            currentRowOffPath();
    }
    // Fails without a current row; makes the row just inserted a row when it
    // is first needed as one.
    void currentRowOffPath() const;
    [[noreturn]] void failNoCurrentRow() const;
    void requireColumn(int column) const
    {
        if (column < 0 || size_t(column) >= table_->columns.size()) [[unlikely]]
            failUnknownColumn(column);
    }
    [[noreturn]] void failUnknownColumn(int column) const;
    // The current row's value of the column, to be assigned.
    ColumnValue &assignedSlot(int column)
    {
        requireCurrentRow();
        requireColumn(column);
        return slotOf(column);
    }
    // The same, for a row and column already checked.
    ColumnValue &slotOf(int column) { return values_[size_t(column)]; }
    // A slot for every column of the open table.
    void fitValuesToTable();
    // Whether the looked-up row's column already holds exactly the number or
    // yes/no, in the type it would be assigned in (what the update would
    // find unchanged).
    bool storedHoldsNumber(int column, double number) const
    {
        const ColumnInfo &info = table_->columns[size_t(column)];
        const RowValues &row = rows_[size_t(current_)];
        if (const std::optional<qint64> whole = wholeNumberFitting(info, number))
            return row.holdsInteger(column, *whole);
        return floatFitsAsItIs(info, number) && row.holdsFloat(column, number);
    }
    bool storedHoldsYesNo(int column, bool yes) const
    {
        const ColumnType type = table_->columns[size_t(column)].type;
        return (type == ColumnType::Bit || type == ColumnType::Boolean) && rows_[size_t(current_)].holdsYesNo(column, yes);
    }
    // Such a column keeps its value: an earlier assignment to it is withdrawn.
    void keepStored(int column) { assigned_[column] = 0; }
    // For a row and column already checked.
    void assignNumberTo(int column, double number);
    void assignYesNoTo(int column, bool yes);
    void keepAssigned(RowValues &row);
    void updateRow();

    Store *store_;
    std::shared_ptr<TableBackend> backend_;
    std::shared_ptr<const TableInfo> table_;
    mutable std::vector<RowValues> rows_; // every row, each in the table's column order
    qsizetype current_ = -1;
    bool adding_ = false;
    std::vector<ColumnValue> values_; // the values assigned to the current row, a slot per column
    ColumnFlags assigned_;            // which columns of it were assigned; the others of a new row are Null
    ColumnFlags changed_;             // which of the assigned ones an update changes
    // A new row, once written, keeps its values where they were assigned and
    // becomes one of rows_ only when it is read or changed: most are not.
    mutable bool insertedUnread_ = false;
    mutable std::vector<ColumnValue> insertedValues_;
    ColumnFlags insertedColumns_;
    bool recordWrites_ = false;
    std::vector<WrittenColumn> lastWrites_;
};

} // namespace agi
