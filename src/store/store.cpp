#include "store.h"

#include "deferred_table.h"
#include "odbc_database.h"
#include "sqlite_database.h"
#include "unit_of_work.h"
#include "values/error.h"

namespace agi {
namespace {

// The login the product's database is reached with.
const QString kUser = QStringLiteral("SA");

} // namespace

Store::Store(Installation installation, ConnectionSettings settings)
    : installation_(std::move(installation)), settings_(std::move(settings))
{
    if (settings_.ConnectieString.isEmpty())
        settings_.ConnectieString = buildConnectieString(settings_);
}

Store::~Store() = default;

std::unique_ptr<Database> Store::connect(const Installation &installation, const ConnectionSettings &settings)
{
    if (installation.storeKind == StoreKind::Sqlite)
        return std::make_unique<SqliteDatabase>(installation.storeFolder, settings.Databasenaam, installation.busyTimeoutMs,
                                                installation.checkpointPages);
    return std::make_unique<OdbcDatabase>(installation.odbcTemplate, settings.Servernaam, settings.Databasenaam, kUser,
                                          settings.Wachtwoord, installation.waitSeconds);
}

void Store::open()
{
    table_.reset();
    deferred_.reset();
    if (openFailure_) {
        const Error failure = *openFailure_;
        openFailure_.reset();
        throw failure;
    }
    database_ = connect(installation_, settings_);
}

void Store::adopt(std::unique_ptr<Database> database)
{
    table_.reset();
    deferred_.reset();
    openFailure_.reset();
    database_ = std::move(database);
}

void Store::adoptFailure(const Error &failure)
{
    openFailure_ = failure;
}

Database &Store::database()
{
    if (!database_)
        open();
    return *database_;
}

std::shared_ptr<TableBackend> Store::table(const QString &connectionText)
{
    // A run passes the same text for every line: once it has been compared,
    // the same characters (held here, so they cannot be reused) need no
    // comparison again.
    const bool accepted = connectionText.constData() == acceptedText_.constData() && connectionText.size() == acceptedText_.size();
    if (!accepted) {
        if (connectionText != settings_.ConnectieString)
            throw Error(ErrorKind::InvalidUse, QStringLiteral("De verbindingstekst hoort niet bij deze installatie"));
        acceptedText_ = connectionText;
    }
    openTable();
    if (deferred_ && deferred_->table() == table_)
        return deferred_;
    return table_;
}

void Store::openTable()
{
    Database &db = database();
    if (!table_)
        table_ = db.table(QString::fromLatin1(kTableName));
}

DeferredTable &Store::deferWrites(const GroupLookup &lookup)
{
    openTable();
    deferred_ = std::make_shared<DeferredTable>(table_, lookup);
    return *deferred_;
}

void Store::stopDeferring()
{
    deferred_.reset();
}

bool Store::answers()
{
    return database_ && database_->answers();
}

void Store::disconnect()
{
    table_.reset();
    deferred_.reset();
    if (database_)
        database_->close();
    database_.reset();
}

void Store::reconnect()
{
    disconnect();
    open();
}

void Store::beforeWrite()
{
    if (unit_)
        unit_->requireLock();
}

void Store::afterWrite()
{
    if (unit_)
        return;
    if (database_ && !database_->stillInPlace())
        throw Error(ErrorKind::FileSwapped,
                    QStringLiteral("het databasebestand %1 is verwijderd of vervangen terwijl het open was").arg(database_->target()));
}

void Store::lineFailed(const Error &error)
{
    if (unit_)
        unit_->lineFailed(error);
}

} // namespace agi
