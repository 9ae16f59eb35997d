#include "process.h"

#include <cstdio>
#include <cstring>

#include <io.h>
#include <windows.h>

namespace agi {
namespace {

StopHandler stopHandler = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (stopHandler)
            stopHandler();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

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
