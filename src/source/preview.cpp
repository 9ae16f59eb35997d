/*
 * Gathers what is shown of a source before a run: its first rows as cells, the separator, the
 * header's cell count and the number of lines. A workbook is counted first and then read through a
 * WorkbookReader; a text file goes through a chain of line sources, each owning the one before, so
 * the lines looked at for the separator are still given as rows. Counting a text file is a
 * separate pass over the path, made after the preview's own reader is closed.
 */
#include "preview.h"

#include "line_reader.h"
#include "read_ahead.h"
#include "quoted_records.h"
#include "workbook.h"
#include "values/error.h"
#include "values/text.h"

#include <QFileInfo>

namespace agi {
namespace {

// A line too long to hold is shown as the run takes it: empty.
QString readOrEmpty(LineSource &reader)
{
    try {
        return reader.readLine();
    } catch (const Error &e) {
        // Only this kind becomes an empty line; every other error goes on to the caller.
        if (e.kind() != ErrorKind::LineTooLong)
            throw;
        return {};
    }
}

} // namespace

HeadLines readHeadLines(const QString &path, const QByteArray &encoding, int titleLines, const QString &sheet)
{
    ReadAheadSource source(openLineSource(path, encoding, sheet));
    return readHead(source, titleLines);
}

QString decideSeparator(const QString &firstLine)
{
    // One semicolon anywhere decides: "a;b\tc" gives ";", while an empty line or one without a
    // semicolon gives a tab.
    return firstLine.contains(u';') ? QStringLiteral(";") : QStringLiteral("\t");
}

Preview readPreview(const QString &path, const QByteArray &encoding, const SourceFormat &format, int maxRows,
                    const QString &sheet)
{
    Preview preview;
    if (isWorkbook(sourceKindOf(path))) {
        preview.workbook = true;
        const SourceFormat lines = workbookFormat(format);
        preview.separator = QStringLiteral(";");
        preview.titleLines = lines.titleLines;
        int width = 0;
        std::vector<MergedArea> merged;
        // Counting comes first because it also fills width and merged, which the reader is given
        // before its first row is read.
        preview.lineCount = countSourceLines(path, sheet, &width, {}, &merged);
        WorkbookReader reader(sheet);
        reader.open(path);
        reader.setWidth(width);
        reader.setMergedAreas(merged);
        preview.sheets = reader.sheetNames();
        preview.hiddenSheets = reader.hiddenSheets();
        preview.sheetIndex = reader.sheetIndex();
        CellSplitter splitter(true);
        for (int j = 1; j <= maxRows && !reader.atEnd(); ++j) {
            const Cells cells = splitter.split(reader.readLine(), preview.separator);
            // Taken from the first row read, so with no rows or a maxRows of 0 it keeps its
            // initial value.
            if (j == 1)
                preview.headerCells = cells.size();
            preview.rows.append(cellTexts(cells));
        }
        // Asked after the loop, so that rows cut short by a failed read are not taken for a short
        // sheet.
        if (reader.readFailed())
            throw Error(ErrorKind::File, reader.failure());
        reader.close();
        return preview;
    }
    // The file is read once: the head decides, then its lines are the rows.
    // A preview reads at most twice the line bound without a line end: an
    // endless device, or a file that is no text, is said to be so.
    auto text = std::make_unique<LineReader>(encoding);
    // Stays valid after text is moved from: the moves below pass on ownership, not the object,
    // which lives until records is destroyed.
    LineReader &lines = *text;
    text->setInterrupt([&lines] { return lines.bytesConsumed() > 2 * kMaxLineBytes; });
    text->open(path);
    auto head = std::make_unique<ReadAheadSource>(std::move(text));
    const HeadLines decided = readHead(*head, format.titleLines);
    preview.separator = separatorFor(format, decided.decision);
    preview.titleLines = format.titleLines;
    CellSplitter splitter(format.quotedCells);
    preview.headerCells = head->head().isEmpty() ? 0 : splitter.split(head->head().first(), preview.separator).size();

    // With quoted cells, a record goes on over line ends inside quotes.
    std::unique_ptr<LineSource> records = std::move(head);
    if (format.quotedCells)
        records = std::make_unique<QuotedRecordSource>(std::move(records), preview.separator, kMaxLineBytes / 2);
    for (int j = 1; j <= maxRows && !records->atEnd(); ++j) {
        const QString line = readOrEmpty(*records);
        preview.rows.append(cellTexts(splitter.split(line, preview.separator)));
    }
    records->close();
    if (lines.interrupted())
        throw Error(ErrorKind::SourceUnreadable, QStringLiteral("Het bestand is geen tekstbestand: %1 heeft meer dan %2 MiB zonder regeleinde")
                                         .arg(path)
                                         .arg((2 * kMaxLineBytes) >> 20));

    // Counting opens the path anew, which is done only for a regular file; for a pipe or device,
    // -1 stands in place of a count.
    if (!QFileInfo(path).isFile())
        preview.lineCount = -1;
    else
        preview.lineCount = format.quotedCells ? countQuotedRecords(path, encoding, preview.separator) : countLines(path, encoding);
    return preview;
}

} // namespace agi
