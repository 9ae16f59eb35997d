// Runs a program in this console with the console's output code page set to
// 850 (a Dutch console's) for the time it runs, as "chcp 850" would.
//   code_page_850 PROGRAM [ARGUMENT...]
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t *argv[])
{
    if (argc < 2) {
        std::fputs("Gebruik: code_page_850 PROGRAMMA [ARGUMENT...]\n", stderr);
        return 2;
    }
    const UINT before = GetConsoleOutputCP();
    if (!SetConsoleOutputCP(850)) {
        std::fprintf(stderr, "de codetabel van de console is niet te zetten (%lu)\n", GetLastError());
        return 1;
    }
    std::wstring command;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            command += L' ';
        command += L'"';
        command += argv[i];
        command += L'"';
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "het programma start niet (%lu)\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::fprintf(stderr, "codetabel %u\n", GetConsoleOutputCP());
    SetConsoleOutputCP(before);
    return int(code);
}
