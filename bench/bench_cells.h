#pragma once
// What the bench references do to a source line before any database work.

#include <string>
#include <string_view>
#include <vector>

// The line without its line end, cut at every ";".
inline void splitBenchLine(std::string_view line, std::vector<std::string_view> &cells)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    cells.clear();
    for (size_t start = 0;;) {
        const size_t end = line.find(';', start);
        cells.push_back(line.substr(start, end == line.npos ? line.npos : end - start));
        if (end == line.npos)
            break;
        start = end + 1;
    }
}

// The 27 fields' columns, in the catalogue's order (the generator's cells).
inline constexpr const char *kBenchColumns[27] = {
    "artg_Artikelgroep", "artg_Omschrijving", "artg_AldocLeverancierskode", "artg_Merk", "artg_Merkkode",
    "artg_Assortimentsgroep", "artg_Inkoopkorting", "artg_GrtbkrekOmzet", "artg_GrtbkrekOmzetBtwLaag",
    "artg_GrtbkrekOmzetBtwNul", "artg_GrtbkrekVoorraad", "artg_GrtbkrekNietVoorraad", "artg_GrtbkrekKostprijsVerkopen",
    "artg_MinimumWinstmarge", "artg_Webgroep", "artg_BandenVoorkeursLev", "artg_BestOrdLaatsteVerkoopDagenAG",
    "artg_BestOrdLaatsteVanafPopkodeAG", "artg_NietInBudget", "artg_DirectBestellen", "artg_TonenInExterneWebshop",
    "artg_IsBandengroep", "artg_ExternePrijsafspraakNegeren", "artg_AlleenPrijsUpdate", "artg_GroepOverslaanCAB",
    "artg_AanmakenArtNietVoorkeurslevCAB", "artg_ActieprijzenAanmakenCAB"};

// The yes words the bench generator writes, and a few more.
inline bool isYes(std::string_view cell)
{
    return cell == "Ja" || cell == "ja" || cell == "J" || cell == "1" || cell == "Yes" || cell == "TRUE";
}

// The text fields' columns, in characters, by cell: description, codes,
// brand, brand code (cells 1 to 4).
inline constexpr size_t kBenchTextLengths[5] = {0, 50, 200, 50, 10};

// A text cell as the import stores it, in Windows-1252 bytes (one byte per
// character): cut at the column's length first, then every character outside
// the allowed set dropped. The allowed set lies below U+0100, where
// Windows-1252 and Unicode agree but for 0x80 to 0x9F, none of which it holds.
inline void cleanBenchText(std::string_view cell, size_t length, std::string &out)
{
    static const auto allowed = [] {
        struct Table {
            bool on[256] = {};
        } table;
        const char *ascii = " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^()-_+=[]{};:<>,./?|\\~`";
        for (const char *c = ascii; *c; ++c)
            table.on[static_cast<unsigned char>(*c)] = true;
        for (unsigned char c : {0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xC4, 0xC5, 0xC9, 0xE6, 0xC6,
                                0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xE1, 0xED, 0xF3, 0xFA})
            table.on[c] = true;
        return table;
    }();
    out.clear();
    for (unsigned char c : cell.substr(0, length)) {
        if (allowed.on[c])
            out += char(c);
    }
}

// The codes of a codes cell, each without blanks around it; empty ones left out.
inline void splitBenchCodes(std::string_view codes, std::vector<std::string_view> &out)
{
    out.clear();
    for (size_t start = 0; start <= codes.size();) {
        size_t end = codes.find(',', start);
        if (end == codes.npos)
            end = codes.size();
        std::string_view code = codes.substr(start, end - start);
        while (!code.empty() && code.front() == ' ')
            code.remove_prefix(1);
        while (!code.empty() && code.back() == ' ')
            code.remove_suffix(1);
        if (!code.empty())
            out.push_back(code);
        start = end + 1;
    }
}

// The stored codes extended by the line's, as the import's update does: only
// the codes not present yet are added; false when every one was present.
inline bool extendBenchCodes(std::string_view stored, std::string_view line, std::string &out)
{
    std::vector<std::string_view> present, added;
    splitBenchCodes(stored, present);
    splitBenchCodes(line, added);
    std::string missing;
    for (std::string_view code : added) {
        bool found = false;
        for (std::string_view have : present)
            found = found || have == code;
        if (found)
            continue;
        if (!missing.empty())
            missing += ',';
        missing += code;
        present.push_back(code);
    }
    if (missing.empty())
        return false;
    out.assign(stored);
    if (stored.find_first_not_of(' ') != stored.npos)
        out += ',';
    out += missing;
    return true;
}

// Windows-1252 to UTF-8 for the bytes 0x80 to 0xFF (the undefined ones as U+FFFD).
inline void appendUtf8(std::string &out, std::string_view in)
{
    static const unsigned short high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                            0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    for (unsigned char c : in) {
        unsigned code = c < 0x80 ? c : c < 0xA0 ? high[c - 0x80] : c;
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
}
