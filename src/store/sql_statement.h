#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "row_values.h"

#include <memory>
#include <vector>

namespace agi {

// One prepared SQL statement, run again and again with new bound values.
class SqlStatement {
public:
    virtual ~SqlStatement() = default;

    // Binds the value for the placeholder at the 0-based position.
    virtual void bind(int position, const QVariant &value) = 0;
    // Binds a column of a row read by this kind of statement exactly as it
    // was read; false when it cannot, and the value is bound as a QVariant.
    virtual bool bindStored(int /*position*/, const RowValues & /*row*/, int /*column*/) { return false; }
    // Runs the statement; false when the database refused it (see error()).
    virtual bool exec() = 0;
    // Moves to the next result row; false after the last.
    virtual bool next() = 0;
    // A column of the current result row; Null as a null QVariant.
    virtual QVariant value(int column) const = 0;
    // The current result row into row: result column i goes to the row's
    // column toRow[i], unless that is -1.
    virtual void readRow(const std::vector<int> &toRow, RowValues &row) const
    {
        for (size_t i = 0; i < toRow.size(); ++i) {
            if (toRow[i] >= 0)
                row.set(toRow[i], value(int(i)));
        }
    }
    virtual QStringList columnNames() const = 0;
    virtual int rowsAffected() const = 0;
    // Lets go of the result, and of any lock it held.
    virtual void finish() = 0;
    virtual QString error() const = 0;
};

// Prepares through QtSql, for any driver; fails with a Database error.
std::unique_ptr<SqlStatement> prepareQtStatement(QSqlDatabase &database, const QString &sql);

// Prepares straight on the SQLite handle of an open QSQLITE connection: Qt's
// generic binding costs more per value than a whole row takes to store.
std::unique_ptr<SqlStatement> prepareSqliteStatement(QSqlDatabase &database, const QString &sql);

} // namespace agi
