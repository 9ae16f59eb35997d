/*
 * Chooses the name of an encoding from the first bytes of a text. A byte-order mark decides at
 * once; without one, non-ASCII bytes that pass the UTF-8 check give UTF-8, and the caller's
 * fallback takes the rest. The functions share no state.
 */
#include "text_encoding.h"

#include <algorithm>

namespace agi {

bool hasNonAscii(QByteArrayView head)
{
    // Where char is signed, 0xE9 would compare as -23, hence the cast.
    return std::any_of(head.begin(), head.end(), [](char byte) { return quint8(byte) >= 0x80; });
}

bool validUtf8(QByteArrayView bytes, bool cutEndAllowed)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const quint8 lead = quint8(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        qsizetype length;
        // Narrowed below for four lead bytes: E0 and F0 would otherwise allow overlong forms, ED
        // surrogates, and F4 values above U+10FFFF.
        quint8 low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Stray continuation bytes, C0 and C1 (overlong only) and F5 upwards end here.
            return false;
        }
        for (qsizetype k = 1; k < length; ++k) {
            // The bytes present are checked before the cut counts: E2 82 at the end may pass, E2
            // 41 fails.
            if (i + k >= size)
                return cutEndAllowed; // cut off by the end
            const quint8 next = quint8(bytes[i + k]);
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

QByteArray markedEncoding(QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return QByteArrayLiteral("UTF-8");
    if (head.size() >= 2 && quint8(head[0]) == 0xFF && quint8(head[1]) == 0xFE)
        return QByteArrayLiteral("UTF-16LE");
    if (head.size() >= 2 && quint8(head[0]) == 0xFE && quint8(head[1]) == 0xFF)
        return QByteArrayLiteral("UTF-16BE");
    return {};
}

QByteArray recogniseEncoding(QByteArrayView head, const QByteArray &fallback)
{
    if (QByteArray marked = markedEncoding(head); !marked.isEmpty())
        return marked;
    // This cut may split a character, so validUtf8() is told to allow it.
    head = head.first(std::min(head.size(), kEncodingHeadBytes));
    if (hasNonAscii(head) && validUtf8(head, true))
        return QByteArrayLiteral("UTF-8");
    return fallback;
}

} // namespace agi
