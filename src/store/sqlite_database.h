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
    // The file's stamp and SQLite's data version after the last commit that
    // this program saw: with no commit by anyone since, the main file is
    // written by nobody, so a changed stamp means it was overwritten in place.
    void restamp() const;
    unsigned dataVersion() const;
    mutable std::optional<FileStamp> stamp_;
    mutable unsigned dataVersion_ = 0;
    sqlite3 *db_ = nullptr;
    QHash<QString, std::shared_ptr<SqliteTable>> tables_; // by lower-case name
    std::unique_ptr<SqliteStatement> begin_, commit_, rollback_, savepoint_, release_, rollbackTo_;
};

} // namespace agi
