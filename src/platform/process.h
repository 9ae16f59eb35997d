#pragma once

namespace agi {

// Stops the operating system from writing a core dump of this process: the
// memory of a running import holds the database password.
void disableCoreDumps();

} // namespace agi
