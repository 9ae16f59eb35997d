#pragma once

#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>

#include <memory>

namespace agi {

// One XML part of a workbook, parsed as it is unpacked: the data is handed
// to the reader block by block, so the part is never held whole. Malformed
// XML, a document type declaration (whose entities would be expanded) and a
// failing member are Errors of kind File naming the part.
// The most bytes one token may take (a text, a comment): the reader holds a
// token whole, so a longer one is refused rather than held.
inline constexpr qint64 kMaxXmlTokenBytes = qint64(64) << 20;
// The deepest nesting of elements a part may have: spreadsheet programs write
// a dozen levels; millions (a few hundred KiB of "<a>") would only cost memory.
inline constexpr int kMaxXmlDepth = 256;

class StreamedXml {
public:
    StreamedXml(std::unique_ptr<QIODevice> device, QString part);

    // The next token; EndDocument at the end of the part.
    QXmlStreamReader::TokenType next();
    QXmlStreamReader &reader() { return xml_; }
    // The text of the current element up to its end, the text of every
    // element inside it included (or, with skip, that of none named so;
    // with textOf, only the text inside elements of that name: a shared or
    // inline string's <t>, not the layout between its parts).
    QString elementText(QStringView skip = {}, QStringView textOf = {});
    // Skips the current element with all inside it.
    void skipElement();

private:
    bool feed();

    std::unique_ptr<QIODevice> device_;
    QString part_;
    QXmlStreamReader xml_;
    qint64 fedSinceToken_ = 0; // bytes handed over since the last token came out
    int depth_ = 0;            // elements open
    bool drained_ = false;     // the member read to its end after the document's

};

} // namespace agi
