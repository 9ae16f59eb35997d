/*
 * Holds one database connection, to an SQLite file or over ODBC, and what is worth keeping while
 * it is open. The constructor only works out names; open() connects, and close() drops the
 * prepared statements and table metadata that belong to the connection. Statements, tables and the
 * table names found in queries are looked up in a last-used entry first, then in a map, and only
 * then made. Values pass through bindable() to get the form the store takes.
 */
#include "connection.h"

#include "conversion.h"
#include "value_access.h"
#include "settings/connection_settings.h"
#include "values/error.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QUrl>

#include <sys/stat.h>

namespace agi {
namespace {

// Qt registers connections by name for the whole program, and adding one under a name in use would
// replace it. The atomic counter gives each Connection its own, also across threads.
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("agi-%1").arg(counter.fetchAndAddRelaxed(1));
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
    // Doubled before the outer braces are added, or the closing one would be doubled too: "ab;c}"
    // becomes "{ab;c}}}".
    inner.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + inner + u'}';
}

// Device and inode together identify a file, whatever its path. On failure both outputs are left
// as they were.
bool fileIdentity(const QByteArray &path, quint64 &device, quint64 &inode)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return false;
    device = quint64(info.st_dev);
    inode = quint64(info.st_ino);
    return true;
}

// The ODBC SQL type codes that QSqlField::typeID() reports.
enum OdbcType {
    SqlChar = 1, SqlNumeric = 2, SqlDecimal = 3, SqlInteger = 4, SqlSmallint = 5, SqlFloat = 6, SqlReal = 7,
    SqlDouble = 8, SqlDatetime = 9, SqlTimestampOld = 11, SqlVarchar = 12, SqlTypeDate = 91, SqlTypeTimestamp = 93,
    SqlLongvarchar = -1, SqlBigint = -5, SqlTinyint = -6, SqlBit = -7, SqlWchar = -8, SqlWvarchar = -9,
    SqlWlongvarchar = -10,
};

// "YYYY-MM-DD HH:MM:SS.zzz", written out by hand: every stored row needs it
// and QDateTime::toString goes through the calendar and locale machinery.
[[gnu::noinline]] QString sqliteDateTime(const QDateTime &moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    // Exactly 23 characters without a closing zero; the length is passed along when the QString is
    // made.
    char16_t text[23];
    // Fills from the right and pads with zeros: for month 3 at position 5 it writes "3" at 6 and
    // "0" at 5.
    auto digits = [&text](int at, int value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    digits(0, date.year(), 4);
    text[4] = u'-';
    digits(5, date.month(), 2);
    text[7] = u'-';
    digits(8, date.day(), 2);
    text[10] = u' ';
    digits(11, time.hour(), 2);
    text[13] = u':';
    digits(14, time.minute(), 2);
    text[16] = u':';
    digits(17, time.second(), 2);
    text[19] = u'.';
    digits(20, time.msec(), 3);
    return QString(reinterpret_cast<const QChar *>(text), 23);
}

} // namespace

// Connects to nothing yet, so a wrong name or password shows only in open().
Connection::Connection(const Installation &installation, const QString &connectionText)
    : kind_(installation.storeKind), connectionName_(nextConnectionName()), odbcTemplate_(installation.odbcTemplate),
      busyTimeoutMs_(installation.busyTimeoutMs)
{
    const auto attributes = parseConnectionString(connectionText);
    server_ = attributes.value(QStringLiteral("data source"));
    database_ = attributes.value(QStringLiteral("initial catalog"));
    user_ = attributes.value(QStringLiteral("user id"));
    password_ = attributes.value(QStringLiteral("password"));
    if (kind_ == StoreKind::Sqlite) {
        sqlitePath_ = QDir(installation.storeFolder).filePath(database_ + QStringLiteral(".sqlite"));
        // The encoded path is kept because each check that the file is still in place needs it.
        sqliteFileName_ = QFile::encodeName(sqlitePath_);
    }
}

Connection::~Connection()
{
    close();
    // Qt wants no QSqlDatabase in use when its connection is removed, so the member is emptied
    // first.
    db_ = QSqlDatabase();
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
}

QString Connection::target() const
{
    return kind_ == StoreKind::Sqlite ? sqlitePath_ : server_ + u'\\' + database_;
}

QString Connection::scrubbed(const QString &message) const
{
    QString clean = message;
    // Drivers can repeat the connection string in their messages. An empty password is skipped, as
    // an empty search text would match between all characters.
    if (!password_.isEmpty())
        clean.replace(password_, QStringLiteral("***"));
    return clean;
}

void Connection::failUnreachable(const QString &reason)
{
    throw Error(ErrorKind::DatabaseUnreachable, scrubbed(reason));
}

QString fillOdbcTemplate(const QString &odbcTemplate, const QString &server, const QString &database,
                         const QString &user, const QString &password)
{
    // One pass over the template, so that a value holding a placeholder's
    // name is never filled in itself.
    const std::pair<QString, QString> fills[] = {{QStringLiteral("{server}"), braced(server)},
                                                 {QStringLiteral("{database}"), braced(database)},
                                                 {QStringLiteral("{gebruiker}"), braced(user)},
                                                 {QStringLiteral("{wachtwoord}"), braced(password)}};
    // At each position either a whole placeholder is replaced or one character is copied. Braces
    // that open no known placeholder, such as those around a driver's name, stay as they are.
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

// Can be called again to reconnect: it closes first, and the registration under the connection's
// name is made only once. If it throws, open_ is false.
void Connection::open()
{
    close();
    if (!QSqlDatabase::contains(connectionName_))
        db_ = QSqlDatabase::addDatabase(kind_ == StoreKind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"),
                                        connectionName_);
    // The catalog name becomes a file name in the store folder, so an empty name, a path separator
    // or ".." is refused before the file is looked at.
    if (kind_ == StoreKind::Sqlite) {
        // Never create a database: a mistyped name must not import into a new, empty file.
        if (database_.isEmpty() || database_.contains(u'/') || database_.contains(u'\\') || database_ == u"..")
            throw Error(ErrorKind::DatabaseNotFound,
                        QStringLiteral("De databasenaam \"%1\" is geen geldige bestandsnaam").arg(database_));
        const QFileInfo info(sqlitePath_);
        if (!info.isFile())
            throw Error(ErrorKind::DatabaseNotFound, QStringLiteral("De database is niet gevonden: %1").arg(sqlitePath_));
        // Refused here with a clear message, since an import has to write.
        if (!info.isWritable())
            throw Error(ErrorKind::DatabaseNotFound, QStringLiteral("De database is alleen-lezen: %1").arg(sqlitePath_));
        // The mode rw opens an existing file and does not create one, even if it vanished after
        // the check above. The path is fully encoded so that a "?" or "#" in it is not read as the
        // end of the path.
        db_.setDatabaseName(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)
                            + QStringLiteral("?mode=rw"));
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_));
        if (!db_.open())
            throw Error(ErrorKind::DatabaseNotFound,
                        QStringLiteral("De database kan niet worden geopend: %1 (%2)").arg(sqlitePath_, db_.lastError().text()));
        open_ = true;
        // Remembered to notice later that another file has taken this path.
        fileIdentity(sqliteFileName_, sqliteDevice_, sqliteInode_);
        QSqlQuery pragma(db_);
        // WAL lets readers go on while a row is written; NORMAL syncs at
        // checkpoints, which keeps every committed row safe from a crash of
        // the program.
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
            // The message is copied and the query released before close(), because the query still
            // belongs to the open database.
            const QString why = pragma.lastError().text();
            pragma = QSqlQuery();
            close();
            throw Error(ErrorKind::DatabaseNotFound, QStringLiteral("De database kan niet worden gebruikt: %1 (%2)").arg(sqlitePath_, why));
        }
        return;
    }
    db_.setDatabaseName(fillOdbcTemplate(odbcTemplate_, server_, database_, user_, password_));
    if (!db_.open()) {
        // Fetched before close(), which could replace the last error.
        const QString why = db_.lastError().text();
        close();
        failUnreachable(QStringLiteral("%1 (%2)").arg(target(), why));
    }
    open_ = true;
}

// Statements go before the database they were prepared on. The two last-used pointers refer into
// the lists just cleared and must be reset with them. The table names found in queries can stay,
// as they depend on the query's text alone.
void Connection::close()
{
    built_.clear();
    statements_.clear();
    tables_.clear();
    lastStatement_ = nullptr;
    lastTable_ = nullptr;
    open_ = false;
    if (db_.isOpen())
        db_.close();
}

// For SQLite it suffices that the file is still the one opened; over ODBC only a query that makes
// the round trip shows that the server answers.
bool Connection::ping()
{
    if (!open_)
        return false;
    if (kind_ == StoreKind::Sqlite)
        return fileStillInPlace();
    QSqlQuery query(db_);
    return query.exec(QStringLiteral("SELECT 1")) && query.next();
}

bool Connection::fileStillInPlace() const
{
    // Without an open SQLite file there is nothing to compare, which counts as in place.
    if (kind_ != StoreKind::Sqlite || !open_)
        return true;
    quint64 device = 0, inode = 0;
    // A file deleted and put back under the same name has another inode as a rule, and writes
    // through the old handle would not reach it.
    return fileIdentity(sqliteFileName_, device, inode) && device == sqliteDevice_ && inode == sqliteInode_;
}

// Gives the same statement for the same text until close(). The reference remains valid when
// others are added, as the map holds pointers to them.
Connection::Statement &Connection::prepared(const QString &sql)
{
    if (lastStatement_ && sql == lastSql_)
        return *lastStatement_;
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        lastSql_ = sql;
        lastStatement_ = found->second.get();
        return *lastStatement_;
    }
    std::unique_ptr<SqlStatement> query;
    try {
        query = kind_ == StoreKind::Sqlite ? prepareSqliteStatement(db_, sql) : prepareQtStatement(db_, sql);
    } catch (const Error &e) {
        // Thrown again with the password taken out of the message. Nothing is stored for a text
        // that failed, so the next call prepares it again.
        throw Error(ErrorKind::Database, scrubbed(e.message()));
    }
    auto statement = std::make_unique<Statement>(Statement{std::move(query), {}, false});
    lastSql_ = sql;
    lastStatement_ = statements_.emplace(sql, std::move(statement)).first->second.get();
    return *lastStatement_;
}

// Takes the first name after "from", in any case: "select * from Orders where Id = 1" gives
// "Orders". The result refers to the last-used entry, so a call with another query changes it;
// copy it to keep it longer.
const QString &Connection::tableOf(const QString &query)
{
    if (!lastQueryTable_.isNull() && query == lastQuery_)
        return lastQueryTable_;
    if (const auto found = queryTables_.constFind(query); found != queryTables_.constEnd()) {
        lastQuery_ = query;
        lastQueryTable_ = *found;
        return lastQueryTable_;
    }
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = from.match(query);
    if (!match.hasMatch())
        throw Error(ErrorKind::InvalidUse, QStringLiteral("De query noemt geen tabel: %1").arg(query.simplified()));
    lastQuery_ = query;
    lastQueryTable_ = *queryTables_.insert(query, match.captured(1));
    return lastQueryTable_;
}

const TableInfo &Connection::table(const QString &name)
{
    if (lastTable_ && name == lastTableName_)
        return *lastTable_;
    const TableInfo &info = tableNamed(name);
    lastTableName_ = name;
    // Points to the TableInfo itself, which the map holds through a shared pointer, so it survives
    // the map's growth but not close().
    lastTable_ = &info;
    return info;
}

const TableInfo &Connection::tableNamed(const QString &name)
{
    if (auto found = tables_.constFind(name); found != tables_.constEnd())
        return **found;
    // The same table under another spelling shares the metadata read once.
    for (auto it = tables_.constBegin(); it != tables_.constEnd(); ++it) {
        // "orders" after "Orders" gets an entry of its own that points to the same metadata, so
        // the next lookup finds it directly.
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return **tables_.insert(name, it.value());
    }
    auto info = std::make_shared<TableInfo>(kind_ == StoreKind::Sqlite ? readSqliteTable(name) : readOdbcTable(name));
    // Neither way of reading fails for an unknown table, they just find no columns. It is not
    // stored, so a table made later can still be found.
    if (info->columns.empty())
        throw Error(ErrorKind::DatabaseNotFound, QStringLiteral("De tabel %1 ontbreekt in de database %2").arg(name, target()));
    return **tables_.insert(name, info);
}

TableInfo Connection::readSqliteTable(const QString &name)
{
    TableInfo info;
    info.name = name;
    QSqlQuery query(db_);
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name))))
        throw Error(ErrorKind::Database, query.lastError().text());
    std::vector<std::pair<int, int>> keys; // position in key, column
    while (query.next()) {
        ColumnInfo column = columnFromDeclaredType(query.value(1).toString(), query.value(2).toString(),
                                                   query.value(3).toInt() == 0);
        // Taken before the column is added, when the number of columns so far is this column's
        // index.
        if (const int pk = query.value(5).toInt(); pk > 0)
            keys.emplace_back(pk, int(info.columns.size()));
        info.addColumn(std::move(column));
    }
    // Puts the key in its declared order, not that of the table. With columns a, b and key (b, a)
    // the pairs (2, 0), (1, 1) sort to the columns 1, 0.
    std::sort(keys.begin(), keys.end());
    for (const auto &[position, column] : keys)
        info.keyColumns.push_back(column);
    return info;
}

TableInfo Connection::readOdbcTable(const QString &name)
{
    TableInfo info;
    info.name = name;
    const QSqlRecord record = db_.record(name);
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        ColumnInfo column;
        column.name = field.name();
        // A driver that does not know whether a value is required leaves the column nullable.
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
            // A tinyint has no sign in SQL Server, unlike the other whole numbers here.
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
            // A length of 0 or less from the driver is not a usable limit and becomes -1.
            column.length = field.length() > 0 ? field.length() : -1;
            break;
        case SqlLongvarchar:
        case SqlWlongvarchar:
            column.type = ColumnType::Text;
            break;
        default:
            column.type = ColumnType::Other;
        }
        info.addColumn(std::move(column));
    }
    const QSqlIndex primary = db_.primaryIndex(name);
    for (int i = 0; i < primary.count(); ++i) {
        // The driver lists the key by name; its order is kept, and a name that is not among the
        // columns is passed over.
        const int column = info.indexOf(primary.fieldName(i));
        if (column >= 0)
            info.keyColumns.push_back(column);
    }
    return info;
}

QVariant Connection::bindable(const QVariant &converted) const
{
    // A Boolean is bound as 0 or 1 by the statement itself.
    if (kind_ != StoreKind::Sqlite || isNullValue(converted))
        return converted;
    // SQLite has no date type of its own, so a moment is stored as text in one fixed form, which
    // also sorts by time.
    if (typeOf(converted) == QMetaType::QDateTime) {
        // A run stamps every row with the clock, which moves on by whole
        // milliseconds: the text of the last moment serves until it does.
        const QDateTime &moment = *static_cast<const QDateTime *>(converted.constData());
        const qint64 msecs = moment.toMSecsSinceEpoch();
        // Part of the comparison because the text shows local time: 12:00 in UTC and 13:00 at
        // +01:00 are the same milliseconds but different texts.
        const int offset = moment.offsetFromUtc();
        if (lastStampText_.isNull() || msecs != lastStampMsecs_ || offset != lastStampOffset_) {
            lastStampText_ = sqliteDateTime(moment);
            lastStampMsecs_ = msecs;
            lastStampOffset_ = offset;
        }
        return lastStampText_;
    }
    return converted;
}

QVariant Connection::bindableOriginal(const ColumnInfo &column, const QVariant &raw) const
{
    // SQLite gives back exactly what it stores, and a value the row took
    // from an update is bound as it was then; a driver's value is made the
    // column's type again, so that a bit is not compared as an integer.
    if (isNullValue(raw))
        return raw;
    if (kind_ == StoreKind::Sqlite)
        return bindable(raw);
    try {
        return bindable(convertForColumn(column, raw));
    } catch (const Error &) {
        // A value that does not fit the column's type is bound as the driver gave it.
        return raw;
    }
}

QString Connection::quoted(const QString &identifier) const
{
    // Each driver has its own quote marks. Without a driver the name is returned as it is.
    return db_.driver() ? db_.driver()->escapeIdentifier(identifier, QSqlDriver::FieldName) : identifier;
}

} // namespace agi
