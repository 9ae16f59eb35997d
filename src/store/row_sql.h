#pragma once

#include "row_values.h"
#include "table_backend.h"
#include "table_info.h"

#include <QString>
#include <QVarLengthArray>

#include <functional>
#include <vector>

namespace agi {

// The SQL of a row's insert and update, the same for every backend; each
// quotes identifiers its own way.
using QuoteIdentifier = std::function<QString(const QString &)>;

// A table's column names quoted, once per table: an update pass whose lines
// each change another set of columns builds a statement text per line.
class QuotedNames {
public:
    QuotedNames() = default;
    QuotedNames(const TableInfo &table, const QuoteIdentifier &quote);
    const QString &operator[](size_t column) const { return names_[column]; }

private:
    std::vector<QString> names_;
};

// INSERT INTO table (assigned columns) VALUES (?, ...).
QString insertSql(const TableInfo &table, const ColumnFlags &assigned, const QuotedNames &names);

// INSERT INTO table (assigned columns) VALUES (?, ...), (?, ...): rows of them.
QString insertRowsSql(const TableInfo &table, const ColumnFlags &assigned, qsizetype rows, const QuotedNames &names);

// How an update finds its row: by the key and, as optimistic locking, by the
// original values of the changed columns (all columns where the table has no
// key). An original that is Null is matched with IS NULL and binds nothing.
struct UpdatePlan {
    QVarLengthArray<int, 16> conditions; // columns, in the order of the WHERE terms
    ColumnFlags key;                     // what the statement's text depends on: changed, then Null originals

    UpdatePlan(const TableInfo &table, const RowValues &original, const ColumnFlags &changed);
};

// How the original value of a date-time column is matched: exactly (as the
// SQLite path reads it back), or within a millisecond either side, for a
// driver that reads date-times to the millisecond only while the column keeps
// more (PostgreSQL timestamp(6), SQL Server datetime2, and datetime, whose
// 1/300 s ticks are no whole milliseconds). Such a WHERE term binds two
// values: the original less and plus a millisecond (on SQL Server four,
// for bounds its drivers round to datetime ticks).
enum class DateTimeMatch { Exact, WithinAMillisecond };

// UPDATE table SET changed=?, ... WHERE condition=? AND ...
QString updateSql(const TableInfo &table, const RowValues &original, const ColumnFlags &changed, const UpdatePlan &plan,
                  const QuotedNames &names, DateTimeMatch dateTimes = DateTimeMatch::Exact);

// DELETE FROM table WHERE condition=? AND ...: the row found as an update
// finds it, the checked columns taking the place of the changed ones.
QString deleteSql(const TableInfo &table, const RowValues &original, const UpdatePlan &plan, const QuotedNames &names,
                  DateTimeMatch dateTimes = DateTimeMatch::Exact);

} // namespace agi
