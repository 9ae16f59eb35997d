#include "shared_memory_users.h"

namespace agi {

std::optional<bool> othersUseWalIndex(const char *)
{
    // A lock of this program's own SQLite handle and one of another program
    // look alike from here.
    return std::nullopt;
}

} // namespace agi
