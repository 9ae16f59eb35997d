#include "store.h"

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

void Store::open()
{
    table_.reset();
    if (installation_.storeKind == StoreKind::Sqlite)
        database_ = std::make_unique<SqliteDatabase>(installation_.storeFolder, settings_.Databasenaam,
                                                     installation_.busyTimeoutMs);
    else
        database_ = std::make_unique<OdbcDatabase>(installation_.odbcTemplate, settings_.Servernaam,
                                                   settings_.Databasenaam, kUser, settings_.Wachtwoord,
                                                   installation_.waitSeconds);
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
    Database &db = database();
    if (!table_)
        table_ = db.table(QString::fromLatin1(kTableName));
    return table_;
}

bool Store::answers()
{
    return database_ && database_->answers();
}

void Store::disconnect()
{
    table_.reset();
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
        unit_->beforeWrite();
}

void Store::afterWrite()
{
    if (unit_) {
        unit_->afterWrite();
        return;
    }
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
