#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace agi {

enum class ColumnType { Text, Integer, Bit, Boolean, Float, DateTime, Other };

// What the database says of one column: enough to convert a value to it.
struct ColumnInfo {
    QString name;            // as the database spells it
    ColumnType type = ColumnType::Other;
    qsizetype length = -1;   // the longest text; -1 when unlimited
    qint64 minimum = 0;      // the range of an integer column
    qint64 maximum = 0;
    bool nullable = true;
};

// A table's columns and key, read once when the table is opened. Callers
// resolve the columns they use to indices then, not per row.
struct TableInfo {
    QString name;
    std::vector<ColumnInfo> columns;
    std::vector<int> keyColumns; // the primary key; empty when the table has none

    // The column's position, matched case-insensitively; -1 when unknown.
    int indexOf(const QString &column) const { return byName.value(column.toLower(), -1); }
    void addColumn(ColumnInfo column)
    {
        byName.insert(column.name.toLower(), int(columns.size()));
        columns.push_back(std::move(column));
    }

private:
    QHash<QString, int> byName;
};

// Reads a declared SQL type such as "varchar(50)", "int", "bit", "datetime".
ColumnInfo columnFromDeclaredType(const QString &name, const QString &declaredType, bool nullable);

} // namespace agi
