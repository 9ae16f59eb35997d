/*
 * Turns a cell's number and its spreadsheet format code into the text a Dutch user sees, with a
 * decimal comma, points between thousands and Dutch month and day names. The constructor cuts the
 * code into sections and each section into pieces once. After that, shown() picks a section by the
 * value's sign and hands its pieces to the date or the number writer. What the code here does not
 * cover travels as an empty optional and reaches the caller as an empty string. The last function
 * goes the other way, from a Dutch number typed as text to one with a decimal point.
 */
#include "number_format.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <array>
#include <cmath>
#include <optional>

namespace agi {
namespace {

// Indexed by QDate::month() - 1, so the order is fixed.
constexpr std::array<const char16_t *, 12> kMonths = {u"januari", u"februari", u"maart",     u"april",   u"mei",      u"juni",
                                                      u"juli",    u"augustus", u"september", u"oktober", u"november", u"december"};
// A table of its own because the short forms are not simply the first three letters: maart becomes
// mrt.
constexpr std::array<const char16_t *, 12> kShortMonths = {u"jan", u"feb", u"mrt", u"apr", u"mei", u"jun",
                                                           u"jul", u"aug", u"sep", u"okt", u"nov", u"dec"};
// Monday comes first because QDate::dayOfWeek() counts from 1 for Monday, and the index is that
// minus 1.
constexpr std::array<const char16_t *, 7> kDays = {u"maandag", u"dinsdag", u"woensdag", u"donderdag", u"vrijdag", u"zaterdag", u"zondag"};
constexpr std::array<const char16_t *, 7> kShortDays = {u"ma", u"di", u"wo", u"do", u"vr", u"za", u"zo"};

// One piece of a format section: literal text, or a run of one code letter.
struct Piece {
    // Code covers digit runs as well as date letters and AM/PM; isDatePiece() tells them apart by
    // their first character. The text of a Code or Elapsed piece is never empty, which the many
    // text[0] below rely on; a literal may be empty, as from "[$-413]".
    enum Kind { Literal, Code, Elapsed } kind;
    QString text; // the literal, or the run ("yyyy", "mm", "0.00"), or the elapsed unit ("h")
};

// The sections of a code, split at the semicolons that stand outside
// quotes, brackets and escapes.
QStringList sectionsOf(const QString &code)
{
    QStringList sections;
    QString current;
    bool quoted = false, bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // An escaped character is copied along with its mark, so that a semicolon, quote or
        // bracket after it changes no state here. The mark has to stay in, because piecesOf()
        // reads it again.
        if (!quoted && !bracket && (c == u'\\' || c == u'_' || c == u'*') && i + 1 < code.size()) {
            current += c;
            current += code[++i];
            continue;
        }
        if (c == u'"' && !bracket)
            quoted = !quoted;
        else if (c == u'[' && !quoted)
            bracket = true;
        else if (c == u']' && !quoted)
            bracket = false;
        if (c == u';' && !quoted && !bracket) {
            sections.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // Empty sections are kept, as a section's place gives its meaning: "0;;x" yields "0", "" and
    // "x", with the x still third.
    sections.append(current);
    return sections;
}

// The pieces of one section; nothing when it holds what is not covered.
std::optional<std::vector<Piece>> piecesOf(const QString &section)
{
    // It is all or nothing: one element that is not covered rejects the whole section, so a
    // half-right text is not shown.
    std::vector<Piece> pieces;
    auto literal = [&pieces](const QString &text) {
        if (!pieces.empty() && pieces.back().kind == Piece::Literal)
            pieces.back().text += text;
        else
            pieces.push_back({Piece::Literal, text});
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        const char16_t lower = c.toLower().unicode();
        if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            if (end < 0)
                return std::nullopt;
            literal(section.mid(i + 1, end - i - 1));
            i = end;
        } else if (c == u'\\' && i + 1 < section.size()) {
            literal(section.mid(++i, 1));
        } else if (c == u'_' && i + 1 < section.size()) {
            literal(QStringLiteral(" ")); // the width of the next character
            ++i;
        } else if (c == u'*' && i + 1 < section.size()) {
            ++i; // a fill to the cell's width: nothing in a text
        } else if (c == u'[') {
            const qsizetype end = section.indexOf(u']', i);
            if (end < 0)
                return std::nullopt;
            const QString inside = section.mid(i + 1, end - i - 1);
            const QString lowered = inside.toLower();
            if (!lowered.isEmpty() && (lowered.count(u'h') == lowered.size() || lowered.count(u'm') == lowered.size()
                                       || lowered.count(u's') == lowered.size())) {
                // Reached only when the brackets hold one letter repeated, such as "[hh]". The
                // check for empty brackets comes first because every count would equal the size 0
                // there.
                pieces.push_back({Piece::Elapsed, lowered});
            } else if (inside.startsWith(u'$')) {
                // A currency and locale: "[$€-413]" shows "€", "[$-413]" nothing.
                literal(inside.mid(1).section(u'-', 0, 0));
            } else if (inside.startsWith(u'<') || inside.startsWith(u'>') || inside.startsWith(u'=')) {
                return std::nullopt; // a condition
            }
            // Otherwise a colour: nothing shown.
            i = end;
        } else if (section.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
            // Tested before the single date letters, as otherwise the M of "AM/PM" would be taken
            // for a month.
            pieces.push_back({Piece::Code, QStringLiteral("AM/PM")});
            i += 4;
        } else if (section.mid(i, 3).compare(u"A/P", Qt::CaseInsensitive) == 0) {
            pieces.push_back({Piece::Code, QStringLiteral("A/P")});
            i += 2;
        } else if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's') {
            qsizetype end = i;
            while (end < section.size() && section[end].toLower() == QChar(lower))
                ++end;
            // Stored in lower case whatever the code used, so the date writer compares with small
            // letters only. The length of the run is kept, since it chooses the form: "d" gives 5,
            // "dd" gives 05.
            pieces.push_back({Piece::Code, QString(end - i, QChar(lower))});
            i = end - 1;
        } else if (c == u'0' || c == u'#' || c == u'?' || (c == u'.' || c == u',')) {
            // A run of digit places with its decimal point and grouping;
            // a point or comma alone (between date parts) is literal.
            qsizetype end = i;
            while (end < section.size()
                   && (section[end] == u'0' || section[end] == u'#' || section[end] == u'?' || section[end] == u'.' || section[end] == u','))
                ++end;
            const QString run = section.mid(i, end - i);
            // In "d.m.yyyy" each point is a run without a digit place, hence literal. In "ss.00"
            // the run is ".00", a Code piece that makes shownDate() give up.
            if (run.contains(u'0') || run.contains(u'#') || run.contains(u'?'))
                pieces.push_back({Piece::Code, run});
            else
                literal(run);
            i = end - 1;
        } else if (lower == u'e' || lower == u'g' || c == u'@' || c == u'/') {
            // Scientific, General, text, or a fraction.
            if (c == u'/' && !pieces.empty() && pieces.back().kind == Piece::Code && !pieces.back().text[0].isDigit()
                && pieces.back().text[0] != u'#' && pieces.back().text[0] != u'?') {
                literal(QStringLiteral("/")); // between date parts
                continue;
            }
            return std::nullopt;
        } else {
            literal(QString(c));
        }
    }
    return pieces;
}

// |value| rounded to decimals places as the spreadsheet shows it: on its
// first 15 significant digits, half away from zero, so that 2.675 shows 2.68.
std::pair<QString, QString> roundedDigits(double value, int decimals)
{
    // Working on decimal digits avoids the binary error: 2.675 is stored slightly below that, but
    // its 15 digits are 267500000000000. With two decimals the third one is a 5, so "2" and "67"
    // become "2" and "68".
    const QString exact = QString::number(std::fabs(value), 'e', 14); // "d.dddddddddddddde±x"
    QString digits = exact.left(1) + exact.mid(2, 14);
    const int exponent = exact.mid(exact.indexOf(u'e') + 1).toInt();
    // The digits as integer part and fraction.
    QString whole, fraction;
    if (exponent >= 0) {
        digits = digits.leftJustified(exponent + 1, u'0');
        whole = digits.left(exponent + 1);
        fraction = digits.mid(exponent + 1);
    } else {
        whole = QStringLiteral("0");
        // An exponent of -2, as in 0.05, puts one zero before the digits: "0500...".
        fraction = QString(-exponent - 1, u'0') + digits;
    }
    // One digit more than asked for is needed, as the next line reads the digit just after the
    // last one kept.
    fraction = fraction.leftJustified(decimals + 1, u'0');
    const bool up = fraction[decimals] >= u'5';
    fraction.truncate(decimals);
    if (up) {
        // The carry runs through fraction and whole part as one string. For 9.995 at two decimals
        // "999" turns to "000" and gets a 1 in front; cutting "1000" two from the right gives "10"
        // and "00".
        QString all = whole + fraction;
        qsizetype i = all.size() - 1;
        for (; i >= 0 && all[i] == u'9'; --i)
            all[i] = u'0';
        if (i < 0)
            all.prepend(u'1');
        else
            all[i] = QChar(all[i].unicode() + 1);
        whole = all.left(all.size() - decimals);
        fraction = all.right(decimals);
    }
    while (whole.size() > 1 && whole[0] == u'0')
        whole.remove(0, 1);
    return {whole, fraction};
}

// Writes the absolute value; minus says whether a sign must be added, which is not so when the
// section chosen has its own way to show negatives. Returns nothing for an elapsed unit, for more
// than one run of digit places, or for a point or comma inside the fraction places.
std::optional<QString> shownNumber(double value, const std::vector<Piece> &pieces, bool minus)
{
    // One run of digit places: literals before and after it stay.
    int runs = 0;
    QString run;
    bool percent = false;
    for (const Piece &p : pieces) {
        if (p.kind == Piece::Code) {
            ++runs;
            run = p.text;
        } else if (p.kind == Piece::Literal) {
            percent = percent || p.text.contains(u'%');
        } else {
            return std::nullopt;
        }
    }
    if (runs == 0) {
        // Only literal text ("nul" for zero): shown as it stands.
        QString text;
        for (const Piece &p : pieces)
            text += p.text;
        return text;
    }
    if (runs != 1)
        return std::nullopt;
    // Commas after the last digit place scale by a thousand each.
    int scale = 0;
    // These commas must go before the search for grouping below, or "0," would count as grouped.
    // With "0," the value 12345 becomes 12.345 and shows as 12.
    while (run.endsWith(u',')) {
        run.chop(1);
        ++scale;
    }
    const qsizetype point = run.indexOf(u'.');
    const QString wholePlaces = point < 0 ? run : run.left(point);
    const QString fractionPlaces = point < 0 ? QString() : run.mid(point + 1);
    if (fractionPlaces.contains(u'.') || fractionPlaces.contains(u','))
        return std::nullopt;
    const bool grouped = wholePlaces.contains(u',');
    const int minimumWhole = int(wholePlaces.count(u'0') + wholePlaces.count(u'?'));
    // Places marked # are optional: "0.0#" has fixed 1 and decimals 2, so 2.5 is rounded to "50"
    // and trimmed to "2,5", while 3 stays "3,0".
    const int fixed = int(fractionPlaces.count(u'0') + fractionPlaces.count(u'?'));
    const int decimals = int(fractionPlaces.count(u'0') + fractionPlaces.count(u'?') + fractionPlaces.count(u'#'));
    // Scaling comes before rounding, so 0.125 under "0%" is rounded as 12.5 and shows 13%.
    double shown = std::fabs(value) * (percent ? 100.0 : 1.0) / std::pow(1000.0, scale);
    auto [whole, fraction] = roundedDigits(shown, decimals);
    while (fraction.size() > fixed && fraction.endsWith(u'0'))
        fraction.chop(1);
    // A whole part of zero is dropped when no place demands it: 0.5 under "#.00" shows ",50".
    if (whole == u"0" && minimumWhole == 0)
        whole.clear();
    // Padding comes before grouping, so added zeros are grouped too. The points go in from the
    // right, which leaves the positions still to come unchanged: 1234567 becomes 1234.567, then
    // 1.234.567.
    whole = whole.rightJustified(minimumWhole, u'0');
    if (grouped) {
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, u'.');
    }
    QString number = whole;
    if (point >= 0)
        number += u',' + fraction;
    // Judged on the rounded digits, so -0.001 under "0.00" shows "0,00" and not "-0,00".
    const bool zero = !std::any_of(number.begin(), number.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    QString text;
    if (minus && !zero)
        text += u'-';
    // The sign already stands in front of every piece, so a currency sign before the digits
    // follows it: "-€ 5".
    for (const Piece &p : pieces)
        text += p.kind == Piece::Code ? number : p.text;
    return text;
}

// Writes a serial, counted in days with the time as the fraction, by the pieces of a date section.
// Returns nothing for a serial outside the accepted range, negative ones included, or for a
// section that also has digit places.
std::optional<QString> shownDate(double serial, const std::vector<Piece> &pieces, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return std::nullopt;
    // Looked up before anything is written, because AM/PM usually follows the hour it changes.
    bool twelveHours = false;
    for (const Piece &p : pieces) {
        if (p.kind == Piece::Code && p.text.contains(u'/'))
            twelveHours = true;
        if (p.kind == Piece::Code && (p.text[0].isDigit() || p.text[0] == u'#' || p.text[0] == u'?' || p.text[0] == u'.'))
            return std::nullopt; // fractions of a second and the like
    }
    // Rounded to whole seconds before day and time are split, so that a time a hair before
    // midnight moves on to the next day together with its date.
    const qint64 total = std::llround(serial * 86400.0);
    // The 1900 system counts a 29 February 1900 that never was.
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : (serial < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    // In the 1900 system serial 59 counts from 31 December and is 28 February 1900; serial 61
    // counts from 30 December and is 1 March. Serial 60, the day that never was, also comes out as
    // 28 February.
    const QDate day = epoch.addDays(total / 86400);
    const QTime clock = QTime(0, 0).addSecs(int(total % 86400));
    auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    QString text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece &p = pieces[i];
        if (p.kind == Piece::Literal) {
            text += p.text;
            continue;
        }
        if (p.kind == Piece::Elapsed) {
            // Elapsed units count from serial 0 and do not wrap at a day: 1.5 under "[h]:mm" shows
            // 36:00. The value is the full total in that unit, padded to the number of letters.
            const qint64 value = p.text[0] == u'h' ? total / 3600 : p.text[0] == u'm' ? total / 60 : total;
            text += QString::number(value).rightJustified(p.text.size(), u'0');
            continue;
        }
        const QString &code = p.text;
        const qsizetype n = code.size();
        switch (code[0].unicode()) {
        case u'y':
            text += n <= 2 ? two(day.year() % 100) : QString::number(day.year());
            break;
        case u'd':
            if (n == 1)
                text += QString::number(day.day());
            else if (n == 2)
                text += two(day.day());
            else
                text += QString::fromUtf16(n == 3 ? kShortDays[size_t(day.dayOfWeek() - 1)] : kDays[size_t(day.dayOfWeek() - 1)]);
            break;
        case u'm': {
            // Minutes after an hour or before seconds, otherwise the month.
            bool minute = false;
            // Only the nearest piece on either side that is not literal decides. In "d-m-yyyy
            // h:mm" the first m stands between d and y and is the month; the second follows h and
            // is the minutes. In "mm:ss" the seconds after it decide.
            for (size_t k = i; k-- > 0;) {
                if (pieces[k].kind == Piece::Literal)
                    continue;
                minute = pieces[k].text[0] == u'h' || (pieces[k].kind == Piece::Elapsed && pieces[k].text[0] == u'h');
                break;
            }
            for (size_t k = i + 1; !minute && k < pieces.size(); ++k) {
                if (pieces[k].kind == Piece::Literal)
                    continue;
                minute = pieces[k].text[0] == u's' || (pieces[k].kind == Piece::Elapsed && pieces[k].text[0] == u's');
                break;
            }
            // Three letters or more name a month even next to hours or seconds, since minutes have
            // no such form.
            if (minute && n <= 2)
                text += n == 1 ? QString::number(clock.minute()) : two(clock.minute());
            else if (n == 1)
                text += QString::number(day.month());
            else if (n == 2)
                text += two(day.month());
            else if (n == 3)
                text += QString::fromUtf16(kShortMonths[size_t(day.month() - 1)]);
            else if (n == 5)
                text += QString::fromUtf16(kMonths[size_t(day.month() - 1)]).left(1);
            else
                text += QString::fromUtf16(kMonths[size_t(day.month() - 1)]);
            break;
        }
        case u'h': {
            int hour = clock.hour();
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (twelveHours)
                hour = hour % 12 == 0 ? 12 : hour % 12;
            text += n == 1 ? QString::number(hour) : two(hour);
            break;
        }
        case u's':
            text += n == 1 ? QString::number(clock.second()) : two(clock.second());
            break;
        default: // AM/PM, A/P
            text += code == u"AM/PM" ? (clock.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"))
                                     : (clock.hour() < 12 ? QStringLiteral("A") : QStringLiteral("P"));
            break;
        }
    }
    return text;
}

// One such piece makes the whole section a date section; the rest are literals and digit runs,
// which start with a digit place, a point or a comma.
bool isDatePiece(const Piece &p)
{
    return p.kind == Piece::Elapsed || (p.kind == Piece::Code && !p.text[0].isDigit() && p.text[0] != u'#' && p.text[0] != u'?'
                                        && p.text[0] != u'.' && p.text[0] != u',');
}

} // namespace

struct NumberFormat::Section {
    bool given = false;                        // the code has this section, and it is not empty
    std::optional<std::vector<Piece>> pieces;  // nothing: not covered
    // Sends the section to shownDate() rather than shownNumber(); false whenever there are no
    // pieces.
    bool date = false;
};

NumberFormat::NumberFormat(const QString &code)
{
    // Without sections shown() returns an empty string, so the caller has to write a General
    // number itself.
    if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0)
        return;
    const QStringList texts = sectionsOf(code);
    // Only the sections for positive, negative and zero are kept; a fourth is not read.
    for (qsizetype i = 0; i < texts.size() && i < 3; ++i) {
        Section section;
        section.given = !texts[i].isEmpty();
        section.pieces = piecesOf(texts[i]);
        // A section that yields no pieces, such as "[Red]" alone, counts as not covered.
        if (section.pieces && section.pieces->empty())
            section.pieces.reset();
        section.date = section.pieces && std::any_of(section.pieces->begin(), section.pieces->end(), isDatePiece);
        sections_.push_back(std::move(section));
    }
}

// Defined below Section because destroying or moving the list of sections needs the complete type.
NumberFormat::~NumberFormat() = default;
NumberFormat::NumberFormat(NumberFormat &&) noexcept = default;
NumberFormat &NumberFormat::operator=(NumberFormat &&) noexcept = default;

// An empty result means that the value is not finite or that the format is absent or not covered.
// The object is not changed, so one format can serve many cells.
QString NumberFormat::shown(double value, bool date1904) const
{
    if (!std::isfinite(value) || sections_.empty())
        return {};
    const Section *section = &sections_[0];
    bool minus = value < 0;
    // The section is picked by the value itself, before rounding: -0.001 under "0.00;(0.00)" shows
    // "(0,00)". An empty second section is passed over, and the first then shows the number with a
    // minus.
    if (value < 0 && sections_.size() >= 2 && sections_[1].given) {
        section = &sections_[1];
        minus = false; // the section says how a negative number looks
    } else if (value == 0 && sections_.size() >= 3 && sections_[2].given) {
        section = &sections_[2];
    }
    if (!section->pieces)
        return {};
    const std::optional<QString> text = section->date ? shownDate(value, *section->pieces, date1904)
                                                      : shownNumber(value, *section->pieces, minus);
    return text ? *text : QString();
}

QString shownNumberText(double value, const QString &code, bool date1904)
{
    // Parses the code anew on each call; for many cells with one code, keep a NumberFormat and
    // call shown() on it.
    return NumberFormat(code).shown(value, date1904);
}

// Gives codes that NumberFormat can read, with dates in day-month-year order. An id that is not
// listed gives an empty code, which NumberFormat treats like General.
QString builtInFormatCode(int id)
{
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 14: return QStringLiteral("d-m-yyyy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("d-m-yyyy h:mm");
    // The negative section has to carry its own minus, as shown() adds none once it picks that
    // section: -1234 becomes "-1.234 ".
    case 37: return QStringLiteral("#,##0 ;-#,##0 ");
    case 38: return QStringLiteral("#,##0 ;[Red]-#,##0 ");
    case 39: return QStringLiteral("#,##0.00;-#,##0.00");
    case 40: return QStringLiteral("#,##0.00;[Red]-#,##0.00");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    default: return {};
    }
}

// Returns the number with a decimal point and no grouping, or an empty string when the text does
// not have the form: "1.234,56" gives "1234.56". A percent sign is dropped without dividing, so
// "12%" gives "12", and a leading plus is dropped too.
QString dutchNumberText(const QString &text)
{
    // Most texts are no number: passed over before the pattern is tried.
    if (text.isEmpty() || text.size() > 40)
        return {};
    const QChar first = text.front();
    // A text with neither a comma nor a percent sign is left alone, so "1.234" gives an empty
    // string here.
    if ((!first.isDigit() && first != u'-' && first != u'+' && first != u' ') || (!text.contains(u',') && !text.contains(u'%')))
        return {};
    // Points are accepted only as full groups of three, so "12.34,5" does not match. The pattern
    // is static and therefore built once.
    static const QRegularExpression form(QStringLiteral(R"(^\s*([+-]?)(\d{1,3}(?:\.\d{3})+|\d+)(?:,(\d+))?\s*(%?)\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch() || (!match.hasCaptured(3) && match.captured(4).isEmpty()))
        return {};
    QString number = (match.captured(1) == u"-" ? QStringLiteral("-") : QString()) + match.captured(2).remove(u'.');
    if (match.hasCaptured(3))
        number += u'.' + match.captured(3);
    return number;
}

} // namespace agi
