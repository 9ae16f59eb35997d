#pragma once

#include <optional>

namespace agi {

// What tells one file from another at the same path: the device and the
// file's number on it (inode; on Windows the volume serial and file index).
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long file = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The identity of the file at the path, in the file system's own encoding
// (QFile::encodeName); none when there is no such file or it cannot be
// looked at.
std::optional<FileIdentity> fileIdentity(const char *path);

} // namespace agi
