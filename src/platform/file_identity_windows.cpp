#include "file_identity.h"

#include <string>

#include <windows.h>

namespace agi {

namespace {

// Opened for no access at all: a file another program holds open (as SQLite
// holds the database) can still be asked who it is. The path is UTF-8, as
// SQLite takes it: the ANSI code page cannot name every file
// (C:\Users\Renée\... on a system whose code page lacks the letter).
HANDLE openForInformation(const char *path)
{
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (units <= 0)
        return INVALID_HANDLE_VALUE;
    std::wstring wide(size_t(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), units);
    // Every kind of sharing: the handle keeps no other program from anything.
    return CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool fileInformation(const char *path, BY_HANDLE_FILE_INFORMATION &info)
{
    const HANDLE file = openForInformation(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    return FileStamp{FileIdentity{info.dwVolumeSerialNumber,
                                  (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
                     (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                     (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32)
                         | info.ftLastWriteTime.dwLowDateTime};
}

} // namespace

std::optional<FileStamp> fileStamp(const char *path)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!fileInformation(path, info))
        return std::nullopt;
    return stampOf(info);
}

std::optional<FileIdentity> fileIdentity(const char *path)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!fileInformation(path, info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

HeldFileStamp::HeldFileStamp(const char *path) : path_(path)
{
    const HANDLE file = openForInformation(path);
    if (file != INVALID_HANDLE_VALUE)
        handle_ = file;
}

HeldFileStamp::~HeldFileStamp()
{
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
}

std::optional<FileStamp> HeldFileStamp::stamp() const
{
    if (!handle_)
        return fileStamp(path_.c_str());
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(static_cast<HANDLE>(handle_), &info))
        return std::nullopt;
    return stampOf(info);
}

} // namespace agi
