#include "cell_text.h"

#include "values/numbers.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace agi {

namespace {

// Whether the text is already the plain decimal of its value: at most 15
// significant digits (which read back to a double no shorter text reads
// back to), no exponent, no leading zero, no trailing zero after the point.
bool alreadyPlain(QStringView text)
{
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    const qsizetype first = i;
    int digits = 0;
    bool point = false, nonZero = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            if (point || i == first || i + 1 == text.size())
                return false;
            point = true;
        } else if (c.isDigit() && c.unicode() < 128) {
            if (c != u'0')
                nonZero = true;
            if (nonZero)
                ++digits;
        } else {
            return false;
        }
    }
    if (i == first || digits > 15 || !nonZero)
        return false;
    // "0.5" but not "05"; "10" but not "1.50".
    if (text[first] == u'0' && !(text.size() > first + 1 && text[first + 1] == u'.'))
        return false;
    return !(point && text.endsWith(u'0'));
}

} // namespace

bool isPlainDecimal(QStringView text)
{
    return alreadyPlain(text);
}

double cellNumber(QStringView text, bool *ok)
{
    if (const std::optional<double> plain = plainNumber(text)) {
        *ok = true;
        return *plain;
    }
    return text.toDouble(ok);
}

QString plainDecimal(double value, int shift)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0");
    // The shortest digits and their exponent: "1.25e+01".
    const QString shortest = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = shortest.indexOf(u'e');
    const bool negative = shortest.startsWith(u'-');
    QString digits = shortest.left(e).remove(u'-').remove(u'.');
    const int exponent = shortest.mid(e + 1).toInt() + shift;
    // Far beyond any field's range: the exponent form says it shorter.
    if (exponent > 20 || exponent < -20)
        return QString::number(value * std::pow(10.0, shift), 'g', QLocale::FloatingPointShortest);
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    const qsizetype point = exponent + 1; // digits before the decimal point
    QString text;
    if (point <= 0)
        text = QStringLiteral("0.") + QString(-point, u'0') + digits;
    else if (point >= digits.size())
        text = digits + QString(point - digits.size(), u'0');
    else
        text = digits.left(point) + u'.' + digits.mid(point);
    return negative ? u'-' + text : text;
}

NumberShape shapeOfFormatCode(const QString &code)
{
    // Only the first section (positive numbers) decides.
    bool date = false, time = false, percent = false, monthOrMinute = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (inQuotes) {
            inQuotes = c != u'"';
            continue;
        }
        if (c == u'"') {
            inQuotes = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown as it stands
        } else if (c == u'[') {
            // A colour, a condition or a locale; [h], [mm] and [ss] are elapsed time.
            const qsizetype end = code.indexOf(u']', i);
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (!inside.isEmpty() && (inside.count(u'h') == inside.size() || inside.count(u'm') == inside.size()
                                      || inside.count(u's') == inside.size()))
                time = true;
            if (end < 0)
                break;
            i = end;
        } else if (c == u';') {
            break;
        } else {
            switch (c.toLower().unicode()) {
            case u'd':
            case u'y':
                date = true;
                break;
            case u'h':
            case u's':
                time = true;
                break;
            case u'm':
                monthOrMinute = true;
                break;
            case u'%':
                percent = true;
                break;
            default:
                break;
            }
        }
    }
    if (monthOrMinute && !time)
        date = true; // "mmm yyyy", or "mm" alone: a month
    if (date && time)
        return NumberShape::DateTime;
    if (date)
        return NumberShape::Date;
    if (time)
        return NumberShape::Time;
    return percent ? NumberShape::Percent : NumberShape::Plain;
}

NumberShape shapeOfBuiltInFormat(int id)
{
    if (id == 9 || id == 10)
        return NumberShape::Percent;
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return NumberShape::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47))
        return NumberShape::Time;
    if (id == 22)
        return NumberShape::DateTime;
    return NumberShape::Plain;
}

QString serialDateText(double serial, bool date1904, NumberShape shape)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) // beyond 9999-12-31
        return plainDecimal(serial);
    // The 1900 system counts a 29 February 1900 that never was: serials
    // before it count from a day later.
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : (serial < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    const qint64 seconds = std::llround(serial * 86400.0);
    const QDate day = epoch.addDays(seconds / 86400);
    const QTime clock = QTime(0, 0).addSecs(int(seconds % 86400));
    const QString dayText = day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString clockText = clock.toString(QStringLiteral("HH:mm:ss"));
    switch (shape) {
    case NumberShape::Time:
        return serial < 1 ? clockText : dayText + u' ' + clockText;
    case NumberShape::Date:
        return seconds % 86400 == 0 ? dayText : dayText + u' ' + clockText;
    default:
        return dayText + u' ' + clockText;
    }
}

} // namespace agi
