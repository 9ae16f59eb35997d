// bench-gen: writes a deterministic source file of N lines (default
// 1,000,000) with all 27 fields in realistic shapes, semicolon-separated,
// CR LF, Windows-1252.
//   bench-gen UITVOER [N]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A small, fixed pseudo-random sequence, the same on every machine.
struct Sequence {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::uint32_t next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(state >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// Windows-1252 bytes: \xE9 é, \xEB ë, \xFC ü, \xEF ï (not in the allowed set), \xE8 è.
const char *const kWords[] = {"Zomerbanden", "Winterbanden", "Velgen", "Fietsbanden", "Binnenbanden", "Motorolie",
                              "Remblokken", "Remschijven", "Accu's", "Ruitenwissers", "Cr\xE8me", "Caf\xE9", "Na\xEF" "ef",
                              "Ge\xEB" "xporteerd", "Br\xFC" "ckner", "Poetsmiddel", "Gereedschap", "Dakdragers",
                              "Sneeuwkettingen", "Ventielen", "Wieldoppen", "Verlichting", "Navigatie", "Sloten",
                              "Pedalen", "\"outlet\"", "&", "Premium", "Budget", "Pro", "Zuid-Holland", "Fa\xE7" "ade"};
const char *const kBrands[] = {"Michelin", "Continental", "Vredestein", "Pirelli", "Bridgestone", "Goodyear",
                               "Hankook", "Bosch", "Varta", "Castrol", "Philips", "Brembo", "Schwalbe", "M\xE9nard"};
const char *const kYesNo[] = {"Ja", "Nee", "J", "N", "ja", "nee", "1", "0", "Yes", "No", "TRUE", "false", ""};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs("Gebruik: bench-gen UITVOER [N]\n", stderr);
        return 2;
    }
    const long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000000;
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out || count <= 0) {
        std::perror(argv[1]);
        return 1;
    }
    Sequence random;
    std::vector<std::uint32_t> numbers(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i)
        numbers[size_t(i)] = std::uint32_t(i + 1);
    for (long i = count - 1; i > 0; --i)
        std::swap(numbers[size_t(i)], numbers[random.below(std::uint32_t(i + 1))]);

    std::string line;
    char buffer[64];
    for (long i = 0; i < count; ++i) {
        line.clear();
        auto field = [&](const std::string &text) {
            line += text;
            line += ';';
        };
        auto number = [&](const char *format, auto... values) {
            std::snprintf(buffer, sizeof buffer, format, values...);
            field(buffer);
        };
        number("%u", numbers[size_t(i)]);
        std::string description;
        for (int w = 0, words = 2 + int(random.below(4)); w < words; ++w) {
            if (w)
                description += ' ';
            description += kWords[random.below(sizeof kWords / sizeof *kWords)];
        }
        field(description);
        std::string codes;
        for (int c = 0, n = int(random.below(4)); c < n; ++c) {
            std::snprintf(buffer, sizeof buffer, "%s%c%c%03u", c ? "," : "", 'A' + random.below(26), 'A' + random.below(26),
                          random.below(1000));
            codes += buffer;
        }
        field(codes);
        const char *brand = kBrands[random.below(sizeof kBrands / sizeof *kBrands)];
        field(brand);
        field(std::string(brand).substr(0, 4));
        number("%u", 1 + random.below(40));
        number("%u.%u", random.below(40), random.below(100));
        for (int ledger = 0; ledger < 6; ++ledger)
            number("%u", 8000 + random.below(2000));
        number("%u.%u", 5 + random.below(40), random.below(10));
        number("%u", 1 + random.below(60));
        number("%u", 100 + random.below(900));
        number("%u dagen", 30 * (1 + random.below(12)));
        number("%u", 1 + random.below(9));
        for (int flag = 0; flag < 9; ++flag)
            field(kYesNo[random.below(sizeof kYesNo / sizeof *kYesNo)]);
        line.back() = '\r';
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
