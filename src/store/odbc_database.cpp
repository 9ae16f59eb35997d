// The ODBC path: the same lookup, insert and update as the SQLite path, as
// statements prepared once and run straight on the ODBC API (QtSql's driver
// logs in and reads the table's metadata; per execution it would fetch the
// result's column attributes again and copy every value twice, which cost
// more than the driver and the server together).
#include "odbc_database.h"

#include "conversion.h"
#include "odbc_statement.h"
#include "statement_cache.h"
#include "statement_timer.h"
#include "row_sql.h"
#include "value_access.h"
#include "values/error.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace agi {
namespace {

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("agi-odbc-%1").arg(counter.fetchAndAddRelaxed(1));
}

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

// The ODBC SQL type codes that QSqlField::typeID() reports.
enum OdbcType {
    SqlChar = 1, SqlNumeric = 2, SqlDecimal = 3, SqlInteger = 4, SqlSmallint = 5, SqlFloat = 6, SqlReal = 7,
    SqlDouble = 8, SqlDatetime = 9, SqlTimestampOld = 11, SqlVarchar = 12, SqlTypeDate = 91, SqlTypeTimestamp = 93,
    SqlLongvarchar = -1, SqlBigint = -5, SqlTinyint = -6, SqlBit = -7, SqlWchar = -8, SqlWvarchar = -9,
    SqlWlongvarchar = -10,
};

ColumnInfo columnOf(const QSqlField &field)
{
    ColumnInfo column;
    column.name = field.name();
    column.nullable = field.requiredStatus() != QSqlField::Required;
    auto integer = [&](qint64 minimum, qint64 maximum) {
        column.type = ColumnType::Integer;
        column.minimum = minimum;
        column.maximum = maximum;
    };
    switch (field.typeID()) {
    case SqlBit:
        column.type = ColumnType::Bit;
        break;
    case SqlTinyint:
        integer(0, 255);
        break;
    case SqlSmallint:
        integer(std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
        break;
    case SqlInteger:
        integer(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        break;
    case SqlBigint:
        integer(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        break;
    case SqlNumeric:
    case SqlDecimal:
    case SqlFloat:
    case SqlReal:
    case SqlDouble:
        column.type = ColumnType::Float;
        break;
    case SqlDatetime:
    case SqlTimestampOld:
    case SqlTypeDate:
    case SqlTypeTimestamp:
        column.type = ColumnType::DateTime;
        break;
    case SqlChar:
    case SqlVarchar:
    case SqlWchar:
    case SqlWvarchar:
        column.type = ColumnType::Text;
        column.length = field.length() > 0 ? field.length() : -1;
        break;
    case SqlLongvarchar:
    case SqlWlongvarchar:
        column.type = ColumnType::Text;
        break;
    default:
        column.type = ColumnType::Other;
    }
    return column;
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
    OdbcTable(OdbcDatabase &database, QSqlDatabase db, std::shared_ptr<const TableInfo> info)
        : database_(&database), db_(std::move(db)), info_(std::move(info))
    {
    }

    void release()
    {
        lookups_.clear();
        inserts_.clear();
        updates_.clear();
        db_ = QSqlDatabase();
        database_ = nullptr;
    }

    std::shared_ptr<const TableInfo> info() const override { return info_; }

    void select(const QString &query, std::initializer_list<QVariant> bound, std::vector<RowValues> &rows) override
    {
        requireOpen();
        const StatementTimer::Scope timing;
        Lookup &lookup = lookups_[query];
        if (!lookup.statement)
            lookup.statement = prepare(query);
        OdbcStatement &statement = *lookup.statement;
        values_.assign(bound.begin(), bound.end());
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

    void insert(const std::vector<QVariant> &values, const ColumnFlags &assigned) override
    {
        requireOpen();
        const StatementTimer::Scope timing;
        auto &statement = inserts_.slot(assigned);
        if (!statement)
            statement = prepare(insertSql(*info_, assigned, [this](const QString &name) { return quoted(name); }));
        values_.clear();
        for (qsizetype i = 0; i < assigned.size(); ++i) {
            if (assigned[i])
                values_.push_back(values[size_t(i)]);
        }
        statement->execute(values_);
        database_->wrote();
    }

    bool update(const RowValues &original, const std::vector<QVariant> &values, const ColumnFlags &changed) override
    {
        requireOpen();
        const StatementTimer::Scope timing;
        const UpdatePlan plan(*info_, original, changed);
        auto &statement = updates_.slot(plan.key);
        if (!statement)
            statement = prepare(updateSql(*info_, original, changed, plan, [this](const QString &name) { return quoted(name); },
                                          DateTimeMatch::WithinAMillisecond));
        values_.clear();
        for (qsizetype i = 0; i < changed.size(); ++i) {
            if (changed[i])
                values_.push_back(values[size_t(i)]);
        }
        for (int column : plan.conditions) {
            if (original.isNull(column))
                continue;
            const QVariant value = originalAsBound(column, original.value(column));
            if (info_->columns[size_t(column)].type == ColumnType::DateTime && typeOf(value) == QMetaType::QDateTime) {
                // Read to the millisecond, kept finer: matched within one.
                // Counted on the wall clock as read (a local date-time would
                // look up the time zone again for each sum).
                const QDateTime &read = as<QDateTime>(value);
                const QDateTime wall(read.date(), read.time(), Qt::UTC);
                values_.push_back(wall.addMSecs(-1));
                values_.push_back(wall.addMSecs(1));
            } else {
                values_.push_back(value);
            }
        }
        statement->execute(values_);
        const qint64 affected = statement->rowsAffected();
        database_->wrote();
        return affected > 0;
    }

    bool holds(const RowValues &original, int column, const QVariant &assigned) const override
    {
        const bool storedNull = original.isNull(column);
        const bool assignedNull = isNullValue(assigned);
        if (storedNull || assignedNull)
            return storedNull && assignedNull;
        try {
            return convertForColumn(info_->columns[size_t(column)], original.value(column)) == assigned;
        } catch (const Error &) {
            return false;
        }
    }


private:
    void requireOpen() const
    {
        if (!database_)
            throw Error(ErrorKind::Database, QStringLiteral("De verbinding met de database is gesloten"));
    }
    QString quoted(const QString &identifier) const
    {
        return db_.driver() ? db_.driver()->escapeIdentifier(identifier, QSqlDriver::FieldName) : identifier;
    }
    std::unique_ptr<OdbcStatement> prepare(const QString &sql) { return database_->prepare(sql); }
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
    QSqlDatabase db_;
    std::shared_ptr<const TableInfo> info_;
    std::unordered_map<QString, Lookup> lookups_;
    StatementCache<OdbcStatement> inserts_; // by the assigned columns
    StatementCache<OdbcStatement> updates_; // by the changed columns and Null originals
    std::vector<QVariant> values_; // the values of one run, reused
};

OdbcDatabase::OdbcDatabase(const QString &odbcTemplate, const QString &server, const QString &database,
                           const QString &user, const QString &password, int waitSeconds)
    : connectionName_(nextConnectionName()), waitSeconds_(waitSeconds), server_(server), database_(database),
      password_(password)
{
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName_);
    // A host that does not answer must not hold the login, or any later
    // request of the connection, for ever.
    db_.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(waitSeconds));
    const StatementTimer::Scope timing;
    db_.setDatabaseName(fillOdbcTemplate(odbcTemplate, server, database, user, password));
    if (!db_.open()) {
        const QString why = db_.lastError().text();
        close();
        throw Error(ErrorKind::DatabaseUnreachable, scrubbed(QStringLiteral("%1 (%2)").arg(target(), why)));
    }
    // A line's lookup and its insert must be one unit that no other session
    // can come between: serializable for the whole session, set once here.
    // SQL Server then holds key-range locks from the lookup on (a second
    // session's insert of the same number waits, or is a deadlock victim);
    // PostgreSQL fails one of two such sessions at its commit. Either is
    // tried again by the run.
    const char *isolation = nullptr;
    if (db_.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        isolation = "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE";
    else if (db_.driver()->dbmsType() == QSqlDriver::MSSqlServer)
        isolation = "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE";
    if (isolation) {
        QSqlQuery query(db_);
        if (!query.exec(QString::fromLatin1(isolation))) {
            const QString why = query.lastError().text();
            query = QSqlQuery();
            close();
            throw Error(ErrorKind::DatabaseUnreachable, scrubbed(QStringLiteral("%1 (%2)").arg(target(), why)));
        }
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
    if (!db_.isOpen())
        throw Error(ErrorKind::Database, QStringLiteral("De verbinding met de database is gesloten"));
    auto &slot = tables_[name.toLower()];
    if (!slot) {
        auto info = std::make_shared<TableInfo>();
        info->name = name;
        const QSqlRecord record = db_.record(name);
        for (int i = 0; i < record.count(); ++i)
            info->addColumn(columnOf(record.field(i)));
        if (info->columns.empty()) {
            tables_.remove(name.toLower());
            throw Error(ErrorKind::DatabaseNotFound, QStringLiteral("De tabel %1 ontbreekt in de database %2").arg(name, target()));
        }
        const QSqlIndex primary = db_.primaryIndex(name);
        for (int i = 0; i < primary.count(); ++i) {
            if (const int column = info->indexOf(primary.fieldName(i)); column >= 0)
                info->keyColumns.push_back(column);
        }
        slot = std::make_shared<OdbcTable>(*this, db_, std::move(info));
    }
    return slot;
}

SQLHDBC OdbcDatabase::connectionHandle() const
{
    const QVariant handle = db_.driver() ? db_.driver()->handle() : QVariant();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<void *>())
        throw Error(ErrorKind::Database, QStringLiteral("De ODBC-verbinding geeft geen handle"));
    return *static_cast<const SQLHDBC *>(handle.constData());
}

void OdbcDatabase::endTransaction(SQLSMALLINT completion)
{
    const StatementTimer::Scope timing;
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, connectionHandle(), completion))) {
        const OdbcDiagnostic diagnostic = diagnosticOf(SQL_HANDLE_DBC, connectionHandle());
        throw Error(kindOf(diagnostic), scrubbed(diagnostic.text));
    }
}

void OdbcDatabase::begin()
{
    // The connection stays in manual-commit mode once switched: the driver
    // then begins each transaction with its first statement (SQL Server:
    // implicit transactions), and a commit costs one round trip, without a
    // switch back and forth for every line.
    if (!manualCommit_) {
        const StatementTimer::Scope timing;
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(connectionHandle(), SQL_ATTR_AUTOCOMMIT,
                                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER))) {
            const OdbcDiagnostic diagnostic = diagnosticOf(SQL_HANDLE_DBC, connectionHandle());
            throw Error(ErrorKind::Database, scrubbed(diagnostic.text));
        }
        manualCommit_ = true;
    }
    inTransaction_ = true;
}

void OdbcDatabase::commit()
{
    endTransaction(SQL_COMMIT);
    inTransaction_ = false;
}

void OdbcDatabase::rollback()
{
    if (!inTransaction_)
        return;
    inTransaction_ = false;
    endTransaction(SQL_ROLLBACK);
}

std::unique_ptr<OdbcStatement> OdbcDatabase::prepare(const QString &sql)
{
    return std::make_unique<OdbcStatement>(connectionHandle(), sql, waitSeconds_,
                                           [this](const QString &message) { return scrubbed(message); });
}

void OdbcDatabase::execute(const QString &sql)
{
    const StatementTimer::Scope timing;
    if (!db_.isOpen())
        throw Error(ErrorKind::Database, QStringLiteral("De verbinding met de database is gesloten"));
    auto &statement = statements_[sql];
    if (!statement)
        statement = prepare(sql);
    statement->execute({});
}

// SQL Server names savepoints its own way and releases them with the transaction.
void OdbcDatabase::savepoint()
{
    const bool sqlServer = db_.driver()->dbmsType() == QSqlDriver::MSSqlServer;
    execute(sqlServer ? QStringLiteral("SAVE TRANSACTION line") : QStringLiteral("SAVEPOINT line"));
}

void OdbcDatabase::releaseSavepoint()
{
    if (db_.driver()->dbmsType() != QSqlDriver::MSSqlServer)
        execute(QStringLiteral("RELEASE SAVEPOINT line"));
}

void OdbcDatabase::rollbackToSavepoint()
{
    const bool sqlServer = db_.driver()->dbmsType() == QSqlDriver::MSSqlServer;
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

bool OdbcDatabase::answers()
{
    if (!db_.isOpen())
        return false;
    QSqlQuery query(db_);
    const StatementTimer::Scope timing;
    return query.exec(QStringLiteral("SELECT 1")) && query.next();
}

void OdbcDatabase::close()
{
    for (const auto &table : std::as_const(tables_))
        table->release();
    tables_.clear();
    statements_.clear();
    if (db_.isOpen())
        db_.close();
    db_ = QSqlDatabase();
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
}

} // namespace agi
