#include "file_identity.h"

#include <sys/stat.h>

namespace agi {

std::optional<FileIdentity> fileIdentity(const char *path)
{
    struct stat info {};
    if (::stat(path, &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

} // namespace agi
