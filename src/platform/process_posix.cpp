#include "process.h"

#include <csignal>
#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace agi {
namespace {

StopHandler stopHandler = nullptr;

void onSignal(int)
{
    if (stopHandler)
        stopHandler();
}

} // namespace

void disableCoreDumps()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // A core handler behind a pipe (systemd-coredump) ignores the limit;
    // a process that is not dumpable gets no core at all.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void onStopRequest(StopHandler handler)
{
    stopHandler = handler;
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void abandonProcess(const char *message, int exitCode)
{
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, std::strlen(message));
    ::_exit(exitCode);
}

} // namespace agi
