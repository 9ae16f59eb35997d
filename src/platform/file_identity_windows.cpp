#include "file_identity.h"

#include <windows.h>

namespace agi {

namespace {

// Opened for no access at all: a file another program holds open (as SQLite
// holds the database) can still be asked who it is. The path is in the ANSI
// code page, as QFile::encodeName gives it there.
bool fileInformation(const char *path, BY_HANDLE_FILE_INFORMATION &info)
{
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

} // namespace

std::optional<FileStamp> fileStamp(const char *path)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!fileInformation(path, info))
        return std::nullopt;
    return FileStamp{FileIdentity{info.dwVolumeSerialNumber,
                                  (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
                     (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                     (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32)
                         | info.ftLastWriteTime.dwLowDateTime};
}

std::optional<FileIdentity> fileIdentity(const char *path)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!fileInformation(path, info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace agi
