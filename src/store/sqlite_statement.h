#pragma once

#include "row_values.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <QVariant>

#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace agi {

// One prepared statement on an SQLite handle, run again and again with new
// bound values. Fails with a Database error where a call cannot be done.
class SqliteStatement {
public:
    SqliteStatement(sqlite3 *db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Binds a value of our own conversions (Null, Boolean, whole number,
    // double, text, date-time, bytes) to the 0-based placeholder; Booleans
    // as 0 or 1, date-times as their text.
    void bind(int position, const QVariant &value);
    void bind(int position, const ColumnValue &value);
    // Binds a column of a row that a statement read exactly as SQLite gave
    // it; false (nothing bound) for Null and for a value set as a QVariant.
    bool bindStored(int position, const RowValues &row, int column);

    // Runs a write to its end; the number of rows it changed.
    int write();
    // Runs a query, each result column i going to the row's column toRow[i]
    // (unless -1); the result is let go of at once, so no read lock outlives it.
    void readAll(const std::vector<int> &toRow, qsizetype width, std::vector<RowValues> &rows);
    // The rows one at a time, in one row's room.
    void readEach(const std::vector<int> &toRow, qsizetype width, const std::function<void(const RowValues &)> &each);
    void fillRow(RowValues &row, const std::vector<int> &toRow);
    // The names of the result columns.
    std::vector<QString> columnNames() const;

private:
    [[noreturn]] void fail();
    void bindText(int slot, const QString &text);
    char *textBuffer(int slot, qsizetype size);

    sqlite3 *db_;
    sqlite3_stmt *statement_ = nullptr;
    // The UTF-8 bound to each placeholder, by its number - 1: SQLite reads it
    // there without a copy of its own (measured: 6% of an insert pass).
    std::vector<QByteArray> texts_;
    QStringEncoder utf8Encoder_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

} // namespace agi
