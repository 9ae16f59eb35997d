#pragma once

#include "values/error.h"

#include <QString>

namespace agi {

class Store;

// How a run's lines reach the database for good.
enum class CommitMode {
    PerLine, // every line is committed before the next is read
    Grouped, // the lines are committed together at each commitGroup()
    DryRun,  // everything happens in one transaction that is always rolled back
};

// What became of a group that could not be committed.
enum class GroupFailure {
    None,
    Conflict,       // a concurrent session came between: the group may be done again
    ConnectionLost, // the connection broke before the commit was sent: nothing of the group is kept
    Uncertain,      // the connection broke during the commit: whether the group is kept is unknown
    Failed,         // the database refused the group (or the file was swapped away): nothing of it is kept
};

// The unit of work of one run: the one place that knows the commit mode and
// decides what a failed statement, a lost connection and a reconnect mean.
// Each line is a unit that rolls back unless its write commits it; with
// grouped commits each line is a savepoint in the group's transaction, and
// in a dry run a savepoint in the one transaction that is never committed.
// Destroyed, it rolls back whatever no commit kept.
class UnitOfWork {
public:
    UnitOfWork(Store &store, CommitMode mode);
    ~UnitOfWork();
    UnitOfWork(const UnitOfWork &) = delete;
    UnitOfWork &operator=(const UnitOfWork &) = delete;

    CommitMode mode() const { return mode_; }

    // The unit of one source line: its lookup and its write as one
    // transaction that no other writer can come between (on SQLite the
    // write lock is taken before the lookup; over ODBC the session is
    // serializable). beginLine() never fails: when the lock cannot be had,
    // the line's write fails instead, as the lookup without it could be stale.
    void beginLine();
    // Rolls back what the line left open (nothing was written, or its write failed).
    void endLine();

    // Around a recordset's write: before it, fails when the line's lock
    // could not be had; after it, commits the line's unit (one commit per
    // line) and fails when the row did not reach the file at the configured
    // path. lineFailed() ends the unit of a lookup or write that failed.
    void beforeWrite();
    void afterWrite();
    void lineFailed(const Error &error);

    // What became of the last line: a concurrent session came between its
    // lookup and its write (it may be tried again); the connection broke
    // under it (a statement failed and the database no longer answers);
    // the connection broke while its commit was under way, so that whether
    // the row is stored cannot be known.
    bool lineConflicted() const { return lineConflicted_; }
    bool lineLostConnection() const { return lineLost_; }
    bool lineCommitUncertain() const { return commitUncertain_; }

    // Whether the transaction of a dry run or of a group was ended by the
    // database itself (a line could not be rolled back to its savepoint:
    // some drivers roll back the whole transaction on an error or a
    // deadlock), so that what earlier lines did is gone; why.
    bool transactionLost() const { return !transactionLost_.isEmpty(); }
    const QString &transactionLostReason() const { return transactionLost_; }

    // Commits the lines of the group. Checks first that the database file is
    // still the one opened. On failure it throws, with nothing of the group
    // kept (or, for Uncertain, nothing known), and failure() tells why.
    void commitGroup();
    GroupFailure failure() const { return failure_; }

    // Gives up what no commit kept and opens a new connection, for a line
    // or a group to be done again from its start. Fails with
    // DatabaseUnreachable when the database cannot be reached; a dry run
    // never goes on on a new connection, whose writes would be stored.
    void reconnect();

    // At a refresh point: fails with FileSwapped when the database
    // file was swapped away under the run (the uncommitted lines are then
    // rolled back).
    void checkHealth();

private:
    void closeAfterSwap();
    [[noreturn]] void failSwapped();

    Store &store_;
    CommitMode mode_;
    bool transactionOpen_ = false; // the dry run's or the group's transaction
    bool lineOpen_ = false;
    bool lineUnlocked_ = false;    // a line was begun, but its lock could not be had
    QString lockFailure_;
    bool lineConflicted_ = false;
    bool lineLost_ = false;
    bool commitUncertain_ = false;
    QString transactionLost_;
    GroupFailure failure_ = GroupFailure::None;
};

} // namespace agi
