#include "unit_of_work.h"

#include "deferred_table.h"
#include "statement_timer.h"
#include "store.h"
#include "table_backend.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <thread>

namespace agi {
namespace {

// A failure that may mean the connection itself broke.
bool mayHaveLostConnection(ErrorKind kind)
{
    return kind == ErrorKind::Database || kind == ErrorKind::DatabaseUnreachable || kind == ErrorKind::StorageFailed;
}

} // namespace

void pauseBeforeAttempt(int attempt)
{
    const int most = std::min(5 * attempt, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(1, most + 1)));
}

UnitOfWork::UnitOfWork(Store &store, CommitMode mode) : store_(store), mode_(mode)
{
    store_.setUnit(this);
}

UnitOfWork::~UnitOfWork()
{
    endLine();
    endTogether(true);
    if (transactionOpen_) {
        transactionOpen_ = false;
        try {
            if (Database *db = store_.openDatabase())
                db->rollback();
        } catch (const Error &) {
            // A connection that broke took the transaction with it.
        }
    }
    store_.setUnit(nullptr);
}

void UnitOfWork::beginGroup(std::span<const std::int32_t> numbers)
{
    // A connection attempt that already failed is the first line's to tell.
    if (mode_ != CommitMode::Grouped || !groupLookup_ || transactionOpen_ || together_ || store_.openFailed())
        return;
    try {
        Database &db = store_.database();
        if (!db.writesTogether())
            return;
        DeferredTable &table = store_.deferWrites(*groupLookup_);
        together_ = true;
        togetherFailed_.clear();
        db.begin();
        transactionOpen_ = true;
        table.prefetch(numbers);
    } catch (const Error &) {
        // The lines go one by one, and meet what is wrong themselves.
        endTogether(true);
    }
}

void UnitOfWork::endTogether(bool rollBack)
{
    if (!together_)
        return;
    together_ = false;
    if (DeferredTable *table = store_.deferred())
        table->discard();
    store_.stopDeferring();
    if (rollBack && transactionOpen_) {
        transactionOpen_ = false;
        try {
            if (Database *db = store_.openDatabase())
                db->rollback();
        } catch (const Error &) {
            // A connection that broke took the transaction with it.
        }
    }
}

void UnitOfWork::beginLine()
{
    endLine();
    lineUnlocked_ = false;
    lineConflicted_ = false;
    lineLost_ = false;
    commitUncertain_ = false;
    // A line of a group written together needs no savepoint: its writes
    // are held, and withdrawn when it fails.
    if (together_ && transactionOpen_ && store_.deferred()) {
        store_.deferred()->markLine();
        lineOpen_ = true;
        return;
    }
    try {
        Database &db = store_.database();
        switch (mode_) {
        case CommitMode::DryRun:
        case CommitMode::Grouped:
            // The transaction is opened by the first line that can have the
            // lock; each line until then waits for it as a line of one
            // commit per line does, and fails as it would.
            if (!transactionOpen_) {
                db.begin();
                transactionOpen_ = true;
            }
            db.savepoint();
            break;
        case CommitMode::PerLine:
            db.begin();
            break;
        }
        lineOpen_ = true;
    } catch (const Error &e) {
        // The lookup will tell what is wrong with an unreachable database;
        // a lock another writer holds is the write's failure.
        lineUnlocked_ = store_.openDatabase() != nullptr;
        lockFailure_ = e.message();
        if (lineUnlocked_ && mode_ == CommitMode::DryRun)
            ++busyLines_;
    }
}

void UnitOfWork::endLine()
{
    if (!lineOpen_)
        return;
    lineOpen_ = false;
    if (together_) {
        if (DeferredTable *table = store_.deferred())
            table->dropLine();
        return;
    }
    try {
        if (Database *db = store_.openDatabase()) {
            if (mode_ == CommitMode::PerLine)
                db->rollback();
            else
                db->rollbackToSavepoint();
        }
    } catch (const Error &e) {
        // Nothing of the line was committed; without its savepoint, though,
        // the run's transaction is no longer what the earlier lines left.
        if (mode_ != CommitMode::PerLine && transactionLost_.isEmpty())
            transactionLost_ = QStringLiteral("de database heeft de transactie na een fout zelf beëindigd (%1)").arg(e.message());
    }
}

void UnitOfWork::requireLock()
{
    if (lineUnlocked_)
        throw Error(ErrorKind::Busy, QStringLiteral("De database is bezet door een ander programma: %1").arg(lockFailure_));
}

void UnitOfWork::failConnectionGone(bool duringCommit)
{
    const Error gone(ErrorKind::Database, QStringLiteral("de verbinding met de database is verbroken"));
    lineFailed(gone);
    lineLost_ = true;
    commitUncertain_ = duringCommit;
    throw gone;
}

void UnitOfWork::commitLine()
{
    Database &db = store_.database();
    if (mode_ == CommitMode::PerLine) {
        // The row went into a file that is no longer at the path: it is not
        // committed, and so not reported as stored.
        if (!db.stillInPlace())
            failSwapped();
        if (!lineOpen_)
            return;
        // A driver that already knows its connection is gone (the server
        // ended the session) may take the commit for one without a
        // transaction and report it done: nothing was kept, and the line
        // is done again. (Until the commit is sent the line stays open, to
        // be rolled back, also when the hook ends the run.)
        if (db.connectionLost())
            failConnectionGone(false);
        if (beforeCommit_)
            beforeCommit_();
        lineOpen_ = false;
        try {
            StatementTimer::commitStarted();
            db.commit();
        } catch (const Error &e) {
            StatementTimer::commitFailed();
            lineOpen_ = true;
            lineFailed(e);
            // A commit whose answer never came may have been kept.
            if (lineLost_)
                commitUncertain_ = true;
            throw;
        }
        // Reported done, but by a connection that went meanwhile: whether
        // the server kept it cannot be known.
        if (db.connectionLost())
            failConnectionGone(true);
        return;
    }
    if (!lineOpen_)
        return;
    lineOpen_ = false;
    if (together_)
        return;
    try {
        // A group ends its lines' savepoints with its commit; a dry run,
        // one transaction for the whole file, releases each.
        if (mode_ == CommitMode::Grouped)
            db.keepSavepoint();
        else
            db.releaseSavepoint();
    } catch (const Error &e) {
        lineOpen_ = true;
        lineFailed(e);
        throw;
    }
}

void UnitOfWork::lineFailed(const Error &error)
{
    if (error.kind() == ErrorKind::Conflict)
        lineConflicted_ = true;
    if (together_) {
        // Without a savepoint a failed statement may have ended the whole
        // transaction (PostgreSQL refuses everything after it): the group
        // is rolled back, to be done again line by line.
        lineOpen_ = false;
        togetherFailed_ = error.message();
        endTogether(true);
        if (!lineLost_ && mayHaveLostConnection(error.kind()))
            lineLost_ = store_.openDatabase() != nullptr && !store_.answers();
        return;
    }
    endLine();
    // Whether the connection itself broke is asked only once the line is
    // rolled back: inside a failed transaction every statement fails.
    if (!lineLost_ && mayHaveLostConnection(error.kind()))
        lineLost_ = store_.openDatabase() != nullptr && !store_.answers();
}

AttemptVerdict UnitOfWork::afterAttempt(int attempt, int &reconnects, const UnitWords &words, const Error *failure)
{
    using Next = AttemptVerdict::Next;
    if (failure) {
        switch (failure->kind()) {
        case ErrorKind::FileSwapped:
        case ErrorKind::DatabaseUnreachable:
        case ErrorKind::DatabaseNotFound:
            return {Next::End, QStringLiteral("De database is niet bereikbaar: %1").arg(failure->message())};
        case ErrorKind::StorageFailed:
            // A full or failing disk fails every later unit as well.
            return {Next::End, QStringLiteral("De database kan niet meer schrijven: %1").arg(failure->message())};
        default:
            break;
        }
    }
    if (lineLost_) {
        if (mode_ == CommitMode::DryRun)
            return {Next::End, QStringLiteral("%1 is afgebroken bij %2 %3: de verbinding met de database is verbroken; "
                                              "er is niets %4")
                                   .arg(words.dryRun, words.unit)
                                   .arg(words.number)
                                   .arg(words.kept)};
        if (commitUncertain_)
            return {Next::End, QStringLiteral("De verbinding met de database is verbroken terwijl %1 %2 werd vastgelegd; "
                                              "of die %1 is %3, is niet bekend")
                                   .arg(words.unit)
                                   .arg(words.number)
                                   .arg(words.kept)};
        if (mode_ == CommitMode::Grouped)
            return {Next::RedoGroup, {}};
        if (++reconnects > kReconnectAttempts)
            return {Next::End, QStringLiteral("De database is niet bereikbaar: de verbinding wordt steeds verbroken")};
        try {
            reconnect();
        } catch (const Error &e) {
            return {Next::End, QStringLiteral("De database is niet bereikbaar: %1").arg(e.message())};
        }
        return {Next::Again, {}};
    }
    if (!togetherFailed_.isEmpty()) {
        togetherFailed_.clear();
        return {Next::LineByLine, {}};
    }
    if (transactionLost()) {
        // What earlier lines did is gone with the transaction: a group is
        // lost at once, a dry run can no longer tell the truth.
        if (mode_ == CommitMode::DryRun)
            return {Next::End, QStringLiteral("%1 is afgebroken bij %2 %3: %4")
                                   .arg(words.dryRun, words.unit)
                                   .arg(words.number)
                                   .arg(transactionLostReason())};
        return {Next::GroupLost, {}};
    }
    if (lineConflicted_ && attempt < kConflictAttempts) {
        // In a group, the line would meet the same conflict in the same
        // transaction: the lines before it are committed first.
        if (mode_ == CommitMode::Grouped)
            return {Next::CommitThenAgain, {}};
        pauseBeforeAttempt(attempt);
        return {Next::Again, {}};
    }
    return {Next::Done, {}};
}

void UnitOfWork::commitGroup()
{
    endLine();
    failure_ = GroupFailure::None;
    if (mode_ != CommitMode::Grouped || !transactionOpen_)
        return;
    Database *db = store_.openDatabase();
    if (!db) {
        transactionOpen_ = false;
        failure_ = GroupFailure::ConnectionLost;
        throw Error(ErrorKind::Database, QStringLiteral("De verbinding met de database is gesloten"));
    }
    if (!db->stillInPlace()) {
        failure_ = GroupFailure::Failed;
        failSwapped();
    }
    if (transactionLost()) {
        // A commit would keep at most the lines after the loss (or, on
        // PostgreSQL, quietly roll back): nothing of the group is kept.
        const QString why = transactionLost_;
        transactionLost_.clear();
        transactionOpen_ = false;
        failure_ = GroupFailure::Failed;
        try {
            db->rollback();
        } catch (const Error &) {
        }
        throw Error(ErrorKind::Database, why);
    }
    if (together_) {
        // The held writes go now, inside the group's transaction; whatever
        // fails of them rolls it back, to be done again line by line.
        try {
            if (DeferredTable *table = store_.deferred())
                table->flush();
        } catch (const Error &) {
            endTogether(true);
            failure_ = store_.answers() ? GroupFailure::WrittenTogether : GroupFailure::ConnectionLost;
            throw;
        }
        endTogether(false);
    }
    transactionOpen_ = false;
    // A connection the driver knows is gone commits nothing, whatever the
    // commit would report: the group is done again on a new one.
    if (db->connectionLost()) {
        failure_ = GroupFailure::ConnectionLost;
        throw Error(ErrorKind::Database, QStringLiteral("de verbinding met de database is verbroken"));
    }
    try {
        StatementTimer::commitStarted();
        db->commit();
    } catch (const Error &e) {
        StatementTimer::commitFailed();
        try {
            db->rollback();
        } catch (const Error &) {
            // A connection that broke took the transaction with it.
        }
        if (e.kind() == ErrorKind::Conflict)
            failure_ = GroupFailure::Conflict;
        else if (!store_.answers())
            failure_ = GroupFailure::Uncertain;
        else
            failure_ = GroupFailure::Failed;
        throw;
    }
    if (db->connectionLost()) {
        failure_ = GroupFailure::Uncertain;
        throw Error(ErrorKind::Database, QStringLiteral("de verbinding met de database is verbroken"));
    }
}

void UnitOfWork::reconnect()
{
    endTogether(true);
    togetherFailed_.clear();
    lineOpen_ = false;
    transactionOpen_ = false;
    transactionLost_.clear();
    if (mode_ == CommitMode::DryRun) {
        // The dry run's transaction went with the old connection: no line
        // may write on a new one, or it would be stored for real.
        store_.disconnect();
        throw Error(ErrorKind::DatabaseUnreachable, QStringLiteral("de verbinding met de database is verbroken"));
    }
    store_.reconnect();
}

void UnitOfWork::checkHealth()
{
    if (Database *db = store_.openDatabase(); db && !db->stillInPlace())
        failSwapped();
}

void UnitOfWork::failSwapped()
{
    const QString path = store_.openDatabase()->target();
    closeAfterSwap();
    throw Error(ErrorKind::FileSwapped,
                QStringLiteral("het databasebestand %1 is verwijderd of vervangen terwijl het open was").arg(path));
}

void UnitOfWork::closeAfterSwap()
{
    // Whatever is uncommitted is rolled back first, so that closing can
    // bring every committed row into the file that was opened.
    endTogether(false);
    lineOpen_ = false;
    if (Database *db = store_.openDatabase()) {
        try {
            db->rollback();
        } catch (const Error &) {
        }
    }
    transactionOpen_ = false;
    store_.disconnect();
}

} // namespace agi
