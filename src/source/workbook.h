#pragma once

#include "line_source.h"
#include "source_format.h"

#include <QString>

#include <optional>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace agi {

class ZipArchive;
namespace workbook_detail {
struct Book;
}

// One row of a sheet as the workbook holds it: its number (from 1), how
// many times it stands there (a spreadsheet's repeat), its cells' texts by
// column, and the cells that held an error value ("B5: #N/A").
struct SheetRow {
    qint64 number = 0;
    qint64 repeat = 1;
    std::vector<QString> cells;
    QStringList errors;
    // By column, where a cell reads otherwise for a text field or a number
    // field (null elsewhere; empty when no cell of the row does): a number
    // as its format shows it ("007", "12,50", "1-3-2026"), and a Dutch number
    // typed as text as the number it is ("12,5" as "12.5").
    std::vector<QString> shown;
    std::vector<QString> asNumber;
    // The cells of this row that begin a merged area spanning rows (an .ods
    // says so on the cell): column and the number of rows.
    std::vector<std::pair<int, qint64>> spans;
};

// The rows of one sheet, read as the sheet is unpacked.
class SheetRows {
public:
    virtual ~SheetRows() = default;
    // The next row that the sheet writes (rows it leaves out are empty); false at its end.
    virtual bool next(SheetRow &row) = 0;
    // After the last row: the merged areas spanning rows that the sheet
    // names apart from its rows (an .xlsx's mergeCells).
    virtual std::vector<MergedArea> mergedAreas() const { return {}; }
};

// The most rows and columns a sheet may have (those of the spreadsheet programs).
inline constexpr qint64 kMostSheetRows = 1048576;
inline constexpr int kMostSheetColumns = 16384;

// The sheets of a workbook, in order. Fails with "Het werkboek kan niet
// worden gelezen: …".
QStringList workbookSheets(const QString &path);

// The line form of a workbook's rows: every cell between quotes (a quote in
// it doubled), separated by ";", trailing empty cells left out beyond the
// first width ones; the format that cuts such lines back into the same cells.
QString workbookLine(const std::vector<QString> &cells, int width = 0);
SourceFormat workbookFormat(const SourceFormat &format);

// One sheet of a workbook as lines: row n is line n, a row without values
// between others an empty line, nothing after the last row with a value.
class WorkbookReader : public LineSource {
public:
    // The sheet by name or by number (from 1); empty: the first.
    explicit WorkbookReader(QString sheet = {});
    ~WorkbookReader() override;

    // Fails with "Het werkboek kan niet worden gelezen: …", or, for an
    // unknown sheet, a message that names the sheets there are.
    void open(const QString &path);
    // Gives every row with a value at least this many cells, empty ones
    // after its last: the sheet's width, so that a row does not lack a cell
    // a text export would have given it.
    void setWidth(int width) { width_ = width; }
    // By column (from 0): a column mapped to a text field takes a number as
    // its format shows it, one mapped to a number field a Dutch number typed
    // as text as that number (with a note). Unset: every cell as it is.
    void setColumnUses(std::vector<ColumnUse> uses) override { uses_ = std::move(uses); }
    // The merged areas a counting pass found (see countSourceLines): each
    // gives its top cell's value to the rows below it in its column.
    void setMergedAreas(const std::vector<MergedArea> &areas);
    // After a pass read to its end: the merged areas its sheet names.
    const std::vector<MergedArea> &mergedAreas() const { return foundAreas_; }
    // Before open(): the rows are only counted and measured (widest()); the
    // lines given are not the rows' texts.
    void setCountOnly() { countOnly_ = true; }
    // The widest row read so far.
    int widest() const { return widest_; }
    bool atEnd() override;
    QString readLine() override;
    bool readFailed() const override { return !failure_.isEmpty(); }
    // Why reading failed: "Het werkboek kan niet worden gelezen: …".
    QString failure() const { return failure_; }
    void close() override;
    QStringList notes() const override { return notes_; }
    // After open(): the sheets of the workbook (none when they cannot be
    // read), and the index of the one read.
    QStringList sheetNames() const;
    int sheetIndex() const { return sheetIndex_; }
    // By sheet, after sheetNames(): hidden by the workbook's writer.
    std::vector<bool> hiddenSheets() const;

private:
    bool fetch();
    void readForTheirFields(SheetRow &row);
    void fillMergedAreas(SheetRow &row);

    QString sheet_;
    int sheetIndex_ = 0;
    // In this order: the rows read from the book's parts, of the archive.
    std::unique_ptr<ZipArchive> archive_;
    std::unique_ptr<workbook_detail::Book> book_;
    std::unique_ptr<SheetRows> rows_;
    qint64 lastLine_ = 0;      // the line number last given
    qint64 emptyBefore_ = 0;   // empty lines still to give before the row at hand
    qint64 copiesLeft_ = 0;    // times the row at hand is still to be given
    QString line_;             // the row at hand as a line
    QStringList rowErrors_;
    QStringList notes_;
    QString failure_;
    int width_ = 0;
    int widest_ = 0;
    std::vector<ColumnUse> uses_;
    // Merged areas: those still to begin, by their first row; and the
    // values carried down, by column, with the last row each covers.
    std::multimap<qint64, MergedArea> areasAhead_;
    struct Carried {
        qint64 lastRow;
        QString text, shown, asNumber;
    };
    std::map<int, Carried> carried_;
    std::vector<MergedArea> foundAreas_;
    bool countOnly_ = false;
};

// The message every workbook failure begins with.
QString workbookFailure(const QString &reason);

// The note a cell with a formula but no stored result gives (openpyxl and
// other programs that do not calculate write none): its position and what
// to do. The run tells it as a warning of its own kind.
QString formulaWithoutResultNote(const QString &position);
// The position such a note names, or nothing when the note is another.
std::optional<QString> formulaWithoutResultPosition(const QString &note);

// The note a Dutch number typed as text in a number field gives: its
// position, the text and the number read from it; and that detail of such
// a note, or nothing when the note is another.
QString numberAsTextNote(const QString &position, const QString &text, const QString &number);
std::optional<QString> numberAsTextDetail(const QString &note);

// Internal to the readers: each format's sheets and rows.
namespace workbook_detail {
struct Book {
    virtual ~Book() = default;
    // The sheets' names, in order.
    virtual QStringList sheetNames() { return sheets; }
    // The index of the sheet by its name or number (from 1); empty: the
    // first. Fails naming the sheets when there is no such sheet.
    virtual int indexOf(const QString &wanted);
    QStringList sheets;
    // Per sheet, where the format says so: hidden by its writer, and not a
    // worksheet (a chart sheet has no cells). Empty: every sheet visible
    // and a worksheet. With no sheet named, the first visible worksheet is read.
    std::vector<bool> hidden;
    std::vector<bool> withoutCells;
    // With countOnly, the cells need only tell empty from not: numbers and
    // dates are not formatted (a pass that counts rows and finds the widest).
    virtual std::unique_ptr<SheetRows> rows(int index, bool countOnly = false) = 0;
};
std::unique_ptr<Book> openXlsx(const ZipArchive &archive);
std::unique_ptr<Book> openOds(const ZipArchive &archive);
// The column index (from 0) of a cell reference such as "AB12"; -1 without letters.
int columnOfReference(QStringView reference);
} // namespace workbook_detail

} // namespace agi
