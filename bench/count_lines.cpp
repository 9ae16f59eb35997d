// bench-count-lines: counts a file's lines as the preview's "Aantal regels" does.
//   bench-count-lines BESTAND

#include "bench_args.h"
#include "source/line_reader.h"
#include "values/error.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    bench::checkArguments(argc, argv, "Gebruik: bench-count-lines BESTAND\nTelt de regels van het bestand zoals de import ze telt.\n");
    if (argc != 2) {
        std::fputs("Gebruik: bench-count-lines BESTAND\n", stderr);
        return 2;
    }
    try {
        std::printf("%lld\n", static_cast<long long>(agi::countLines(QString::fromLocal8Bit(argv[1]))));
    } catch (const agi::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
