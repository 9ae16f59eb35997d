#include "process.h"
#include "console_event_windows.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <io.h>
#include <windows.h>

namespace agi {
namespace {

StopHandler stopHandler = nullptr;

} // namespace

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (stopHandler)
            stopHandler();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Windows ends the process as soon as this returns (or after a few
        // seconds): it waits here, so that the run stops at its next refresh
        // point and ends the process itself with its counters written, as it
        // does on SIGTERM.
        if (!stopHandler)
            return FALSE;
        stopHandler();
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

void disableCoreDumps()
{
    // No crash dialog and no Windows Error Reporting dump of the process memory.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

void onStopRequest(StopHandler handler)
{
    stopHandler = handler;
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

void abandonProcess(const char *message, int exitCode)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, DWORD(std::strlen(message)), &written, nullptr);
    ExitProcess(UINT(exitCode));
}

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
