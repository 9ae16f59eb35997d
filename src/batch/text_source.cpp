/*
 * Reads the head of a text file and settles how the rest is to be read. The reader is wrapped in a
 * read-ahead source, so the lines the shape is judged by are still there for the run that follows.
 * With recognition the caller's format and encoding are updated in place; without it they are
 * compared with the shape and a difference ends up as a warning text.
 */
#include "text_source.h"

#include "batch_front_end.h"
#include "source/line_reader.h"

namespace agi {

PreparedText prepareTextSource(const QString &path, QByteArray &encoding, SourceFormat &format, bool recognise,
                               const ReadingFlags &given)
{
    auto reader = std::make_unique<LineReader>(encoding);
    if (recognise && !given.encoding)
        reader->recogniseEncoding();
    reader->open(path);
    // Taken before the move: the reader object itself stays where it is, so its encoding and first
    // bytes can still be asked for below.
    LineReader &lines = *reader;
    PreparedText prepared;
    prepared.source = std::make_unique<ReadAheadSource>(std::move(reader));
    // Ctrl-C ends the reading of a line without end.
    prepared.source->setInterrupt([] { return BatchFrontEnd::stopSignalled(); });
    // The head the shape is judged by, bounded in lines and in size.
    prepared.source->readAhead(kShapeLines, kShapeChars);
    // Asked after the reading ahead; an empty answer leaves the caller's encoding as it was.
    if (!lines.encodingInUse().isEmpty())
        encoding = lines.encodingInUse();
    prepared.shape = recogniseShape(prepared.source->head(), lines.firstBytes(), encoding);
    const FileShape &shape = prepared.shape;
    if (recognise) {
        // Each aspect is judged by itself: with the separator given by a flag and the quotes sure,
        // the separator stays and the quotes are taken over.
        if (shape.separatorSure && !given.separator)
            format.separator = shape.format().separator;
        if (shape.quotesSure && !given.quotes)
            format.quotedCells = shape.quotedCells;
        if (shape.decimalSure && !given.decimal)
            format.decimalComma = shape.decimalComma;
        if (shape.titlesSure && !given.titles)
            format.titleLines = shape.titleLines;
        return prepared;
    }
    const HeadLines head = headLinesOf(*prepared.source, format.titleLines);
    const FileShape inUse = shapeInUse(format, separatorFor(format, head.decision), lines.firstBytes(), encoding);
    if (surelyDiffers(shape, inUse, lines.firstBytes()))
        prepared.warning = QStringLiteral("Let op: dit bestand lijkt %1 te zijn; de instellingen lezen het als %2; "
                                          "gebruik --herkennen of de leesopties.")
                               .arg(shape.description(), inUse.description());
    return prepared;
}

} // namespace agi
