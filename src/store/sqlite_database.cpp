// The SQLite path. Per source line the import sends, on one handle:
//   the lookup      Select * from ArtikelGroepstam \r\nwhere artg_artikelgroep=?\r\n
//   and then one of INSERT INTO ArtikelGroepstam ("col",...) VALUES (?,...)
//                   UPDATE ArtikelGroepstam SET "col"=?,... WHERE key=? AND "col"=?...
// each a statement prepared once and kept; then one stat() of the file's
// path, to notice a file swapped away under the run.
#include "sqlite_database.h"

#include "platform/library_path.h"
#include "conversion.h"
#include "platform/file_identity.h"
#include "platform/shared_memory_users.h"
#include "row_sql.h"
#include "sqlite_datetime.h"
#include "statement_cache.h"
#include "value_access.h"
#include "values/error.h"
#include "values/text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace agi {
namespace {

QString quoted(const QString &identifier)
{
    QString inner = identifier;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

TableInfo readTable(sqlite3 *db, const QString &name)
{
    TableInfo info;
    info.name = name;
    SqliteStatement pragma(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name)));
    std::vector<RowValues> rows;
    pragma.readAll({0, 1, 2, 3, 4, 5}, 6, rows);
    std::vector<std::pair<qint64, int>> keys; // position in key, column
    for (const RowValues &row : rows) {
        if (const qint64 pk = row.value(5).toLongLong(); pk > 0)
            keys.emplace_back(pk, int(info.columns.size()));
        info.addColumn(columnFromDeclaredType(row.value(1).toString(), row.value(2).toString(), row.value(3).toInt() == 0));
    }
    std::sort(keys.begin(), keys.end());
    for (const auto &[position, column] : keys)
        info.keyColumns.push_back(column);
    return info;
}

} // namespace

// One table of an SQLite database, with the statements it has prepared.
class SqliteTable : public TableBackend {
public:
    SqliteTable(SqliteDatabase &database, sqlite3 *db, std::shared_ptr<const TableInfo> info)
        : database_(&database), db_(db), info_(std::move(info)), names_(*info_, quoted)
    {
    }

    // The database closes: every statement goes, and every later call fails.
    void release()
    {
        lookups_.clear();
        inserts_.clear();
        updates_.clear();
        db_ = nullptr;
        database_ = nullptr;
    }

    std::shared_ptr<const TableInfo> info() const override { return info_; }

    void selectRows(const QString &query, std::span<const QVariant> bound, std::vector<RowValues> &rows) override
    {
        requireOpen();
        Lookup &lookup = lookupFor(query);
        if (!lookup.statement) {
            lookup.statement = std::make_unique<SqliteStatement>(db_, query);
            for (const QString &name : lookup.statement->columnNames())
                lookup.toRow.push_back(info_->indexOf(name));
        }
        int position = 0;
        for (const QVariant &value : bound)
            lookup.statement->bind(position++, value);
        lookup.statement->readAll(lookup.toRow, qsizetype(info_->columns.size()), rows);
    }

    void selectEach(const QString &query, std::initializer_list<QVariant> bound,
                    const std::function<void(const RowValues &)> &each) override
    {
        requireOpen();
        // A statement of its own, not one kept for the lookups: the reading
        // holds it for as long as it goes.
        SqliteStatement statement(db_, query);
        std::vector<int> toRow;
        for (const QString &name : statement.columnNames())
            toRow.push_back(info_->indexOf(name));
        int position = 0;
        for (const QVariant &value : bound)
            statement.bind(position++, value);
        statement.readEach(toRow, qsizetype(info_->columns.size()), each);
    }

    void insert(const std::vector<ColumnValue> &values, const ColumnFlags &assigned) override
    {
        requireOpen();
        std::unique_ptr<SqliteStatement> &statement = inserts_.slot(assigned);
        if (!statement)
            statement = std::make_unique<SqliteStatement>(db_, insertSql(*info_, assigned, names_));
        int position = 0;
        for (qsizetype i = 0; i < assigned.size(); ++i) {
            if (assigned[i])
                statement->bind(position++, values[size_t(i)]);
        }
        statement->write();
    }

    bool update(const RowValues &original, const std::vector<ColumnValue> &values, const ColumnFlags &changed) override
    {
        requireOpen();
        const UpdatePlan plan(*info_, original, changed);
        std::unique_ptr<SqliteStatement> &statement = updates_.slot(plan.key);
        if (!statement)
            statement = std::make_unique<SqliteStatement>(db_, updateSql(*info_, original, changed, plan, names_));
        int position = 0;
        for (qsizetype i = 0; i < changed.size(); ++i) {
            if (changed[i])
                statement->bind(position++, values[size_t(i)]);
        }
        for (int column : plan.conditions) {
            if (original.isNull(column))
                continue;
            // A value as SQLite gave it is bound back as it is, unconverted.
            if (!statement->bindStored(position, original, column))
                statement->bind(position, original.value(column));
            ++position;
        }
        return statement->write() > 0;
    }

    bool remove(const RowValues &original, const ColumnFlags &checked) override
    {
        requireOpen();
        const UpdatePlan plan(*info_, original, checked);
        // Rare (an undo): prepared for each row.
        SqliteStatement statement(db_, deleteSql(*info_, original, plan, names_));
        int position = 0;
        for (int column : plan.conditions) {
            if (original.isNull(column))
                continue;
            if (!statement.bindStored(position, original, column))
                statement.bind(position, original.value(column));
            ++position;
        }
        return statement.write() > 0;
    }

    bool holds(const RowValues &original, int column, const ColumnValue &assigned) const override
    {
        if (assigned.type() == ColumnValue::Type::DateTime && !original.isNull(column))
            return holdsDateTime(original, column, assigned.dateTime());
        return storedHolds(info_->columns[size_t(column)], original, column, assigned);
    }


private:
    // A date-time is stored as its text: compared as that text, unbuilt.
    static bool holdsDateTime(const RowValues &original, int column, const QDateTime &assigned)
    {
        RowValues::Stored stored;
        if (!original.stored(column, stored) || stored.type != RowValues::Stored::Type::Text)
            return typeOf(original.value(column)) == QMetaType::QDateTime && as<QDateTime>(original.value(column)) == assigned;
        char text[kSqliteDateTimeLength];
        formatSqliteDateTime(assigned, text);
        return stored.length == kSqliteDateTimeLength && std::memcmp(stored.bytes, text, sizeof text) == 0;
    }

    void requireOpen() const
    {
        if (!db_)
            throw Error(ErrorKind::Database, QStringLiteral("De verbinding met de database is gesloten"));
    }
    struct Lookup {
        QString query;
        std::unique_ptr<SqliteStatement> statement;
        std::vector<int> toRow; // result column -> table column
    };
    // A run sends one query text over and over: a short list, searched by
    // comparing texts, finds it without hashing it.
    Lookup &lookupFor(const QString &query)
    {
        for (Lookup &lookup : lookups_) {
            if (lookup.query == query)
                return lookup;
        }
        lookups_.push_back(Lookup{query, nullptr, {}});
        return lookups_.back();
    }

    SqliteDatabase *database_;
    sqlite3 *db_;
    std::shared_ptr<const TableInfo> info_;
    QuotedNames names_;
    std::vector<Lookup> lookups_;
    StatementCache<SqliteStatement> inserts_; // by the assigned columns
    StatementCache<SqliteStatement> updates_; // by the changed columns and Null originals
};

SqliteDatabase::SqliteDatabase(const QString &folder, const QString &databaseName, int busyTimeoutMs, int checkpointPages)
    : checkpointPages_(checkpointPages)
{
    // Never create a database: a mistyped name must not import into a new, empty file.
    if (databaseName.isEmpty() || databaseName.contains(u'/') || databaseName.contains(u'\\') || databaseName == u"..")
        throw Error(ErrorKind::DatabaseNotFound,
                    QStringLiteral("de databasenaam \"%1\" is geen geldige bestandsnaam").arg(visibleControls(databaseName)));
    path_ = QDir(folder).filePath(databaseName + QStringLiteral(".sqlite"));
    fileName_ = libraryPath(path_);
    const QFileInfo info(path_);
    if (!info.isFile())
        throw Error(ErrorKind::DatabaseNotFound, QStringLiteral("het databasebestand is niet gevonden: %1").arg(visibleControls(path_)));
    if (!info.isWritable())
        throw Error(ErrorKind::DatabaseNotFound, QStringLiteral("het databasebestand is alleen-lezen: %1").arg(visibleControls(path_)));

    // SQLite's memory statistics take a global mutex on every allocation
    // (some 4% of a line's work); nothing here reads them. This must come
    // before SQLite is first used; later it is refused, which is harmless.
    static const bool statisticsOff = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    Q_UNUSED(statisticsOff);
    // One thread uses the handle, so SQLite's own mutexes are not needed.
    const int rc = sqlite3_open_v2(fileName_.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        throw Error(ErrorKind::DatabaseNotFound, QStringLiteral("De database kan niet worden geopend: %1 (%2)").arg(visibleControls(path_), why));
    }
    identity_ = fileIdentity(fileName_.constData());
    heldStamp_ = std::make_unique<HeldFileStamp>(fileName_.constData());
    // The busy timeout comes first, so that every later statement, the
    // switch to WAL included, waits for another writer like any write.
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // WAL lets readers go on while a row is written; NORMAL syncs at
    // checkpoints, which keeps every committed row safe from a crash of the
    // program; checkpoints come every checkpointPages pages of WAL.
    try {
        switchToWal(busyTimeoutMs);
        SqliteStatement(db_, QStringLiteral("PRAGMA synchronous=NORMAL")).write();
        // The checkpoint is run here rather than by SQLite's own hook, so
        // that a commit knows whether it wrote the main file.
        sqlite3_wal_hook(db_, &SqliteDatabase::afterWalCommit, this);
        // A row other tables refer to is not deleted from under them (as a
        // server database refuses it); SQLite checks references only when asked.
        SqliteStatement(db_, QStringLiteral("PRAGMA foreign_keys=ON")).write();
    } catch (const Error &e) {
        close();
        throw Error(ErrorKind::DatabaseNotFound, QStringLiteral("De database kan niet worden gebruikt: %1 (%2)").arg(visibleControls(path_), e.message()));
    }
    restamp();
}

void SqliteDatabase::switchToWal(int busyTimeoutMs)
{
    // A database still in rollback-journal mode (as made from the schema)
    // needs an exclusive lock to switch. SQLite does not always wait for it
    // (a reader that asks for it could deadlock), so the switch is tried
    // again until the busy timeout has passed, as any write would wait.
    QElapsedTimer waited;
    waited.start();
    for (int pause = 1;; pause = std::min(pause * 2, 50)) {
        try {
            std::vector<RowValues> mode;
            SqliteStatement(db_, QStringLiteral("PRAGMA journal_mode=WAL")).readAll({0}, 1, mode);
            return;
        } catch (const Error &) {
            const int code = sqlite3_errcode(db_);
            if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || waited.elapsed() >= busyTimeoutMs)
                throw;
        }
        QThread::msleep(ulong(pause));
    }
}

SqliteDatabase::~SqliteDatabase()
{
    close();
}

std::shared_ptr<TableBackend> SqliteDatabase::table(const QString &name)
{
    if (!db_)
        throw Error(ErrorKind::Database, QStringLiteral("De verbinding met de database is gesloten"));
    // Kept only once read: a reading that fails leaves no empty entry behind.
    if (const auto found = tables_.constFind(name.toLower()); found != tables_.cend())
        return *found;
    auto info = std::make_shared<const TableInfo>(readTable(db_, name));
    if (info->columns.empty())
        throw Error(ErrorKind::DatabaseNotFound, QStringLiteral("De tabel %1 ontbreekt in de database %2").arg(name, visibleControls(path_)));
    auto table = std::make_shared<SqliteTable>(*this, db_, std::move(info));
    tables_.insert(name.toLower(), table);
    return table;
}

void SqliteDatabase::execute(std::unique_ptr<SqliteStatement> &statement, const char *sql)
{
    if (!db_)
        throw Error(ErrorKind::Database, QStringLiteral("De verbinding met de database is gesloten"));
    if (!statement)
        statement = std::make_unique<SqliteStatement>(db_, QString::fromLatin1(sql));
    statement->write();
}

void SqliteDatabase::begin()
{
    // IMMEDIATE takes the write lock at once, so that no other writer comes
    // between a lookup and the write that depends on it.
    execute(begin_, "BEGIN IMMEDIATE");
    const CheckpointState now = checkpointState();
    // At opening the index may not be mapped yet: it is first looked at
    // here, and paired with the stamp while that is still the same (read
    // after it, so that a checkpoint in between shows as one later).
    if (!checkpoint_.known && now.known && currentStamp() == stamp_)
        checkpoint_ = now;
    quietTransaction_ = now == checkpoint_ && now.settled();
}

void SqliteDatabase::transactionEnded(const std::optional<CheckpointState> &atItsEnd)
{
    // Only this connection wrote during a quiet transaction, and none of it
    // reached the file, so the state read just before it ended belongs to
    // the stamp as it stands. Not one read after: by then another program's
    // checkpoint may have written the file. But for the salts: its commit
    // (which writes its frames) may have started the WAL over; the new
    // salts, with nothing copied since, are its own too, while a checkpoint
    // begun meanwhile has set nBackfillAttempted and is left to show.
    if (atItsEnd && db_) {
        const CheckpointState after = checkpointState();
        const bool startedOver = after.known && (after.salt[0] != atItsEnd->salt[0] || after.salt[1] != atItsEnd->salt[1]);
        checkpoint_ = startedOver && after.backfilled == 0 && after.backfillAttempted == 0 ? after : *atItsEnd;
    }
    quietTransaction_ = false;
}

int SqliteDatabase::afterWalCommit(void *self, sqlite3 *db, const char *schema, int walPages)
{
    // As SQLite's automatic checkpoint does it: passive, its errors left for
    // the next one.
    auto *database = static_cast<SqliteDatabase *>(self);
    if (walPages >= database->checkpointPages_) {
        sqlite3_wal_checkpoint(db, schema);
        database->checkpointed_ = true;
    }
    return SQLITE_OK;
}

void SqliteDatabase::commit()
{
    const std::optional<CheckpointState> atItsEnd = quietTransaction_ ? std::optional(checkpointState()) : std::nullopt;
    execute(commit_, "COMMIT");
    // A commit writes the WAL only, and the main file when it checkpoints:
    // only then has the file a stamp of our own making to take.
    if (checkpointed_) {
        checkpointed_ = false;
        quietTransaction_ = false;
        restamp();
    } else {
        transactionEnded(atItsEnd);
        dataVersion_ = dataVersion();
    }
}

unsigned SqliteDatabase::dataVersion() const
{
    unsigned version = 0;
    if (db_)
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

// The WAL index is the "-shm" file that every connection maps. Its layout
// is SQLite's documented file format: two copies of a 48-byte header (the
// salts at bytes 32 and 36), then the checkpoint information, whose first
// word counts the frames copied into the database file (nBackfill) and whose
// word at byte 128 is set by a checkpoint to the frames it is about to copy,
// before it writes a single page (nBackfillAttempted). Words are in the
// machine's own byte order. The index is read through the mapping that
// SQLite itself made for this connection, so a look costs no system call.
SqliteDatabase::CheckpointState SqliteDatabase::checkpointState() const
{
    CheckpointState state;
    sqlite3_file *file = nullptr;
    if (!db_ || sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods
        || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return state;
    volatile void *region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region)
        return state;
    const volatile unsigned char *bytes = static_cast<const volatile unsigned char *>(region);
    auto native = [bytes](auto value, int offset) {
        for (size_t i = 0; i < sizeof value; ++i)
            reinterpret_cast<unsigned char *>(&value)[i] = bytes[size_t(offset) + i];
        return unsigned(value);
    };
    auto word = [&native](int offset) { return native(std::uint32_t(0), offset); };
    state.salt[0] = word(32);
    state.salt[1] = word(36);
    state.backfilled = word(96);
    state.backfillAttempted = word(128);
    state.frames = word(16);
    // The page size (16 bits at byte 14, 1 standing for 65536) and the
    // database's pages (byte 20).
    unsigned pageSize = native(std::uint16_t(0), 14);
    if (pageSize == 1)
        pageSize = 65536;
    state.size = static_cast<unsigned long long>(pageSize) * word(20);
    state.known = true;
    return state;
}

void SqliteDatabase::restamp() const
{
    checkpoint_ = checkpointState();
    stamp_ = currentStamp();
    dataVersion_ = dataVersion();
}

void SqliteDatabase::rollback()
{
    const std::optional<CheckpointState> atItsEnd = quietTransaction_ ? std::optional(checkpointState()) : std::nullopt;
    if (db_ && !sqlite3_get_autocommit(db_))
        execute(rollback_, "ROLLBACK");
    transactionEnded(atItsEnd);
}

void SqliteDatabase::savepoint()
{
    execute(savepoint_, "SAVEPOINT line");
}

void SqliteDatabase::releaseSavepoint()
{
    execute(release_, "RELEASE line");
}

void SqliteDatabase::rollbackToSavepoint()
{
    // Rolled back to, the savepoint stays on the stack: released as well.
    execute(rollbackTo_, "ROLLBACK TO line");
    execute(release_, "RELEASE line");
}

// Whether the file at the path is still the database this handle opened,
// with nothing but SQLite's own writes in it. Decided from:
// - the identity (device and inode, by path) against the one at opening: a
//   file deleted, renamed, or replaced by another file is not ours any more;
// - the stamp (size and last write time): the main file of a WAL database is
//   written only by a checkpoint, and every checkpoint, of whichever
//   connection or program, first sets nBackfillAttempted in the WAL index
//   (and when done, nBackfill), or starts the WAL over with new salts. So a
//   changed stamp with the checkpoint state as it was when the stamp was
//   taken, and no checkpoint under way, is a write that SQLite did not make:
//   a backup copied over the file in place.
// The stamp is read before the checkpoint state: a checkpoint that wrote the
// file before the stamp was read has announced itself by then. A checkpoint
// can therefore never be taken for a copy; a copy made in the very moment of
// another program's checkpoint can go unnoticed. The salts also change when
// this connection starts the WAL over (its first write after a complete
// checkpoint), which writes nothing into the file: inside a write
// transaction that began with everything copied (a quiet one, see begin()),
// nobody can write the file at all, so there any change of the stamp is a
// copy, and at its end the new salts are taken as the stamp's own. A copy
// made after another program's complete checkpoint, before this connection
// looks again, is told by its size when that differs from the database's.
bool SqliteDatabase::stillInPlace() const
{
    if (!db_)
        return true;
    const std::optional<FileStamp> now = currentStamp();
    if (!now || !identity_ || now->identity != *identity_)
        return false;
    if (now == stamp_)
        return true;
    if (quietTransaction_)
        return false;
    const CheckpointState checkpoint = checkpointState();
    const unsigned version = dataVersion();
    if (checkpoint != checkpoint_ || checkpoint.underWay() || version != dataVersion_) {
        // The stamp again, now that the state is read: a checkpoint that
        // writes the file after this has announced itself in a later state.
        const std::optional<FileStamp> after = currentStamp();
        if (!after || after->identity != *identity_)
            return false;
        // A checkpoint that copied everything leaves the file exactly as
        // large as the database: a file of another size was copied over it
        // after the checkpoint. (Told only when no checkpoint stirred while
        // the size was read.)
        if (checkpoint.settled() && checkpoint.size != 0 && after->size != checkpoint.size && checkpointState() == checkpoint)
            return false;
        // A checkpoint (or a commit of another program, which may have
        // checkpointed) wrote the file: its writes are the file's own.
        stamp_ = after;
        checkpoint_ = checkpoint;
        dataVersion_ = version;
        return true;
    }
    return false;
}

void SqliteDatabase::close()
{
    // A file deleted, renamed or replaced while open: every committed row is
    // brought from the WAL into the file that was opened, so that the WAL
    // left at the path holds nothing that a file now there would take as its own.
    const bool swapped = db_ && !stillInPlace();
    // A WAL and an index that another program still has open are its own as
    // much as ours: they are neither set aside nor removed, and nothing of
    // them is brought into content that is not theirs; they stay where they
    // are. Where that cannot be known, the same.
    const QByteArray index = libraryPath(path_ + QStringLiteral("-shm"));
    const bool shared = swapped && othersUseWalIndex(index.constData()) != std::optional(false);
    const bool overwritten = swapped && fileIdentity(fileName_.constData()) == identity_;
    if (overwritten) {
        // The file at the path is ours, but its content is another's (a
        // backup copied over it): the WAL must not be brought into it, nor,
        // when nobody else uses it, be found beside it. It is then set aside,
        // so that nothing is lost.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    } else if (swapped) {
        sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    for (const auto &table : std::as_const(tables_))
        table->release();
    tables_.clear();
    begin_.reset();
    commit_.reset();
    rollback_.reset();
    savepoint_.reset();
    release_.reset();
    rollbackTo_.reset();
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
    heldStamp_.reset();
    if (shared)
        return;
    if (overwritten) {
        const QString wal = path_ + QStringLiteral("-wal");
        QFile::remove(wal + QStringLiteral(".niet-toegepast"));
        QFile::rename(wal, wal + QStringLiteral(".niet-toegepast"));
        QFile::remove(path_ + QStringLiteral("-shm"));
    }
    // SQLite leaves the emptied WAL and its index at a path it no longer
    // owns. With no file there, nothing else can be using them.
    if (swapped && !overwritten && !QFileInfo::exists(path_)) {
        const QString wal = path_ + QStringLiteral("-wal");
        if (QFileInfo(wal).size() == 0)
            QFile::remove(wal);
        QFile::remove(path_ + QStringLiteral("-shm"));
    }
}

} // namespace agi
