#pragma once

#include <windows.h>

namespace agi {

// The console handler onStopRequest() installs: Ctrl-C and Ctrl-Break call
// the stop handler and return; closing the console, logging off and shutting
// down call it and then never return, as the process is ended by its own run.
BOOL WINAPI onConsoleEvent(DWORD event);

} // namespace agi
