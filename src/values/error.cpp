/*
 * Builds errors that hold their message as both QString and UTF-8, and throws three kinds with
 * Dutch texts.
 */
#include "error.h"

namespace agi {

// utf8_ converts message_, since message is moved from by then; message_ must stay declared before
// utf8_.
Error::Error(ErrorKind kind, QString message)
    : kind_(kind), message_(std::move(message)), utf8_(message_.toUtf8())
{
}

void throwTypeMismatch(const QString &text)
{
    // Quotes only the first 80 characters, so a huge cell cannot flood the message.
    throw Error(ErrorKind::TypeMismatch, QStringLiteral("Type komt niet overeen: \"%1\" is geen getal").arg(text.left(80)));
}

void throwOverflow()
{
    throw Error(ErrorKind::Overflow, QStringLiteral("Overloop: de waarde past niet"));
}

void throwSubscriptOutOfRange()
{
    throw Error(ErrorKind::SubscriptOutOfRange, QStringLiteral("Index buiten bereik: de regel heeft die kolom niet"));
}

} // namespace agi
