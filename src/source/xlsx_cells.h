#pragma once

#include "cell_text.h"
#include "number_format.h"
#include "workbook.h"

#include <QIODevice>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace agi::workbook_detail {

// What a sheet's cells are read against: the shared strings, the number
// shapes of the cell formats, and the workbook's date system.
struct XlsxCellFormats {
    const std::vector<QString> &shared;
    const std::vector<NumberShape> &styles;
    bool date1904;
    bool countOnly = false; // numbers and dates not formatted (see Book::rows)
    // By cell format, its number format: what a text field is shown.
    const std::vector<NumberFormat> *numberFormats = nullptr;
};

// Puts a cell into the row as the value rules read it (type "s", "inlineStr",
// "str", "b", "e", "d" or a number): its text in the column, or an error
// value in the row's errors. A cell without a value gives nothing.
// A cell with a formula but no value gives a note; a cell without an "r"
// attribute is named by its column and row.
void storeXlsxCell(SheetRow &row, int column, QStringView reference, QStringView type, int styleIndex, QString value,
                   const QString &inlineText, bool hasValue, bool hasFormula, const XlsxCellFormats &formats);
// A merged area's range ("A2:C4"), when it spans rows.
std::optional<MergedArea> mergedRowsOf(QStringView range);
// "A1", "AB12": a cell's position, its column counted from 0.
QString cellPosition(int column, qint64 row);

// The rows of a sheet part read by a scanner of its own for the plain form
// spreadsheet programs write; a part in any other form (comments, CDATA,
// other entities, prefixed names in the sheet data, another encoding, XML
// that is not well formed) is read again from its start by the XML reader,
// the rows already given skipped, so the result is the same either way.
// fallback() opens the part afresh for the XML reader.
// The rows of a sheet part read by the XML reader alone.
std::unique_ptr<SheetRows> readSheetRows(std::unique_ptr<QIODevice> device, const QString &part, const XlsxCellFormats &formats);
std::unique_ptr<SheetRows> scannedSheetRows(std::unique_ptr<QIODevice> device, const XlsxCellFormats &formats,
                                            std::function<std::unique_ptr<SheetRows>()> fallback);

} // namespace agi::workbook_detail
