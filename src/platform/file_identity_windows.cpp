#include "file_identity.h"

#include <string>

#include <windows.h>

namespace agi {

namespace {

// Opened for no access at all: a file another program holds open (as SQLite
// holds the database) can still be asked who it is. The path is UTF-8, as
// SQLite takes it: the ANSI code page cannot name every file
// (C:\Users\Renée\... on a system whose code page lacks the letter).
bool fileInformation(const char *path, BY_HANDLE_FILE_INFORMATION &info)
{
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (units <= 0)
        return false;
    std::wstring wide(size_t(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), units);
    const HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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
