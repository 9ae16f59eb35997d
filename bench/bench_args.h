#pragma once

// What every bench program does first with its arguments: --help prints the
// usage (exit 0), and an option it does not know is refused with the usage
// (exit 2), rather than taken as a file name to write to.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace bench {

inline void checkArguments(int argc, char *argv[], const char *usage, std::initializer_list<const char *> options = {})
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        if (arg[0] != '-' || arg[1] == '\0')
            continue;
        bool known = false;
        for (const char *option : options)
            known = known || std::strcmp(arg, option) == 0;
        if (!known) {
            std::fprintf(stderr, "Onbekende optie: %s\n%s", arg, usage);
            std::exit(2);
        }
    }
}

} // namespace bench
