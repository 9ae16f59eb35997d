#include "console_text.h"

#include <cstdio>
#include <string>

#include <windows.h>

namespace agi {

void writeText(std::FILE *stream, const QString &text)
{
    // A console shows UTF-8 bytes in its own code page (850 in a Dutch
    // one: "GeÃ¼pdatet"); its wide-character API shows every character.
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        const std::wstring wide = text.toStdWString();
        DWORD written = 0;
        WriteConsoleW(handle, wide.c_str(), DWORD(wide.size()), &written, nullptr);
        return;
    }
    // Redirected to a file or a pipe: UTF-8, as a script reads it.
    std::fputs(text.toUtf8().constData(), stream);
}

} // namespace agi
