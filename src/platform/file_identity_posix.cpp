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

std::optional<FileStamp> fileStamp(const char *path)
{
    struct stat info {};
    if (::stat(path, &info) != 0)
        return std::nullopt;
    return FileStamp{FileIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)},
                     static_cast<unsigned long long>(info.st_size),
                     static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull
                         + static_cast<unsigned long long>(info.st_mtim.tv_nsec)};
}

} // namespace agi
