#pragma once

#include "read_ahead.h"
#include "source_format.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace agi {

// ";" when the first line holds one anywhere, otherwise the tab character.
QString decideSeparator(const QString &firstLine);

// What the preview shows of a source file: the separator decided from its
// first line, the cells of its first lines and the number of all its lines.
struct Preview {
    QString separator;
    QList<QStringList> rows;   // cells of each previewed line
    qsizetype headerCells = 0; // the number of cells of the first line
    qint64 lineCount = 0;      // -1: a pipe or device, which is not read twice to count
    int titleLines = 0;        // the first rows that are titles, not imported
    bool workbook = false;     // the file is a workbook, read in its own form
    QStringList sheets;        // a workbook's sheets
    std::vector<bool> hiddenSheets; // by sheet: hidden by the workbook's writer
    int sheetIndex = 0;        // the sheet previewed
};

inline constexpr int kPreviewRows = 25;

// The lines that decide how a file is cut and mapped (see read_ahead.h),
// from the file itself. Fails as opening the file does.
HeadLines readHeadLines(const QString &path, const QByteArray &encoding, int titleLines, const QString &sheet = {});

// Fails with a File error when the file cannot be opened or read. The cells
// are cut as the run cuts them, under the same format.
// A workbook is previewed from its sheet (by name or number; empty: the
// first), its cells as the run reads them.
Preview readPreview(const QString &path, const QByteArray &encoding, const SourceFormat &format = {},
                    int maxRows = kPreviewRows, const QString &sheet = {});

} // namespace agi
