#include "preview.h"

#include "line_reader.h"
#include "quoted_records.h"
#include "workbook.h"
#include "values/error.h"
#include "values/text.h"

namespace agi {
namespace {

// A line too long to hold is shown as the run takes it: empty.
QString readOrEmpty(LineSource &reader)
{
    try {
        return reader.readLine();
    } catch (const Error &e) {
        if (e.kind() != ErrorKind::LineTooLong)
            throw;
        return {};
    }
}

} // namespace

HeadLines readHeadLines(const QString &path, const QByteArray &encoding, int titleLines, const QString &sheet)
{
    const auto reader = openLineSource(path, encoding, sheet);
    QStringList lines;
    for (int j = 0; j <= titleLines && !reader->atEnd(); ++j)
        lines.append(readOrEmpty(*reader));
    HeadLines head;
    if (lines.isEmpty())
        return head;
    head.decision = lines.size() > titleLines ? lines[titleLines] : lines.first();
    head.header = titleLines > 0 && lines.size() >= titleLines ? lines[titleLines - 1] : lines.first();
    return head;
}

QString decideSeparator(const QString &firstLine)
{
    return firstLine.contains(u';') ? QStringLiteral(";") : QStringLiteral("\t");
}

Preview readPreview(const QString &path, const QByteArray &encoding, const SourceFormat &format, int maxRows,
                    const QString &sheet)
{
    Preview preview;
    if (isWorkbook(sourceKindOf(path))) {
        preview.workbook = true;
        preview.sheets = workbookSheets(path);
        const SourceFormat lines = workbookFormat(format);
        preview.separator = QStringLiteral(";");
        preview.titleLines = lines.titleLines;
        int width = 0;
        preview.lineCount = countSourceLines(path, sheet, &width);
        WorkbookReader reader(sheet);
        reader.open(path);
        reader.setWidth(width);
        CellSplitter splitter(true);
        for (int j = 1; j <= maxRows && !reader.atEnd(); ++j) {
            const Cells cells = splitter.split(reader.readLine(), preview.separator);
            if (j == 1)
                preview.headerCells = cells.size();
            preview.rows.append(cellTexts(cells));
        }
        if (reader.readFailed())
            throw Error(ErrorKind::File, reader.failure());
        reader.close();
        return preview;
    }
    LineReader reader(encoding);
    reader.open(path);
    const QString firstLine = reader.atEnd() ? QString() : readOrEmpty(reader);
    preview.separator = separatorFor(format, format.titleLines > 0 ? readHeadLines(path, encoding, format.titleLines).decision : firstLine);
    preview.titleLines = format.titleLines;
    CellSplitter splitter(format.quotedCells);
    preview.headerCells = splitter.split(firstLine, preview.separator).size();

    // Start again from the top, as the import will, for the rows themselves:
    // with quoted cells, a record goes on over line ends inside quotes.
    reader.close();
    std::unique_ptr<LineSource> records = std::make_unique<LineReader>(encoding);
    static_cast<LineReader &>(*records).open(path);
    if (format.quotedCells)
        records = std::make_unique<QuotedRecordSource>(std::move(records), preview.separator, kMaxLineBytes / 2);
    for (int j = 1; j <= maxRows && !records->atEnd(); ++j) {
        const QString line = readOrEmpty(*records);
        preview.rows.append(cellTexts(splitter.split(line, preview.separator)));
    }
    records->close();

    preview.lineCount = format.quotedCells ? countQuotedRecords(path, encoding, preview.separator) : countLines(path, encoding);
    return preview;
}

} // namespace agi
