#pragma once

#include "settings/installation.h"
#include "sql_statement.h"
#include "table_info.h"
#include "value_access.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <unordered_map>

namespace agi {

// The ODBC connection text: the template with {server}, {database},
// {gebruiker} and {wachtwoord} filled in, each value braced where it could
// otherwise end its attribute or start another.
QString fillOdbcTemplate(const QString &odbcTemplate, const QString &server, const QString &database,
                         const QString &user, const QString &password);

// One open database connection for one connection text, with its prepared
// statements and the tables' metadata cached, so that a line costs no login
// and no metadata query. Either an SQLite file or an ODBC data source.
class Connection {
public:
    Connection(const Installation &installation, const QString &connectionText);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Fails with DatabaseNotFound (no such SQLite file, or it cannot be
    // written) or DatabaseUnreachable (the server cannot be reached).
    void open();
    void close();
    bool isOpen() const { return open_; }

    // False when the connection no longer answers (a broken network link or
    // a server that stopped); never true for a closed connection.
    bool ping();

    // True while the SQLite file at the configured path is still the file
    // that was opened: deleting or renaming it while open would otherwise
    // let every later write go into the unlinked file.
    bool fileStillInPlace() const;

    StoreKind kind() const { return kind_; }

    // A prepared statement for the SQL text, prepared once and reused. For a
    // query, the table column of each result column is learnt once, too.
    struct Statement {
        std::unique_ptr<SqlStatement> query;
        std::vector<int> toTable;
        bool columnsKnown = false;
    };
    Statement &prepared(const QString &sql);

    // The table a query reads, named after its FROM.
    const QString &tableOf(const QString &query);

    // The statement for SQL that a recordset builds, found by a short key of
    // what the text depends on, so that the text is neither built nor hashed
    // again for every row. build() makes the text the first time.
    template <typename Build>
    Statement &preparedFor(QByteArrayView key, Build &&build)
    {
        // Looked up without copying the key; copied only when first stored.
        if (Statement *found = built_.value(QByteArray::fromRawData(key.data(), key.size())))
            return *found;
        return prepareBuilt(key, build);
    }

    // The table's columns and key, read once from the database itself.
    const TableInfo &table(const QString &name);

    // How a converted value is bound: SQLite keeps date-times as ISO text and
    // Booleans as 0/1 (which the statement binds itself).
    QVariant bindable(const QVariant &converted) const;
    // Whether bindable() gives the value back as it is, so that it need not be copied.
    bool bindsAsItIs(const QVariant &converted) const
    {
        if (kind_ != StoreKind::Sqlite)
            return true;
        return typeOf(converted) != QMetaType::QDateTime;
    }

    // A value read from a row, as it is bound again to find that row.
    QVariant bindableOriginal(const ColumnInfo &column, const QVariant &raw) const;

    // The identifier quoted for this database.
    QString quoted(const QString &identifier) const;

    // A database message with the password taken out, and what the
    // connection points at, for messages the user sees.
    QString scrubbed(const QString &message) const;
    QString target() const;

private:
    // Out of line, so that the text building stays out of the code that
    // runs for every row.
    template <typename Build>
    [[gnu::noinline]] Statement &prepareBuilt(QByteArrayView key, Build &build)
    {
        Statement &statement = prepared(build());
        built_.insert(key.toByteArray(), &statement);
        return statement;
    }
    const TableInfo &tableNamed(const QString &name);
    TableInfo readSqliteTable(const QString &name);
    TableInfo readOdbcTable(const QString &name);
    [[noreturn]] void failUnreachable(const QString &reason);

    StoreKind kind_;
    QString connectionName_;
    QString server_, database_, user_, password_;
    QString odbcTemplate_;
    int busyTimeoutMs_;
    QString sqlitePath_;
    QByteArray sqliteFileName_; // sqlitePath_ as the file system spells it, checked after every write
    quint64 sqliteDevice_ = 0, sqliteInode_ = 0;
    // The last date-time bound, and its text as SQLite stores it.
    mutable qint64 lastStampMsecs_ = 0;
    mutable int lastStampOffset_ = 0;
    mutable QString lastStampText_;
    QSqlDatabase db_;
    bool open_ = false; // db_.isOpen(), kept here: it is asked for every line
    std::unordered_map<QString, std::unique_ptr<Statement>> statements_;
    QHash<QString, std::shared_ptr<TableInfo>> tables_;
    QHash<QString, QString> queryTables_;
    QHash<QByteArray, Statement *> built_;

    // The last look-ups, answered again without hashing: a run asks the same
    // for every line. Texts are compared whole; the pointers live as long as
    // the maps above hold their entries, and close() forgets them.
    QString lastSql_;
    Statement *lastStatement_ = nullptr;
    QString lastQuery_, lastQueryTable_;
    QString lastTableName_;
    const TableInfo *lastTable_ = nullptr;
};

} // namespace agi
