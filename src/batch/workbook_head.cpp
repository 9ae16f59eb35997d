/*
 * Takes the first lines of a workbook's sheet as text and finds in them the names row or the
 * number of title rows. The lines are split at semicolons into cells, after which the judging is
 * left to the shared row functions.
 */
#include "workbook_head.h"

#include "import/mapping_file.h"
#include "source/file_shape.h"
#include "source/line_source.h"
#include "source/source_format.h"
#include "values/error.h"
#include "source/workbook.h"

#include <algorithm>

namespace agi {

QStringList workbookHeadLines(const QString &path, const QString &sheet, int count)
{
    WorkbookReader reader(sheet);
    reader.open(path);
    QStringList lines;
    while (lines.size() < count && !reader.atEnd())
        lines.append(reader.readLine());
    // Checked after the loop, so that a sheet that broke off halfway is not taken for a short one.
    if (reader.readFailed())
        throw Error(ErrorKind::File, reader.failure());
    return lines;
}

int namesLineOf(const QStringList &lines)
{
    CellSplitter splitter(true);
    QList<QStringList> rows;
    for (const QString &line : lines)
        rows.append(cellTexts(splitter.split(line, u";")));
    return namesRowOf(rows);
}

int workbookTitleLines(const QStringList &lines)
{
    CellSplitter splitter(true);
    QList<QStringList> rows;
    qsizetype widest = 0;
    for (const QString &line : lines) {
        rows.append(cellTexts(splitter.split(line, u";")));
        widest = std::max(widest, rows.back().size());
    }
    for (QStringList &cells : rows) {
        // With a widest row of five cells, a title of one cell gets four empty ones.
        while (cells.size() < widest)
            cells.append(QString());
    }
    return titleLinesOf(rows, int(widest)).value_or(0);
}

} // namespace agi
