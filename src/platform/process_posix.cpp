#include "process.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace agi {

void disableCoreDumps()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // A core handler behind a pipe (systemd-coredump) ignores the limit;
    // a process that is not dumpable gets no core at all.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace agi
