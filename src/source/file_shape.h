#pragma once

#include "source_format.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace agi {

// How many lines of a text file its shape is judged by, and how many of its
// characters at most.
inline constexpr int kShapeLines = 200;
inline constexpr qsizetype kShapeChars = 64 * 1024;

// A text file's shape as its first lines show it: the code page, the
// separator, quoted cells, the decimal sign and the title lines. Each
// aspect says whether the lines settled it; an aspect left open is no
// ground for telling the user the settings read the file otherwise.
struct FileShape {
    QByteArray encoding;
    QString separator = QStringLiteral(";");
    bool quotedCells = false;
    bool decimalComma = false;
    int titleLines = 0;

    bool encodingSure = false;  // a mark, or bytes beyond ASCII that settle it
    bool separatorSure = false; // one separator cuts the lines alike, no other as well
    bool quotesSure = false;
    bool decimalSure = false;   // number cells written one way only
    bool titlesSure = false;
    // A quoted cell holds the separator, a line break or a doubled quote:
    // only then does reading without quotes change the cells.
    bool quotesMatter = false;

    // As a reading format: the separator fixed.
    SourceFormat format() const;
    // "puntkomma, cellen tussen aanhalingstekens, decimale komma, 1 kopregel, UTF-8"
    QString description() const;
};

// Judges the shape from the file's first lines, decoded in the code page
// the reader chose, and its first bytes (for the code page itself; the
// fallback where they say nothing).
FileShape recogniseShape(const QStringList &lines, QByteArrayView firstBytes, const QByteArray &fallbackEncoding);
// The title lines above the body of these cut lines, width the body's
// common width: the leading lines of another width, without a digit in the
// group numbers' column, or padded out from one cell. Nothing when no
// column holds group numbers.
std::optional<int> titleLinesOf(const QList<QStringList> &rows, int width);

// The shape of a text file, judged from its head (a pipe or device is not
// read for it: nothing is settled). Fails as opening the file does.
FileShape recogniseFile(const QString &path, const QByteArray &fallbackEncoding);

// How the settings in use read the same file, in the same terms: the
// separator as decided for this file, and the code page the reader uses
// without recognition (a byte-order mark still counts).
FileShape shapeInUse(const SourceFormat &format, const QString &separator, QByteArrayView firstBytes,
                     const QByteArray &encoding);

// Whether the file surely reads otherwise under the settings in use than
// its shape says: only settled aspects count, and only where they change
// what is read.
bool surelyDiffers(const FileShape &recognised, const FileShape &inUse, QByteArrayView firstBytes);

// The Dutch name of a separator: "puntkomma", "tab", "komma", "verticale streep".
QString separatorName(const QString &separator);

} // namespace agi
