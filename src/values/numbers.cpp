#include "numbers.h"

#include "error.h"
#include "text.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace agi {
namespace {

bool isSkipped(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value < base ? value : -1;
}

// Reads hexadecimal or octal digits from position i; returns the value read.
double readRadixDigits(QStringView text, qsizetype i, int base, bool stopAtFirstOther, bool *allRead)
{
    double value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        if (!stopAtFirstOther && isSkipped(text[i]))
            continue;
        const int d = digitValue(text[i], base);
        if (d < 0)
            break;
        value = value * base + d;
        any = true;
    }
    if (allRead)
        *allRead = any && i == text.size();
    return value;
}

} // namespace

std::optional<double> plainNumber(QStringView text)
{
    bool hasPoint;
    return plainNumber(text, hasPoint);
}

std::optional<double> plainNumber(QStringView text, bool &hasPoint)
{
    // Up to 15 digits are an exact whole number, and the power of ten they
    // are divided by is exact too: their quotient is rounded just once,
    // exactly as the C library rounds the same text.
    if (text.isEmpty() || text.size() > 17)
        return std::nullopt;
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    const bool negative = *p == u'-';
    if (negative)
        ++p;
    auto isDigit = [](char16_t c) { return unsigned(c - u'0') < 10; };
    qint64 digits = 0; // at most 17 digits: no overflow
    const char16_t *const whole = p;
    while (p != end && isDigit(*p))
        digits = digits * 10 + (*p++ - u'0');
    qsizetype count = p - whole;
    qsizetype decimals = 0;
    if (p != end) {
        // Only a point between digits may follow, then digits to the end.
        if (*p != u'.' || count == 0)
            return std::nullopt;
        const char16_t *const fraction = ++p;
        while (p != end && isDigit(*p))
            digits = digits * 10 + (*p++ - u'0');
        decimals = p - fraction;
        if (p != end || decimals == 0)
            return std::nullopt;
        count += decimals;
    }
    if (count == 0 || count > 15)
        return std::nullopt;
    hasPoint = decimals > 0;
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double value = double(digits) / powersOfTen[decimals];
    return negative ? -value : value;
}

double leadingNumber(QStringView text)
{
    // Plain numbers are the common case: box texts, group and ledger numbers,
    // discounts and margins.
    if (const std::optional<double> plain = plainNumber(text))
        return *plain;

    // Collect the characters that make up the number, skipping blanks, then
    // let the C library convert that clean text (short ones without allocating).
    std::string number;
    qsizetype i = 0;
    auto skip = [&] {
        while (i < text.size() && isSkipped(text[i]))
            ++i;
    };
    skip();
    if (i + 1 < text.size() && text[i] == u'&') {
        const QChar prefix = text[i + 1].toUpper();
        if (prefix == u'H')
            return readRadixDigits(text, i + 2, 16, false, nullptr);
        if (prefix == u'O')
            return readRadixDigits(text, i + 2, 8, false, nullptr);
        return 0;
    }
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        number += char(text[i].unicode());
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isSkipped(c))
            continue;
        if (c >= u'0' && c <= u'9') {
            number += char(c.unicode());
            digits = true;
        } else if (c == u'.' && !point) {
            number += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    // An exponent counts only when at least one digit follows it.
    skip();
    if (i < text.size() && (text[i] == u'E' || text[i] == u'e')) {
        std::string exponent("e");
        qsizetype j = i + 1;
        while (j < text.size() && isSkipped(text[j]))
            ++j;
        if (j < text.size() && (text[j] == u'-' || text[j] == u'+'))
            exponent += char(text[j++].unicode());
        bool exponentDigits = false;
        for (; j < text.size(); ++j) {
            if (isSkipped(text[j]))
                continue;
            if (text[j] < u'0' || text[j] > u'9')
                break;
            exponent += char(text[j].unicode());
            exponentDigits = true;
        }
        if (exponentDigits)
            number += exponent;
    }
    // from_chars ignores the C locale, which QCoreApplication sets from the
    // environment; it takes no leading plus sign.
    const char *begin = number.data();
    const char *end = begin + number.size();
    if (*begin == '+')
        ++begin;
    double value = 0;
    if (std::from_chars(begin, end, value).ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, which every later conversion refuses;
        // too small reads as 0.
        const bool tiny = number.find("e-") != std::string::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (number.front() == '-')
            value = -value;
    }
    return value;
}

double strictNumber(QStringView text)
{
    const QStringView trimmed = trimBlanks(text);
    if (trimmed.size() > 2 && trimmed[0] == u'&') {
        const QChar prefix = trimmed[1].toUpper();
        const int base = prefix == u'H' ? 16 : prefix == u'O' ? 8 : 0;
        if (base) {
            bool allRead = false;
            const double value = readRadixDigits(trimmed, 2, base, true, &allRead);
            if (allRead)
                return value;
        }
    }
    // Plain digits mean the same in every locale; they are most box texts.
    if (!trimmed.isEmpty() && trimmed.size() <= 9
        && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        int value = 0;
        for (QChar c : trimmed)
            value = value * 10 + (c.unicode() - u'0');
        return value;
    }
    static const QLocale systemLocale = QLocale::system();
    bool ok = false;
    const double value = systemLocale.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        throwTypeMismatch(text.toString());
    return value;
}

namespace {

// nearbyint rounds a half to the even neighbour in the default rounding mode.
template <typename Integer>
Integer roundTo(double value)
{
    const double rounded = std::nearbyint(value);
    if (!(rounded >= double(std::numeric_limits<Integer>::min()) && rounded <= double(std::numeric_limits<Integer>::max())))
        throwOverflow();
    return Integer(rounded);
}

} // namespace

std::int32_t roundToInt32(double value)
{
    return roundTo<std::int32_t>(value);
}

void increment(std::int32_t &counter)
{
    if (counter == std::numeric_limits<std::int32_t>::max())
        throwOverflow();
    ++counter;
}

} // namespace agi
