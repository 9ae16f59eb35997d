#pragma once

#include "values/error.h"

#include <QString>

#include <functional>

#include "odbc_api.h"

namespace agi {

// What a failed ODBC call left in the diagnostics: the first record's
// SQLSTATE and the driver's own error number, and the text of every record
// (up to a few), each with its state in front ("[40001] ...").
struct OdbcDiagnostic {
    QString state;
    QString native;
    QString text;
};
OdbcDiagnostic diagnosticOf(SQLSMALLINT handleType, SQLHANDLE handle);

// What a driver's error means for the run: a concurrent session's
// serialization failure or deadlock may be tried again; a full or failing
// storage stops every later write too. SQL Server reports these by number,
// PostgreSQL by state and text.
ErrorKind kindOf(const OdbcDiagnostic &diagnostic);

// Takes the password out of a driver's message before anyone sees it.
using Scrub = std::function<QString(const QString &)>;

// One ODBC handle (environment, connection or statement), freed with its
// owner. Every call on it that fails goes through fail(), the one error path.
class OdbcHandle {
public:
    OdbcHandle() = default;
    // Allocates a handle of this type under parent (SQL_NULL_HANDLE for an environment).
    OdbcHandle(SQLSMALLINT type, SQLHANDLE parent, const Scrub &scrub);
    ~OdbcHandle() { reset(); }
    OdbcHandle(OdbcHandle &&other) noexcept;
    OdbcHandle &operator=(OdbcHandle &&other) noexcept;
    OdbcHandle(const OdbcHandle &) = delete;
    OdbcHandle &operator=(const OdbcHandle &) = delete;

    SQLHANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
    void reset();

    // Throws what the driver said about the last call on this handle, as
    // an Error of the kind it means.
    [[noreturn]] void fail(SQLRETURN rc, const Scrub &scrub, ErrorKind kind = ErrorKind::Database) const;
    // Fails unless rc is a success.
    void check(SQLRETURN rc, const Scrub &scrub) const
    {
        if (!SQL_SUCCEEDED(rc))
            fail(rc, scrub);
    }

private:
    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// A QString as the wide text the ODBC API takes (SQLWCHAR is two bytes on
// every ODBC this tool meets: unixODBC, iODBC in its UTF-16 build, Windows).
inline SQLWCHAR *wide(const QString &text)
{
    return const_cast<SQLWCHAR *>(reinterpret_cast<const SQLWCHAR *>(text.utf16()));
}
inline QString fromWide(const SQLWCHAR *text, qsizetype length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length);
}

} // namespace agi
