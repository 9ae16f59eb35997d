#pragma once

#include <QString>

#include <cstdio>

namespace agi {

// Writes text to the stream (stdout or stderr): to a console as the
// console's own characters (Windows: its wide-character API, whatever its
// code page), anywhere else as UTF-8 bytes.
void writeText(std::FILE *stream, const QString &text);

} // namespace agi
