/*
 * Turns bytes into text through Qt's decoder or, on Windows when Qt refuses the name, the system's
 * conversion; the constructor settles which, and decode() follows the stored code page number.
 */
#include "code_page.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace agi {
namespace {

#ifdef _WIN32
// The Windows code page a name stands for (windows-1252, cp1252, cp850,
// ibm850, iso-8859-15, ...); 0 when none, or Windows does not have it.
unsigned windowsCodePageOf(const QByteArray &name)
{
    const QByteArray lower = name.trimmed().toLower();
    bool ok = false;
    unsigned number = 0;
    // Longer forms come first: were "cp" tried before "cp-", "cp-850" would leave "-850", which
    // toUInt refuses.
    for (const char *prefix : {"windows-", "cp-", "cp", "ibm-", "ibm"}) {
        if (lower.startsWith(prefix)) {
            number = lower.mid(qsizetype(qstrlen(prefix))).toUInt(&ok);
            break;
        }
    }
    if (!ok && lower.startsWith("iso-8859-")) {
        const unsigned part = lower.mid(9).toUInt(&ok);
        // Part 15 gives 28605; a part outside 1 to 16 gives 0, no code page.
        number = ok && part >= 1 && part <= 16 ? 28590 + part : 0;
    }
    if (!ok || number == 0)
        return 0;
    return IsValidCodePage(number) ? number : 0;
}
#endif

} // namespace

// Stateless: a character cut off in one call does not spill into the next.
CodePageDecoder::CodePageDecoder(const QByteArray &name) : qt_(name.constData(), QStringConverter::Flag::Stateless)
{
#ifdef _WIN32
    if (!qt_.isValid())
        systemCodePage_ = windowsCodePageOf(name);
#endif
}

CodePageDecoder::CodePageDecoder(QStringConverter::Encoding encoding) : qt_(encoding, QStringConverter::Flag::Stateless) {}

QString CodePageDecoder::decode(QByteArrayView bytes)
{
#ifdef _WIN32
    if (systemCodePage_ != 0) {
        // The system call fails on a length of 0.
        if (bytes.isEmpty())
            return {};
        const int length = int(bytes.size());
        // Without an output buffer this only counts the UTF-16 units needed, so the second call
        // can fill the QString directly.
        const int units = MultiByteToWideChar(systemCodePage_, 0, bytes.data(), length, nullptr, 0);
        QString text(units, Qt::Uninitialized);
        MultiByteToWideChar(systemCodePage_, 0, bytes.data(), length, reinterpret_cast<wchar_t *>(text.data()), units);
        return text;
    }
#endif
    return qt_.decode(bytes);
}

bool codePageKnown(const QByteArray &name)
{
    return CodePageDecoder(name).isValid();
}

} // namespace agi
