/*
 * Logs in through an ODBC driver, asks it how it treats names, and reads table descriptions from
 * its catalogue. The constructor goes from environment to connection handle to login, then stores
 * the server kind, identifier quote, pattern escape and name case. quoted() and describe() depend
 * on those answers, so they are fetched once, right after the login. Failed calls that are checked
 * are reported through OdbcHandle with scrub_, which is given the driver's message before it is
 * passed on.
 */
#include "odbc_connection.h"

#include "values/error.h"

#include <QList>

#include "odbc_api.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace agi {
namespace {

// The column of a catalogue result as text (Null as empty).
QString textAt(SQLHSTMT statement, SQLUSMALLINT column)
{
    // Holds 511 units and the terminator; a longer text is cut. The driver reports the full length
    // in bytes even then: with two-byte units, 1200 bytes make 600 units, limited to 511.
    // SQL_NO_TOTAL is a negative marker and has to be tested before the division.
    SQLWCHAR text[512] = {};
    SQLLEN got = 0;
    const SQLRETURN rc = SQLGetData(statement, column, SQL_C_WCHAR, text, sizeof text, &got);
    if (!SQL_SUCCEEDED(rc) || got == SQL_NULL_DATA)
        return {};
    const qsizetype units = got == SQL_NO_TOTAL ? qsizetype(std::size(text)) - 1
                                                : qMin<qsizetype>(got / qsizetype(sizeof(SQLWCHAR)), qsizetype(std::size(text)) - 1);
    return fromWide(text, units);
}

// The column of a catalogue result as a number, or fallback when Null.
qint64 numberAt(SQLHSTMT statement, SQLUSMALLINT column, qint64 fallback)
{
    SQLBIGINT number = 0;
    SQLLEN got = 0;
    const SQLRETURN rc = SQLGetData(statement, column, SQL_C_SBIGINT, &number, 0, &got);
    if (!SQL_SUCCEEDED(rc) || got == SQL_NULL_DATA)
        return fallback;
    return number;
}

ColumnInfo columnOf(const QString &name, qint64 dataType, qint64 size, qint64 nullable)
{
    ColumnInfo column;
    column.name = name;
    // A driver that cannot tell whether Null is allowed counts as allowing it.
    column.nullable = nullable != SQL_NO_NULLS;
    auto integer = [&](qint64 minimum, qint64 maximum) {
        column.type = ColumnType::Integer;
        column.minimum = minimum;
        column.maximum = maximum;
    };
    switch (dataType) {
    case SQL_BIT:
        column.type = ColumnType::Bit;
        break;
    case SQL_TINYINT:
        integer(0, 255);
        break;
    case SQL_SMALLINT:
        integer(std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
        break;
    case SQL_INTEGER:
        integer(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        break;
    case SQL_BIGINT:
        integer(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
        column.type = ColumnType::Float;
        break;
    case SQL_DATETIME: // SQL_DATE in ODBC 2
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
        column.type = ColumnType::DateTime;
        break;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        column.type = ColumnType::Text;
        // A size of 50 gives length 50; a size of 0, a missing one (-1) or one beyond int gives
        // -1.
        column.length = size > 0 && size <= std::numeric_limits<int>::max() ? int(size) : -1;
        break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        column.type = ColumnType::Text;
        break;
    default:
        column.type = ColumnType::Other;
    }
    return column;
}

} // namespace

// scrub_ is declared before the handles because environment_ is initialised with it. When the
// constructor throws, the destructor does not run; the members already built clean up after
// themselves, the connection before the environment.
OdbcConnection::OdbcConnection(const QString &connectionText, int waitSeconds, Scrub scrub)
    : scrub_(std::move(scrub)), environment_(SQL_HANDLE_ENV, SQL_NULL_HANDLE, scrub_)
{
    auto unreachable = [this](const OdbcHandle &handle, SQLRETURN rc) {
        try {
            handle.fail(rc, scrub_);
        } catch (const Error &e) {
            throw Error(ErrorKind::DatabaseUnreachable, e.message());
        }
    };
    // ODBC wants the version set before a connection handle is allocated from the environment.
    SQLRETURN rc = SQLSetEnvAttr(environment_.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(rc))
        unreachable(environment_, rc);
    connection_ = OdbcHandle(SQL_HANDLE_DBC, environment_.get(), scrub_);
    // A host that does not answer must not hold the login, or any later
    // request of the connection, for ever.
    const auto wait = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max(waitSeconds, 0)));
    // Set before connecting, since the login timeout applies to the login itself. In ODBC 0 means
    // no limit, which is also what a negative waitSeconds becomes. The results are not checked, so
    // a driver without one of these attributes can still log in.
    SQLSetConnectAttr(connection_.get(), SQL_ATTR_LOGIN_TIMEOUT, wait, SQL_IS_UINTEGER);
    SQLSetConnectAttr(connection_.get(), SQL_ATTR_CONNECTION_TIMEOUT, wait, SQL_IS_UINTEGER);

    // A text without any attribute names a data source (a file one when it
    // ends in .dsn).
    QString text = connectionText;
    // "orders" becomes "DSN=orders" and "orders.dsn" becomes "FILEDSN=orders.dsn"; a text with "="
    // is passed on as it is.
    if (!text.contains(u'=')) {
        text = (text.endsWith(QStringLiteral(".dsn"), Qt::CaseInsensitive) ? QStringLiteral("FILEDSN=") : QStringLiteral("DSN="))
            + text;
    }
    SQLWCHAR completed[1024] = {};
    SQLSMALLINT completedLength = 0;
    // NOPROMPT makes an incomplete text fail instead of opening a dialog.
    rc = SQLDriverConnectW(connection_.get(), nullptr, wide(text), SQLSMALLINT(qMin<qsizetype>(text.size(), 32767)), completed,
                           SQLSMALLINT(std::size(completed)), &completedLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
        unreachable(connection_, rc);
    connected_ = true;

    const QString dbms = info(SQL_DBMS_NAME);
    if (dbms.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive))
        server_ = OdbcServer::PostgreSQL;
    else if (dbms.contains(QStringLiteral("SQL Server"), Qt::CaseInsensitive))
        server_ = OdbcServer::SqlServer;
    // A driver without quoted identifiers answers with a single space, which trimming turns into
    // the empty quote that quoted() tests for.
    quote_ = info(SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
    escape_ = info(SQL_SEARCH_PATTERN_ESCAPE);
    SQLUSMALLINT identifierCase = 0;
    // On failure the value stays 0, which matches neither case rule in describe(), so names keep
    // their spelling.
    if (SQL_SUCCEEDED(SQLGetInfoW(connection_.get(), SQL_IDENTIFIER_CASE, &identifierCase, sizeof identifierCase, nullptr)))
        identifierCase_ = identifierCase;
}

OdbcConnection::~OdbcConnection()
{
    // The order matters: ODBC refuses to disconnect while a transaction is open, to free a
    // connection still logged in, or to free an environment that still has a connection. Results
    // are ignored, as a destructor must not throw.
    if (connected_) {
        // Whatever no commit kept is given up, not left to the driver's choice.
        SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_ROLLBACK);
        SQLDisconnect(connection_.get());
    }
    connection_.reset();
    environment_.reset();
}

QString OdbcConnection::info(SQLUSMALLINT type) const
{
    SQLWCHAR text[256] = {};
    SQLSMALLINT bytes = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection_.get(), type, text, sizeof text, &bytes)))
        return {};
    return fromWide(text, qMin<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)), qsizetype(std::size(text)) - 1));
}

QString OdbcConnection::quoted(const QString &identifier) const
{
    if (quote_.isEmpty() || identifier.isEmpty())
        return identifier;
    QString inner = identifier;
    // With the quote ", the name a"b becomes "a""b". The identifier is quoted as one name, so a
    // dot in it does not separate schema and table.
    inner.replace(quote_, quote_ + quote_);
    return quote_ + inner + quote_;
}

void OdbcConnection::setAttribute(SQLINTEGER attribute, SQLULEN value)
{
    connection_.check(SQLSetConnectAttr(connection_.get(), attribute, reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER), scrub_);
}

void OdbcConnection::endTransaction(SQLSMALLINT completion)
{
    connection_.check(SQLEndTran(SQL_HANDLE_DBC, connection_.get(), completion), scrub_);
}

bool OdbcConnection::dead() const
{
    SQLUINTEGER state = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectAttr(connection_.get(), SQL_ATTR_CONNECTION_DEAD, &state, SQL_IS_UINTEGER, nullptr);
    // False does not prove that the server still answers; OdbcDatabase::answers() runs a query to
    // find that out.
    return SQL_SUCCEEDED(rc) && state == SQL_CD_TRUE;
}

std::shared_ptr<TableInfo> OdbcConnection::describe(const QString &table) const
{
    QString name = table;
    if (identifierCase_ == SQL_IC_UPPER)
        name = name.toUpper();
    else if (identifierCase_ == SQL_IC_LOWER)
        name = name.toLower();
    // The table's name is a search pattern to SQLColumns: its wildcards are
    // meant literally.
    QString pattern = name;
    if (!escape_.isEmpty()) {
        pattern.replace(escape_, escape_ + escape_);
        pattern.replace(QStringLiteral("_"), escape_ + u'_');
        pattern.replace(QStringLiteral("%"), escape_ + u'%');
    }

    auto info = std::make_shared<TableInfo>();
    info->name = table;
    QString catalog, schema;
    {
        // The block frees this statement before the key query opens its own, as some drivers allow
        // one open result per connection.
        const OdbcHandle statement(SQL_HANDLE_STMT, connection_.get(), scrub_);
        statement.check(SQLColumnsW(statement.get(), nullptr, 0, nullptr, 0, wide(pattern), SQLSMALLINT(pattern.size()), nullptr, 0),
                        scrub_);
        bool first = true;
        for (;;) {
            const SQLRETURN rc = SQLFetch(statement.get());
            if (rc == SQL_NO_DATA)
                break;
            // A broken fetch throws, so a table is not described with part of its columns.
            statement.check(rc, scrub_);
            const QString rowCatalog = textAt(statement.get(), 1);
            const QString rowSchema = textAt(statement.get(), 2);
            if (first) {
                catalog = rowCatalog;
                schema = rowSchema;
                first = false;
            } else if (rowCatalog != catalog || rowSchema != schema) {
                // Columns of a same-named table in another schema would otherwise be mixed into
                // this one.
                continue;
            }
            // Catalogue columns are read in rising order (1, 2, 4, 5, 7, 11), since many drivers
            // cannot go back within a row with SQLGetData.
            const QString column = textAt(statement.get(), 4);
            const qint64 dataType = numberAt(statement.get(), 5, 0);
            const qint64 size = numberAt(statement.get(), 7, -1);
            const qint64 nullable = numberAt(statement.get(), 11, SQL_NULLABLE_UNKNOWN);
            info->addColumn(columnOf(column, dataType, size, nullable));
        }
    }
    if (info->columns.empty())
        return nullptr;

    const OdbcHandle statement(SQL_HANDLE_STMT, connection_.get(), scrub_);
    // These arguments are plain names, not patterns, so the unescaped name is passed, with the
    // catalog and schema whose columns were taken.
    const SQLRETURN rc = SQLPrimaryKeysW(statement.get(), catalog.isEmpty() ? nullptr : wide(catalog), SQLSMALLINT(catalog.size()),
                                         schema.isEmpty() ? nullptr : wide(schema), SQLSMALLINT(schema.size()), wide(name),
                                         SQLSMALLINT(name.size()));
    // A driver without primary keys in its catalogue: the table has no key
    // then, and updates compare every column.
    if (!SQL_SUCCEEDED(rc))
        return info;
    QList<std::pair<qint64, int>> keys;
    for (;;) {
        const SQLRETURN fetched = SQLFetch(statement.get());
        if (!SQL_SUCCEEDED(fetched))
            break;
        if (const int column = info->indexOf(textAt(statement.get(), 4)); column >= 0)
            keys.append({numberAt(statement.get(), 5, 0), column});
    }
    // Sorts by position in the key, not by column: the pairs (2, 0) and (1, 3) give keyColumns 3,
    // 0.
    std::sort(keys.begin(), keys.end());
    for (const auto &key : keys)
        info->keyColumns.push_back(key.second);
    return info;
}

} // namespace agi
