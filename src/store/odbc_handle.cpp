/*
 * Gives each ODBC handle one owner and turns failed driver calls into typed errors. A failure is
 * read from the handle's diagnostic records, sorted into an error kind and thrown with its text
 * passed through the caller's scrub. Those records describe the latest call on the handle, so they
 * must be read before another call replaces them.
 */
#include "odbc_handle.h"

#include <QStringList>

#include "odbc_api.h"

#include <iterator>
#include <utility>

namespace agi {

// wide() and fromWide() only reinterpret pointers, so a wider SQLWCHAR has to stop the build.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));

OdbcDiagnostic diagnosticOf(SQLSMALLINT handleType, SQLHANDLE handle)
{
    OdbcDiagnostic diagnostic;
    QStringList texts;
    // A login failure says its cause in a later record ("Unable to connect",
    // then "server is unavailable"); three are plenty.
    for (SQLSMALLINT record = 1; record <= 3; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[2048] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text, SQLSMALLINT(std::size(text)), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        const QString stateText = fromWide(state, 5);
        // Later records add text only, so kindOf() sees their codes solely inside that text.
        if (record == 1) {
            diagnostic.state = stateText;
            diagnostic.native = QString::number(native);
        }
        // The driver reports the full message length even when it truncated the text: 3000 becomes
        // 2047 here, which keeps the read inside the buffer.
        const qsizetype shown = qMin<qsizetype>(length, qsizetype(std::size(text)) - 1);
        texts.append(QStringLiteral("[%1] %2").arg(stateText, fromWide(text, shown)));
    }
    diagnostic.text = texts.isEmpty() ? QStringLiteral("de ODBC-driver gaf geen melding") : texts.join(QStringLiteral("; "));
    return diagnostic;
}

ErrorKind kindOf(const OdbcDiagnostic &diagnostic)
{
    const QString &code = diagnostic.native;
    const QString &text = diagnostic.text;
    if (code == u"1205" || code == u"3960" || diagnostic.state == u"40001" || diagnostic.state == u"40P01"
        || text.contains(QStringLiteral("could not serialize access")) || text.contains(QStringLiteral("deadlock detected")))
        return ErrorKind::Conflict;
    // A lock another session held for longer than this session waits
    // (SQL Server's LOCK_TIMEOUT, PostgreSQL's lock_timeout).
    if (code == u"1222" || diagnostic.state == u"55P03")
        return ErrorKind::Busy;
    if (code == u"1105" || code == u"9002" || text.contains(QStringLiteral("No space left on device"))
        || text.contains(QStringLiteral("could not extend file")))
        return ErrorKind::StorageFailed;
    return ErrorKind::Database;
}

OdbcHandle::OdbcHandle(SQLSMALLINT type, SQLHANDLE parent, const Scrub &scrub) : type_(type)
{
    const SQLRETURN rc = SQLAllocHandle(type, parent, &handle_);
    if (SQL_SUCCEEDED(rc))
        return;
    handle_ = SQL_NULL_HANDLE;
    if (parent == SQL_NULL_HANDLE)
        throw Error(ErrorKind::DatabaseUnreachable, QStringLiteral("De ODBC-driverbeheerder kan niet worden gestart"));
    // A failed allocation leaves no handle to ask, so the diagnostics come from the parent: the
    // connection for a statement, the environment for a connection.
    const SQLSMALLINT parentType = type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
    const OdbcDiagnostic diagnostic = diagnosticOf(parentType, parent);
    throw Error(kindOf(diagnostic), scrub(diagnostic.text));
}

OdbcHandle::OdbcHandle(OdbcHandle &&other) noexcept
    : type_(other.type_), handle_(std::exchange(other.handle_, SQLHANDLE{}))
{
}

OdbcHandle &OdbcHandle::operator=(OdbcHandle &&other) noexcept
{
    if (this != &other) {
        reset();
        // The type changes only after reset(), which frees the old handle under its old type.
        type_ = other.type_;
        handle_ = std::exchange(other.handle_, SQLHANDLE{});
    }
    return *this;
}

void OdbcHandle::reset()
{
    // The member is nulled as the handle is passed on, so a repeated reset() frees nothing twice.
    if (handle_ != SQL_NULL_HANDLE)
        SQLFreeHandle(type_, std::exchange(handle_, SQLHANDLE{}));
}

void OdbcHandle::fail(SQLRETURN rc, const Scrub &scrub, ErrorKind kind) const
{
    if (rc == SQL_INVALID_HANDLE || handle_ == SQL_NULL_HANDLE)
        throw Error(kind, QStringLiteral("ongeldige ODBC-handle"));
    const OdbcDiagnostic diagnostic = diagnosticOf(type_, handle_);
    const ErrorKind found = kindOf(diagnostic);
    // The caller's kind replaces only the general Database: native error 1205 stays Conflict
    // whatever kind was passed.
    throw Error(found == ErrorKind::Database ? kind : found, scrub(diagnostic.text));
}

} // namespace agi
