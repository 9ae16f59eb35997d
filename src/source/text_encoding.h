#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace agi {

// How many bytes of a file's beginning its code page is judged by.
inline constexpr qsizetype kEncodingHeadBytes = 64 * 1024;

// The code page a text file is in, judged by its first bytes: a byte-order
// mark says it (UTF-8, UTF-16LE, UTF-16BE); bytes beyond ASCII that are
// all valid UTF-8 are UTF-8 (no single-byte code page writes such pairs
// by chance); anything else is in the fallback code page. A sequence cut
// off at the end of the head is not held against UTF-8.
QByteArray recogniseEncoding(QByteArrayView head, const QByteArray &fallback);

// The code page a byte-order mark at the head names; empty without one.
QByteArray markedEncoding(QByteArrayView head);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates); a sequence cut off at the very end counts as well-formed
// only when cutEndAllowed.
bool validUtf8(QByteArrayView bytes, bool cutEndAllowed = false);

// Whether the head holds a byte beyond ASCII (only then does the code page
// change what is read).
bool hasNonAscii(QByteArrayView head);

} // namespace agi
