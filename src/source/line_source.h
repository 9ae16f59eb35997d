#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace agi {

// What the field a column is mapped to takes from a workbook cell: as it
// is; a number as shown (a text field); a number as shown only when that is
// digits alone, its leading zeros (a text field kept to its digits); a
// Dutch number typed as text as that number (a number field).
enum class ColumnUse : char { AsItIs, Text, Digits, Number };

// A merged area of a sheet that spans rows: its value, in the top cell,
// is what the user sees on every row it covers in its first column.
struct MergedArea {
    int column = 0; // from 0
    qint64 firstRow = 0, lastRow = 0; // from 1, the first the one with the value
};

// Where the run and the preview read their lines from: a text file, or one
// sheet of a workbook, whose rows come as lines of one fixed form (see
// workbook.h). Every failure is an Error of kind File (a line beyond the
// bound: LineTooLong, after which the source stands at the next line).
class LineSource {
public:
    virtual ~LineSource() = default;
    // True when no further line can be read; a read error also ends the source.
    virtual bool atEnd() = 0;
    virtual QString readLine() = 0;
    // Whether reading failed (which atEnd() takes as the end).
    virtual bool readFailed() const = 0;
    virtual void close() = 0;
    // What the last line read holds that its text does not say: the cells
    // of a workbook row that held an error value ("B5: #N/A").
    virtual QStringList notes() const { return {}; }
    // Asked while a read could go on for ever (a line without end on an
    // endless device): true ends the source there. Only text files need it.
    virtual void setInterrupt(std::function<bool()>) {}
    // What the field each column (from 0) is mapped to takes from a
    // workbook's cell (see WorkbookReader); a text file's cells are text.
    virtual void setColumnUses(std::vector<ColumnUse>) {}
};

// What a chosen file is, by its content rather than its name.
enum class SourceKind { Text, Xlsx, Ods, Xls };
// Unreadable or unknown content counts as text: opening it says what is wrong.
SourceKind sourceKindOf(const QString &path);
inline bool isWorkbook(SourceKind kind) { return kind != SourceKind::Text; }

// Opens the file as what it is: a text file in the code page, or the sheet
// of a workbook (by name or number, from 1; empty: the first).
std::unique_ptr<LineSource> openLineSource(const QString &path, const QByteArray &encoding, const QString &sheet = {});

// The number of lines the run will read: a text file's lines, counted
// without decoding, or the rows of the workbook's sheet, read through (and
// then, in width, the cells of its widest row).
// A workbook's merged areas that span rows come in merged (an .xlsx names
// them after its rows, so only a pass through the sheet finds them).
qint64 countSourceLines(const QString &path, const QString &sheet = {}, int *width = nullptr,
                        const QByteArray &encoding = {}, std::vector<MergedArea> *merged = nullptr);

} // namespace agi
