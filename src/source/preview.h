#pragma once

#include "source_format.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace agi {

// ";" when the first line holds one anywhere, otherwise the tab character.
QString decideSeparator(const QString &firstLine);

// What the preview shows of a source file: the separator decided from its
// first line, the cells of its first lines and the number of all its lines.
struct Preview {
    QString separator;
    QList<QStringList> rows;   // cells of each previewed line
    qsizetype headerCells = 0; // the number of cells of the first line
    qint64 lineCount = 0;
    int titleLines = 0;        // the first rows that are titles, not imported
};

inline constexpr int kPreviewRows = 25;

// Fails with a File error when the file cannot be opened or read. The cells
// are cut as the run cuts them, under the same format.
Preview readPreview(const QString &path, const QByteArray &encoding, const SourceFormat &format = {},
                    int maxRows = kPreviewRows);

} // namespace agi
