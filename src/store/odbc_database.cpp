// The ODBC path: the same lookup, insert and update as the SQLite path, as
// statements prepared once and run straight on the ODBC API (a general
// layer would fetch the result's column attributes again per execution and
// copy every value twice, which cost more than the driver and the server
// together).
#include "odbc_database.h"

#include "conversion.h"
#include "odbc_connection.h"
#include "odbc_statement.h"
#include "store.h"
#include "statement_cache.h"
#include "statement_timer.h"
#include "row_sql.h"
#include "value_access.h"
#include "values/error.h"

#include <QDateTime>

#include "odbc_api.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace agi {
namespace {

// The query with every column named as the catalogue spells it, quoted: a
// server with a case-sensitive collation (SQL Server's *_CS_*) knows
// artg_Artikelgroep, not artg_artikelgroep.
template <typename Quote>
QString spelledAsTheTable(const QString &query, const TableInfo &info, Quote quote)
{
    QString spelled;
    spelled.reserve(query.size());
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    for (qsizetype at = 0; at < query.size();) {
        if (!isWordChar(query[at])) {
            spelled += query[at++];
            continue;
        }
        qsizetype end = at;
        while (end < query.size() && isWordChar(query[end]))
            ++end;
        const QStringView word = QStringView(query).mid(at, end - at);
        const int column = info.indexOf(word.toString());
        spelled += column >= 0 ? quote(info.columns[size_t(column)].name) : word.toString();
        at = end;
    }
    return spelled;
}

} // namespace

namespace {

// A value that could end its attribute early (or start another) goes in
// ODBC's braced form, an inner "}" doubled; any other value as it is, since
// some drivers do not unbrace every attribute.
QString braced(const QString &value)
{
    const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') && !value.contains(u'=')
        && !value.startsWith(u' ') && !value.endsWith(u' ');
    if (plain)
        return value;
    QString inner = value;
    inner.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + inner + u'}';
}

} // namespace

QString fillOdbcTemplate(const QString &odbcTemplate, const QString &server, const QString &database,
                         const QString &user, const QString &password)
{
    // One pass over the template, so that a value holding a placeholder's
    // name is never filled in itself.
    const std::pair<QString, QString> fills[] = {{QStringLiteral("{server}"), braced(server)},
                                                 {QStringLiteral("{database}"), braced(database)},
                                                 {QStringLiteral("{gebruiker}"), braced(user)},
                                                 {QStringLiteral("{wachtwoord}"), braced(password)}};
    QString text;
    for (qsizetype i = 0; i < odbcTemplate.size();) {
        bool filled = false;
        for (const auto &[placeholder, value] : fills) {
            if (QStringView(odbcTemplate).sliced(i).startsWith(placeholder)) {
                text += value;
                i += placeholder.size();
                filled = true;
                break;
            }
        }
        if (!filled)
            text += odbcTemplate[i++];
    }
    return text;
}

// One table reached over ODBC, with the statements it has prepared.
class OdbcTable : public TableBackend {
public:
    OdbcTable(OdbcDatabase &database, std::shared_ptr<const TableInfo> info)
        : database_(&database), info_(std::move(info)), names_(*info_, [this](const QString &name) { return quoted(name); })
    {
    }

    void release()
    {
        lookups_.clear();
        inserts_.clear();
        insertRows_.clear();
        updates_.clear();
        once_.reset();
        database_ = nullptr;
    }

    std::shared_ptr<const TableInfo> info() const override { return info_; }

    void selectRows(const QString &query, std::span<const QVariant> bound, std::vector<RowValues> &rows) override
    {
        requireOpen();
        const StatementTimer::Scope timing;
        Lookup &lookup = lookups_[query];
        if (!lookup.statement)
            lookup.statement = prepare(spelledAsTheTable(query, *info_, [this](const QString &name) { return quoted(name); }));
        OdbcStatement &statement = *lookup.statement;
        values_.clear();
        for (const QVariant &value : bound)
            values_.push_back(ColumnValue::fromVariant(value));
        statement.execute(values_);
        if (!lookup.columnsKnown) {
            for (const QString &name : statement.columnNames())
                lookup.toRow.push_back(info_->indexOf(name));
            lookup.columnsKnown = true;
        }
        const qsizetype width = qsizetype(info_->columns.size());
        try {
            for (;;) {
                RowValues row(width);
                if (!statement.fetchInto(row, lookup.toRow, info_->columns))
                    break;
                rows.push_back(std::move(row));
            }
        } catch (const Error &) {
            // A lookup that broke off half-way would undercount the rows: it fails.
            rows.clear();
            throw;
        }
        // Let go of the result at once, so no read lock outlives the lookup.
        statement.close();
    }

    void selectEach(const QString &query, std::initializer_list<QVariant> bound,
                    const std::function<void(const RowValues &)> &each) override
    {
        requireOpen();
        std::unique_ptr<OdbcStatement> statement = prepare(spelledAsTheTable(query, *info_, [this](const QString &name) { return quoted(name); }));
        std::vector<ColumnValue> values;
        for (const QVariant &value : bound)
            values.push_back(ColumnValue::fromVariant(value));
        {
            const StatementTimer::Scope timing;
            statement->execute(values);
        }
        std::vector<int> toRow;
        for (const QString &name : statement->columnNames())
            toRow.push_back(info_->indexOf(name));
        const qsizetype width = qsizetype(info_->columns.size());
        for (;;) {
            RowValues row(width);
            bool fetched = false;
            {
                // Each fetch may wait for the server: timed as a statement.
                const StatementTimer::Scope timing;
                fetched = statement->fetchInto(row, toRow, info_->columns);
            }
            if (!fetched)
                break;
            each(row);
        }
        statement->close();
    }

    void insert(const std::vector<ColumnValue> &values, const ColumnFlags &assigned) override
    {
        requireOpen();
        const StatementTimer::Scope timing;
        auto &statement = inserts_.slot(assigned);
        if (!statement)
            statement = prepare(insertSql(*info_, assigned, names_));
        values_.clear();
        for (qsizetype i = 0; i < assigned.size(); ++i) {
            if (assigned[i])
                values_.push_back(values[size_t(i)]);
        }
        statement->execute(values_);
        database_->wrote();
    }

    // New rows of the same columns go as one INSERT of many rows each.
    void insertMany(std::span<const HeldInsert> rows) override
    {
        requireOpen();
        for (size_t at = 0; at < rows.size();) {
            const ColumnFlags &assigned = rows[at].assigned;
            const qsizetype perRow = std::max<qsizetype>(1, std::count(assigned.begin(), assigned.end(), char(1)));
            const size_t most = size_t(std::max<qsizetype>(1, std::min<qsizetype>(kMostRows, mostParameters() / perRow)));
            size_t end = at + 1;
            while (end < rows.size() && end - at < most && rows[end].assigned == assigned)
                ++end;
            if (end - at == 1) {
                insert(rows[at].values, assigned);
                at = end;
                continue;
            }
            const StatementTimer::Scope timing;
            // Kept by the columns and the number of rows: a group of a
            // hundred new rows uses the same one or two statements each time.
            ColumnFlags key = assigned;
            key.append('#');
            for (size_t n = end - at; n > 0; n /= 128)
                key.append(char(n % 128));
            auto &statement = insertRows_.slot(key);
            if (!statement)
                statement = prepare(insertRowsSql(*info_, assigned, qsizetype(end - at), names_));
            values_.clear();
            for (size_t row = at; row < end; ++row) {
                for (qsizetype i = 0; i < assigned.size(); ++i) {
                    if (assigned[i])
                        values_.push_back(rows[row].values[size_t(i)]);
                }
            }
            statement->execute(values_);
            database_->wrote();
            at = end;
        }
    }

    // Changes go as batches of UPDATE statements, sent at once; each
    // statement's own count is read back.
    qint64 updateMany(std::span<const HeldUpdate> rows) override
    {
        requireOpen();
        qint64 found = 0;
        for (size_t at = 0; at < rows.size();) {
            QString sql;
            values_.clear();
            size_t end = at;
            while (end < rows.size() && end - at < size_t(kMostRows)) {
                const HeldUpdate &row = rows[end];
                const UpdatePlan plan(*info_, row.original, row.changed);
                const size_t before = values_.size();
                for (qsizetype i = 0; i < row.changed.size(); ++i) {
                    if (row.changed[i])
                        values_.push_back(row.values[size_t(i)]);
                }
                bindConditions(row.original, plan);
                if (end > at && values_.size() > size_t(mostParameters())) {
                    values_.resize(before);
                    break;
                }
                if (!sql.isEmpty())
                    sql += QStringLiteral(";\n");
                sql += updateSql(*info_, row.original, row.changed, plan, names_, DateTimeMatch::WithinAMillisecond);
                ++end;
            }
            const StatementTimer::Scope timing;
            OdbcStatement &statement = runOnce(sql);
            statement.execute(values_);
            found += statement.rowsAffectedByAll();
            database_->wrote();
            at = end;
        }
        return found;
    }

    bool update(const RowValues &original, const std::vector<ColumnValue> &values, const ColumnFlags &changed) override
    {
        requireOpen();
        const StatementTimer::Scope timing;
        const UpdatePlan plan(*info_, original, changed);
        // A set of changed columns seen for the first time is run without
        // being prepared: lines that each change another set (a file of
        // corrections) would otherwise pay for a prepare and a release
        // each. The second time it is prepared and kept.
        bool seenBefore = false;
        auto &kept = updates_.slot(plan.key, &seenBefore);
        OdbcStatement *statement = kept.get();
        if (!statement) {
            const QString sql = updateSql(*info_, original, changed, plan, names_, DateTimeMatch::WithinAMillisecond);
            if (seenBefore) {
                kept = prepare(sql);
                statement = kept.get();
            } else {
                statement = &runOnce(sql);
            }
        }
        values_.clear();
        for (qsizetype i = 0; i < changed.size(); ++i) {
            if (changed[i])
                values_.push_back(values[size_t(i)]);
        }
        bindConditions(original, plan);
        statement->execute(values_);
        const qint64 affected = statement->rowsAffected();
        database_->wrote();
        return affected > 0;
    }

    bool remove(const RowValues &original, const ColumnFlags &checked) override
    {
        requireOpen();
        const StatementTimer::Scope timing;
        const UpdatePlan plan(*info_, original, checked);
        // Rare (an undo): a statement for each row, run once.
        OdbcStatement &statement = runOnce(deleteSql(*info_, original, plan, names_,
                                                     DateTimeMatch::WithinAMillisecond));
        values_.clear();
        bindConditions(original, plan);
        statement.execute(values_);
        const qint64 affected = statement.rowsAffected();
        database_->wrote();
        return affected > 0;
    }

    bool holds(const RowValues &original, int column, const ColumnValue &assigned) const override
    {
        return storedHolds(info_->columns[size_t(column)], original, column, assigned);
    }


private:
    // The original values that find the row, after what values_ holds.
    void bindConditions(const RowValues &original, const UpdatePlan &plan)
    {
        for (int column : plan.conditions) {
            if (original.isNull(column))
                continue;
            const QVariant value = originalAsBound(column, original.value(column));
            if (info_->columns[size_t(column)].type == ColumnType::DateTime && typeOf(value) == QMetaType::QDateTime) {
                // Read to the millisecond, kept finer: matched within one.
                // Counted on the wall clock as read (a local date-time would
                // look up the time zone again for each sum).
                // SQL Server's drivers may send the bounds as datetime (TDS
                // 7.2 and older send every timestamp so), rounded to 1/300 s
                // ticks, which would close a window of one millisecond to
                // nothing: there the window reaches past the neighbouring
                // ticks (4 ms), still well inside any new stamp's distance.
                const QDateTime &read = as<QDateTime>(value);
                const QDateTime wall(read.date(), read.time(), Qt::UTC);
                const int margin = database_->server() == OdbcServer::SqlServer ? 4 : 1;
                values_.push_back(ColumnValue(wall.addMSecs(-margin)));
                values_.push_back(ColumnValue(wall.addMSecs(margin)));
            } else {
                values_.push_back(ColumnValue::fromVariant(value));
            }
        }
    }

    void requireOpen() const
    {
        if (!database_)
            throw Error(ErrorKind::Database, QStringLiteral("De verbinding met de database is gesloten"));
    }
    QString quoted(const QString &identifier) const
    {
        return database_->quoted(identifier);
    }
    std::unique_ptr<OdbcStatement> prepare(const QString &sql, OdbcStatement::Run run = OdbcStatement::Run::Prepared)
    {
        return database_->prepare(sql, run);
    }
    // A statement run once, not prepared. It is kept until the next one is
    // made: let go of right after a failure, inside a transaction the
    // failure ended, psqlODBC's release of it would fail with the
    // transaction, and a later statement at the same address would find
    // its name still taken on the server.
    OdbcStatement &runOnce(const QString &sql)
    {
        std::unique_ptr<OdbcStatement> next = prepare(sql, OdbcStatement::Run::Direct);
        once_ = std::move(next);
        return *once_;
    }
    // A value the driver gave, made the column's type again, so that a bit
    // is not compared as an integer.
    QVariant originalAsBound(int column, const QVariant &raw) const
    {
        try {
            return convertForColumn(info_->columns[size_t(column)], raw);
        } catch (const Error &) {
            return raw;
        }
    }

    struct Lookup {
        std::unique_ptr<OdbcStatement> statement;
        std::vector<int> toRow;
        bool columnsKnown = false;
    };

    OdbcDatabase *database_;
    std::shared_ptr<const TableInfo> info_;
    QuotedNames names_;
    std::unordered_map<QString, Lookup> lookups_;
    // SQL Server takes at most 2,100 parameters in one statement and 1,000
    // rows in one VALUES list; PostgreSQL 65,535 parameters (a group of a
    // hundred new rows then goes in one statement, not two). Another
    // server is held to SQL Server's limits.
    static constexpr qsizetype kMostRows = 1000;
    qsizetype mostParameters() const { return database_->server() == OdbcServer::PostgreSQL ? 30000 : 2000; }

    StatementCache<OdbcStatement> inserts_; // by the assigned columns
    StatementCache<OdbcStatement> insertRows_; // by the assigned columns and the number of rows
    StatementCache<OdbcStatement> updates_; // by the changed columns and Null originals
    std::unique_ptr<OdbcStatement> once_;   // the last statement run once
    std::vector<ColumnValue> values_; // the values of one run, reused
};

OdbcDatabase::OdbcDatabase(const QString &odbcTemplate, const QString &server, const QString &database,
                           const QString &user, const QString &password, int waitSeconds)
    : waitSeconds_(waitSeconds), server_(server), database_(database), password_(password)
{
    const StatementTimer::Scope timing;
    const Scrub scrub = [this](const QString &message) { return scrubbed(message); };
    try {
        connection_ = std::make_unique<OdbcConnection>(fillOdbcTemplate(odbcTemplate, server, database, user, password),
                                                       waitSeconds, scrub);
    } catch (const Error &e) {
        throw Error(ErrorKind::DatabaseUnreachable, scrubbed(QStringLiteral("%1 (%2)").arg(target(), e.message())));
    }
    // A line's lookup and its insert must be one unit that no other session
    // can come between: serializable for the whole session, set once here
    // as a connection attribute, so that the driver keeps it for every
    // transaction (a SET statement prepared by SQL Server's drivers runs
    // inside sp_prepexec and would not outlast it). SQL Server then holds
    // key-range locks from the lookup on (a second session's insert of the
    // same number waits, or is a deadlock victim); PostgreSQL fails one of
    // two such sessions at its commit. Either is tried again by the run.
    // A lock another session holds is waited for a little less than a
    // statement may take, so that it is told as a lock (the line is busy)
    // rather than as a server that does not answer; in a transaction too,
    // where a driver's statement timeout may not reach.
    const qint64 lockWaitMs = std::max<qint64>(500, qint64(waitSeconds_) * 1000 - 250);
    QStringList session;
    if (connection_->server() == OdbcServer::PostgreSQL)
        session << QStringLiteral("SET lock_timeout = %1").arg(lockWaitMs);
    else if (connection_->server() == OdbcServer::SqlServer)
        // A login whose default options count no rows would make every
        // update look refused by another program.
        session << QStringLiteral("SET LOCK_TIMEOUT %1").arg(lockWaitMs) << QStringLiteral("SET NOCOUNT OFF");
    try {
        if (connection_->server() == OdbcServer::PostgreSQL || connection_->server() == OdbcServer::SqlServer)
            connection_->setAttribute(SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE);
        for (const QString &sql : std::as_const(session))
            OdbcStatement(connection_->handle(), sql, waitSeconds_, scrub, OdbcStatement::Run::Direct).execute({});
    } catch (const Error &e) {
        close();
        throw Error(ErrorKind::DatabaseUnreachable, scrubbed(QStringLiteral("%1 (%2)").arg(target(), e.message())));
    }
}

OdbcDatabase::~OdbcDatabase()
{
    close();
}

QString messageWithoutPassword(const QString &message, const QString &password)
{
    if (password.isEmpty())
        return message;
    // Quoted as a word of its own (between quotes, after "PWD=", ...), or
    // anywhere once it is long enough to be recognised: the whole message
    // goes. Blanking the occurrences would give a short password away by
    // the pattern of what is left.
    bool quoted = false;
    for (qsizetype at = message.indexOf(password); at >= 0 && !quoted; at = message.indexOf(password, at + 1)) {
        const qsizetype after = at + password.size();
        const bool startsWord = at == 0 || !message[at - 1].isLetterOrNumber();
        const bool endsWord = after == message.size() || !message[after].isLetterOrNumber();
        quoted = (startsWord && endsWord) || password.size() >= 4;
    }
    if (!quoted)
        return message;
    return QStringLiteral("de driver gaf een melding waarin het wachtwoord staat; die wordt niet getoond");
}

QString OdbcDatabase::scrubbed(const QString &message) const
{
    return messageWithoutPassword(message, password_);
}

std::shared_ptr<TableBackend> OdbcDatabase::table(const QString &name)
{
    const StatementTimer::Scope timing;
    // Kept only once described: a description that fails (the connection
    // broke) leaves no empty entry behind.
    if (const auto found = tables_.constFind(name.toLower()); found != tables_.cend())
        return *found;
    std::shared_ptr<TableInfo> info = connection().describe(name);
    if (!info)
        throw Error(ErrorKind::DatabaseNotFound, QStringLiteral("De tabel %1 ontbreekt in de database %2").arg(name, target()));
    auto table = std::make_shared<OdbcTable>(*this, std::move(info));
    tables_.insert(name.toLower(), table);
    return table;
}

OdbcConnection &OdbcDatabase::connection() const
{
    if (!connection_)
        throw Error(ErrorKind::Database, QStringLiteral("De verbinding met de database is gesloten"));
    return *connection_;
}

OdbcServer OdbcDatabase::server() const
{
    return connection_ ? connection_->server() : OdbcServer::Other;
}

QString OdbcDatabase::quoted(const QString &identifier) const
{
    return connection_ ? connection_->quoted(identifier) : identifier;
}

void OdbcDatabase::endTransaction(SQLSMALLINT completion)
{
    const StatementTimer::Scope timing;
    connection().endTransaction(completion);
}

void OdbcDatabase::begin()
{
    // The connection stays in manual-commit mode once switched: the driver
    // then begins each transaction with its first statement (SQL Server:
    // implicit transactions), and a commit costs one round trip, without a
    // switch back and forth for every line.
    if (!manualCommit_) {
        const StatementTimer::Scope timing;
        connection().setAttribute(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
        manualCommit_ = true;
    }
    inTransaction_ = true;
    // SQL Server opens an implicit transaction only with a statement that
    // reads or writes a table, and refuses a savepoint before one is open
    // (error 628); an explicit BEGIN TRANSACTION would nest a second one.
    transactionUnopened_ = connection().server() == OdbcServer::SqlServer;
}

void OdbcDatabase::commit()
{
    endTransaction(SQL_COMMIT);
    inTransaction_ = false;
    transactionUnopened_ = false;
}

void OdbcDatabase::rollback()
{
    if (!inTransaction_)
        return;
    inTransaction_ = false;
    transactionUnopened_ = false;
    endTransaction(SQL_ROLLBACK);
}

std::unique_ptr<OdbcStatement> OdbcDatabase::prepare(const QString &sql, OdbcStatement::Run run)
{
    return std::make_unique<OdbcStatement>(connection().handle(), sql, waitSeconds_,
                                           [this](const QString &message) { return scrubbed(message); }, run);
}

void OdbcDatabase::execute(const QString &sql)
{
    const StatementTimer::Scope timing;
    auto &statement = statements_[sql];
    if (!statement)
        statement = prepare(sql);
    statement->execute({});
}

// SQL Server names savepoints its own way and releases them with the transaction.
void OdbcDatabase::savepoint()
{
    const bool sqlServer = connection().server() == OdbcServer::SqlServer;
    if (sqlServer && transactionUnopened_) {
        execute(QStringLiteral("SELECT TOP (0) 1 FROM %1").arg(quoted(QString::fromLatin1(kTableName))));
        transactionUnopened_ = false;
    }
    execute(sqlServer ? QStringLiteral("SAVE TRANSACTION line") : QStringLiteral("SAVEPOINT line"));
}

void OdbcDatabase::releaseSavepoint()
{
    if (connection().server() != OdbcServer::SqlServer)
        execute(QStringLiteral("RELEASE SAVEPOINT line"));
}

void OdbcDatabase::rollbackToSavepoint()
{
    const bool sqlServer = connection().server() == OdbcServer::SqlServer;
    execute(sqlServer ? QStringLiteral("ROLLBACK TRANSACTION line") : QStringLiteral("ROLLBACK TO SAVEPOINT line"));
    releaseSavepoint();
}

void OdbcDatabase::wrote()
{
    // A write outside a transaction is committed on its own, as it would be
    // in autocommit mode.
    if (manualCommit_ && !inTransaction_)
        endTransaction(SQL_COMMIT);
}

bool OdbcDatabase::connectionLost() const
{
    return connection_ && connection_->dead();
}

bool OdbcDatabase::answers()
{
    if (!connection_)
        return false;
    const StatementTimer::Scope timing;
    try {
        OdbcStatement probe(connection_->handle(), QStringLiteral("SELECT 1"), waitSeconds_,
                            [this](const QString &message) { return scrubbed(message); }, OdbcStatement::Run::Direct);
        probe.execute({});
        const bool answered = probe.fetch();
        probe.close();
        // The probe opened no transaction of the run's.
        if (manualCommit_ && !inTransaction_)
            connection_->endTransaction(SQL_ROLLBACK);
        return answered;
    } catch (const Error &) {
        return false;
    }
}

void OdbcDatabase::close()
{
    for (const auto &table : std::as_const(tables_))
        table->release();
    tables_.clear();
    statements_.clear();
    connection_.reset();
    manualCommit_ = false;
    inTransaction_ = false;
    transactionUnopened_ = false;
}

} // namespace agi
