#pragma once

#include "odbc_handle.h"
#include "table_info.h"

#include <QString>

#include <memory>

namespace agi {

// The server kinds whose SQL differs where this tool cares (isolation,
// savepoints).
enum class OdbcServer { Other, PostgreSQL, SqlServer };

// One logged-in ODBC connection on the ODBC API: its environment and
// connection handles, what the driver says about itself, and the table
// metadata read from the driver's catalogue.
class OdbcConnection {
public:
    // Logs in with the connection text (a plain name is a data source's
    // name); the login and every later request on the connection may take
    // waitSeconds. Fails with DatabaseUnreachable.
    OdbcConnection(const QString &connectionText, int waitSeconds, Scrub scrub);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection &) = delete;
    OdbcConnection &operator=(const OdbcConnection &) = delete;

    SQLHDBC handle() const { return connection_.get(); }
    OdbcServer server() const { return server_; }
    // A column or table name quoted as the driver wants it.
    QString quoted(const QString &identifier) const;
    // The columns and key of a table, or nothing when the driver knows no
    // table of that name. The name is matched as the server stores
    // unquoted names (PostgreSQL in lower case); where several schemas hold
    // it, the first the driver lists.
    std::shared_ptr<TableInfo> describe(const QString &table) const;
    // Sets a connection attribute that takes a number; fails as the driver says.
    void setAttribute(SQLINTEGER attribute, SQLULEN value);
    // Ends the transaction (SQL_COMMIT or SQL_ROLLBACK).
    void endTransaction(SQLSMALLINT completion);
    // Whether the driver knows the connection is gone (SQL_ATTR_CONNECTION_DEAD,
    // answered without a round trip); false when it cannot tell.
    bool dead() const;

private:
    QString info(SQLUSMALLINT type) const;

    Scrub scrub_;
    OdbcHandle environment_;
    OdbcHandle connection_;
    bool connected_ = false;
    OdbcServer server_ = OdbcServer::Other;
    QString quote_;        // the identifier quote, or empty when the driver has none
    QString escape_;       // the escape of a search pattern's wildcards
    SQLUSMALLINT identifierCase_ = 0;
};

} // namespace agi
