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

struct TableInfo {
    QString name;
    std::vector<ColumnInfo> columns;
    std::vector<int> keyColumns; // the primary key; empty when the table has none

    // The column's position, matched case-insensitively; -1 when unknown.
    // Callers pass the same few strings for every row, in the same order, so
    // each string seen is remembered by the address of its characters (while
    // the cache holds a reference to it, that address cannot hold other
    // characters), and the one after the last found is tried first.
    int indexOf(const QString &column) const
    {
        if (isSeenAt(nextSeen, column))
            return seen[nextSeen++].index;
        return indexOfUnforeseen(column);
    }
    void addColumn(ColumnInfo column)
    {
        byName.insert(column.name.toLower(), int(columns.size()));
        columns.push_back(std::move(column));
    }

private:
    bool isSeenAt(size_t at, const QString &column) const
    {
        return at < seen.size() && seen[at].name.constData() == column.constData() && seen[at].name.size() == column.size();
    }
    int indexOfUnforeseen(const QString &column) const;

    struct Seen {
        QString name; // held, so that its characters stay where they are
        int index;
    };
    QHash<QString, int> byName;
    mutable std::vector<Seen> seen;
    mutable QHash<const QChar *, int> byData; // into seen
    mutable size_t nextSeen = 0;
};

// Reads a declared SQL type such as "varchar(50)", "int", "bit", "datetime".
ColumnInfo columnFromDeclaredType(const QString &name, const QString &declaredType, bool nullable);

} // namespace agi
