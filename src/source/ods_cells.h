#pragma once

#include "workbook.h"

#include <QIODevice>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace agi::workbook_detail {

// The text a typed .ods cell gives by its office:value-type ("float",
// "currency", "percentage", "date", "time", "boolean") and the attribute
// that type keeps its value in; empty for text cells and unknown types.
QString odsTypedValue(QStringView type, const QString &value, QStringView dateValue, QStringView timeValue, QStringView booleanValue);

// Puts a cell, repeated, into the row from column on and moves column past
// it: its typed value, else (unless covered) its text; an error value goes to
// the row's errors. Empty cells only move the column.
// A cell that spans rowsSpanned rows (a merged area) is noted in the row's spans.
void storeOdsCell(SheetRow &row, qint64 &column, qint64 rowNumber, qint64 repeat, bool covered, bool error, QString value,
                  const QString &text, qint64 rowsSpanned = 1);

// The rows of the sheet with this index in content.xml, read by a scanner of
// its own for the plain form spreadsheet programs write; a part in any other
// form is read again from its start by the XML reader (fallback), the rows
// already given skipped, so the result is the same either way.
// With countOnly, the cells need only tell empty from not.
std::unique_ptr<SheetRows> scannedOdsRows(std::unique_ptr<QIODevice> content, int index, bool countOnly,
                                          std::function<std::unique_ptr<SheetRows>()> fallback);

// The names of the sheets in content.xml and whether a sheet's style hides
// it (table:display="false"), by the scanner; false (both untouched) when
// the part is not in the plain form.
bool scannedOdsSheetNames(std::unique_ptr<QIODevice> content, QStringList &names, std::vector<bool> &hidden);
// The index of the first sheet not hidden, read only as far as that sheet;
// -1 when every sheet is hidden; nothing when the part is not in the plain form.
std::optional<int> scannedOdsFirstVisibleSheet(std::unique_ptr<QIODevice> content);

} // namespace agi::workbook_detail
