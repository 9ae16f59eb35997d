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
                                                   settings_.Databasenaam, kUser, settings_.Wachtwoord,
                                                   installation_.waitSeconds);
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
    // The dry run's transaction went with the old connection: no line may
    // write on the new one, or it would be stored for real.
    runOpen_ = false;
    lineOpen_ = false;
    tablesByQuery_.clear();
    if (database_)
        database_->close();
    database_.reset();
    open();
}

void Store::checkHealth()
{
    if (database_ && !database_->stillInPlace()) {
        endLine();
        const QString path = database_->target();
        tablesByQuery_.clear();
        database_->close();
        database_.reset();
        throw Error(ErrorKind::DatabaseUnreachable,
                    QStringLiteral("het databasebestand %1 is verwijderd of vervangen terwijl het open was").arg(path));
    }
}

void Store::beginRun(bool dryRun, bool groupedCommits)
{
    endLine();
    dryRun_ = dryRun;
    grouped_ = groupedCommits && !dryRun;
    runOpen_ = false;
    runLost_.clear();
    if (!dryRun_)
        return;
    try {
        database().begin();
        runOpen_ = true;
    } catch (const Error &) {
        // The first line's lookup tells what is wrong; with no transaction
        // open, no line may write (beginLine refuses the lock).
    }
}

void Store::endRun()
{
    endLine();
    if ((dryRun_ || grouped_) && runOpen_) {
        runOpen_ = false;
        try {
            if (database_)
                database_->rollback();
        } catch (const Error &) {
            // A connection that broke took the transaction with it.
        }
    }
    dryRun_ = false;
    grouped_ = false;
}

void Store::commitGroup()
{
    endLine();
    if (!grouped_ || !runOpen_)
        return;
    runOpen_ = false;
    if (!database_)
        throw Error(ErrorKind::Database, QStringLiteral("De verbinding met de database is gesloten"));
    if (runLost()) {
        // A commit would keep at most the lines after the loss (or, on
        // PostgreSQL, quietly roll back): nothing of the group is kept.
        const QString why = runLost_;
        runLost_.clear();
        try {
            database_->rollback();
        } catch (const Error &) {
        }
        throw Error(ErrorKind::Database, why);
    }
    try {
        database_->commit();
    } catch (const Error &) {
        try {
            database_->rollback();
        } catch (const Error &) {
            // A connection that broke took the transaction with it.
        }
        throw;
    }
}

void Store::beginLine()
{
    endLine();
    lineUnlocked_ = false;
    lineConflicted_ = false;
    try {
        if (dryRun_) {
            if (!runOpen_)
                throw Error(ErrorKind::Database, QStringLiteral("de proefimport heeft geen transactie"));
            database().savepoint();
        } else if (grouped_) {
            if (!runOpen_) {
                database().begin();
                runOpen_ = true;
            }
            database().savepoint();
        } else {
            database().begin();
        }
        lineOpen_ = true;
    } catch (const Error &e) {
        // The lookup will tell what is wrong with an unreachable database;
        // a lock another writer holds is the write's failure.
        lineUnlocked_ = database_ != nullptr;
        lockFailure_ = e.message();
    }
}

void Store::endLine()
{
    if (!lineOpen_)
        return;
    lineOpen_ = false;
    try {
        if (database_) {
            if (dryRun_ || grouped_)
                database_->rollbackToSavepoint();
            else
                database_->rollback();
        }
    } catch (const Error &e) {
        // Nothing of the line was committed; a connection that broke is
        // noticed by the next line's lookup. Without its savepoint, though,
        // the run's transaction is no longer what the earlier lines left.
        if ((dryRun_ || grouped_) && runLost_.isEmpty())
            runLost_ = QStringLiteral("de database heeft de transactie na een fout zelf beëindigd (%1)").arg(e.message());
    }
}

void Store::beforeWrite()
{
    if (lineUnlocked_)
        throw Error(ErrorKind::Database,
                    QStringLiteral("De database is bezet door een ander programma: %1").arg(lockFailure_));
}

void Store::afterWrite()
{
    Database &db = database();
    if (!db.stillInPlace()) {
        // The row went into a file that is no longer at the path: it is not
        // committed, and so not reported as stored.
        endLine();
        runOpen_ = false;
        const QString path = db.target();
        tablesByQuery_.clear();
        database_->close();
        database_.reset();
        throw Error(ErrorKind::DatabaseUnreachable,
                    QStringLiteral("het databasebestand %1 is verwijderd of vervangen terwijl het open was").arg(path));
    }
    if (!lineOpen_)
        return;
    lineOpen_ = false;
    try {
        if (dryRun_ || grouped_)
            db.releaseSavepoint();
        else
            db.commit();
    } catch (const Error &e) {
        lineOpen_ = true;
        lineFailed(e);
        throw;
    }
}

void Store::lineFailed(const Error &error)
{
    if (error.kind() == ErrorKind::Conflict)
        lineConflicted_ = true;
    endLine();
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
