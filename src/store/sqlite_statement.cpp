/*
 * Runs one prepared SQLite statement: the constructor compiles the SQL, the bind methods fill its
 * placeholders, and a write or a read then steps it. Texts and date-times are laid out in the
 * buffers of texts_, one for each placeholder, and SQLite reads them there in place, so a buffer
 * has to stay as it is until its placeholder is bound again. Rows come back through fillRow, which
 * both ways of reading share. A step that fails ends in fail(), which resets the statement and
 * throws an Error whose kind tells a failing disk and a busy database from the rest.
 */
#include "sqlite_statement.h"

#include "sqlite_datetime.h"
#include "value_access.h"
#include "values/error.h"

#include <sqlite3.h>

#include <cstring>

namespace agi {

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql) : db_(db)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &statement_, nullptr) != SQLITE_OK) {
        // Copied first, as a later SQLite call on the same handle can replace the message.
        const QString why = QString::fromUtf8(sqlite3_errmsg(db_));
        // The destructor does not run for a constructor that throws, so the statement is released
        // here; for a null statement this does nothing.
        sqlite3_finalize(statement_);
        throw Error(ErrorKind::Database, why);
    }
    // SQLite gives the highest placeholder number, so slot n always has its buffer at index n - 1.
    texts_.resize(size_t(sqlite3_bind_parameter_count(statement_)));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(statement_);
}

namespace {

// SQLite's own text for the common codes, with a Dutch sentence before it.
QString sqliteFailure(int code, const QString &why)
{
    // Expects a primary result code, as the cases match no extended ones; a code without a
    // sentence gives SQLite's text alone.
    const char *dutch = nullptr;
    switch (code) {
    case SQLITE_FULL:
        dutch = "de schijf is vol";
        break;
    case SQLITE_IOERR:
        dutch = "lees- of schrijffout op de schijf";
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        dutch = "de database is bezet door een ander programma";
        break;
    case SQLITE_READONLY:
        dutch = "de database is alleen-lezen";
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        dutch = "het databasebestand is beschadigd";
        break;
    case SQLITE_CANTOPEN:
        dutch = "het databasebestand kan niet worden geopend";
        break;
    default:
        return why;
    }
    // Both arguments go in at once, so a "%1" inside SQLite's own text is not filled in.
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(dutch), why);
}

} // namespace

// Never returns. It must follow the failed call directly, because the code and the text are read
// from the handle, which keeps only the latest error.
void SqliteStatement::fail()
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff gives 10, SQLITE_IOERR.
    const int code = sqlite3_extended_errcode(db_) & 0xff;
    const QString why = sqliteFailure(code, QString::fromUtf8(sqlite3_errmsg(db_)));
    // Only after the code and the text are taken; it leaves the statement ready for another run.
    sqlite3_reset(statement_);
    // A full disk or a failing one stops every later write as well.
    if (code == SQLITE_FULL || code == SQLITE_IOERR)
        throw Error(ErrorKind::StorageFailed, why);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw Error(ErrorKind::Busy, why);
    throw Error(ErrorKind::Database, why);
}

void SqliteStatement::bind(int position, const QVariant &value)
{
    // Positions count from 0, SQLite's placeholders from 1.
    const int slot = position + 1;
    switch (typeOf(value)) {
    case QMetaType::UnknownType:
        sqlite3_bind_null(statement_, slot);
        break;
    case QMetaType::Bool:
        sqlite3_bind_int(statement_, slot, as<bool>(value) ? 1 : 0);
        break;
    case QMetaType::Int:
        sqlite3_bind_int64(statement_, slot, as<int>(value));
        break;
    case QMetaType::LongLong:
        sqlite3_bind_int64(statement_, slot, as<qlonglong>(value));
        break;
    case QMetaType::Double:
        sqlite3_bind_double(statement_, slot, as<double>(value));
        break;
    case QMetaType::QString:
        bindText(slot, as<QString>(value));
        break;
    case QMetaType::QDateTime:
        // Stored as text; written straight into the placeholder's buffer.
        if (char *const out = textBuffer(slot, kSqliteDateTimeLength)) {
            // The cast holds because the buffer was just sized to exactly this length. No
            // terminating zero is written, so the bind passes the length.
            formatSqliteDateTime(as<QDateTime>(value), *reinterpret_cast<char(*)[kSqliteDateTimeLength]>(out));
            sqlite3_bind_text(statement_, slot, out, kSqliteDateTimeLength, SQLITE_STATIC);
        }
        break;
    case QMetaType::QByteArray: {
        const QByteArray &bytes = as<QByteArray>(value);
        // SQLite makes its own copy, as the caller's value may be gone before the statement runs.
        sqlite3_bind_blob(statement_, slot, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        // canConvert judges by type, not by content: an unsigned 7 is bound as the integer 7, and
        // a type with no way to an integer goes in as its text.
        if (value.isNull())
            sqlite3_bind_null(statement_, slot);
        else if (value.canConvert<qlonglong>() && typeOf(value) != QMetaType::QDateTime)
            sqlite3_bind_int64(statement_, slot, value.toLongLong());
        else
            bindText(slot, value.toString());
    }
}

void SqliteStatement::bind(int position, const ColumnValue &value)
{
    using Type = ColumnValue::Type;
    const int slot = position + 1;
    switch (value.type()) {
    case Type::Null:
        sqlite3_bind_null(statement_, slot);
        break;
    case Type::Boolean:
        sqlite3_bind_int(statement_, slot, value.boolean() ? 1 : 0);
        break;
    case Type::Integer:
        sqlite3_bind_int64(statement_, slot, value.integer());
        break;
    case Type::Float:
        sqlite3_bind_double(statement_, slot, value.number());
        break;
    case Type::Text:
        bindText(slot, value.text());
        break;
    case Type::DateTime:
        if (char *const out = textBuffer(slot, kSqliteDateTimeLength)) {
            formatSqliteDateTime(value.dateTime(), *reinterpret_cast<char(*)[kSqliteDateTimeLength]>(out));
            sqlite3_bind_text(statement_, slot, out, kSqliteDateTimeLength, SQLITE_STATIC);
        }
        break;
    case Type::Bytes:
        sqlite3_bind_blob(statement_, slot, value.bytes().constData(), int(value.bytes().size()), SQLITE_TRANSIENT);
        break;
    case Type::Other:
        // Takes the position, not the slot, since the other overload adds the 1 itself.
        bind(position, value.other());
        break;
    }
}

// Binds a value in the form the row holds it, without making a QString or QVariant. On false
// nothing was bound and the placeholder keeps its earlier value, so the caller has to bind it
// another way.
bool SqliteStatement::bindStored(int position, const RowValues &row, int column)
{
    RowValues::Stored value;
    if (!row.stored(column, value))
        return false;
    const int slot = position + 1;
    switch (value.type) {
    case RowValues::Stored::Type::Integer:
        sqlite3_bind_int64(statement_, slot, value.integer);
        break;
    case RowValues::Stored::Type::Float:
        sqlite3_bind_double(statement_, slot, value.number);
        break;
    case RowValues::Stored::Type::Text:
        if (char *const out = textBuffer(slot, value.length)) {
            std::memcpy(out, value.bytes, size_t(value.length));
            sqlite3_bind_text(statement_, slot, out, int(value.length), SQLITE_STATIC);
        }
        break;
    case RowValues::Stored::Type::Blob:
        sqlite3_bind_blob(statement_, slot, value.bytes, int(value.length), SQLITE_TRANSIENT);
        break;
    }
    return true;
}

int SqliteStatement::write()
{
    // One step carries out the whole write; a statement that answers with a row is accepted too,
    // and the reset drops what is left of it.
    const int rc = sqlite3_step(statement_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail();
    // This counts the rows of the handle's latest INSERT, UPDATE or DELETE; after a statement of
    // another kind it is still the older count.
    const int changed = sqlite3_changes(db_);
    // Resetting ends the write; the bound values stay, as every run binds
    // all placeholders anew.
    sqlite3_reset(statement_);
    return changed;
}

// Holds one row at a time, which lasts only for the call of each. That callback must not run this
// same statement, as it is still halfway through its result.
void SqliteStatement::readEach(const std::vector<int> &toRow, qsizetype width, const std::function<void(const RowValues &)> &each)
{
    // Reset however it ends, so that no read lock outlives the reading.
    struct Reset {
        sqlite3_stmt *statement;
        ~Reset() { sqlite3_reset(statement); }
    } reset{statement_};
    int rc;
    while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
        RowValues row(width);
        fillRow(row, toRow);
        each(row);
    }
    if (rc != SQLITE_DONE)
        fail();
}

// toRow[i] is the row's column for result column i, and a negative entry skips it: with {2, -1,
// 0}, result column 0 goes to column 2, 1 is dropped and 2 goes to column 0.
void SqliteStatement::fillRow(RowValues &row, const std::vector<int> &toRow)
{
    for (size_t i = 0; i < toRow.size(); ++i) {
        const int column = toRow[i];
        if (column < 0)
            continue;
        sqlite3_value *value = sqlite3_column_value(statement_, int(i));
        // Goes by the type of this very value, since SQLite may hold different types in one
        // column.
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            row.setInteger(column, sqlite3_value_int64(value));
            break;
        case SQLITE_FLOAT:
            row.setFloat(column, sqlite3_value_double(value));
            break;
        case SQLITE_TEXT:
            // SQLite's pointer is good only until the next step or reset.
            row.setText(column, reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
            break;
        case SQLITE_BLOB:
            row.setBlob(column, static_cast<const char *>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
            break;
        default:
            row.setNull(column);
        }
    }
}

// Adds to the rows already there; on failure those are cleared as well.
void SqliteStatement::readAll(const std::vector<int> &toRow, qsizetype width, std::vector<RowValues> &rows)
{
    int rc;
    while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
        // Kept as SQLite gives them: texts become QStrings only if read.
        fillRow(rows.emplace_back(width), toRow);
    }
    // A lookup that broke off half-way would undercount the rows: it fails.
    if (rc != SQLITE_DONE) {
        rows.clear();
        fail();
    }
    sqlite3_reset(statement_);
}

// Works without a step, as the names are known once the SQL is compiled. The index is that of
// toRow.
std::vector<QString> SqliteStatement::columnNames() const
{
    std::vector<QString> names;
    for (int i = 0; i < sqlite3_column_count(statement_); ++i)
        names.push_back(QString::fromUtf8(sqlite3_column_name(statement_, i)));
    return names;
}

// A null text becomes NULL, while an empty one is bound as a text of length 0.
void SqliteStatement::bindText(int slot, const QString &text)
{
    if (text.isNull()) {
        sqlite3_bind_null(statement_, slot);
        return;
    }
    // The database is UTF-8: converting here spares SQLite a conversion of
    // its own. The ASCII a text usually consists of is copied byte for byte.
    const qsizetype length = text.size();
    // One UTF-16 unit takes at most three bytes in UTF-8; a surrogate pair takes four for its two
    // units.
    char *const out = textBuffer(slot, length * 3);
    if (!out)
        return;
    const char16_t *const in = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype ascii = 0;
    while (ascii < length && in[ascii] < 0x80) {
        out[ascii] = char(in[ascii]);
        ++ascii;
    }
    // For "café" the buffer has 12 bytes, the loop stops at 3, the encoder adds two bytes for the
    // "é", and 5 are bound.
    const char *const end =
        ascii == length ? out + length : utf8Encoder_.appendToBuffer(out + ascii, QStringView(in + ascii, length - ascii));
    sqlite3_bind_text(statement_, slot, out, int(end - out), SQLITE_STATIC);
}

// Resizing may move the buffer an earlier bind still points to, so a caller that gets a pointer
// must bind the slot again before the next step.
char *SqliteStatement::textBuffer(int slot, qsizetype size)
{
    // No such placeholder: bound to Null, refused as any bind to it would be.
    if (slot < 1 || size_t(slot) > texts_.size()) {
        sqlite3_bind_null(statement_, slot);
        return nullptr;
    }
    QByteArray &buffer = texts_[size_t(slot - 1)];
    buffer.resize(size);
    return buffer.data();
}

} // namespace agi
