#pragma once

#include "odbc_connection.h"
#include "odbc_statement.h"
#include "table_backend.h"
#include "values/text.h"

#include <QHash>
#include <QString>

#include <memory>
#include <unordered_map>

#include "odbc_api.h"

namespace agi {

class OdbcConnection;
class OdbcTable;

// The ODBC connection text: the template with {server}, {database},
// {gebruiker} and {wachtwoord} filled in, each value braced where it could
// otherwise end its attribute or start another.
QString fillOdbcTemplate(const QString &odbcTemplate, const QString &server, const QString &database,
                         const QString &user, const QString &password);

// The driver's message as it may be shown: a message that quotes the
// password is replaced whole by one that does not.
QString messageWithoutPassword(const QString &message, const QString &password);

// A database reached through an ODBC driver (SQL Server through FreeTDS, or
// any other), on the ODBC API alone.
class OdbcDatabase : public Database {
public:
    // Connects. Fails with DatabaseUnreachable when the server cannot be reached.
    // The login and every statement may take waitSeconds.
    OdbcDatabase(const QString &odbcTemplate, const QString &server, const QString &database, const QString &user,
                 const QString &password, int waitSeconds);
    ~OdbcDatabase() override;

    std::shared_ptr<TableBackend> table(const QString &name) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void savepoint() override;
    void releaseSavepoint() override;
    // The savepoint stays until the group's commit: a rollback to it after a
    // later line's failure goes to that line's own, the most recent of the name.
    void keepSavepoint() override {}
    void rollbackToSavepoint() override;
    bool answers() override;
    bool stillInPlace() const override { return true; }
    bool connectionLost() const override;
    bool writesTogether() const override { return true; }
    void close() override;
    QString target() const override { return visibleControls(server_ + u'\\' + database_); }

    // A database message with the password taken out.
    QString scrubbed(const QString &message) const;
    int waitSeconds() const { return waitSeconds_; }
    // After a write: commits it when no transaction is open.
    void wrote();
    // A statement prepared on this connection.
    std::unique_ptr<OdbcStatement> prepare(const QString &sql, OdbcStatement::Run run = OdbcStatement::Run::Prepared);

    // A column or table name quoted as the driver wants it.
    QString quoted(const QString &identifier) const;

    // The kind of server, as the driver named it at login (Other when closed).
    OdbcServer server() const;

private:
    OdbcConnection &connection() const;
    void endTransaction(SQLSMALLINT completion);
    void execute(const QString &sql);

    int waitSeconds_;
    QString server_, database_, password_;
    std::unique_ptr<OdbcConnection> connection_;
    bool manualCommit_ = false; // autocommit switched off, for good
    bool inTransaction_ = false;
    bool transactionUnopened_ = false; // SQL Server: begun, but no statement has opened it yet
    QHash<QString, std::shared_ptr<OdbcTable>> tables_; // by lower-case name
    std::unordered_map<QString, std::unique_ptr<OdbcStatement>> statements_; // the savepoints' own
};

} // namespace agi
