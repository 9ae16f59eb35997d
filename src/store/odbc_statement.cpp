/*
 * Runs one SQL statement straight on the ODBC API. execute() copies each value into its
 * placeholder's buffer, binds that buffer where the earlier binding no longer fits, and runs the
 * statement; rows are then read with fetchInto() or fetch(), and counts with the two rowsAffected
 * methods. The buffers must stay in place until the run, because the driver reads them only then.
 * A failed ODBC call that cannot be ignored goes through fail(), which throws. A result that was
 * opened has to be let go with close() before the next execute().
 */
#include "odbc_statement.h"

#include "value_access.h"

#include <QDateTime>

#include "odbc_api.h"

#include <cstring>

namespace agi {
namespace {

// Longer texts go as long data: SQL Server refuses an nvarchar over 4,000.
constexpr qsizetype kLongText = 4000;

// The buffer ends up exactly sizeof(T) long, because bindBuffer() takes the value's length from
// it. T has to be a type that memcpy may copy.
template <typename T>
void store(QByteArray &bytes, const T &value)
{
    bytes.resize(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
}

SQL_TIMESTAMP_STRUCT timestampOf(const QDateTime &when)
{
    SQL_TIMESTAMP_STRUCT stamp{};
    stamp.year = SQLSMALLINT(when.date().year());
    stamp.month = SQLUSMALLINT(when.date().month());
    stamp.day = SQLUSMALLINT(when.date().day());
    stamp.hour = SQLUSMALLINT(when.time().hour());
    stamp.minute = SQLUSMALLINT(when.time().minute());
    stamp.second = SQLUSMALLINT(when.time().second());
    // ODBC counts the fraction in nanoseconds: 456 milliseconds become 456000000.
    stamp.fraction = SQLUINTEGER(when.time().msec()) * 1000000u;
    return stamp;
}

} // namespace

// scrub_ is declared before statement_, so it is already filled when the handle is made with it.
// text_ has room for 4095 characters and a terminator per part.
OdbcStatement::OdbcStatement(SQLHDBC connection, const QString &sql, int timeoutSeconds, Scrub scrub, Run run)
    : scrub_(std::move(scrub)), statement_(SQL_HANDLE_STMT, connection, scrub_), text_(4096)
{
    // The driver gives up on a run after the wait time (FreeTDS does so itself).
    SQLSetStmtAttr(statement_.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0);
    // A direct statement is only remembered here, so a mistake in its SQL shows first in
    // execute().
    if (run == Run::Direct) {
        direct_ = sql;
        return;
    }
    const SQLRETURN rc = SQLPrepareW(statement_.get(), wide(sql), SQLINTEGER(sql.size()));
    if (!SQL_SUCCEEDED(rc))
        fail(rc);
}

// The cursor is closed so that the statement can run again after an error. That happens only once
// the exception exists: the diagnostics belong to the handle, and a further ODBC call on it would
// discard them.
void OdbcStatement::fail(SQLRETURN rc)
{
    try {
        statement_.fail(rc, scrub_);
    } catch (...) {
        SQLFreeStmt(statement_.get(), SQL_CLOSE);
        throw;
    }
}

// The import's own values. A Null, bytes and values of other types go the
// way of a QVariant.
void OdbcStatement::bindValue(SQLUSMALLINT position, const ColumnValue &value)
{
    using Type = ColumnValue::Type;
    // Positions count from 1, as in ODBC, and buffers_ from 0; execute() has made room for the
    // position beforehand.
    QByteArray &bytes = buffers_[position - 1].bytes;
    switch (value.type()) {
    case Type::Boolean:
        store(bytes, static_cast<unsigned char>(value.boolean() ? 1 : 0));
        bindBuffer(position, SQL_C_BIT, SQL_BIT);
        return;
    case Type::Integer:
        store(bytes, static_cast<SQLBIGINT>(value.integer()));
        bindBuffer(position, SQL_C_SBIGINT, SQL_BIGINT);
        return;
    case Type::Float:
        store(bytes, value.number());
        bindBuffer(position, SQL_C_DOUBLE, SQL_DOUBLE);
        return;
    case Type::DateTime:
        bindDateTime(position, value.dateTime());
        return;
    case Type::Text:
        bindText(position, value.text());
        return;
    case Type::Null:
    case Type::Bytes:
    case Type::Other:
        bindVariant(position, value.toVariant());
        return;
    }
}

// Types that ColumnValue has itself go back to bindValue(), so that they are bound in one way
// only; the others are bound here.
void OdbcStatement::bindVariant(SQLUSMALLINT position, const QVariant &value)
{
    const int type = typeOf(value);
    QByteArray &bytes = buffers_[position - 1].bytes;
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QDateTime:
        bindValue(position, ColumnValue::fromVariant(value));
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // The small integer types are all widened to 32 bits, so a placeholder given a short in
        // one run and an int in the next keeps its binding.
        store(bytes, static_cast<SQLINTEGER>(value.toInt()));
        bindBuffer(position, SQL_C_SLONG, SQL_INTEGER);
        return;
    // An unsigned value such as 4294967295 does not fit SQL_INTEGER, so it goes as 64 bits.
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        store(bytes, static_cast<SQLBIGINT>(value.toLongLong()));
        bindBuffer(position, SQL_C_SBIGINT, SQL_BIGINT);
        return;
    case QMetaType::Float:
        store(bytes, value.toDouble());
        bindBuffer(position, SQL_C_DOUBLE, SQL_DOUBLE);
        return;
    case QMetaType::QDate:
        // A date goes as a timestamp at the first moment of that day in local time.
        bindDateTime(position, value.toDate().startOfDay());
        return;
    case QMetaType::QByteArray:
        bytes = as<QByteArray>(value);
        // SQL Server's varbinary(n) ends at 8000 bytes, so 8001 bytes go as long data. An empty
        // value still declares size 1, as a size of 0 may be refused.
        bindBuffer(position, SQL_C_BINARY, bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY,
                   SQLULEN(qMax<qsizetype>(bytes.size(), 1)));
        return;
    default:
        bindText(position, value.toString(), isNullValue(value, type));
        return;
    }
}

void OdbcStatement::bindDateTime(SQLUSMALLINT position, const QDateTime &when)
{
    store(buffers_[position - 1].bytes, timestampOf(when));
    // To the millisecond, what SQL Server's datetime takes too.
    bindBuffer(position, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3);
}

void OdbcStatement::bindText(SQLUSMALLINT position, const QString &text, bool null)
{
    // The text goes into the room the buffer has, so that it stays where it
    // was bound; its declared size is rounded up, so that the next text of
    // about the same length is bound as it was (see bindBuffer).
    QByteArray &bytes = buffers_[position - 1].bytes;
    const qsizetype length = text.size() * qsizetype(sizeof(char16_t));
    SQLULEN declared = SQLULEN(qMax<qsizetype>(text.size(), 1));
    if (text.size() <= kLongText) {
        // Doubling from 16 gives 20 characters a declared size of 32; 3000 characters would reach
        // 4096 and are held to 4000. Longer texts skip this and declare their own length.
        SQLULEN rounded = 16;
        while (rounded < declared)
            rounded *= 2;
        declared = qMin<SQLULEN>(rounded, SQLULEN(kLongText));
    }
    // Room is reserved for the declared size, not the text's own, so a later text within that size
    // needs no new storage.
    bytes.reserve(qsizetype(declared) * qsizetype(sizeof(char16_t)));
    bytes.resize(length);
    if (length > 0)
        std::memcpy(bytes.data(), text.utf16(), size_t(length));
    bindBuffer(position, SQL_C_WCHAR, text.size() > kLongText ? SQL_WLONGVARCHAR : SQL_WVARCHAR, declared, 0, null);
}

void OdbcStatement::bindBuffer(SQLUSMALLINT position, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits,
                               bool null)
{
    Buffer &buffer = buffers_[position - 1];
    // Set on every run, even when the binding is kept, since the driver reads the length through
    // the pointer it was given. Texts of 20 and then 25 characters both declare 32, and only this
    // changes, from 40 to 50 bytes.
    buffer.indicator = null ? SQL_NULL_DATA : SQLLEN(buffer.bytes.size());
    if (null && buffer.bytes.isEmpty())
        buffer.bytes.resize(1);
    // A parameter bound as it was before, from the same place, is not bound
    // again: the driver reads the buffer and its length when the statement
    // runs. (FreeTDS prepares a statement anew whenever one of its
    // parameters is bound again: a round trip to let the old one go.)
    const Binding binding{cType, sqlType, size, digits, buffer.bytes.constData(), SQLLEN(buffer.bytes.capacity()), &buffer.indicator};
    // Storage that moved, or a buffers_ that grew, shows here as another data or indicator pointer
    // and leads to a new binding.
    if (buffer.bound && buffer.binding == binding)
        return;
    const SQLRETURN rc = SQLBindParameter(statement_.get(), position, SQL_PARAM_INPUT, cType, sqlType, size, digits, buffer.bytes.data(),
                                          binding.room, &buffer.indicator);
    if (!SQL_SUCCEEDED(rc)) {
        // What the driver holds is now unknown, so the next run must bind again even if everything
        // compares equal.
        buffer.bound = false;
        fail(rc);
    }
    buffer.binding = binding;
    buffer.bound = true;
}

// values needs an entry for each placeholder: with a shorter list the later parameters stay bound
// as in the run before.
void OdbcStatement::execute(const std::vector<ColumnValue> &values)
{
    if (buffers_.size() < values.size())
        buffers_.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        bindValue(SQLUSMALLINT(i + 1), values[i]);
    // An empty direct_ marks a prepared statement.
    const SQLRETURN rc = direct_.isEmpty() ? SQLExecute(statement_.get())
                                           : SQLExecDirectW(statement_.get(), wide(direct_), SQLINTEGER(direct_.size()));
    // An update or delete that matches no row may return SQL_NO_DATA, which is no failure.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        fail(rc);
}

qint64 OdbcStatement::rowsAffected()
{
    SQLLEN rows = 0;
    if (!SQL_SUCCEEDED(SQLRowCount(statement_.get(), &rows)))
        return 0;
    // A driver that does not know the count reports -1, which is passed on as it is.
    return rows;
}

qint64 OdbcStatement::rowsAffectedByAll()
{
    qint64 total = 0;
    for (;;) {
        SQLLEN rows = 0;
        // Unknown counts are left out of the sum: 1, -1 and 2 give 3.
        if (SQL_SUCCEEDED(SQLRowCount(statement_.get(), &rows)) && rows > 0)
            total += rows;
        // Later statements of a batch report their errors only when their result is reached, so
        // the loop has to run to the end.
        const SQLRETURN rc = SQLMoreResults(statement_.get());
        if (rc == SQL_NO_DATA)
            return total;
        if (!SQL_SUCCEEDED(rc))
            fail(rc);
    }
}

std::vector<QString> OdbcStatement::columnNames()
{
    std::vector<QString> names;
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement_.get(), &count)))
        return names;
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT length = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeColW(statement_.get(), i, name, SQLSMALLINT(std::size(name)), &length, &sqlType, &size, &digits, &nullable);
        // The length told is that of the whole name, even when it was cut: a name of 300
        // characters is read as its first 255.
        names.push_back(fromWide(name, qMin<qsizetype>(length, qsizetype(std::size(name)) - 1)));
    }
    return names;
}

QVariant OdbcStatement::readText(SQLUSMALLINT column, bool &isNull)
{
    QString text;
    isNull = false;
    for (;;) {
        SQLLEN got = 0;
        // Each further call on the same column gives the next part. A text of 5000 characters
        // comes as 4095, with more announced, and then 905 with SQL_SUCCESS.
        const SQLRETURN rc = SQLGetData(statement_.get(), column, SQL_C_WCHAR, text_.data(), SQLLEN(text_.size() * sizeof(char16_t)), &got);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            fail(rc);
        if (got == SQL_NULL_DATA) {
            isNull = true;
            return {};
        }
        // A part fills the buffer but for its terminator; the last part says its length.
        const qsizetype room = qsizetype(text_.size()) - 1;
        const qsizetype units = (got == SQL_NO_TOTAL || got / qsizetype(sizeof(char16_t)) > room) ? room : got / qsizetype(sizeof(char16_t));
        text.append(QStringView(text_.data(), units));
        if (rc == SQL_SUCCESS)
            break;
    }
    return text;
}

// Columns are read in rising order, which many drivers demand of SQLGetData. The table's column
// type, not the result's, picks the C type, and the driver converts.
bool OdbcStatement::fetchInto(RowValues &row, const std::vector<int> &toRow, const std::vector<ColumnInfo> &columns)
{
    const SQLRETURN fetched = SQLFetch(statement_.get());
    if (fetched == SQL_NO_DATA)
        return false;
    if (!SQL_SUCCEEDED(fetched))
        fail(fetched);
    for (size_t i = 0; i < toRow.size(); ++i) {
        const int target = toRow[i];
        if (target < 0)
            continue;
        const SQLUSMALLINT column = SQLUSMALLINT(i + 1);
        SQLLEN got = 0;
        SQLRETURN rc = SQL_SUCCESS;
        switch (columns[size_t(target)].type) {
        case ColumnType::Bit: {
            unsigned char bit = 0;
            rc = SQLGetData(statement_.get(), column, SQL_C_BIT, &bit, 0, &got);
            if (SQL_SUCCEEDED(rc) && got != SQL_NULL_DATA)
                row.set(target, ColumnValue(bit != 0));
            break;
        }
        case ColumnType::Integer: {
            SQLBIGINT whole = 0;
            rc = SQLGetData(statement_.get(), column, SQL_C_SBIGINT, &whole, 0, &got);
            if (SQL_SUCCEEDED(rc) && got != SQL_NULL_DATA)
                row.setInteger(target, whole);
            break;
        }
        case ColumnType::Float: {
            double number = 0;
            rc = SQLGetData(statement_.get(), column, SQL_C_DOUBLE, &number, 0, &got);
            if (SQL_SUCCEEDED(rc) && got != SQL_NULL_DATA)
                row.setFloat(target, number);
            break;
        }
        case ColumnType::DateTime: {
            SQL_TIMESTAMP_STRUCT stamp{};
            rc = SQLGetData(statement_.get(), column, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof stamp, &got);
            // The rest of a millisecond is cut off, not rounded: a fraction of 456789000 gives
            // 456.
            if (SQL_SUCCEEDED(rc) && got != SQL_NULL_DATA)
                // Read to the millisecond, as the column's type is compared.
                row.set(target, ColumnValue(QDateTime(QDate(stamp.year, stamp.month, stamp.day),
                                                      QTime(stamp.hour, stamp.minute, stamp.second, int(stamp.fraction / 1000000u)))));
            break;
        }
        default: {
            bool isNull = false;
            QVariant text = readText(column, isNull);
            if (!isNull)
                row.set(target, std::move(text));
            continue;
        }
        }
        if (!SQL_SUCCEEDED(rc))
            fail(rc);
        // For a Null the driver leaves the local variable at its starting value, so the cases
        // above test got first and no zero is stored in its place.
        if (got == SQL_NULL_DATA)
            row.setNull(target);
    }
    return true;
}

// Steps to the next row without any SQLGetData, enough to learn whether there is one.
bool OdbcStatement::fetch()
{
    const SQLRETURN fetched = SQLFetch(statement_.get());
    if (fetched == SQL_NO_DATA)
        return false;
    if (!SQL_SUCCEEDED(fetched))
        fail(fetched);
    return true;
}

// Only the cursor goes: the statement stays prepared and its parameters bound for the next run.
// Without an open cursor this does nothing.
void OdbcStatement::close()
{
    SQLFreeStmt(statement_.get(), SQL_CLOSE);
}

} // namespace agi
