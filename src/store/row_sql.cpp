#include "row_sql.h"

#include <QStringList>

#include <algorithm>

namespace agi {

QString insertSql(const TableInfo &table, const ColumnFlags &assigned, const QuoteIdentifier &quote)
{
    QStringList names, marks;
    for (qsizetype i = 0; i < assigned.size(); ++i) {
        if (assigned[i]) {
            names.append(quote(table.columns[size_t(i)].name));
            marks.append(QStringLiteral("?"));
        }
    }
    return names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.name)
                           : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table.name, names.join(u','), marks.join(u','));
}

QString insertRowsSql(const TableInfo &table, const ColumnFlags &assigned, qsizetype rows, const QuoteIdentifier &quote)
{
    QStringList names, marks;
    for (qsizetype i = 0; i < assigned.size(); ++i) {
        if (assigned[i]) {
            names.append(quote(table.columns[size_t(i)].name));
            marks.append(QStringLiteral("?"));
        }
    }
    const QString row = u'(' + marks.join(u',') + u')';
    QStringList values;
    for (qsizetype i = 0; i < rows; ++i)
        values.append(row);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table.name, names.join(u','), values.join(u','));
}

UpdatePlan::UpdatePlan(const TableInfo &table, const RowValues &original, const ColumnFlags &changed)
    : conditions(table.keyColumns.begin(), table.keyColumns.end()), key(changed)
{
    const std::vector<int> &keys = table.keyColumns;
    for (qsizetype i = 0; i < changed.size(); ++i) {
        // Most columns are unchanged: they are passed over before the keys are searched.
        if (!changed[i] && !keys.empty())
            continue;
        if (std::find(keys.begin(), keys.end(), int(i)) == keys.end())
            conditions.append(int(i));
    }
    key.append('|');
    for (int column : conditions)
        key.append(original.isNull(column) ? 'N' : 'V');
}

namespace {

QString whereSql(const TableInfo &table, const RowValues &original, const UpdatePlan &plan, const QuoteIdentifier &quote,
                 DateTimeMatch dateTimes)
{
    QStringList where;
    for (int column : plan.conditions) {
        const QString name = quote(table.columns[size_t(column)].name);
        if (original.isNull(column))
            where.append(name + QStringLiteral(" IS NULL"));
        else if (dateTimes == DateTimeMatch::WithinAMillisecond && table.columns[size_t(column)].type == ColumnType::DateTime)
            where.append(QStringLiteral("(%1>? AND %1<?)").arg(name));
        else
            where.append(name + QStringLiteral("=?"));
    }
    return where.join(QStringLiteral(" AND "));
}

} // namespace

QString updateSql(const TableInfo &table, const RowValues &original, const ColumnFlags &changed, const UpdatePlan &plan,
                  const QuoteIdentifier &quote, DateTimeMatch dateTimes)
{
    QStringList sets;
    for (qsizetype i = 0; i < changed.size(); ++i) {
        if (changed[i])
            sets.append(quote(table.columns[size_t(i)].name) + QStringLiteral("=?"));
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table.name, sets.join(u','), whereSql(table, original, plan, quote, dateTimes));
}

QString deleteSql(const TableInfo &table, const RowValues &original, const UpdatePlan &plan, const QuoteIdentifier &quote,
                  DateTimeMatch dateTimes)
{
    return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table.name, whereSql(table, original, plan, quote, dateTimes));
}

} // namespace agi
