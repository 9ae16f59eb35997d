#pragma once

// The ODBC API. Windows' headers build on windows.h's types and take it to
// be included first; unixODBC's stand alone.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
