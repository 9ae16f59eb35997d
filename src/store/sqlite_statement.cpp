#include "sql_statement.h"
#include "value_access.h"

#include "values/error.h"

#include <QSqlDriver>
#include <QStringEncoder>

#include <sqlite3.h>

#include <cstring>

namespace agi {
namespace {

class SqliteStatement : public SqlStatement {
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *statement)
        : db_(db), statement_(statement), texts_(size_t(sqlite3_bind_parameter_count(statement)))
    {
    }
    ~SqliteStatement() override { sqlite3_finalize(statement_); }

    void bind(int position, const QVariant &value) override
    {
        // The values come from our own conversions, so their types are few
        // and known; reading them directly skips QVariant's conversion machinery.
        const int slot = position + 1;
        const void *data = value.constData();
        switch (typeOf(value)) {
        case QMetaType::UnknownType:
            sqlite3_bind_null(statement_, slot);
            break;
        case QMetaType::Bool:
            sqlite3_bind_int(statement_, slot, *static_cast<const bool *>(data) ? 1 : 0);
            break;
        case QMetaType::Int:
            sqlite3_bind_int64(statement_, slot, *static_cast<const int *>(data));
            break;
        case QMetaType::LongLong:
            sqlite3_bind_int64(statement_, slot, *static_cast<const qlonglong *>(data));
            break;
        case QMetaType::Double:
            sqlite3_bind_double(statement_, slot, *static_cast<const double *>(data));
            break;
        case QMetaType::QString:
            bindText(slot, *static_cast<const QString *>(data));
            break;
        case QMetaType::QByteArray: {
            const QByteArray &bytes = *static_cast<const QByteArray *>(data);
            sqlite3_bind_blob(statement_, slot, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            if (value.isNull())
                sqlite3_bind_null(statement_, slot);
            else if (value.canConvert<qlonglong>() && typeOf(value) != QMetaType::QDateTime)
                sqlite3_bind_int64(statement_, slot, value.toLongLong());
            else
                bindText(slot, value.toString());
        }
    }

    bool bindStored(int position, const RowValues &row, int column) override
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

    bool exec() override
    {
        error_.clear();
        sqlite3_reset(statement_);
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) {
            pendingRow_ = true;
            return true;
        }
        pendingRow_ = false;
        if (rc == SQLITE_DONE) {
            changes_ = sqlite3_changes(db_);
            return true;
        }
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_reset(statement_);
        return false;
    }

    bool next() override
    {
        // The first row came with exec(); each later one takes a step.
        if (pendingRow_) {
            pendingRow_ = false;
            onRow_ = true;
            return true;
        }
        if (!onRow_)
            return false;
        const int rc = sqlite3_step(statement_);
        onRow_ = rc == SQLITE_ROW;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        return onRow_;
    }

    QVariant value(int column) const override
    {
        switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER:
            return qlonglong(sqlite3_column_int64(statement_, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement_, column);
        case SQLITE_TEXT:
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement_, column)),
                                     sqlite3_column_bytes(statement_, column));
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement_, column)),
                              sqlite3_column_bytes(statement_, column));
        default:
            return {};
        }
    }

    void readRow(const std::vector<int> &toRow, RowValues &row) const override
    {
        // Kept as SQLite gives them: texts become QStrings only if read. The
        // column's value object is read directly, a third of the calls of
        // reading it column by column; it is unprotected, which is safe as
        // a connection is only ever used by one thread.
        for (size_t i = 0; i < toRow.size(); ++i) {
            const int column = toRow[i];
            if (column < 0)
                continue;
            sqlite3_value *value = sqlite3_column_value(statement_, int(i));
            switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER:
                row.setInteger(column, sqlite3_value_int64(value));
                break;
            case SQLITE_FLOAT:
                row.setFloat(column, sqlite3_value_double(value));
                break;
            case SQLITE_TEXT: {
                const char *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
                row.setText(column, text, sqlite3_value_bytes(value));
                break;
            }
            case SQLITE_BLOB: {
                const char *bytes = static_cast<const char *>(sqlite3_value_blob(value));
                row.setBlob(column, bytes, sqlite3_value_bytes(value));
                break;
            }
            default:
                row.setNull(column);
            }
        }
    }

    void bindText(int slot, const QString &text)
    {
        if (text.isNull()) {
            sqlite3_bind_null(statement_, slot);
            return;
        }
        // The database is UTF-8: converting here spares SQLite a conversion
        // of its own. The ASCII a text usually begins with, or consists of,
        // is copied byte for byte.
        const qsizetype length = text.size();
        char *const out = textBuffer(slot, length * 3);
        if (!out)
            return;
        const char16_t *const in = reinterpret_cast<const char16_t *>(text.constData());
        qsizetype ascii = 0;
        while (ascii < length && in[ascii] < 0x80) {
            out[ascii] = char(in[ascii]);
            ++ascii;
        }
        const char *const end =
            ascii == length ? out + length : utf8Encoder_.appendToBuffer(out + ascii, QStringView(in + ascii, length - ascii));
        sqlite3_bind_text(statement_, slot, out, int(end - out), SQLITE_STATIC);
    }

    // The placeholder's own buffer, of at least size bytes, for a text that
    // SQLite then reads without a copy of its own: it stays as it is until
    // the placeholder is bound again, and lives as long as the statement.
    // Null, with the placeholder bound to Null, when there is no such
    // placeholder (refused as any bind to it would be).
    char *textBuffer(int slot, qsizetype size)
    {
        if (slot < 1 || size_t(slot) > texts_.size()) {
            sqlite3_bind_null(statement_, slot);
            return nullptr;
        }
        QByteArray &buffer = texts_[size_t(slot - 1)];
        buffer.resize(size);
        return buffer.data();
    }

    QStringList columnNames() const override
    {
        QStringList names;
        for (int i = 0; i < sqlite3_column_count(statement_); ++i)
            names.append(QString::fromUtf8(sqlite3_column_name(statement_, i)));
        return names;
    }

    int rowsAffected() const override { return changes_; }

    void finish() override
    {
        // Resetting ends the statement's read or write; the bound values
        // stay, as every run of a statement binds all of its placeholders anew.
        sqlite3_reset(statement_);
        pendingRow_ = onRow_ = false;
    }

    QString error() const override { return error_; }

private:
    sqlite3 *db_;
    sqlite3_stmt *statement_;
    bool pendingRow_ = false;
    bool onRow_ = false;
    int changes_ = 0;
    QString error_;
    std::vector<QByteArray> texts_; // the UTF-8 bound to each placeholder, by its number - 1
    QStringEncoder utf8Encoder_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

} // namespace

std::unique_ptr<SqlStatement> prepareSqliteStatement(QSqlDatabase &database, const QString &sql)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    sqlite3 *db = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(handle.data())
                                                                                  : nullptr;
    if (!db)
        return prepareQtStatement(database, sql);
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        throw Error(ErrorKind::Database, why);
    }
    return std::make_unique<SqliteStatement>(db, statement);
}

} // namespace agi
