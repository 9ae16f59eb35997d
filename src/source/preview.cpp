#include "preview.h"

#include "line_reader.h"
#include "values/text.h"

namespace agi {

QString decideSeparator(const QString &firstLine)
{
    return firstLine.contains(u';') ? QStringLiteral(";") : QStringLiteral("\t");
}

Preview readPreview(const QString &path, const QByteArray &encoding, int maxRows)
{
    Preview preview;
    LineReader reader(encoding);
    reader.open(path);
    const QString firstLine = reader.atEnd() ? QString() : reader.readLine();
    preview.separator = decideSeparator(firstLine);
    preview.headerCells = splitCells(firstLine, preview.separator).size();

    // Start again from the top, as the import will, for the rows themselves.
    reader.open(path);
    for (int j = 1; j <= maxRows && !reader.atEnd(); ++j) {
        const QString line = reader.readLine();
        preview.rows.append(cellTexts(splitCells(line, preview.separator)));
    }
    reader.close();

    preview.lineCount = countLines(path);
    return preview;
}

} // namespace agi
