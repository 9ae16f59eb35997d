#pragma once

#include "odbc_handle.h"
#include "row_values.h"
#include "table_info.h"
#include "values/error.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

#include "odbc_api.h"

namespace agi {

// One statement prepared once on an ODBC connection and run many times
// straight on the ODBC API: each run binds its values from buffers of its
// own and a lookup's row is read column by column in the column's type, with
// none of the per-run work of a general layer (result metadata fetched
// anew, values copied through variants twice).
class OdbcStatement {
public:
    // Prepares sql on the connection; every run may take timeoutSeconds.
    // scrub takes the password out of a driver's message. A statement run
    // once is better not prepared: Direct sends it with its values at once
    // (a prepared one may cost the server's round trip for the prepare and
    // another to let it go).
    enum class Run { Prepared, Direct };
    OdbcStatement(SQLHDBC connection, const QString &sql, int timeoutSeconds, Scrub scrub, Run run = Run::Prepared);
    OdbcStatement(const OdbcStatement &) = delete;
    OdbcStatement &operator=(const OdbcStatement &) = delete;

    // Runs the statement with these values for its placeholders, in order.
    void execute(const std::vector<ColumnValue> &values);
    // The rows a write changed.
    qint64 rowsAffected();
    // The rows a batch of writes changed, each statement's result read in
    // turn; fails when any of them failed.
    qint64 rowsAffectedByAll();

    // The result's column names, known after the first execute.
    std::vector<QString> columnNames();
    // The next row of the result, each result column i into row column
    // toRow[i] (unless -1) in the type of columns[toRow[i]]; false at the end.
    bool fetchInto(RowValues &row, const std::vector<int> &toRow, const std::vector<ColumnInfo> &columns);
    // The next row of the result, its values unread; false at the end.
    bool fetch();
    // Lets go of the result, so that no read lock outlives the lookup.
    void close();

private:
    [[noreturn]] void fail(SQLRETURN rc);
    void bindValue(SQLUSMALLINT position, const ColumnValue &value);
    void bindVariant(SQLUSMALLINT position, const QVariant &value);
    void bindDateTime(SQLUSMALLINT position, const QDateTime &when);
    void bindText(SQLUSMALLINT position, const QString &text, bool null = false);
    // Binds the position's buffer, as it now holds the value, with its types.
    void bindBuffer(SQLUSMALLINT position, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size = 0, SQLSMALLINT digits = 0,
                    bool null = false);
    QVariant readText(SQLUSMALLINT column, bool &isNull);

    Scrub scrub_;
    OdbcHandle statement_;
    QString direct_; // the text of a statement run directly
    // Per placeholder: the bytes bound and their length or Null indicator,
    // kept until the next run.
    struct Binding {
        SQLSMALLINT cType = 0;
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        const char *data = nullptr;
        SQLLEN room = 0;
        const SQLLEN *indicator = nullptr; // moves when the buffers grow
        bool operator==(const Binding &) const = default;
    };
    struct Buffer {
        QByteArray bytes;
        SQLLEN indicator = 0;
        Binding binding; // as last bound
        bool bound = false;
    };
    std::vector<Buffer> buffers_;
    std::vector<char16_t> text_; // a text column read in parts
};

} // namespace agi
