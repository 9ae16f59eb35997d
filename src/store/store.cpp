#include "store.h"

#include "odbc_database.h"
#include "sqlite_database.h"
#include "values/error.h"

#include <QRegularExpression>

namespace agi {
namespace {

// The login the product's database is reached with.
const QString kUser = QStringLiteral("SA");

QString tableNamedIn(const QString &query)
{
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = from.match(query);
    if (!match.hasMatch())
        throw Error(ErrorKind::InvalidUse, QStringLiteral("De query noemt geen tabel: %1").arg(query.simplified()));
    return match.captured(1);
}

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
    tablesByQuery_.clear();
    if (installation_.storeKind == StoreKind::Sqlite)
        database_ = std::make_unique<SqliteDatabase>(installation_.storeFolder, settings_.Databasenaam,
                                                     installation_.busyTimeoutMs);
    else
        database_ = std::make_unique<OdbcDatabase>(installation_.odbcTemplate, settings_.Servernaam,
                                                   settings_.Databasenaam, kUser, settings_.Wachtwoord);
}

Database &Store::database()
{
    if (!database_)
        open();
    return *database_;
}

std::shared_ptr<TableBackend> Store::tableFor(const QString &query, const QString &connectionText)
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
    for (const auto &[text, table] : tablesByQuery_) {
        if (text == query)
            return table;
    }
    auto table = db.table(tableNamedIn(query));
    tablesByQuery_.emplace_back(query, table);
    return table;
}

bool Store::answers()
{
    return database_ && database_->answers();
}

void Store::reconnect()
{
    tablesByQuery_.clear();
    if (database_)
        database_->close();
    database_.reset();
    open();
}

void Store::checkHealth()
{
    if (database_ && !database_->stillInPlace()) {
        const QString path = database_->target();
        tablesByQuery_.clear();
        database_->close();
        database_.reset();
        throw Error(ErrorKind::DatabaseUnreachable,
                    QStringLiteral("het databasebestand %1 is verwijderd of vervangen terwijl het open was").arg(path));
    }
}

void Store::begin()
{
    database().begin();
}

void Store::commit()
{
    database().commit();
}

void Store::rollback()
{
    if (database_)
        database_->rollback();
}

} // namespace agi
