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

} // namespace agi
