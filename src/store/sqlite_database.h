#pragma once

#include "platform/file_identity.h"
#include "sqlite_statement.h"
#include "table_backend.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

struct sqlite3;

namespace agi {

class SqliteTable;

// An SQLite database file, opened on its own handle (read-write, never
// created), in WAL mode, with a busy timeout for other writers.
class SqliteDatabase : public Database {
public:
    // Opens the file <folder>/<databaseName>.sqlite. Fails with
    // DatabaseNotFound when it is missing, read-only or unusable.
    // A commit checkpoints the WAL once it holds checkpointPages pages.
    SqliteDatabase(const QString &folder, const QString &databaseName, int busyTimeoutMs, int checkpointPages);
    ~SqliteDatabase() override;

    std::shared_ptr<TableBackend> table(const QString &name) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void savepoint() override;
    void releaseSavepoint() override;
    void rollbackToSavepoint() override;
    bool answers() override { return isOpen() && stillInPlace(); }
    bool stillInPlace() const override;
    bool writesTogether() const override { return true; }
    void close() override;
    QString target() const override { return path_; }

    bool isOpen() const { return db_ != nullptr; }

private:
    void execute(std::unique_ptr<SqliteStatement> &statement, const char *sql);
    void switchToWal(int busyTimeoutMs);
    // After every commit: checkpoints once the WAL is large enough.
    static int afterWalCommit(void *self, sqlite3 *db, const char *schema, int walPages);
    int checkpointPages_;
    bool checkpointed_ = false; // since the last commit took the file's stamp

    QString path_;
    QByteArray fileName_; // path_ as the file system spells it, checked after every write
    std::optional<FileIdentity> identity_; // of the file opened
    std::unique_ptr<HeldFileStamp> heldStamp_; // asks the file opened for its stamp
    std::optional<FileStamp> currentStamp() const
    {
        return heldStamp_ ? heldStamp_->stamp() : fileStamp(fileName_.constData());
    }
    // The file's stamp, SQLite's data version and the WAL index's checkpoint
    // state as last seen; see stillInPlace() for what is decided from them.
    struct CheckpointState {
        unsigned salt[2] = {0, 0};      // change when the WAL starts over
        unsigned backfilled = 0;        // WAL frames copied into the file
        unsigned backfillAttempted = 0; // set before a checkpoint writes the file
        unsigned frames = 0;            // committed WAL frames (not compared)
        unsigned long long size = 0;    // the database's size in bytes as last committed (not compared)
        bool known = false;
        // Nothing in the WAL is left to copy into the file.
        bool settled() const { return known && backfilled == frames && backfilled == backfillAttempted; }
        bool underWay() const { return !known || backfilled != backfillAttempted; }
        bool operator==(const CheckpointState &other) const
        {
            return known == other.known && salt[0] == other.salt[0] && salt[1] == other.salt[1]
                && backfilled == other.backfilled && backfillAttempted == other.backfillAttempted;
        }
    };
    CheckpointState checkpointState() const;
    void restamp() const;
    unsigned dataVersion() const;
    mutable std::optional<FileStamp> stamp_;
    mutable unsigned dataVersion_ = 0;
    mutable CheckpointState checkpoint_;
    // Our write transaction began with the checkpoint state as the stamp
    // saw it and nothing left to copy: until it ends, nobody can write the
    // file (no one else commits, so no checkpoint has frames to copy).
    bool quietTransaction_ = false;
    void transactionEnded(const std::optional<CheckpointState> &atItsEnd);
    sqlite3 *db_ = nullptr;
    QHash<QString, std::shared_ptr<SqliteTable>> tables_; // by lower-case name
    std::unique_ptr<SqliteStatement> begin_, commit_, rollback_, savepoint_, release_, rollbackTo_;
};

} // namespace agi
