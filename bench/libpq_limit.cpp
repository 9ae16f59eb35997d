// bench-libpq-limit: the import's per-line work over PostgreSQL's own client
// library, without ODBC: the statements bench-odbc-limit makes (one lookup
// by group number, every column of its row compared with the line, one
// insert of the 31 columns or an update of the changed columns and the time
// stamp located by the key and the old stamp within a millisecond, one
// commit, in a serializable session), prepared once, their values sent as
// text. It tells what a client costs without the driver layer in between.
//   bench-libpq-limit CONNINFO BRONBESTAND

#include "bench_args.h"
#include "bench_cells.h"

#include <libpq-fe.h>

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

// Measures how long a plain libpq client needs to put a source file into the table, one
// transaction per line. The main loop converts a line's cells into text values to send and parsed
// values to compare, looks the group up, and then inserts a row, only stamps it, or updates the
// columns that differ. The helpers share this one connection, so it must be open before they are
// called. Statements are prepared before they run, and a failed check ends the process with exit
// code 1.
PGconn *connection = nullptr;

// Leaves the result with the caller, who still has to clear it. The error text comes from the
// connection, so check before sending the next command.
void checkResult(PGresult *result, ExecStatusType wanted, const char *what)
{
    if (PQresultStatus(result) != wanted) {
        std::fprintf(stderr, "%s: %s", what, PQerrorMessage(connection));
        std::exit(1);
    }
}

// Suits only statements that return no rows: a SELECT yields PGRES_TUPLES_OK and would end the
// program here.
void exec(const char *sql)
{
    PGresult *result = PQexec(connection, sql);
    checkResult(result, PGRES_COMMAND_OK, sql);
    PQclear(result);
}

void prepare(const std::string &name, const std::string &sql, int parameters)
{
    // Without a type list the server infers each parameter's type from its place in the statement,
    // which lets every value travel as text.
    PGresult *result = PQprepare(connection, name.c_str(), sql.c_str(), parameters, nullptr);
    checkResult(result, PGRES_COMMAND_OK, sql.c_str());
    PQclear(result);
}

PGresult *run(const std::string &name, const std::vector<const char *> &values)
{
    // Null lengths and formats mean zero-terminated text, and the last 0 asks for text results.
    // The caller checks and clears the result.
    return PQexecPrepared(connection, name.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0);
}

// "YYYY-MM-DD HH:MM:SS[.fff]" moved by some milliseconds.
std::string shifted(const char *stamp, int milliseconds)
{
    struct tm t {};
    int fraction = 0;
    std::sscanf(stamp, "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec);
    // The fraction is brought to exactly three digits: ".5" becomes 500 and ".123456" becomes 123.
    // The window of one millisecond either side, .122 to .124, still encloses the full stamp.
    if (const char *dot = std::strchr(stamp, '.')) {
        int digits = 0;
        for (const char *p = dot + 1; *p >= '0' && *p <= '9' && digits < 3; ++p, ++digits)
            fraction = fraction * 10 + (*p - '0');
        for (; digits < 3; ++digits)
            fraction *= 10;
    }
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // Reading and writing the stamp as UTC keeps time zone and summer time out of it, while
    // carries work: 2024-03-01 00:00:00.000 moved by -1 gives 2024-02-29 23:59:59.999.
    long long ms = (long long)timegm(&t) * 1000 + fraction + milliseconds;
    const time_t seconds = time_t(ms / 1000);
    struct tm moved {};
    gmtime_r(&seconds, &moved);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", moved.tm_year + 1900, moved.tm_mon + 1, moved.tm_mday,
                  moved.tm_hour, moved.tm_min, moved.tm_sec, int(ms % 1000));
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::checkArguments(argc, argv,
                          "Gebruik: bench-libpq-limit CONNINFO BRONBESTAND\n"
                          "Doet het werk van de import per regel met libpq, als maat voor de ODBC-laag.\n");
    if (argc != 3) {
        std::fputs("Gebruik: bench-libpq-limit CONNINFO BRONBESTAND\n", stderr);
        return 2;
    }
    connection = PQconnectdb(argv[1]);
    if (PQstatus(connection) != CONNECTION_OK) {
        std::fprintf(stderr, "connect: %s", PQerrorMessage(connection));
        return 1;
    }
    // Sent and returned texts are both UTF-8, so the comparison below can be byte for byte.
    exec("SET client_encoding = 'UTF8'");
    // Sets the default for later transactions, so each plain BEGIN below is serializable.
    exec("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE");

    const auto &columns = kBenchColumns;
    std::string insert = "INSERT INTO ArtikelGroepstam (";
    for (const char *column : columns)
        insert += std::string(column) + ",";
    insert += "artg_Kladblok,Uid,TmsCreate,TmsUpdate) VALUES (";
    // 27 fields plus the four columns named above make $1 to $31; the insert binds its values in
    // this order.
    for (int i = 1; i <= 31; ++i)
        insert += "$" + std::to_string(i) + (i < 31 ? "," : ")");
    prepare("lookup", "SELECT * FROM ArtikelGroepstam WHERE artg_Artikelgroep=$1", 1);
    prepare("insert", insert, 31);
    prepare("stamp", "UPDATE ArtikelGroepstam SET TmsUpdate=$1 WHERE artg_Id=$2 AND (TmsUpdate>$3 AND TmsUpdate<$4)", 4);

    // The result column of each field, learnt from the lookup's description.
    int fieldColumn[27] = {};
    int idColumn = -1, stampColumn = -1;
    {
        PGresult *described = PQdescribePrepared(connection, "lookup");
        checkResult(described, PGRES_COMMAND_OK, "describe");
        for (int c = 0; c < PQnfields(described); ++c) {
            const char *name = PQfname(described, c);
            // PostgreSQL folds unquoted names to lower case, so the comparison ignores case.
            if (strcasecmp(name, "artg_Id") == 0)
                idColumn = c;
            if (strcasecmp(name, "TmsUpdate") == 0)
                stampColumn = c;
            for (int f = 0; f < 27; ++f) {
                if (strcasecmp(name, columns[f]) == 0)
                    fieldColumn[f] = c;
            }
        }
        PQclear(described);
    }

    std::FILE *in = std::fopen(argv[2], "rb");
    if (!in) {
        std::perror(argv[2]);
        return 1;
    }
    char *raw = nullptr;
    size_t capacity = 0;
    long lines = 0, inserted = 0, updated = 0;
    std::vector<std::string_view> cells;
    std::string cleaned[5], utf8[5], extended, extendedUtf8, stored;
    std::string values[27];
    double numbers[27] = {};
    bool bits[27] = {};
    std::unordered_map<unsigned long, std::string> changedUpdates; // statement names, by the set of changed fields
    // Connecting and the three fixed prepares fall outside the measured time; the updates prepared
    // on first use fall inside it.
    const auto started = std::chrono::steady_clock::now();
    for (ssize_t length; (length = getline(&raw, &capacity, in)) >= 0;) {
        ++lines;
        splitBenchLine(std::string_view(raw, size_t(length)), cells);
        // A short line counts in lines but is skipped before BEGIN, so no transaction stays open.
        if (cells.size() < 27)
            continue;
        long long group = 0;
        std::from_chars(cells[0].data(), cells[0].data() + cells[0].size(), group);
        values[0] = std::to_string(group);
        for (int i = 1; i < 27; ++i) {
            const std::string_view cell = cells[size_t(i)];
            if (i <= 4) {
                cleanBenchText(cell, kBenchTextLengths[i], cleaned[i]);
                utf8[i].clear();
                appendUtf8(utf8[i], cleaned[i]);
                values[i] = utf8[i];
            } else if (i >= 18) {
                bits[i] = isYes(cell);
                values[i] = bits[i] ? "t" : "f";
            } else {
                // from_chars leaves its target alone when nothing parses; without this reset the
                // previous line's number would remain. It stops at the first character that does
                // not fit, so "30 dagen" gives 30.
                numbers[i] = 0;
                std::from_chars(cell.data(), cell.data() + cell.size(), numbers[i]);
                char text[32];
                // Seventeen significant digits let the server read back the same double.
                std::snprintf(text, sizeof text, "%.17g", numbers[i]);
                values[i] = text;
            }
        }

        exec("BEGIN");
        PGresult *found = run("lookup", {values[0].c_str()});
        checkResult(found, PGRES_TUPLES_OK, "lookup");
        unsigned long changed = 0;
        std::string id, oldStamp;
        for (int row = 0; row < PQntuples(found); ++row) {
            // Starts afresh per row, so with several matches the mask, id and stamp all belong to
            // the last one.
            changed = 0;
            id = PQgetvalue(found, row, idColumn);
            oldStamp = PQgetvalue(found, row, stampColumn);
            // Field 0 is the lookup key, and field 1, the description, is neither compared nor
            // updated.
            for (int f = 2; f < 27; ++f) {
                const char *value = PQgetvalue(found, row, fieldColumn[f]);
                if (f == 2) {
                    stored = value;
                    if (extendBenchCodes(stored, utf8[2], extended))
                        changed |= 1UL << 2;
                } else if (f <= 4) {
                    if (utf8[f] != value)
                        changed |= 1UL << f;
                } else if (f >= 18) {
                    if ((value[0] == 't') != bits[f])
                        changed |= 1UL << f;
                } else if (std::strtod(value, nullptr) != numbers[f]) {
                    // Compared as numbers, so a stored "7.50" equals 7.5. A NULL arrives as an
                    // empty string and counts as 0.
                    changed |= 1UL << f;
                }
            }
        }
        const bool isNew = PQntuples(found) == 0;
        PQclear(found);

        const time_t clock = time(nullptr);
        struct tm local {};
        localtime_r(&clock, &local);
        char now[32];
        std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S.000", &local);
        PGresult *written = nullptr;
        if (isNew) {
            std::vector<const char *> bound;
            for (const std::string &value : values)
                bound.push_back(value.c_str());
            bound.push_back("");
            bound.push_back("1");
            bound.push_back(now);
            bound.push_back(now);
            written = run("insert", bound);
            ++inserted;
        } else {
            // The stamp read above must still lie strictly between these bounds, or the update
            // finds no row.
            const std::string low = shifted(oldStamp.c_str(), -1), high = shifted(oldStamp.c_str(), 1);
            if (changed == 0) {
                written = run("stamp", {now, id.c_str(), low.c_str(), high.c_str()});
            } else {
                std::string &name = changedUpdates[changed];
                if (name.empty()) {
                    // The lookup above has already added the entry, so the first name is
                    // "changed1".
                    name = "changed" + std::to_string(changedUpdates.size());
                    std::string sql = "UPDATE ArtikelGroepstam SET ";
                    int n = 0;
                    for (int f = 2; f < 27; ++f) {
                        if (changed & (1UL << f))
                            sql += std::string(columns[f]) + "=$" + std::to_string(++n) + ",";
                    }
                    // With fields 2 and 5 changed the mask is 4 + 32 = 36: the columns take $1 and
                    // $2, the new stamp $3, the id $4 and the bounds $5 and $6, six parameters in
                    // all.
                    sql += "TmsUpdate=$" + std::to_string(n + 1) + " WHERE artg_Id=$" + std::to_string(n + 2) + " AND (TmsUpdate>$"
                        + std::to_string(n + 3) + " AND TmsUpdate<$" + std::to_string(n + 4) + ")";
                    prepare(name, sql, n + 4);
                }
                extendedUtf8 = extended;
                std::vector<const char *> bound;
                for (int f = 2; f < 27; ++f) {
                    // Same ascending order as when the statement was built. Field 2 sends the
                    // stored codes with the missing ones appended, not the line's own cell.
                    if (changed & (1UL << f))
                        bound.push_back(f == 2 ? extendedUtf8.c_str() : values[f].c_str());
                }
                bound.push_back(now);
                bound.push_back(id.c_str());
                bound.push_back(low.c_str());
                bound.push_back(high.c_str());
                written = run(name, bound);
            }
            checkResult(written, PGRES_COMMAND_OK, "update");
            // Zero rows means the stamp changed or the row is gone. Returning here skips COMMIT,
            // so the line's transaction is not kept.
            if (std::strcmp(PQcmdTuples(written), "1") != 0) {
                std::fprintf(stderr, "De rij van groep %lld is niet gevonden om bij te werken\n", group);
                return 1;
            }
            ++updated;
        }
        checkResult(written, PGRES_COMMAND_OK, "write");
        PQclear(written);
        exec("COMMIT");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("lines %ld inserted %ld updated %ld seconds %.3f\n", lines, inserted, updated, seconds);
    PQfinish(connection);
    std::fclose(in);
    // getline allocated this buffer and grew it as needed; the cells were views into it.
    std::free(raw);
    return 0;
}
