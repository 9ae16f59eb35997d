#pragma once

#include <QString>

#include <exception>

namespace agi {

// What went wrong, so that callers can react to a kind (the import run ends
// on an unreachable database but counts every other failure and goes on).
enum class ErrorKind {
    TypeMismatch,
    Overflow,
    SubscriptOutOfRange,
    File,
    LineTooLong,         // a source line beyond the limit, skipped whole
    Database,
    DatabaseNotFound,
    DatabaseUnreachable,
    StorageFailed,       // the database cannot write any more: its storage is full or failing
    Conflict,            // another session's concurrent work made this one fail; it may be tried again
    Busy,                // another program holds the lock the write needs, longer than the wait time
    FileSwapped,         // the database file was deleted, renamed or replaced while open; the run ends
    RowNotLocated,
    InvalidUse,
    // The chosen file is not what it takes to be read (a workbook that is
    // damaged, encrypted, old or no workbook; a file that is no text): the
    // message says why in the user's terms and is shown as it stands.
    SourceUnreadable,
};

// The one error type of the system: every step of the import can fail with it
// and the run catches it in one place.
class Error : public std::exception {
public:
    Error(ErrorKind kind, QString message);

    ErrorKind kind() const noexcept { return kind_; }
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    ErrorKind kind_;
    QString message_;
    QByteArray utf8_;
};

[[noreturn]] void throwTypeMismatch(const QString &text);
[[noreturn]] void throwOverflow();
[[noreturn]] void throwSubscriptOutOfRange();

} // namespace agi
