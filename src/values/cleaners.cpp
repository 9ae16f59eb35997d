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

bool IsJa(QStringView cell)
{
    if (cell.size() > kLongestCleanableCell)
        throwOverflow();
    // The cleaned, lower-cased text is built only as far as a yes word can
    // reach (four characters): anything longer is no yes word.
    char16_t text[4];
    qsizetype length = 0;
    for (QChar c : cell) {
        char16_t u = c.unicode();
        if (u >= 256 || !kAllowedText[u])
            continue;
        if (length == 4)
            return false;
        // Only A-Z and the capitals Ä Å É Æ Ö Ü survive the cleaning, and each
        // of them lies exactly 0x20 below its small letter.
        if ((u >= u'A' && u <= u'Z') || u == 0xC4 || u == 0xC5 || u == 0xC9 || u == 0xC6 || u == 0xD6 || u == 0xDC)
            u = char16_t(u + 0x20);
        text[length++] = u;
    }
    // The yes words: "y", "j", "1", "ja", "yes" and "true".
    switch (length) {
    case 1:
        return text[0] == u'y' || text[0] == u'j' || text[0] == u'1';
    case 2:
        return text[0] == u'j' && text[1] == u'a';
    case 3:
        return text[0] == u'y' && text[1] == u'e' && text[2] == u's';
    case 4:
        return text[0] == u't' && text[1] == u'r' && text[2] == u'u' && text[3] == u'e';
    }
    return false;
}

} // namespace agi
