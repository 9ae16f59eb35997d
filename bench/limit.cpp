// bench-limit: the least work of the import's kind, straight on SQLite's C
// API: per line one split, the texts cut and cleaned and the numbers and
// yes/no cells read as the import's rules do, one prepared lookup by group
// number and one prepared insert of the 31 columns (or, for the row found,
// every mapped value compared with the stored one: an unchanged row only
// stamped, a changed one written in its changed columns), each
// line's lookup and write one BEGIN IMMEDIATE ... COMMIT, in WAL mode with
// synchronous=NORMAL. It measures what this commit discipline allows on this
// machine; it is no product.
//   bench-limit [--klassiek] [--per-100] DATABASE BRONBESTAND
// By default with the settings that are fastest at that durability (no
// mutexes, a checkpoint every 10,000 pages; memory-mapped reads and a larger
// page cache measured no better), which the
// import uses too; --klassiek: the earlier settings and work (serialized
// mutexes, a checkpoint every 1,000 pages, every column written on an
// update), to show what the settings bring. --per-100: one commit per 100
// lines, each line a savepoint, as the import's opt-in grouped commits.

#include "bench_args.h"
#include <sqlite3.h>

#include "bench_cells.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Fails unless the statement just run changed exactly one row.
void requireOneRow(sqlite3 *db, long group)
{
    if (sqlite3_changes(db) != 1) {
        std::fprintf(stderr, "De rij van groep %ld is niet gevonden om bij te werken\n", group);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    bench::checkArguments(argc, argv,
                          "Gebruik: bench-limit [--klassiek] [--per-100] DATABASE BRONBESTAND\n"
                          "Doet het werk van de import per regel in gewone C, als maat voor de import.\n",
                          {"--klassiek", "--per-100"});
    bool classic = false, grouped = false;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--klassiek") == 0)
            classic = true;
        else if (std::strcmp(argv[arg], "--per-100") == 0)
            grouped = true;
        else
            break;
    }
    if (argc - arg != 2) {
        std::fputs("Gebruik: bench-limit [--klassiek] [--per-100] DATABASE BRONBESTAND\n", stderr);
        return 2;
    }
    const char *database = argv[arg], *source = argv[arg + 1];
    sqlite3 *db = nullptr;
    // As the import: no memory statistics, whose global mutex every allocation takes.
    if (!classic)
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    check(sqlite3_open_v2(database, &db, SQLITE_OPEN_READWRITE | (classic ? 0 : SQLITE_OPEN_NOMUTEX), nullptr), db, "open");
    sqlite3_busy_timeout(db, 5000);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr), db, "pragma");
    if (!classic) {
        const char *tuning = std::getenv("AGI_LIMIT_PRAGMAS");
        check(sqlite3_exec(db, tuning ? tuning : "PRAGMA wal_autocheckpoint=10000;", nullptr,
                           nullptr, nullptr),
              db, "pragma");
    }

    const auto &columns = kBenchColumns;
    std::string insert = "INSERT INTO ArtikelGroepstam (";
    std::string update = "UPDATE ArtikelGroepstam SET ";
    std::string select = "SELECT artg_Id";
    for (int i = 0; i < 27; ++i) {
        insert += std::string(columns[i]) + ",";
        select += std::string(",") + columns[i];
        if (i > 0)
            update += std::string(columns[i]) + "=?" + std::to_string(i + 1) + ",";
    }
    select += ",TmsUpdate FROM ArtikelGroepstam WHERE artg_Artikelgroep=?";
    insert += "artg_Kladblok,Uid,TmsCreate,TmsUpdate) VALUES (";
    for (int i = 1; i <= 31; ++i) {
        insert += '?';
        insert += std::to_string(i);
        insert += i < 31 ? ',' : ')';
    }
    update += "TmsUpdate=?31 WHERE artg_Id=?32";

    sqlite3_stmt *lookup = nullptr, *insertRow = nullptr, *updateRow = nullptr, *stampRow = nullptr;
    check(sqlite3_prepare_v2(db, select.c_str(), -1, &lookup, nullptr), db, "lookup");
    check(sqlite3_prepare_v2(db, insert.c_str(), -1, &insertRow, nullptr), db, "insert");
    check(sqlite3_prepare_v2(db, update.c_str(), -1, &updateRow, nullptr), db, "update");
    // An unchanged row gets its new time stamp, located by its key and its old one.
    check(sqlite3_prepare_v2(db, "UPDATE ArtikelGroepstam SET TmsUpdate=?1 WHERE artg_Id=?2 AND TmsUpdate=?3", -1, &stampRow, nullptr),
          db, "stamp");
    sqlite3_stmt *begin = nullptr, *commit = nullptr, *savepoint = nullptr, *release = nullptr;
    check(sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr), db, "begin");
    check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db, "commit");
    check(sqlite3_prepare_v2(db, "SAVEPOINT line", -1, &savepoint, nullptr), db, "savepoint");
    check(sqlite3_prepare_v2(db, "RELEASE line", -1, &release, nullptr), db, "release");
    auto run = [&](sqlite3_stmt *statement, const char *what) {
        check(sqlite3_step(statement), db, what);
        sqlite3_reset(statement);
    };

    std::FILE *in = std::fopen(source, "rb");
    if (!in) {
        std::perror(source);
        return 1;
    }
    char *raw = nullptr;
    size_t capacity = 0;
    long lines = 0, inserted = 0, updated = 0;
    std::vector<std::string_view> cells;
    std::string texts[4], cleaned, codes;
    std::unordered_map<unsigned long, sqlite3_stmt *> changedUpdates; // by the mask of changed columns, made on first use
    unsigned long changedMask = 0;
    double numbers[27] = {};
    int bits[27] = {};
    char stamp[32];
    bool open = false;
    const auto started = std::chrono::steady_clock::now();
    for (ssize_t length; (length = getline(&raw, &capacity, in)) >= 0;) {
        ++lines;
        splitBenchLine(std::string_view(raw, size_t(length)), cells);
        if (cells.size() < 27)
            continue;
        long group = 0;
        if (classic)
            group = std::strtol(std::string(cells[0]).c_str(), nullptr, 10);
        else
            std::from_chars(cells[0].data(), cells[0].data() + cells[0].size(), group);
        // Every field converted, as the import must.
        for (int i = 1; i < 27; ++i) {
            const std::string_view cell = cells[size_t(i)];
            if (i <= 4) {
                texts[i - 1].clear();
                if (classic) {
                    appendUtf8(texts[i - 1], cell);
                } else {
                    cleanBenchText(cell, kBenchTextLengths[i], cleaned);
                    appendUtf8(texts[i - 1], cleaned);
                }
            } else if (i >= 18) {
                bits[i] = isYes(cell) ? 1 : 0;
            } else if (classic) {
                numbers[i] = std::strtod(std::string(cell).c_str(), nullptr);
            } else {
                numbers[i] = 0;
                std::from_chars(cell.data(), cell.data() + cell.size(), numbers[i]);
            }
        }
        // The line's lookup and write are one unit under the write lock, as
        // the import's are; grouped, one savepoint in the group's transaction.
        if (!grouped) {
            run(begin, "begin");
        } else {
            if (!open)
                run(begin, "begin");
            open = true;
            run(savepoint, "savepoint");
        }
        sqlite3_bind_int64(lookup, 1, group);
        long long id = -1;
        int found = 0;
        bool same = true;
        std::string oldStamp;
        while (sqlite3_step(lookup) == SQLITE_ROW) {
            id = sqlite3_column_int64(lookup, 0);
            ++found;
            if (classic)
                continue;
            // The description is replaced only when asked for; the codes
            // are extended by those the row does not hold yet.
            changedMask = 0;
            for (int i = 2; i < 27; ++i) {
                const int column = i + 1;
                bool equal;
                if (i == 2) {
                    const std::string_view stored(reinterpret_cast<const char *>(sqlite3_column_text(lookup, column)),
                                                  size_t(sqlite3_column_bytes(lookup, column)));
                    equal = !extendBenchCodes(stored, texts[1], codes);
                } else if (i <= 4) {
                    const std::string &text = texts[i - 1];
                    equal = size_t(sqlite3_column_bytes(lookup, column)) == text.size()
                        && std::memcmp(sqlite3_column_text(lookup, column), text.data(), text.size()) == 0;
                } else if (i >= 18) {
                    equal = sqlite3_column_int(lookup, column) == bits[i];
                } else {
                    equal = sqlite3_column_double(lookup, column) == numbers[i];
                }
                if (!equal)
                    changedMask |= 1UL << (i - 2);
            }
            same = changedMask == 0;
            oldStamp.assign(reinterpret_cast<const char *>(sqlite3_column_text(lookup, 28)), size_t(sqlite3_column_bytes(lookup, 28)));
        }
        sqlite3_reset(lookup);

        // localtime_r, unlike localtime, does not look at the time zone file
        // again on every call: the least work for a local time stamp.
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S.000", &local);
        if (found == 1 && same && !classic) {
            sqlite3_bind_text(stampRow, 1, stamp, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(stampRow, 2, id);
            sqlite3_bind_text(stampRow, 3, oldStamp.data(), int(oldStamp.size()), SQLITE_TRANSIENT);
            run(stampRow, "stamp");
            requireOneRow(db, group);
            ++updated;
        } else if (found == 1 && !classic) {
            // Only the changed columns, located by the key and the old stamp.
            sqlite3_stmt *&write = changedUpdates[changedMask];
            if (!write) {
                std::string sql = "UPDATE ArtikelGroepstam SET ";
                for (int i = 2; i < 27; ++i) {
                    if (changedMask & (1UL << (i - 2)))
                        sql += std::string(columns[i]) + "=?,";
                }
                sql += "TmsUpdate=? WHERE artg_Id=? AND TmsUpdate=?";
                check(sqlite3_prepare_v2(db, sql.c_str(), -1, &write, nullptr), db, "changed update");
            }
            int slot = 1;
            for (int i = 2; i < 27; ++i) {
                if (!(changedMask & (1UL << (i - 2))))
                    continue;
                if (i == 2)
                    sqlite3_bind_text(write, slot++, codes.data(), int(codes.size()), SQLITE_STATIC);
                else if (i <= 4)
                    sqlite3_bind_text(write, slot++, texts[i - 1].data(), int(texts[i - 1].size()), SQLITE_STATIC);
                else if (i >= 18)
                    sqlite3_bind_int(write, slot++, bits[i]);
                else
                    sqlite3_bind_double(write, slot++, numbers[i]);
            }
            sqlite3_bind_text(write, slot++, stamp, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(write, slot++, id);
            sqlite3_bind_text(write, slot, oldStamp.data(), int(oldStamp.size()), SQLITE_TRANSIENT);
            run(write, "changed update");
            requireOneRow(db, group);
            ++updated;
        } else {
            sqlite3_stmt *write = found == 0 ? insertRow : updateRow;
            for (int i = found ? 1 : 0; i < 27; ++i) {
                const int slot = i + 1;
                if (i == 0)
                    sqlite3_bind_int64(write, slot, group);
                else if (i <= 4)
                    sqlite3_bind_text(write, slot, texts[i - 1].c_str(), int(texts[i - 1].size()), SQLITE_STATIC);
                else if (i >= 18)
                    sqlite3_bind_int(write, slot, bits[i]);
                else
                    sqlite3_bind_double(write, slot, numbers[i]);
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
            run(write, "write");
        }
        if (!grouped) {
            run(commit, "commit");
        } else {
            run(release, "release");
            if (lines % 100 == 0) {
                run(commit, "commit");
                open = false;
            }
        }
    }
    if (open)
        run(commit, "commit");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("lines %ld inserted %ld updated %ld seconds %.3f\n", lines, inserted, updated, seconds);
    for (sqlite3_stmt *statement : {lookup, insertRow, updateRow, stampRow, begin, commit, savepoint, release})
        sqlite3_finalize(statement);
    for (const auto &[mask, statement] : changedUpdates)
        sqlite3_finalize(statement);
    sqlite3_close(db);
    std::fclose(in);
    std::free(raw);
    return 0;
}
