#pragma once

#include "source/file_shape.h"
#include "source/read_ahead.h"
#include "source/source_format.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace agi {

// Which reading settings the command line gave: those go before a
// recognised shape.
struct ReadingFlags {
    bool separator = false;
    bool quotes = false;
    bool decimal = false;
    bool titles = false;
    bool encoding = false;
};

// A text source opened for the run, its head read and its shape judged.
struct PreparedText {
    std::unique_ptr<ReadAheadSource> source;
    FileShape shape;           // as its head shows it
    QString warning;           // when the settings surely read it otherwise: what to tell
};

// Opens the text file once and reads its head. With recognition, the
// settled aspects of its shape that no flag gave are taken into format and
// encoding (the code page judged by the reader itself); without, a shape
// that surely differs from the settings gives the warning. Fails as
// opening the file does.
PreparedText prepareTextSource(const QString &path, QByteArray &encoding, SourceFormat &format, bool recognise,
                               const ReadingFlags &given);

} // namespace agi
