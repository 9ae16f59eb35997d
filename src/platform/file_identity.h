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

// The identity of the file at the path, given as libraryPath() gives it
// (UTF-8 on Windows, the file system's own encoding elsewhere); none when
// there is no such file or it cannot be looked at.
std::optional<FileIdentity> fileIdentity(const char *path);

// A file's identity with what changes when its content is written: its size
// and the time of its last write (as precise as the file system keeps it).
struct FileStamp {
    FileIdentity identity;
    unsigned long long size = 0;
    unsigned long long modified = 0;
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file at the path, read at once; none when there is no such file.
std::optional<FileStamp> fileStamp(const char *path);

} // namespace agi
