#pragma once

#include "settings/connection_settings.h"
#include "settings/installation.h"
#include "values/error.h"
#include "table_backend.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace agi {

// The one database of an installation, connected on first use and kept for
// as long as the program runs: every recordset behaves as if it opened its
// own connection, but reusing one saves a login per line.
class Store {
public:
    Store(Installation installation, ConnectionSettings settings);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // The table the query reads (named after its FROM) on the database that
    // the connection text names, which must be the settings' ConnectieString.
    std::shared_ptr<TableBackend> tableFor(const QString &query, const QString &connectionText);

    // False when the database no longer answers; also when it is not open.
    bool answers();
    // Drops the connection and opens a new one; tables handed out before
    // fail from now on.
    void reconnect();

    // Fails with DatabaseUnreachable when the connection can no longer be
    // trusted to store rows where they are read (an SQLite file that was
    // deleted or replaced while open).
    void checkHealth();

    // A transaction on the database, ended by commit() or rollback().
    void begin();
    void commit();
    void rollback();

    // A dry run: everything from here to endRun() happens inside one
    // transaction that endRun() always rolls back, so that the database holds
    // exactly what it held before, on every outcome (a killed process too:
    // nothing of it was committed). Each line's unit is a savepoint in it,
    // so a later line sees what earlier lines would have stored. Other
    // writers wait for it as for any long transaction.
    //
    // With grouped commits (and no dry run), the lines are committed together
    // at each commitGroup() instead of one by one: the transaction is begun
    // by the first line after a commit, each line's unit is a savepoint in
    // it (a line whose write fails is undone alone, the others stay), and
    // endRun() rolls back what no commitGroup() kept, so that a run that
    // breaks off stores exactly the lines of its last commit.
    void beginRun(bool dryRun, bool groupedCommits = false);
    void endRun();
    // Commits the lines since the last commit; fails when they could not be
    // kept (they are then lost, as in a crash).
    void commitGroup();
    bool dryRun() const { return dryRun_; }
    // Whether the transaction of a dry run or of a group was ended by the
    // database itself (a line could not be rolled back to its savepoint:
    // some drivers and servers roll back the whole transaction on an error
    // or a deadlock), so that what earlier lines did is gone; why.
    bool runLost() const { return !runLost_.isEmpty(); }
    const QString &runLostReason() const { return runLost_; }

    // The unit of one source line: its lookup and its write as one
    // transaction that no other writer can come between (on SQLite the write
    // lock is taken before the lookup; over ODBC the session is serializable),
    // committed by the write, so that every row is committed before the next
    // line is read. beginLine() never fails: when the lock cannot be had, the
    // line's write fails instead, as the lookup without it could be stale.
    void beginLine();
    // Rolls back what the line left open (nothing was written, or its write failed).
    void endLine();
    // Whether the last line's unit failed because of a concurrent session
    // (a serialization failure or a deadlock), so that it may be tried again.
    bool lineConflicted() const { return lineConflicted_; }

    // Around a recordset's write: before it, fails when the line's lock
    // could not be had; after it, commits the line's unit and fails when the
    // row did not reach the file at the configured path. lineFailed() ends
    // the unit of a lookup or write that failed.
    void beforeWrite();
    void afterWrite();
    void lineFailed(const Error &error);

    const Installation &installation() const { return installation_; }
    const ConnectionSettings &settings() const { return settings_; }

private:
    Database &database();
    void open();

    Installation installation_;
    ConnectionSettings settings_;
    bool dryRun_ = false;
    bool grouped_ = false;        // lines are committed together at commitGroup()
    bool runOpen_ = false;        // the dry run's or the group's transaction is open
    bool lineOpen_ = false;       // a line's unit is open
    bool lineUnlocked_ = false;   // a line was begun, but its lock could not be had
    QString lockFailure_;         // why not
    bool lineConflicted_ = false;
    QString runLost_;
    QString acceptedText_; // the connection text last found equal to the settings' one
    std::unique_ptr<Database> database_;
    // The table of each query text asked for; a run asks with one text.
    std::vector<std::pair<QString, std::shared_ptr<TableBackend>>> tablesByQuery_;
};

} // namespace agi
