/*
 * Converts the text to UTF-8 and writes it to the stream as is, adding no newline.
 */
#include "console_text.h"

#include <cstdio>

namespace agi {

void writeText(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

} // namespace agi
