#pragma once

#include "column_value.h"
#include "row_values.h"
#include "table_info.h"
#include "values/error.h"

#include <QString>
#include <QVarLengthArray>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace agi {

// One flag per column of a row; most tables fit without a heap allocation.
using ColumnFlags = QVarLengthArray<char, 64>;

// Writes held back to be written together (see DeferredTable): a new row's
// assigned values, and a looked-up row's changed ones with the row as read.
struct HeldInsert {
    std::vector<ColumnValue> values;
    ColumnFlags assigned;
};
struct HeldUpdate {
    RowValues original;
    std::vector<ColumnValue> values;
    ColumnFlags changed;
};

// What a recordset needs of one table of one open database. One
// implementation per kind of database; each knows nothing of the others.
// Every operation fails with an Error; once the database it belongs to was
// closed, every operation fails with a Database error instead of touching it.
class TableBackend {
public:
    virtual ~TableBackend() = default;

    // The table's columns, read when it was opened. Shared, so that a
    // recordset keeps what it resolved even when the database is reopened.
    virtual std::shared_ptr<const TableInfo> info() const = 0;

    // The rows the query finds for the bound values, each in the table's
    // column order. The query reads this table.
    void select(const QString &query, std::initializer_list<QVariant> bound, std::vector<RowValues> &rows)
    {
        selectRows(query, std::span<const QVariant>(bound.begin(), bound.size()), rows);
    }
    virtual void selectRows(const QString &query, std::span<const QVariant> bound, std::vector<RowValues> &rows) = 0;
    // The same, each row handed to each as it is read and then forgotten,
    // so that a whole table is read in the memory of one row.
    virtual void selectEach(const QString &query, std::initializer_list<QVariant> bound,
                            const std::function<void(const RowValues &)> &each) = 0;

    // Stores a new row made of the assigned columns of values (one value per
    // column, each already converted to its column's type).
    virtual void insert(const std::vector<ColumnValue> &values, const ColumnFlags &assigned) = 0;

    // Writes the changed columns of a row that select read. The row is found
    // by its key and, as optimistic locking, by the original values of the
    // changed columns; false when no row matches (another program changed or
    // deleted it meanwhile).
    virtual bool update(const RowValues &original, const std::vector<ColumnValue> &values, const ColumnFlags &changed) = 0;

    // Deletes a row that select read, found by its key and, as optimistic
    // locking, by the original values of the checked columns; false when no
    // row matches. A row other tables still refer to fails with the
    // database's reason.
    virtual bool remove(const RowValues &original, const ColumnFlags &checked) = 0;

    // Many new rows, and many changes to rows that select read, each as
    // insert() and update() would write it, in as few statements as the
    // database allows; updateMany() tells how many of the rows it found
    // (fewer than given: another program changed or deleted one meanwhile).
    // A failure leaves undone what the transaction has to roll back.
    // By default one statement a row.
    virtual void insertMany(std::span<const HeldInsert> rows)
    {
        for (const HeldInsert &row : rows)
            insert(row.values, row.assigned);
    }
    virtual qint64 updateMany(std::span<const HeldUpdate> rows)
    {
        qint64 found = 0;
        for (const HeldUpdate &row : rows)
            found += update(row.original, row.values, row.changed) ? 1 : 0;
        return found;
    }

    // Whether a column of a row read by select already holds the assigned
    // (converted) value, so that it need not be written.
    virtual bool holds(const RowValues &original, int column, const ColumnValue &assigned) const = 0;
};

// What an update that found no row to change fails with.
inline Error rowNotFoundForUpdate()
{
    return Error(ErrorKind::RowNotLocated, QStringLiteral("De rij kan niet worden gevonden om bij te werken: een ander "
                                                          "programma heeft haar intussen gewijzigd of verwijderd"));
}

// One open database: the tables it serves and what spans them.
class Database {
public:
    virtual ~Database() = default;

    // The table, its metadata read on first use. Fails with DatabaseNotFound
    // when the database has no such table.
    virtual std::shared_ptr<TableBackend> table(const QString &name) = 0;

    // A transaction around what follows, ended by commit() or rollback().
    // Without one, every write is committed on its own.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // A savepoint inside the open transaction, released (kept) or rolled back
    // to; what it held back is undone alone, the transaction goes on.
    virtual void savepoint() = 0;
    virtual void releaseSavepoint() = 0;
    virtual void rollbackToSavepoint() = 0;
    // Keeps what the savepoint held back, as releaseSavepoint() does, where
    // the transaction ends within a group's few lines: a database across a
    // network may leave the savepoint standing until the commit ends it,
    // which saves the round trip of its release.
    virtual void keepSavepoint() { releaseSavepoint(); }

    // Whether a group's lines are better written together (few statements
    // for many lines, see DeferredTable) than one by one with a savepoint
    // each: where every statement is a round trip over a network.
    virtual bool writesTogether() const { return false; }

    // False when the connection no longer answers (a broken link, a server
    // that stopped, a file swapped away).
    virtual bool answers() = 0;
    virtual bool stillInPlace() const = 0;
    // True when the driver already knows, without asking the server, that
    // the connection is gone (the server ended the session): nothing more
    // can be committed on it, whatever a commit would report.
    virtual bool connectionLost() const { return false; }

    // Ends the connection; the tables handed out fail from now on.
    virtual void close() = 0;
    virtual QString target() const = 0;
};

} // namespace agi
