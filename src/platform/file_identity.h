#pragma once

#include <optional>
#include <string>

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

// The stamp of an SQLite database file its connection holds open, read for
// every write. Elsewhere the path is asked each time: a file can be moved
// away or replaced at its path while it is open. On Windows SQLite holds
// the file without delete sharing, so that while it is open Windows refuses
// every other program's delete, rename or replacement of it: the path keeps
// naming the file, and only its content can change, which its size and
// write time show. There the file is asked through a handle of its own,
// opened once, without an open and a close for every write (which a
// virus scanner may watch, and for which Wine was seen to keep a
// descriptor each while the process held a lock on the file).
class HeldFileStamp {
public:
    explicit HeldFileStamp(const char *path);
    ~HeldFileStamp();
    HeldFileStamp(const HeldFileStamp &) = delete;
    HeldFileStamp &operator=(const HeldFileStamp &) = delete;

    std::optional<FileStamp> stamp() const;

private:
    std::string path_;
    void *handle_ = nullptr; // Windows: the file's own handle, when it could be opened
};

} // namespace agi
