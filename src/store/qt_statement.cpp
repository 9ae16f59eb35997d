/*
 * Puts the SqlStatement interface on a QSqlQuery. prepareQtStatement() prepares the SQL at once,
 * throws the database's message when that fails, and otherwise hands ownership to the caller, who
 * binds, calls exec() and steps with next() before reading a value.
 */
#include "sql_statement.h"

#include "values/error.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace agi {
namespace {

class QtStatement : public SqlStatement {
public:
    // Forward-only has to be set before the query runs; it spares the driver from caching rows for
    // stepping back.
    explicit QtStatement(QSqlDatabase &database) : query_(database) { query_.setForwardOnly(true); }

    bool prepare(const QString &sql) { return query_.prepare(sql); }
    // Positions count from 0 here.
    void bind(int position, const QVariant &value) override { query_.bindValue(position, value); }
    bool exec() override { return query_.exec(); }
    bool next() override { return query_.next(); }
    QVariant value(int column) const override { return query_.value(column); }
    QStringList columnNames() const override
    {
        const QSqlRecord record = query_.record();
        QStringList names;
        for (int i = 0; i < record.count(); ++i)
            names.append(record.fieldName(i));
        return names;
    }
    int rowsAffected() const override { return query_.numRowsAffected(); }
    void finish() override { query_.finish(); }
    QString error() const override { return query_.lastError().text(); }

private:
    QSqlQuery query_;
};

} // namespace

std::unique_ptr<SqlStatement> prepareQtStatement(QSqlDatabase &database, const QString &sql)
{
    auto statement = std::make_unique<QtStatement>(database);
    if (!statement->prepare(sql))
        throw Error(ErrorKind::Database, statement->error());
    return statement;
}

} // namespace agi
