#pragma once

#include "values/error.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

namespace agi {

class Store;
struct GroupLookup;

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
    WrittenTogether, // the group's writes, held and written together, were refused: done again line by line
};

// How often a unit (a line, a group) is tried when concurrent sessions keep
// coming between its lookup and its write, or between it and its commit;
// and how often it is begun again on a new connection after the one under
// it broke.
inline constexpr int kConflictAttempts = 25;
inline constexpr int kReconnectAttempts = 3;
// A random pause, growing with each attempt, lets concurrent sessions draw apart.
void pauseBeforeAttempt(int attempt);

// How a run names what it does, for the messages with which the unit of
// work ends it: "regel 12" of "De proefimport", or "groep 12" of "De proef"
// of an undo.
struct UnitWords {
    QString dryRun;  // "De proefimport"
    QString unit;    // "regel"
    QString kept;    // "opgeslagen": what a committed unit is
    qint64 number = 0;
};

// What a run does after one attempt at a unit (a line, an undo's group).
struct AttemptVerdict {
    enum class Next {
        Done,             // the attempt stands (what failed in it is counted as it failed)
        Again,            // do the unit again from its lookup (the pause or the new connection is taken)
        CommitThenAgain,  // grouped: commit the lines before it, then do it again in a new group
        RedoGroup,        // grouped: the connection went; the whole group again on a new one
        GroupLost,        // grouped: the database ended the group's transaction; it cannot be kept
        LineByLine,       // grouped: the group written together failed; it is done again line by line
        End,              // the run cannot go on: end it with the message
    };
    Next next = Next::Done;
    QString message;
};

// The unit of work of one run: the one place that knows the commit mode and
// decides what a failed statement, a lost connection and a reconnect mean.
// Each line is a unit that rolls back unless the run commits it
// (commitLine()); with grouped commits each line is a savepoint in the
// group's transaction, and in a dry run a savepoint in the one transaction
// that is never committed. Destroyed, it rolls back whatever no commit kept.
//
// What each mode does when the connection goes (afterAttempt()):
// - one commit per line: the line is done again on a new connection; a
//   commit under way when it broke cannot be known, and ends the run;
// - grouped commits: the group is done again from its first line on a new
//   connection; a group commit under way when it broke ends the run;
// - a dry run: ends at once (its transaction is gone, and a new connection
//   would store what it writes).
// In every mode a reconnect that fails, or a connection that keeps
// breaking, ends the run as unreachable.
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
    // the line's write fails instead, as the lookup without it could be
    // stale. Every line waits for the lock as long as any write would, the
    // lines of a dry run too.
    void beginLine();
    // Rolls back what the line left open (nothing was written, or its write failed).
    void endLine();

    // Grouped commits over a database that takes several statements in one
    // round trip: the group about to begin is written together. Its lines'
    // lookups come from one read of the numbers given, their writes are held
    // and written at commitGroup(), each line still seeing the lines before
    // it (see DeferredTable). Whatever the database refuses of such a group
    // (a lookup, a held write, a row another program changed) rolls it back
    // whole, and the run does it again line by line (LineByLine and
    // WrittenTogether), where a failing line costs only itself. Without a
    // lookup set, or outside grouped commits, nothing changes.
    void setGroupLookup(const GroupLookup *lookup) { groupLookup_ = lookup; }
    void beginGroup(std::span<const std::int32_t> numbers);

    // Before a line's write: fails with Busy when the line's lock could not be had.
    void requireLock();
    // After a line's write: makes it the unit's for good. One commit per
    // line: commits it (and fails when the row did not reach the file at
    // the configured path); grouped and dry run: releases its savepoint.
    void commitLine();
    // Ends the unit of a lookup or write that failed (the recordset tells it).
    void lineFailed(const Error &error);
    // Called right before a line's commit (one commit per line), when the
    // line will be committed unless the commit itself fails: the run writes
    // the line's changes ahead there.
    void setBeforeCommit(std::function<void()> hook) { beforeCommit_ = std::move(hook); }
    // Whether the last line's commit was under way when the connection went.
    bool commitUncertain() const { return commitUncertain_; }

    // Whether the transaction of a dry run or of a group was ended by the
    // database itself (a line could not be rolled back to its savepoint:
    // some drivers roll back the whole transaction on an error or a
    // deadlock), so that what earlier lines did is gone; why.
    bool transactionLost() const { return !transactionLost_.isEmpty(); }
    const QString &transactionLostReason() const { return transactionLost_; }
    // Whether a line of a dry run could not have its lock (another program
    // held it for longer than the wait), so that the dry run could not try it.
    int busyLines() const { return busyLines_; }

    // After an attempt at a unit: what the run does next. The policy for
    // conflicts, deadlocks, a lost session and an uncertain commit, the
    // same for the import and the undo; failure is what ended the attempt,
    // if it threw. Reconnects and pauses are taken here; reconnects counts
    // the reconnects for this unit.
    AttemptVerdict afterAttempt(int attempt, int &reconnects, const UnitWords &words, const Error *failure = nullptr);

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
    // The group written together is given up: rolled back, nothing held.
    void endTogether(bool rollBack);
    [[noreturn]] void failSwapped();
    [[noreturn]] void failConnectionGone(bool duringCommit);

    Store &store_;
    CommitMode mode_;
    bool transactionOpen_ = false; // the dry run's or the group's transaction
    bool lineOpen_ = false;
    bool lineUnlocked_ = false;    // a line was begun, but its lock could not be had
    QString lockFailure_;
    bool lineConflicted_ = false;
    bool lineLost_ = false;
    bool commitUncertain_ = false;
    int busyLines_ = 0;
    QString transactionLost_;
    GroupFailure failure_ = GroupFailure::None;
    std::function<void()> beforeCommit_;
    const GroupLookup *groupLookup_ = nullptr;
    bool together_ = false;   // the group under way is written together
    QString togetherFailed_;  // why the database refused what such a group did
};

} // namespace agi
