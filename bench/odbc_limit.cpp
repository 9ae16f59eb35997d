// bench-odbc-limit: the import's per-line work over ODBC with nothing in
// between: the plain ODBC C API through the same driver, statements prepared
// once, per line one split, the texts cut and cleaned as the import's rules
// do, one lookup by group number whose row is read column by column in its
// types and compared with the line, one insert of the 31 columns (or, for a
// row that holds the line already, an update of its time stamp located by its
// key and its old stamp within a millisecond, as the import's is; for a row
// that differs, an update of its changed columns, located alike) and one commit,
// in a serializable session. It measures what the driver and the server allow;
// it is no product.
//   bench-odbc-limit CONNECTION-TEXT BRONBESTAND

#include "bench_args.h"
#include <sql.h>
#include <sqlext.h>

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

// Runs a timed loop that reads a file line by line and turns each line into one transaction: look
// up, compare, write, commit. All the statements hang on the two handles below, which main fills
// before the first prepare. Parameters are bound by address, so a line's values reach the server
// by being put in the same buffers before run is called. The lookup also leaves the row's key, its
// old stamp and a bit mask of differing fields, and these choose the write that follows. A failing
// call that goes through check ends the process.
SQLHENV env = SQL_NULL_HENV;
SQLHDBC dbc = SQL_NULL_HDBC;

// SQL_NO_DATA passes because an ODBC 3 driver may return it for an UPDATE that touches no row;
// requireOneRow then reports that case with the group number. Only the first diagnostic record is
// printed, and the process exits with 1 without committing what is open.
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char *what)
{
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return;
    SQLCHAR state[6] = {}, text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRecA(type, handle, 1, state, &native, text, sizeof text, &length);
    std::fprintf(stderr, "%s: [%s] %s\n", what, state, text);
    std::exit(1);
}

// Windows-1252 to UTF-16 for the bytes 0x80 to 0x9F (the undefined ones as U+FFFD).
void appendUtf16(std::u16string &out, std::string_view in)
{
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // The unsigned char matters: with a signed char, bytes from 0x80 up would be negative and pick
    // the wrong branch. Byte 0x85 takes entry 5 of the table, while 0xE9 lies past it and keeps
    // its value as U+00E9. Each byte gives one UTF-16 unit, so the text keeps its length.
    for (unsigned char c : in)
        out += c < 0x80 ? char16_t(c) : c < 0xA0 ? high[c - 0x80] : char16_t(c);
}

// Needs dbc to be connected. The SQL text itself is the label of a failed prepare, so the message
// shows which statement was refused. The caller owns the handle and has to free it before the
// disconnect.
SQLHSTMT prepare(const std::string &sql)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement), SQL_HANDLE_DBC, dbc, "statement");
    check(SQLPrepareA(statement, (SQLCHAR *)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, statement, sql.c_str());
    return statement;
}

// The driver reads the bound parameters at this moment, from the addresses given when binding, so
// the buffers must be filled and still alive here.
void run(SQLHSTMT statement, const char *what)
{
    check(SQLExecute(statement), SQL_HANDLE_STMT, statement, what);
}

// struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes year
// 2024, month 1. The fraction is in nanoseconds, as ODBC has it: 500 milliseconds is 500000000.
SQL_TIMESTAMP_STRUCT timestampOf(const struct tm &t, int fraction)
{
    SQL_TIMESTAMP_STRUCT stamp{};
    stamp.year = SQLSMALLINT(t.tm_year + 1900);
    stamp.month = SQLUSMALLINT(t.tm_mon + 1);
    stamp.day = SQLUSMALLINT(t.tm_mday);
    stamp.hour = SQLUSMALLINT(t.tm_hour);
    stamp.minute = SQLUSMALLINT(t.tm_min);
    stamp.second = SQLUSMALLINT(t.tm_sec);
    stamp.fraction = SQLUINTEGER(fraction);
    return stamp;
}

// The stamp moved by a number of milliseconds, across a second's or a day's edge.
SQL_TIMESTAMP_STRUCT shifted(const SQL_TIMESTAMP_STRUCT &stamp, int milliseconds)
{
    struct tm t {};
    t.tm_year = stamp.year - 1900;
    t.tm_mon = stamp.month - 1;
    t.tm_mday = stamp.day;
    t.tm_hour = stamp.hour;
    t.tm_min = stamp.minute;
    t.tm_sec = stamp.second;
    // The fields are taken as if they were UTC, here and in gmtime_r, so no time zone or summer
    // time rule can move the result. 23:59:59 with fraction 999000000, moved by 1, carries into
    // the next day at 00:00:00 with fraction 0. A count of nanoseconds in 64 bits reaches to the
    // year 2262.
    long long nanoseconds = (long long)timegm(&t) * 1000000000LL + stamp.fraction + milliseconds * 1000000LL;
    const time_t seconds = time_t(nanoseconds / 1000000000LL);
    struct tm moved {};
    gmtime_r(&seconds, &moved);
    return timestampOf(moved, int(nanoseconds % 1000000000LL));
}

// Fails unless the statement just run changed exactly one row.
void requireOneRow(SQLHSTMT statement, long long group)
{
    // Starts at 0, so a count the driver doesn't fill in also fails. For the updates here 0 means
    // that no row has both this key and a stamp inside the window. The exit comes before the
    // line's commit.
    SQLLEN rows = 0;
    SQLRowCount(statement, &rows);
    if (rows != 1) {
        std::fprintf(stderr, "De rij van groep %lld is niet gevonden om bij te werken\n", group);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    bench::checkArguments(argc, argv,
                          "Gebruik: bench-odbc-limit VERBINDINGSTEKST BRONBESTAND\n"
                          "Doet het werk van de import per regel over ODBC, als maat voor de import.\n");
    if (argc != 3) {
        std::fputs("Gebruik: bench-odbc-limit VERBINDINGSTEKST BRONBESTAND\n", stderr);
        return 2;
    }
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV, env, "env");
    // The version has to be set before a connection handle is allocated from the environment.
    check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_HANDLE_ENV, env, "version");
    check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "dbc");
    check(SQLDriverConnectA(dbc, nullptr, (SQLCHAR *)argv[1], SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "connect");
    {
        // Sent while autocommit is still on, so it stands as a transaction of its own and holds
        // for those that start after it.
        SQLHSTMT isolation = prepare("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE");
        run(isolation, "isolation");
        SQLFreeHandle(SQL_HANDLE_STMT, isolation);
    }
    // From here a transaction stays open until SQLEndTran, which puts a line's lookup and its
    // write in the same one.
    check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, SQL_IS_UINTEGER), SQL_HANDLE_DBC, dbc,
          "autocommit");

    const auto &columns = kBenchColumns;
    std::string insert = "INSERT INTO ArtikelGroepstam (";
    for (const char *column : columns)
        insert += std::string(column) + ",";
    // The 27 field columns take parameters 1 to 27, so these four are 28 to 31. The bindings
    // further down count on this order.
    insert += "artg_Kladblok,Uid,TmsCreate,TmsUpdate) VALUES (";
    for (int i = 1; i <= 31; ++i)
        insert += i < 31 ? "?," : "?)";
    SQLHSTMT lookup = prepare("SELECT * FROM ArtikelGroepstam WHERE artg_Artikelgroep=?");
    SQLHSTMT insertRow = prepare(insert);
    // Both bounds are exclusive. With an old stamp ending in .500 the window runs from .499 to
    // .501, so a stamp one whole millisecond away no longer matches.
    SQLHSTMT stampRow = prepare("UPDATE ArtikelGroepstam SET TmsUpdate=? WHERE artg_Id=? AND (TmsUpdate>? AND TmsUpdate<?)");

    // The lookup's result columns, in their types, learnt once, and the result column of each field.
    int fieldColumn[27] = {};
    SQLSMALLINT resultColumns = 0;
    std::vector<SQLSMALLINT> types;
    int idColumn = 0, stampColumn = 0;
    {
        // The lookup is run once just to describe its result. This buffer ends with the block, so
        // parameter 1 has to be bound again to group before the next run.
        SQLBIGINT none = -1;
        SQLLEN noneLength = 0;
        check(SQLBindParameter(lookup, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_INTEGER, 0, 0, &none, 0, &noneLength),
              SQL_HANDLE_STMT, lookup, "bind");
        run(lookup, "describe");
        check(SQLNumResultCols(lookup, &resultColumns), SQL_HANDLE_STMT, lookup, "columns");
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(resultColumns); ++i) {
            SQLCHAR name[128] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            check(SQLDescribeColA(lookup, i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
                  SQL_HANDLE_STMT, lookup, "describe");
            types.push_back(type);
            // Compared without regard to case, since servers differ in how they fold unquoted
            // column names.
            if (strcasecmp((const char *)name, "artg_Id") == 0)
                idColumn = i;
            if (strcasecmp((const char *)name, "TmsUpdate") == 0)
                stampColumn = i;
            for (int f = 0; f < 27; ++f) {
                if (strcasecmp((const char *)name, columns[f]) == 0)
                    fieldColumn[f] = i;
            }
        }
        // The cursor must be closed before the same statement can run again, and the commit ends
        // the transaction this run opened, so the timed loop starts with none.
        SQLCloseCursor(lookup);
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    }

    // Bound once; each line fills the buffers.
    SQLBIGINT group = 0, id = 0;
    SQLLEN groupLength = 0, idLength = 0;
    check(SQLBindParameter(lookup, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_INTEGER, 0, 0, &group, 0, &groupLength),
          SQL_HANDLE_STMT, lookup, "bind");
    std::u16string texts[5];
    std::string cleaned[5], storedText, extended;
    std::u16string extended16;
    std::unordered_map<unsigned long, SQLHSTMT> changedUpdates; // by the set of changed fields
    SQLLEN textLengths[5] = {};
    double numbers[27] = {};
    unsigned char bits[27] = {};
    // Length indicators for the fixed-size parameters. They stay 0, which marks a value as present
    // and not NULL; the driver takes the size from the C type.
    SQLLEN plain[31] = {};
    SQL_TIMESTAMP_STRUCT now{}, low{}, high{};
    SQLINTEGER uid = 1;
    // Field i is parameter i + 1. Field 0 is the group number, 5 to 17 are numbers and 18 to 26
    // are yes/no bits. Fields 1 to 4 are skipped here, because their strings can move in memory as
    // they grow; they are bound anew for each insert.
    for (SQLUSMALLINT i = 0; i < 27; ++i) {
        if (i == 0)
            check(SQLBindParameter(insertRow, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_INTEGER, 0, 0, &group, 0, &plain[0]),
                  SQL_HANDLE_STMT, insertRow, "bind");
        else if (i >= 18)
            check(SQLBindParameter(insertRow, i + 1, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 0, 0, &bits[i], 0, &plain[i]),
                  SQL_HANDLE_STMT, insertRow, "bind");
        else if (i > 4)
            check(SQLBindParameter(insertRow, i + 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &numbers[i], 0, &plain[i]),
                  SQL_HANDLE_STMT, insertRow, "bind");
    }
    SQLLEN stampLength = 0;
    check(SQLBindParameter(insertRow, 29, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &uid, 0, &plain[28]), SQL_HANDLE_STMT,
          insertRow, "bind");
    // Parameters 30 and 31 share one buffer, so a new row gets the same creation and update stamp.
    check(SQLBindParameter(insertRow, 30, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &now, 0, &stampLength),
          SQL_HANDLE_STMT, insertRow, "bind");
    check(SQLBindParameter(insertRow, 31, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &now, 0, &stampLength),
          SQL_HANDLE_STMT, insertRow, "bind");
    check(SQLBindParameter(stampRow, 1, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &now, 0, &stampLength),
          SQL_HANDLE_STMT, stampRow, "bind");
    check(SQLBindParameter(stampRow, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_INTEGER, 0, 0, &id, 0, &idLength), SQL_HANDLE_STMT,
          stampRow, "bind");
    check(SQLBindParameter(stampRow, 3, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &low, 0, &stampLength),
          SQL_HANDLE_STMT, stampRow, "bind");
    check(SQLBindParameter(stampRow, 4, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &high, 0, &stampLength),
          SQL_HANDLE_STMT, stampRow, "bind");

    std::FILE *in = std::fopen(argv[2], "rb");
    if (!in) {
        std::perror(argv[2]);
        return 1;
    }
    char *raw = nullptr;
    size_t capacity = 0;
    long lines = 0, inserted = 0, updated = 0;
    std::vector<std::string_view> cells;
    std::vector<char16_t> readText(1024);
    const auto started = std::chrono::steady_clock::now();
    for (ssize_t length; (length = getline(&raw, &capacity, in)) >= 0;) {
        ++lines;
        splitBenchLine(std::string_view(raw, size_t(length)), cells);
        // A short line counts in lines but in neither inserted nor updated. It is dropped before
        // the lookup, so it opens no transaction.
        if (cells.size() < 27)
            continue;
        // from_chars leaves its target alone when it finds no number. Without this reset an empty
        // or unreadable cell would keep the value of the line before; the same goes for numbers[i]
        // below.
        group = 0;
        std::from_chars(cells[0].data(), cells[0].data() + cells[0].size(), group);
        for (int i = 1; i < 27; ++i) {
            const std::string_view cell = cells[size_t(i)];
            if (i <= 4) {
                // Cut at the column's length and cleaned, as the import does.
                cleanBenchText(cell, kBenchTextLengths[i], cleaned[i]);
                texts[i].clear();
                appendUtf16(texts[i], cleaned[i]);
            } else if (i >= 18) {
                bits[i] = isYes(cell) ? 1 : 0;
            } else {
                numbers[i] = 0;
                std::from_chars(cell.data(), cell.data() + cell.size(), numbers[i]);
            }
        }

        run(lookup, "lookup");
        int found = 0;
        unsigned long changed = 0;
        SQL_TIMESTAMP_STRUCT oldStamp{};
        while (SQL_SUCCEEDED(SQLFetch(lookup))) {
            ++found;
            // Cleared for each row. If the lookup gives several rows, id, oldStamp and changed all
            // end up as the last one's, and only that row is written.
            changed = 0;
            // Every column read in its type, as a row the import compares.
            for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(resultColumns); ++c) {
                SQLLEN got = 0;
                switch (types[c - 1]) {
                case SQL_BIT: {
                    unsigned char bit = 0;
                    SQLGetData(lookup, c, SQL_C_BIT, &bit, 0, &got);
                    for (int f = 18; f < 27; ++f) {
                        // Bit f of the mask stands for field f. If fields 5 and 18 differ, changed
                        // is 32 + 262144 = 262176.
                        if (fieldColumn[f] == c && bit != bits[f])
                            changed |= 1UL << f;
                    }
                    break;
                }
                case SQL_INTEGER:
                case SQL_SMALLINT:
                case SQL_TINYINT:
                case SQL_BIGINT: {
                    SQLBIGINT whole = 0;
                    SQLGetData(lookup, c, SQL_C_SBIGINT, &whole, 0, &got);
                    if (c == idColumn)
                        id = whole;
                    // Runs on through the yes/no fields because a driver may report such a column
                    // as a whole number. Both sides are compared as double, with a bit standing
                    // for 0 or 1.
                    for (int f = 5; f < 27; ++f) {
                        if (fieldColumn[f] == c && double(whole) != (f >= 18 ? double(bits[f]) : numbers[f]))
                            changed |= 1UL << f;
                    }
                    break;
                }
                case SQL_TYPE_TIMESTAMP:
                case SQL_DATETIME: {
                    SQL_TIMESTAMP_STRUCT stamp{};
                    SQLGetData(lookup, c, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof stamp, &got);
                    if (c == stampColumn)
                        oldStamp = stamp;
                    break;
                }
                case SQL_DOUBLE:
                case SQL_FLOAT:
                case SQL_REAL:
                case SQL_NUMERIC:
                case SQL_DECIMAL: {
                    double number = 0;
                    SQLGetData(lookup, c, SQL_C_DOUBLE, &number, 0, &got);
                    for (int f = 5; f < 18; ++f) {
                        if (fieldColumn[f] == c && number != numbers[f])
                            changed |= 1UL << f;
                    }
                    break;
                }
                default: {
                    SQLGetData(lookup, c, SQL_C_WCHAR, readText.data(), SQLLEN(readText.size() * 2), &got);
                    // got is in bytes and two bytes make a unit, so 12 gives 6. A NULL gives a
                    // negative length and therefore counts as an empty text.
                    const size_t units = got > 0 ? size_t(got) / 2 : 0;
                    // The description is replaced only when asked for; the
                    // codes are extended by those the row lacks.
                    if (c == fieldColumn[2]) {
                        storedText.assign(readText.begin(), readText.begin() + std::ptrdiff_t(units));
                        // When this sets bit 2, extended is the text the update writes for field
                        // 2, not the line's own cell.
                        if (extendBenchCodes(storedText, cleaned[2], extended))
                            changed |= 1UL << 2;
                    }
                    for (int f = 3; f <= 4; ++f) {
                        if (c == fieldColumn[f]
                            && std::u16string_view(readText.data(), units) != std::u16string_view(texts[f]))
                            changed |= 1UL << f;
                    }
                }
                }
            }
        }
        SQLCloseCursor(lookup);

        const time_t clock = time(nullptr);
        struct tm local {};
        localtime_r(&clock, &local);
        // Local time in whole seconds, so two writes within the same second carry the same stamp.
        now = timestampOf(local, 0);
        if (found == 0) {
            for (SQLUSMALLINT i = 1; i <= 4; ++i) {
                textLengths[i] = SQLLEN(texts[i].size() * 2);
                // Bound for each insert because the string's address and size may have changed
                // since the last one. The length is in bytes, so five units give 10, and the added
                // 1 keeps the declared size above zero for an empty text.
                check(SQLBindParameter(insertRow, i + 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, texts[i].size() + 1, 0,
                                       texts[i].data(), 0, &textLengths[i]),
                      SQL_HANDLE_STMT, insertRow, "bind");
            }
            // Static, so the address stays valid for every later run of the insert. Length 0 sends
            // an empty text, not a NULL.
            static char16_t empty[1] = {0};
            static SQLLEN emptyLength = 0;
            check(SQLBindParameter(insertRow, 28, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, empty, 0, &emptyLength),
                  SQL_HANDLE_STMT, insertRow, "bind");
            run(insertRow, "insert");
            ++inserted;
        } else {
            // Matched within a millisecond either side, as the import does.
            low = shifted(oldStamp, -1);
            high = shifted(oldStamp, 1);
            if (changed == 0) {
                run(stampRow, "update");
                requireOneRow(stampRow, group);
            } else {
                // One statement is kept per mask and reused for later lines that differ in the
                // same fields; a new mask starts with a null handle. For fields 3 and 7 the mask
                // is 8 + 128 = 136: parameters 1 and 2 are those fields, 3 the new stamp, 4 the
                // key, 5 and 6 the window.
                SQLHSTMT &write = changedUpdates[changed];
                if (!write) {
                    std::string sql = "UPDATE ArtikelGroepstam SET ";
                    for (int f = 2; f < 27; ++f) {
                        if (changed & (1UL << f))
                            sql += std::string(columns[f]) + "=?,";
                    }
                    sql += "TmsUpdate=? WHERE artg_Id=? AND (TmsUpdate>? AND TmsUpdate<?)";
                    write = prepare(sql);
                }
                // Indexed by parameter number. Fields 2 to 26 fill at most slots 1 to 25, and
                // being static the array is still there when the driver reads it.
                static SQLLEN lengths[32];
                SQLUSMALLINT slot = 1;
                extended16.clear();
                appendUtf16(extended16, extended);
                // Must walk the fields in the same order as the loop that built the SQL, or values
                // land in the wrong columns.
                for (int f = 2; f < 27; ++f) {
                    if (!(changed & (1UL << f)))
                        continue;
                    const SQLUSMALLINT at = slot++;
                    if (f <= 4) {
                        std::u16string &text = f == 2 ? extended16 : texts[f];
                        lengths[at] = SQLLEN(text.size() * 2);
                        check(SQLBindParameter(write, at, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, text.size() + 1, 0,
                                               text.data(), 0, &lengths[at]),
                              SQL_HANDLE_STMT, write, "bind");
                    } else if (f >= 18) {
                        lengths[at] = 0;
                        check(SQLBindParameter(write, at, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 0, 0, &bits[f], 0, &lengths[at]),
                              SQL_HANDLE_STMT, write, "bind");
                    } else {
                        lengths[at] = 0;
                        check(SQLBindParameter(write, at, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &numbers[f], 0,
                                               &lengths[at]),
                              SQL_HANDLE_STMT, write, "bind");
                    }
                }
                check(SQLBindParameter(write, slot++, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &now, 0,
                                       &stampLength),
                      SQL_HANDLE_STMT, write, "bind");
                check(SQLBindParameter(write, slot++, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_INTEGER, 0, 0, &id, 0, &idLength),
                      SQL_HANDLE_STMT, write, "bind");
                check(SQLBindParameter(write, slot++, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &low, 0,
                                       &stampLength),
                      SQL_HANDLE_STMT, write, "bind");
                check(SQLBindParameter(write, slot, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &high, 0,
                                       &stampLength),
                      SQL_HANDLE_STMT, write, "bind");
                run(write, "changed update");
                requireOneRow(write, group);
            }
            ++updated;
        }
        // Part of the measured time, once per line that was looked up. A commit the server
        // refuses, as a serializable session may see, ends the run.
        check(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc, "commit");
    }
    // Covers reading the file and preparing each new kind of changed update, but not connecting or
    // the statements prepared before the loop.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("lines %ld inserted %ld updated %ld seconds %.3f\n", lines, inserted, updated, seconds);
    // Handles are released from the inside out: statements, then the connection, then the
    // environment.
    for (SQLHSTMT statement : {lookup, insertRow, stampRow})
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
    for (const auto &[fields, statement] : changedUpdates)
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    std::fclose(in);
    std::free(raw);
    return 0;
}
