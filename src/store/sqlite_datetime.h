#pragma once

#include <QDateTime>

namespace agi {

// A date-time as the SQLite path stores it: "YYYY-MM-DD HH:MM:SS.zzz", in
// the moment's own offset.
inline constexpr int kSqliteDateTimeLength = 23;

// Written out by hand: every row stores one or two, and QDateTime::toString
// goes through the calendar and locale machinery (measured: 19% of an insert
// pass when reverted).
inline void formatSqliteDateTime(const QDateTime &moment, char (&text)[kSqliteDateTimeLength])
{
    int year = 0, month = 0, day = 0;
    moment.date().getDate(&year, &month, &day); // one calendar conversion, not three
    const QTime time = moment.time();
    auto digits = [&text](int at, int value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    digits(0, year, 4);
    text[4] = '-';
    digits(5, month, 2);
    text[7] = '-';
    digits(8, day, 2);
    text[10] = ' ';
    digits(11, time.hour(), 2);
    text[13] = ':';
    digits(14, time.minute(), 2);
    text[16] = ':';
    digits(17, time.second(), 2);
    text[19] = '.';
    digits(20, time.msec(), 3);
}

} // namespace agi
