#pragma once

#include "run_report.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringEncoder>

#include <vector>

namespace agi {

// How a CSV file reaches its name.
enum class CsvFileMode {
    // Written to a temporary file beside the target that finish() renames
    // to it: a reader never finds a file cut short under the target's name.
    PutInPlaceAtEnd,
    // Written, and flushed at every flush(), under the target's name with
    // kIncompleteSuffix, and renamed to the target by finish(): a run that
    // is killed leaves all it flushed, under a name that says it is not
    // complete.
    GrowsUnderIncompleteName,
};
inline constexpr char kIncompleteSuffix[] = ".onvolledig";

// A CSV file for a spreadsheet with Dutch settings: UTF-8 with a byte-order
// mark, ";" between cells, a cell quoted (its quotes doubled) where it holds
// a ";", a quote, a line end or blanks at its ends, CR LF after every line,
// and a header line first. Lines are written as they come, and the file
// reaches its name as its mode says.
// Why a file at path could not be written: a full disk said as such (the
// device's own text for it is often only "unknown error"), else the
// device's reason.
QString fileWriteReason(const QString &path, const QString &deviceReason, bool resourceError = false);

class CsvFile {
public:
    // Creates the file with its header, or fails with a File error that
    // names what the file is for ("Het verslag", "De wijzigingenlijst").
    CsvFile(const QString &path, const QString &header, const QString &what, CsvFileMode mode = CsvFileMode::PutInPlaceAtEnd);
    void write(const QString &line);
    // Writes what is buffered; fails with a File error when it cannot be
    // written (a full disk, a lost mount), and so does every later call.
    void flush();
    // Writes the rest and puts the file in place; fails as flush() does.
    void finish();

private:
    [[noreturn]] void fail();
    QFileDevice &device() { return mode_ == CsvFileMode::PutInPlaceAtEnd ? static_cast<QFileDevice &>(saveFile_) : growing_; }

    CsvFileMode mode_;
    QString path_;
    QSaveFile saveFile_;
    QFile growing_;
    QString what_;
    bool failed_ = false;
    QString failure_; // the message of the first failure
};

// The run report in such a file.
class CsvReportFile : public ReportSink {
public:
    explicit CsvReportFile(const QString &path);
    void add(const ReportEntry &entry) override;
    void finish() { file_.finish(); }
    CsvFile &file() { return file_; }

private:
    CsvFile file_;
};

// One cell by the rules above.
QString csvCell(const QString &text);
// The header line and the line of one entry, each ending in CR LF.
QString csvHeader();
QString csvLine(const ReportEntry &entry);

// Writes the entries to a new file at path (the window's "Opslaan als…").
void writeReportCsv(const QString &path, const std::vector<ReportEntry> &entries);

} // namespace agi
