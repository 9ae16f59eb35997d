#pragma once

namespace agi {

// Stops the operating system from writing a core dump of this process: the
// memory of a running import holds the database password.
void disableCoreDumps();

// Calls handler when the user or the system asks the process to stop
// (Ctrl-C, SIGTERM; on Windows also closing the console). The handler runs
// where only async-signal-safe work is allowed: it sets a flag, or ends the
// process with abandonProcess().
using StopHandler = void (*)();
void onStopRequest(StopHandler handler);

// Whether standard error is a terminal (progress is shown only there).
bool stderrIsTerminal();

// Writes the message to standard error and ends the process at once with
// the exit code, running nothing else; safe inside a stop handler.
[[noreturn]] void abandonProcess(const char *message, int exitCode);

} // namespace agi
