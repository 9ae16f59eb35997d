#pragma once

#include "settings/connection_settings.h"
#include "settings/installation.h"
#include "values/error.h"
#include "table_backend.h"

#include <QString>

#include <memory>
#include <optional>

namespace agi {

class DeferredTable;
struct GroupLookup;
class UnitOfWork;

// The one database of an installation, connected on first use and kept for
// as long as the program runs: every recordset behaves as if it opened its
// own connection, but reusing one saves a login per line. It never
// reconnects by itself: what a broken connection means for the rows of a
// run is the run's unit of work's to decide.
class Store {
public:
    Store(Installation installation, ConnectionSettings settings);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // The article-group table on the database that the connection text
    // names, which must be the settings' ConnectieString.
    std::shared_ptr<TableBackend> table(const QString &connectionText);

    // False when the database no longer answers; also when it is not open.
    bool answers();
    // Drops the connection and opens a new one; tables handed out before
    // fail from now on.
    void reconnect();
    // Drops the connection; the next use opens a new one.
    void disconnect();

    // The database, opened on first use; the open one, or none.
    Database &database();
    // A new connection to the installation's database, as the first use
    // opens it; may be called on another thread (it touches no store).
    static std::unique_ptr<Database> connect(const Installation &installation, const ConnectionSettings &settings);
    // Takes a connection made by connect() as the store's own; or, when the
    // attempt failed, the failure, which the next use then fails with once
    // (instead of trying again for as long).
    void adopt(std::unique_ptr<Database> database);
    void adoptFailure(const Error &failure);
    Database *openDatabase() const { return database_.get(); }
    // Whether the next use fails with a connection attempt that failed.
    bool openFailed() const { return openFailure_.has_value(); }

    // While a group of lines is written together, the table handed out
    // holds the lines' writes back (see DeferredTable); until the next
    // stopDeferring() or a new connection. Fails as table() does.
    DeferredTable &deferWrites(const GroupLookup &lookup);
    void stopDeferring();
    DeferredTable *deferred() const { return deferred_.get(); }

    // The unit of work of the run under way, which a recordset's writes go
    // through; none: every write is committed on its own.
    void setUnit(UnitOfWork *unit) { unit_ = unit; }

    // Around a recordset's write. With a unit of work, beforeWrite() fails
    // when the line has not its lock, and the run commits the line itself
    // (UnitOfWork::commitLine()); without one, every write is committed on
    // its own and afterWrite() checks that it reached the file at the path.
    // lineFailed() tells the unit of a lookup or a write that failed.
    void beforeWrite();
    void afterWrite();
    void lineFailed(const Error &error);

    const Installation &installation() const { return installation_; }
    const ConnectionSettings &settings() const { return settings_; }

private:
    void open();
    // The article-group table of the database, opened on first use.
    void openTable();

    Installation installation_;
    ConnectionSettings settings_;
    QString acceptedText_; // the connection text last found equal to the settings' one
    std::unique_ptr<Database> database_;
    std::shared_ptr<TableBackend> table_;
    std::shared_ptr<DeferredTable> deferred_;
    UnitOfWork *unit_ = nullptr;
    std::optional<Error> openFailure_;
};

// The one table the import reads and writes.
inline constexpr char kTableName[] = "ArtikelGroepstam";

} // namespace agi
