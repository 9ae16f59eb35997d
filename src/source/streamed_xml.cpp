/*
 * Parses XML from a device in blocks, so that only unparsed data is kept. next() asks Qt's reader
 * for a token and, whenever the reader has run dry, lets feed() hand over another block and asks
 * again. elementText() and skipElement() are loops over next(), so its limits and refusals hold
 * for them too. Both count on next() having just returned the start tag of the element they are to
 * consume.
 */
#include "streamed_xml.h"

#include "values/error.h"

namespace agi {

StreamedXml::StreamedXml(std::unique_ptr<QIODevice> device, QString part) : device_(std::move(device)), part_(std::move(part))
{
    // Entities a document type declares are never expanded: such a part is refused.
    xml_.setEntityExpansionLimit(0);
}

bool StreamedXml::feed()
{
    char block[1 << 16];
    const qint64 got = device_->read(block, sizeof block);
    if (got < 0)
        throw Error(ErrorKind::File, device_->errorString());
    if (got == 0)
        return false;
    // Whole blocks are counted since the last token, not the token's exact length. With full 64
    // KiB blocks, 1024 of them make exactly 64 MiB and still pass; the 1025th without a token is
    // refused.
    fedSinceToken_ += got;
    if (fedSinceToken_ > kMaxXmlTokenBytes)
        throw Error(ErrorKind::File, QStringLiteral("%1 heeft een tekst of element van meer dan %2 MiB").arg(part_).arg(kMaxXmlTokenBytes >> 20));
    xml_.addData(QByteArray(block, got));
    return true;
}

QXmlStreamReader::TokenType StreamedXml::next()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        // Running out of data is the one error the reader recovers from once it gets more. It has
        // to be tested before hasError(), which is true for it as well.
        if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            if (feed())
                continue;
            throw Error(ErrorKind::File, QStringLiteral("%1 houdt onverwacht op").arg(part_));
        }
        if (xml_.hasError())
            throw Error(ErrorKind::File, QStringLiteral("%1 is geen geldige XML (regel %2: %3)")
                                             .arg(part_)
                                             .arg(xml_.lineNumber())
                                             .arg(xml_.errorString()));
        fedSinceToken_ = 0;
        // The && keeps depth_ from rising on other tokens. Level 256 is still accepted, level 257
        // throws.
        if (token == QXmlStreamReader::StartElement && ++depth_ > kMaxXmlDepth)
            throw Error(ErrorKind::File, QStringLiteral("%1 nest elementen dieper dan %2 niveaus").arg(part_).arg(kMaxXmlDepth));
        if (token == QXmlStreamReader::EndElement)
            --depth_;
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            throw Error(ErrorKind::File, QStringLiteral("%1 declareert eigen entiteiten; die worden niet gelezen").arg(part_));
        // The member read to its very end, so that the archive checks what
        // it unpacked against its checksum (a damaged member is refused).
        if (token == QXmlStreamReader::EndDocument && !drained_) {
            // Set before reading, so that the rest of the device is drained at most once.
            drained_ = true;
            char block[1 << 12];
            qint64 got = 0;
            while ((got = device_->read(block, sizeof block)) > 0) {
            }
            if (got < 0)
                throw Error(ErrorKind::File, device_->errorString());
        }
        return token;
    }
}

QString StreamedXml::elementText(QStringView skip, QStringView textOf)
{
    QString text;
    int inside = 0; // elements named textOf open
    // The start tag of the element itself is already read, hence depth 1. With textOf "t",
    // <si><r><t>ab</t></r></si> goes to depth 3 and inside 1 at the t, takes "ab", and stops when
    // the end of si brings depth to 0.
    for (int depth = 1; depth > 0;) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            if (!skip.isEmpty() && xml_.name() == skip) {
                // This consumes the matching end tag too, so depth must not change here.
                skipElement();
            } else {
                ++depth;
                if (!textOf.isEmpty() && xml_.name() == textOf)
                    ++inside;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            // At depth 0 the outer element itself closes. It was never counted in inside, even if
            // it bears the name textOf.
            if (!textOf.isEmpty() && depth > 0 && xml_.name() == textOf)
                --inside;
            break;
        case QXmlStreamReader::Characters:
            // With textOf, only what those elements hold is text: the blanks
            // and line breaks a writer puts between them are layout.
            if (textOf.isEmpty() || inside > 0)
                text += xml_.text();
            break;
        case QXmlStreamReader::EndDocument:
            return text;
        default:
            break;
        }
    }
    return text;
}

void StreamedXml::skipElement()
{
    for (int depth = 1; depth > 0;) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::EndDocument:
            return;
        default:
            break;
        }
    }
}

} // namespace agi
