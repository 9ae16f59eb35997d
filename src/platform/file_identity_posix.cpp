/*
 * Answers who a file is, and whether it was written, with one stat() call on its path per
 * question. HeldFileStamp keeps only the path and no descriptor, so each stamp() sees whatever
 * file is at that path by then.
 */
#include "file_identity.h"

#include <sys/stat.h>

namespace agi {

std::optional<FileIdentity> fileIdentity(const char *path)
{
    // stat() follows symbolic links, so a link has the identity of its target.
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
    // The write time is folded into one count of nanoseconds: 5 s and 7 ns become 5000000007.
    return FileStamp{FileIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)},
                     static_cast<unsigned long long>(info.st_size),
                     static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull
                         + static_cast<unsigned long long>(info.st_mtim.tv_nsec)};
}

HeldFileStamp::HeldFileStamp(const char *path) : path_(path) {}

HeldFileStamp::~HeldFileStamp() = default;

std::optional<FileStamp> HeldFileStamp::stamp() const
{
    return fileStamp(path_.c_str());
}

} // namespace agi
