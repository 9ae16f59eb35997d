#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace agi {

// Bytes in a named code page made text, one whole piece at a time (a line,
// never a character cut in two). Qt's own decoders where Qt knows the name.
// On Windows Qt is built without ICU and knows only the Unicode forms and
// Latin-1 by name; there the system's own conversion takes the code pages
// Windows has: windows-1252, cp850, iso-8859-15, ...
class CodePageDecoder {
public:
    CodePageDecoder() = default;
    explicit CodePageDecoder(const QByteArray &name);
    explicit CodePageDecoder(QStringConverter::Encoding encoding);

    bool isValid() const { return qt_.isValid() || systemCodePage_ != 0; }
    QString decode(QByteArrayView bytes);

private:
    QStringDecoder qt_;
    unsigned systemCodePage_ = 0; // Windows: the code page number; 0: Qt's decoder
};

// Whether text in the named code page can be read here.
bool codePageKnown(const QByteArray &name);

} // namespace agi
