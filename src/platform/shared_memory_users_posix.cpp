#include "shared_memory_users.h"

#include <fcntl.h>
#include <unistd.h>

namespace agi {

namespace {
// SQLite's unix VFS: the eight WAL locks start at byte 120 of the index; the
// byte after them is the one every connection keeps a read lock on.
constexpr off_t kDeadManSwitch = 120 + 8;
} // namespace

std::optional<bool> othersUseWalIndex(const char *shmPath)
{
    const int fd = ::open(shmPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // F_GETLK reports locks of other processes only: this program's own
    // connection does not count.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kDeadManSwitch;
    probe.l_len = 1;
    const bool asked = ::fcntl(fd, F_GETLK, &probe) == 0;
    ::close(fd);
    if (!asked)
        return std::nullopt;
    return probe.l_type != F_UNLCK;
}

} // namespace agi
