#pragma once

#include "run_report.h"

#include <QFile>
#include <QString>
#include <QStringEncoder>

#include <vector>

namespace agi {

// The run report as CSV for a spreadsheet with Dutch settings: UTF-8 with a
// byte-order mark, ";" between cells, a cell quoted (its quotes doubled)
// where it holds a ";", a quote, a line end or blanks at its ends, CR LF
// after every line, and a header line first.
class CsvReportFile : public ReportSink {
public:
    // Creates the file, or fails with a File error saying why.
    explicit CsvReportFile(const QString &path);
    // Each entry is written as it happens.
    void add(const ReportEntry &entry) override;
    // Writes what is buffered; fails with a File error when the file could not be written.
    void finish();

private:
    QFile file_;
    bool failed_ = false;
};

// One cell by the rules above.
QString csvCell(const QString &text);
// The header line and the line of one entry, each ending in CR LF.
QString csvHeader();
QString csvLine(const ReportEntry &entry);

// Writes the entries to a new file at path (the window's "Opslaan als…").
void writeReportCsv(const QString &path, const std::vector<ReportEntry> &entries);

} // namespace agi
