#pragma once

#include <QDateTime>
#include <QStringView>

#include <cstring>

namespace agi {

// A date-time as the SQLite path stores it: "YYYY-MM-DD HH:MM:SS.zzz", in
// the moment's own offset.
inline constexpr int kSqliteDateTimeLength = 23;

// Whether the text has the shape of a date-time as the SQLite path stores
// it and a change list writes it: "YYYY-MM-DD", a blank or a T,
// "HH:MM:SS", and perhaps a "." with one to three digits. (Only the shape:
// whether the date exists is the caller's to ask.)
inline bool hasDateTimeTextShape(QStringView text)
{
    static constexpr char kShape[] = "dddd-dd-dd?dd:dd:dd";
    if (text.size() < 19 || text.size() > 23 || text.size() == 20)
        return false;
    auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    for (qsizetype i = 0; i < 19; ++i) {
        const char expected = kShape[i];
        if (expected == 'd' ? !digit(text[i]) : expected == '?' ? text[i] != u' ' && text[i] != u'T' : text[i] != QLatin1Char(expected))
            return false;
    }
    if (text.size() == 19)
        return true;
    if (text[19] != u'.')
        return false;
    for (qsizetype i = 20; i < text.size(); ++i) {
        if (!digit(text[i]))
            return false;
    }
    return true;
}

// Written out by hand: every row stores one or two, and QDateTime::toString
// goes through the calendar and locale machinery (measured: 19% of an insert
// pass when reverted).
inline void formatSqliteDateTime(const QDateTime &moment, char (&text)[kSqliteDateTimeLength])
{
    // A line compares its stamp with the stored one and then binds it, and
    // lines in the same millisecond share it: the last one written is kept.
    // The same moment in the same kind of offset (and the same offset, for a
    // fixed one) is the same text; equal moments in one kind of offset are
    // compared without a conversion. A moment in a named time zone is
    // written out every time: the same instant reads otherwise in another.
    struct Last {
        QDateTime moment;
        Qt::TimeSpec zone = Qt::LocalTime;
        int offset = 0;
        char text[kSqliteDateTimeLength] = {};
    };
    static thread_local Last last;
    const Qt::TimeSpec zone = moment.timeSpec();
    const int offset = zone == Qt::OffsetFromUTC ? moment.offsetFromUtc() : 0;
    const bool kept = zone != Qt::TimeZone;
    if (kept && zone == last.zone && offset == last.offset && last.moment.isValid() && moment == last.moment) {
        std::memcpy(text, last.text, sizeof text);
        return;
    }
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
    if (kept) {
        last.moment = moment;
        last.zone = zone;
        last.offset = offset;
        std::memcpy(last.text, text, sizeof text);
    }
}

} // namespace agi
