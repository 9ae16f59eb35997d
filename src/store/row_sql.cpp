/*
 * Builds the text of parameterised INSERT, UPDATE and DELETE statements, leaving the values for
 * the caller to bind. The question marks stand in column order for the assigned or changed
 * columns, then in the order of the plan's conditions, so binding has to follow the same order and
 * pass over conditions whose original is Null. An UpdatePlan comes first, made from the original
 * row and the flags; its key tells which rows can share one statement text.
 */
#include "row_sql.h"

#include <QStringList>

#include <algorithm>

namespace agi {

QuotedNames::QuotedNames(const TableInfo &table, const QuoteIdentifier &quote)
{
    names_.reserve(table.columns.size());
    for (const ColumnInfo &column : table.columns)
        names_.push_back(quote(column.name));
}

namespace {

// (?,?,...,?) for the assigned columns.
QString valueMarks(const ColumnFlags &assigned)
{
    QString marks(u'(');
    // A size above 1 means a mark already follows the parenthesis: with columns 0 and 2 of three
    // assigned, the text grows from ( to (? to (?,? and is closed as (?,?).
    for (qsizetype i = 0; i < assigned.size(); ++i) {
        if (assigned[i])
            marks += marks.size() > 1 ? QStringLiteral(",?") : QStringLiteral("?");
    }
    return marks + u')';
}

QString assignedNames(const ColumnFlags &assigned, const QuotedNames &names)
{
    QString list;
    for (qsizetype i = 0; i < assigned.size(); ++i) {
        if (assigned[i]) {
            if (!list.isEmpty())
                list += u',';
            list += names[size_t(i)];
        }
    }
    return list;
}

} // namespace

QString insertSql(const TableInfo &table, const ColumnFlags &assigned, const QuotedNames &names)
{
    const QString columns = assignedNames(assigned, names);
    // With nothing assigned the column list would be empty, hence DEFAULT VALUES. All texts go
    // into a single arg() call, so a %1 inside a column name is not replaced in its turn.
    return columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.name)
                             : QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table.name, columns, valueMarks(assigned));
}

// Needs at least one assigned column and one row: there is no DEFAULT VALUES form here. Values are
// bound row after row, each row in column order.
QString insertRowsSql(const TableInfo &table, const ColumnFlags &assigned, qsizetype rows, const QuotedNames &names)
{
    const QString row = valueMarks(assigned);
    QString values;
    // One character more per row for the comma: two rows of (?,?) reserve 12 and use 11.
    values.reserve((row.size() + 1) * rows);
    for (qsizetype i = 0; i < rows; ++i) {
        if (i > 0)
            values += u',';
        values += row;
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table.name, assignedNames(assigned, names), values);
}

UpdatePlan::UpdatePlan(const TableInfo &table, const RowValues &original, const ColumnFlags &changed)
    : conditions(table.keyColumns.begin(), table.keyColumns.end()), key(changed)
{
    const std::vector<int> &keys = table.keyColumns;
    for (qsizetype i = 0; i < changed.size(); ++i) {
        // Most columns are unchanged: they are passed over before the keys are searched.
        if (!changed[i] && !keys.empty())
            continue;
        // A key column that is itself changed is already a condition; a second term would want a
        // second bound value. Without keys every column gets here and is added.
        if (std::find(keys.begin(), keys.end(), int(i)) == keys.end())
            conditions.append(int(i));
    }
    key.append('|');
    // IS NULL and =? are different texts, so Null originals must be part of the key. With key
    // column 0, column 2 changed and its original Null, the conditions are 0 and 2 and the key
    // ends in |VN.
    for (int column : conditions)
        key.append(original.isNull(column) ? 'N' : 'V');
}

namespace {

// Appends the WHERE terms: one text built in place, without a list of parts.
void appendWhere(QString &sql, const TableInfo &table, const RowValues &original, const UpdatePlan &plan,
                 const QuotedNames &names, DateTimeMatch dateTimes)
{
    bool first = true;
    for (int column : plan.conditions) {
        if (!first)
            sql += QStringLiteral(" AND ");
        first = false;
        const QString &name = names[size_t(column)];
        if (original.isNull(column)) {
            sql += name;
            sql += QStringLiteral(" IS NULL");
        } else if (dateTimes == DateTimeMatch::WithinAMillisecond && table.columns[size_t(column)].type == ColumnType::DateTime) {
            // Two marks for one column: the conditions after it bind one position later than under
            // Exact.
            sql += u'(';
            sql += name;
            sql += QStringLiteral(">? AND ");
            sql += name;
            sql += QStringLiteral("<?)");
        } else {
            sql += name;
            sql += QStringLiteral("=?");
        }
    }
}

} // namespace

// The plan must come from this same original and changed. The dateTimes choice alters the text but
// is not in plan.key, so statements kept by that key must all use one choice.
QString updateSql(const TableInfo &table, const RowValues &original, const ColumnFlags &changed, const UpdatePlan &plan,
                  const QuotedNames &names, DateTimeMatch dateTimes)
{
    QString sql;
    // An estimate only: longer names just make the text grow.
    sql.reserve(64 + 48 * (changed.size() + plan.conditions.size()));
    sql += QStringLiteral("UPDATE ");
    sql += table.name;
    sql += QStringLiteral(" SET ");
    bool first = true;
    for (qsizetype i = 0; i < changed.size(); ++i) {
        if (!changed[i])
            continue;
        if (!first)
            sql += u',';
        first = false;
        sql += names[size_t(i)];
        sql += QStringLiteral("=?");
    }
    sql += QStringLiteral(" WHERE ");
    appendWhere(sql, table, original, plan, names, dateTimes);
    return sql;
}

QString deleteSql(const TableInfo &table, const RowValues &original, const UpdatePlan &plan, const QuotedNames &names,
                  DateTimeMatch dateTimes)
{
    QString sql = QStringLiteral("DELETE FROM ") + table.name + QStringLiteral(" WHERE ");
    appendWhere(sql, table, original, plan, names, dateTimes);
    return sql;
}

} // namespace agi
