#pragma once

#include "row_values.h"
#include "store.h"

#include <QString>
#include <QVarLengthArray>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace agi {

// One column's current value, read through Fields(name).Value.
struct Field {
    QVariant Value;
};

// The rows of one query on one table, held whole (a static cursor) with the
// first row current; rows can be changed and new rows added, and Update
// writes the current row with optimistic locking: a row that another program
// changed or deleted since it was read is not overwritten.
class Recordset {
public:
    explicit Recordset(Store &store);

    // Runs the query with its bound values ("?" placeholders) and holds its
    // rows. The table is the one named after FROM.
    void Open(const QString &query, const QString &connectionText, std::initializer_list<QVariant> bound = {});
    bool isOpen() const { return connection_ != nullptr; }

    std::int32_t RecordCount() const;

    // A new, empty row becomes the current row.
    void AddNew();

    // Sets a column of the current row, converted to the column's type.
    void Collect(const QString &column, const QVariant &value);
    void Collect(const QString &column, QVariant &&value);

    // The current value of a column of the current row; it may be Null.
    Field Fields(const QString &column) const;

    // Writes the new or changed current row; when this returns, it is stored.
    void Update();

    // Whether the table has the column.
    bool hasField(const QString &column) const;

private:
    void requireOpen() const
    {
        if (!connection_)
            failNotOpen();
    }
    void requireCurrentRow() const
    {
        requireOpen();
        if (!adding_ && current_ < 0)
            failNoCurrentRow();
    }
    [[noreturn]] static void failNotOpen();
    [[noreturn]] static void failNoCurrentRow();
    int columnIndex(const QString &column) const
    {
        const int index = table_->indexOf(column);
        if (index < 0)
            failUnknownColumn(column);
        return index;
    }
    [[noreturn]] static void failUnknownColumn(const QString &column);
    void fetch(const QString &query, std::initializer_list<QVariant> bound);
    void insertRow();
    void updateRow();
    void keepAssigned(RowValues &row);

    Store *store_;
    Connection *connection_ = nullptr;
    const TableInfo *table_ = nullptr;
    std::vector<RowValues> rows_;     // every row, each in the table's column order
    qsizetype current_ = -1;
    bool adding_ = false;
    std::vector<QVariant> values_;    // the values assigned to the current row; all of a new one
    QVarLengthArray<char, 64> assigned_; // which columns of it were assigned
};

} // namespace agi
