#pragma once

#include <optional>

namespace agi {

// Whether a process other than this one has the SQLite WAL index at the path
// (the database's "-shm" file) open: every connection holds a read lock on
// its "dead man switch" byte for as long as it is open. None when that cannot
// be known here (Windows locks conflict with this process's own, so another
// user cannot be told from SQLite's handle in this program).
std::optional<bool> othersUseWalIndex(const char *shmPath);

} // namespace agi
