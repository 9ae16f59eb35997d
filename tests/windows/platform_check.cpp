// The platform layer's Windows side, built with MinGW and run under Wine by
// scripts/check-windows: what the POSIX side's callers rely on.
#include "platform/file_identity.h"
#include "platform/console_event_windows.h"
#include "platform/process.h"

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

int passed = 0, failed = 0;

void check(bool holds, const char *what)
{
    (holds ? passed : failed) += 1;
    std::printf("%s: %s\n", holds ? "PASS" : "FAIL", what);
}

void noop() {}

volatile LONG stopsAsked = 0;
void countStop() { InterlockedIncrement(&stopsAsked); }

DWORD WINAPI closeConsole(void *)
{
    agi::onConsoleEvent(CTRL_CLOSE_EVENT);
    return 0;
}

} // namespace

int main()
{
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string first = std::string(folder) + "agi-check-een.txt";
    const std::string second = std::string(folder) + "agi-check-twee.txt";
    for (const std::string &path : {first, second}) {
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (file) {
            std::fputs("x", file);
            std::fclose(file);
        }
    }
    const auto one = agi::fileIdentity(first.c_str());
    const auto again = agi::fileIdentity(first.c_str());
    const auto other = agi::fileIdentity(second.c_str());
    check(one.has_value(), "a file has an identity");
    check(one && again && *one == *again, "the same file, the same identity");
    check(one && other && !(*one == *other), "another file, another identity");
    check(!agi::fileIdentity((std::string(folder) + "bestaat-niet.txt").c_str()), "no file, no identity");
    // A file replaced at its path is another file: what a swapped database looks like.
    DeleteFileA(first.c_str());
    MoveFileA(second.c_str(), first.c_str());
    const auto replaced = agi::fileIdentity(first.c_str());
    check(one && replaced && !(*one == *replaced), "a file replaced at the path is noticed");
    DeleteFileA(first.c_str());

    // A file held open as SQLite holds its database (read and write
    // sharing, no delete sharing) keeps its path: it cannot be deleted,
    // renamed or replaced; its held stamp follows what is written to it.
    const std::string held = std::string(folder) + "agi-check-vast.txt";
    const std::string spare = std::string(folder) + "agi-check-reserve.txt";
    for (const std::string &path : {held, spare}) {
        if (std::FILE *file = std::fopen(path.c_str(), "wb")) {
            std::fputs("x", file);
            std::fclose(file);
        }
    }
    const HANDLE asSqlite = CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    check(asSqlite != INVALID_HANDLE_VALUE, "a file held as SQLite holds it");
    {
        const agi::HeldFileStamp stamp(held.c_str());
        const auto before = stamp.stamp();
        check(!DeleteFileA(held.c_str()) && !MoveFileA(held.c_str(), (held + ".weg").c_str())
                  && !MoveFileExA(spare.c_str(), held.c_str(), MOVEFILE_REPLACE_EXISTING),
              "a file SQLite holds cannot be deleted, renamed or replaced");
        DWORD written = 0;
        WriteFile(asSqlite, "meer", 4, &written, nullptr);
        const auto after = stamp.stamp();
        check(before && after && before->identity == after->identity && after->size == 4 && !(*before == *after),
              "the held stamp follows what is written");
    }
    CloseHandle(asSqlite);
    DeleteFileA(held.c_str());
    DeleteFileA(spare.c_str());
    DeleteFileA((held + ".weg").c_str());

    // A name the ANSI code page may lack, given in UTF-8 as SQLite takes it.
    wchar_t wideFolder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, wideFolder);
    const std::wstring accented = std::wstring(wideFolder) + L"Ren\u00e9e-\u0141\u00f3d\u017a.txt";
    const HANDLE made = CreateFileW(accented.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (made != INVALID_HANDLE_VALUE)
        CloseHandle(made);
    char utf8[MAX_PATH * 4] = {};
    WideCharToMultiByte(CP_UTF8, 0, accented.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    check(made != INVALID_HANDLE_VALUE && agi::fileIdentity(utf8).has_value(), "a name beyond the code page, in UTF-8, is found");
    DeleteFileW(accented.c_str());

    // Ctrl-C asks the run to stop and returns; closing the console asks the
    // same and then waits, so that the run, not Windows, ends the process.
    agi::onStopRequest(&countStop);
    check(agi::onConsoleEvent(CTRL_C_EVENT) == TRUE && stopsAsked == 1, "Ctrl-C asks the run to stop");
    const HANDLE closing = CreateThread(nullptr, 0, &closeConsole, nullptr, 0, nullptr);
    for (int i = 0; i < 100 && stopsAsked < 2; ++i)
        Sleep(10);
    check(stopsAsked == 2, "closing the console asks the run to stop");
    check(WaitForSingleObject(closing, 500) == WAIT_TIMEOUT, "closing the console waits for the run to end the process");
    check(agi::onConsoleEvent(0x1234) == FALSE, "other console events are left to Windows");

    // These only have to run without failing.
    agi::onStopRequest(&noop);
    agi::disableCoreDumps();
    static_cast<void>(agi::stderrIsTerminal());
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
