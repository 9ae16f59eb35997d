// bench-gen: writes a deterministic source file of N lines (default
// 1,000,000) with all 27 fields in realistic shapes, semicolon-separated,
// CR LF, Windows-1252.
//   bench-gen UITVOER [N] [--deels-gewijzigd]
// With --deels-gewijzigd, the same groups in the same order, each line with
// another value in a random half of its fields: an update pass over the
// plain file in which nearly every line changes another set of columns.

#include "bench_args.h"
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
    bench::checkArguments(argc, argv,
                          "Gebruik: bench-gen UITVOER [N] [--deels-gewijzigd]\nSchrijft N bronregels (standaard 1000000) naar UITVOER.\n",
                          {"--deels-gewijzigd"});
    if (argc < 2) {
        std::fputs("Gebruik: bench-gen UITVOER [N]\n", stderr);
        return 2;
    }
    const long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000000;
    const bool partlyChanged = argc > 3 && std::string(argv[3]) == "--deels-gewijzigd";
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

    // The fields after the group number, drawn from one sequence.
    char buffer[64];
    auto makeFields = [&](Sequence &draw, std::vector<std::string> &fields) {
        fields.clear();
        auto number = [&](const char *format, auto... values) {
            std::snprintf(buffer, sizeof buffer, format, values...);
            fields.emplace_back(buffer);
        };
        std::string description;
        for (int w = 0, words = 2 + int(draw.below(4)); w < words; ++w) {
            if (w)
                description += ' ';
            description += kWords[draw.below(sizeof kWords / sizeof *kWords)];
        }
        fields.push_back(description);
        std::string codes;
        for (int c = 0, n = int(draw.below(4)); c < n; ++c) {
            std::snprintf(buffer, sizeof buffer, "%s%c%c%03u", c ? "," : "", 'A' + draw.below(26), 'A' + draw.below(26),
                          draw.below(1000));
            codes += buffer;
        }
        fields.push_back(codes);
        const char *brand = kBrands[draw.below(sizeof kBrands / sizeof *kBrands)];
        fields.emplace_back(brand);
        fields.push_back(std::string(brand).substr(0, 4));
        number("%u", 1 + draw.below(40));
        number("%u.%u", draw.below(40), draw.below(100));
        for (int ledger = 0; ledger < 6; ++ledger)
            number("%u", 8000 + draw.below(2000));
        number("%u.%u", 5 + draw.below(40), draw.below(10));
        number("%u", 1 + draw.below(60));
        number("%u", 100 + draw.below(900));
        number("%u dagen", 30 * (1 + draw.below(12)));
        number("%u", 1 + draw.below(9));
        for (int flag = 0; flag < 9; ++flag)
            fields.emplace_back(kYesNo[draw.below(sizeof kYesNo / sizeof *kYesNo)]);
    };

    Sequence other, pick;
    other.state = 0xD1B54A32D192ED03ULL;
    pick.state = 0x2545F4914F6CDD1DULL;
    std::vector<std::string> fields, otherFields;
    std::string line;
    for (long i = 0; i < count; ++i) {
        makeFields(random, fields);
        if (partlyChanged) {
            makeFields(other, otherFields);
            for (size_t f = 0; f < fields.size(); ++f) {
                if (pick.below(2))
                    fields[f] = otherFields[f];
            }
        }
        std::snprintf(buffer, sizeof buffer, "%u", numbers[size_t(i)]);
        line = buffer;
        for (const std::string &field : fields) {
            line += ';';
            line += field;
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
