// bench-limit: the least work of the import's kind, straight on SQLite's C
// API: per line one split, one prepared lookup by group number and one
// prepared insert (or update) of the 31 columns, each line's lookup and write
// one BEGIN IMMEDIATE ... COMMIT,
// in WAL mode with synchronous=NORMAL. It measures what this commit
// discipline allows on this machine; it is no product.
//   bench-limit DATABASE BRONBESTAND

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Windows-1252 to UTF-8 for the bytes 0x80 to 0xFF (the undefined ones as U+FFFD).
void appendUtf8(std::string &out, std::string_view in)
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

bool yes(std::string_view cell)
{
    return cell == "Ja" || cell == "ja" || cell == "J" || cell == "1" || cell == "Yes" || cell == "TRUE";
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("Gebruik: bench-limit DATABASE BRONBESTAND\n", stderr);
        return 2;
    }
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr), db, "pragma");
    sqlite3_busy_timeout(db, 5000);

    const char *columns[] = {"artg_Artikelgroep", "artg_Omschrijving", "artg_AldocLeverancierskode", "artg_Merk",
                             "artg_Merkkode", "artg_Assortimentsgroep", "artg_Inkoopkorting", "artg_GrtbkrekOmzet",
                             "artg_GrtbkrekOmzetBtwLaag", "artg_GrtbkrekOmzetBtwNul", "artg_GrtbkrekVoorraad",
                             "artg_GrtbkrekNietVoorraad", "artg_GrtbkrekKostprijsVerkopen", "artg_MinimumWinstmarge",
                             "artg_Webgroep", "artg_BandenVoorkeursLev", "artg_BestOrdLaatsteVerkoopDagenAG",
                             "artg_BestOrdLaatsteVanafPopkodeAG", "artg_NietInBudget", "artg_DirectBestellen",
                             "artg_TonenInExterneWebshop", "artg_IsBandengroep", "artg_ExternePrijsafspraakNegeren",
                             "artg_AlleenPrijsUpdate", "artg_GroepOverslaanCAB", "artg_AanmakenArtNietVoorkeurslevCAB",
                             "artg_ActieprijzenAanmakenCAB"};
    std::string insert = "INSERT INTO ArtikelGroepstam (";
    std::string update = "UPDATE ArtikelGroepstam SET ";
    for (int i = 0; i < 27; ++i) {
        insert += std::string(columns[i]) + ",";
        if (i > 0)
            update += std::string(columns[i]) + "=?" + std::to_string(i + 1) + ",";
    }
    insert += "artg_Kladblok,Uid,TmsCreate,TmsUpdate) VALUES (";
    for (int i = 1; i <= 31; ++i) {
        insert += '?';
        insert += std::to_string(i);
        insert += i < 31 ? ',' : ')';
    }
    update += "TmsUpdate=?31 WHERE artg_Id=?32";

    sqlite3_stmt *lookup = nullptr, *insertRow = nullptr, *updateRow = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM ArtikelGroepstam WHERE artg_Artikelgroep=?", -1, &lookup, nullptr), db, "lookup");
    check(sqlite3_prepare_v2(db, insert.c_str(), -1, &insertRow, nullptr), db, "insert");
    check(sqlite3_prepare_v2(db, update.c_str(), -1, &updateRow, nullptr), db, "update");
    sqlite3_stmt *begin = nullptr, *commit = nullptr;
    check(sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr), db, "begin");
    check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db, "commit");

    std::FILE *in = std::fopen(argv[2], "rb");
    if (!in) {
        std::perror(argv[2]);
        return 1;
    }
    char *raw = nullptr;
    size_t capacity = 0;
    long lines = 0, inserted = 0, updated = 0;
    std::vector<std::string_view> cells;
    std::string text;
    char stamp[32];
    const auto started = std::chrono::steady_clock::now();
    for (ssize_t length; (length = getline(&raw, &capacity, in)) >= 0;) {
        ++lines;
        std::string_view line(raw, size_t(length));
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
        if (cells.size() < 27)
            continue;
        const long group = std::strtol(std::string(cells[0]).c_str(), nullptr, 10);
        // The line's lookup and write are one unit under the write lock, as the import's are.
        check(sqlite3_step(begin), db, "begin");
        sqlite3_reset(begin);
        sqlite3_bind_int64(lookup, 1, group);
        long long id = -1;
        int found = 0;
        while (sqlite3_step(lookup) == SQLITE_ROW) {
            id = sqlite3_column_int64(lookup, 0);
            ++found;
        }
        sqlite3_reset(lookup);

        sqlite3_stmt *write = found == 0 ? insertRow : updateRow;
        // localtime_r, unlike localtime, does not look at the time zone file
        // again on every call: the least work for a local time stamp.
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S.000", &local);
        for (int i = 0; i < 27; ++i) {
            const std::string_view cell = cells[size_t(i)];
            const int slot = i + 1;
            if (i == 0 && found)
                continue;
            if (i >= 1 && i <= 4) {
                text.clear();
                appendUtf8(text, cell);
                sqlite3_bind_text(write, slot, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
            } else if (i >= 18) {
                sqlite3_bind_int(write, slot, yes(cell) ? 1 : 0);
            } else {
                sqlite3_bind_double(write, slot, std::strtod(std::string(cell).c_str(), nullptr));
            }
        }
        if (found == 0) {
            sqlite3_bind_text(write, 28, "", 0, SQLITE_STATIC);
            sqlite3_bind_int(write, 29, 1);
            sqlite3_bind_text(write, 30, stamp, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(write, 31, stamp, -1, SQLITE_TRANSIENT);
            ++inserted;
        } else {
            sqlite3_bind_text(write, 31, stamp, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(write, 32, id);
            ++updated;
        }
        check(sqlite3_step(write), db, "write");
        sqlite3_reset(write);
        check(sqlite3_step(commit), db, "commit");
        sqlite3_reset(commit);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("lines %ld inserted %ld updated %ld seconds %.3f\n", lines, inserted, updated, seconds);
    sqlite3_finalize(lookup);
    sqlite3_finalize(insertRow);
    sqlite3_finalize(updateRow);
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    sqlite3_close(db);
    return 0;
}
