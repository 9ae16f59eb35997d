#include "cleaners.h"

#include "error.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace agi {
namespace {

using CharTable = std::array<bool, 256>;

constexpr CharTable makeTable(std::u16string_view chars)
{
    CharTable table{};
    for (char16_t c : chars)
        table[c] = true;
    return table;
}

// Every member of both sets lies below U+0100, so a 256-entry table decides it.
constexpr CharTable kNumeric = makeTable(u"1234567890.-");
constexpr CharTable kAllowedText = makeTable(
    u" ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^()-_+=[]{};:<>,./?|\\~`"
    u"\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00C4\u00C5\u00C9\u00E6\u00C6"
    u"\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00E1\u00ED\u00F3\u00FA");

QStringView keepOnly(QStringView cell, const CharTable &table, QString &buffer)
{
    if (cell.size() > kLongestCleanableCell)
        throwOverflow();
    auto kept = [&](QChar c) { return c.unicode() < 256 && table[c.unicode()]; };
    qsizetype first = 0;
    while (first < cell.size() && kept(cell[first]))
        ++first;
    if (first == cell.size())
        return cell;
    buffer.resize(cell.size());
    QChar *out = buffer.data();
    std::copy(cell.begin(), cell.begin() + first, out);
    qsizetype length = first;
    for (qsizetype i = first + 1; i < cell.size(); ++i) {
        if (kept(cell[i]))
            out[length++] = cell[i];
    }
    return QStringView(buffer).first(length);
}

QString keepOnly(QStringView cell, const CharTable &table)
{
    QString buffer;
    const QStringView kept = keepOnly(cell, table, buffer);
    // The same length means nothing was dropped: the view is the cell itself.
    if (kept.size() == cell.size())
        return kept.toString();
    buffer.truncate(kept.size());
    return buffer;
}

} // namespace

QStringView AlleenNumeriek(QStringView cell, QString &buffer)
{
    return keepOnly(cell, kNumeric, buffer);
}

QStringView AlleenGeldigeTekens(QStringView cell, QString &buffer)
{
    return keepOnly(cell, kAllowedText, buffer);
}

QString AlleenNumeriek(QStringView cell)
{
    return keepOnly(cell, kNumeric);
}

QString AlleenGeldigeTekens(QStringView cell)
{
    return keepOnly(cell, kAllowedText);
}

namespace {

// The cell cleaned by the text cleaner and lower-cased, built only as far as
// capacity: the word's length, or -1 when it is longer.
qsizetype cleanedWord(QStringView cell, char16_t *word, qsizetype capacity)
{
    if (cell.size() > kLongestCleanableCell)
        throwOverflow();
    qsizetype length = 0;
    for (QChar c : cell) {
        char16_t u = c.unicode();
        if (u >= 256 || !kAllowedText[u])
            continue;
        if (length == capacity)
            return -1;
        // Only A-Z and the capitals Ä Å É Æ Ö Ü survive the cleaning, and each
        // of them lies exactly 0x20 below its small letter.
        if ((u >= u'A' && u <= u'Z') || u == 0xC4 || u == 0xC5 || u == 0xC9 || u == 0xC6 || u == 0xD6 || u == 0xDC)
            u = char16_t(u + 0x20);
        word[length++] = u;
    }
    return length;
}

bool isWord(const char16_t *word, qsizetype length, std::u16string_view expected)
{
    return std::u16string_view(word, size_t(length)) == expected;
}

} // namespace

YesNoWord readYesNoWord(QStringView cell)
{
    // Anything longer than the longest word (six characters) is neither.
    char16_t word[6];
    const qsizetype length = cleanedWord(cell, word, 6);
    auto is = [&](std::u16string_view expected) { return isWord(word, length, expected); };
    switch (length) {
    case 0:
        return YesNoWord::PlainNo;
    case 1:
        if (word[0] == u'y' || word[0] == u'j' || word[0] == u'1')
            return YesNoWord::Yes;
        if (word[0] == u'n' || word[0] == u'0')
            return YesNoWord::PlainNo;
        break;
    case 2:
        if (is(u"ja"))
            return YesNoWord::Yes;
        if (is(u"no"))
            return YesNoWord::PlainNo;
        break;
    case 3:
        if (is(u"yes"))
            return YesNoWord::Yes;
        if (is(u"nee"))
            return YesNoWord::PlainNo;
        break;
    case 4:
        // "waar" is a Dutch spreadsheet's TRUE, "onwaar" its FALSE.
        if (is(u"true") || is(u"waar"))
            return YesNoWord::Yes;
        break;
    case 5:
        if (is(u"false"))
            return YesNoWord::PlainNo;
        break;
    case 6:
        if (is(u"onwaar"))
            return YesNoWord::PlainNo;
        break;
    }
    return YesNoWord::Other;
}

bool IsJa(QStringView cell)
{
    return readYesNoWord(cell) == YesNoWord::Yes;
}

bool IsPlainNee(QStringView cell)
{
    return readYesNoWord(cell) == YesNoWord::PlainNo;
}

} // namespace agi
