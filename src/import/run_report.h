#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace agi {

// Why a step of a line was counted as skipped ("fout"), or what the run did
// to a cell that the user may not have meant ("waarschuwing").
enum class Reason {
    // Failures: each one is one step added to the skipped count.
    NoCell,           // the line has no cell in that column
    NotConvertible,   // the value cannot be converted for its column
    TextTooLong,      // a cell longer than the cleaners take
    OutOfRange,       // a number beyond what its column or a whole number holds
    GroupNotPositive, // the group number is 0 or below and no row has it
    GroupHeldByRows,  // the group number is held by two or more rows
    RowRefused,       // the table refused the new row
    RowChanged,       // another program changed or deleted the row meanwhile
    FileNotOpened,    // the source file cannot be opened
    LineTooLong,      // the line is longer than the reader takes
    LineUnreadable,   // the line cannot be read
    DatabaseError,    // the database refused a step
    DatabaseBusy,     // another program held the lock the write needs
    DatabaseSwapped,  // the database file was deleted or replaced while open
    OtherFailure,
    // Failures of an undo: each one is one event added to its skipped count.
    ChangedSince,     // a column changed since the import: left as it is
    GroupGone,        // the group is no longer in the table (deleted, or undone before)
    AlreadyUndone,    // every column holds its value from before the import already
    DeleteRefused,    // the database refused to delete the group (other tables refer to it)
    GroupTaken,       // a deleted group cannot come back: its number is in use again
    UnknownColumn,    // the table has no column of that name, or its value cannot be read
    OnlyStamped,      // the import changed nothing of the group but its stamp: nothing to put back
    NotImportable,    // the list names a column no import writes (the key, Uid, ...): left alone
    // Warnings: nothing counted, nothing stored differently.
    NumberCleaned,     // characters other than blanks were dropped from a number
    TextCut,           // the text was cut at its column's length
    CharactersRemoved, // the text cleaner removed characters
    TitleLine,         // the group cell holds no digit at all
    RolledBack,        // the line was done, but its group could not be committed: nothing of it is stored
    CellError,         // a workbook cell held an error value, read as empty
    UnterminatedQuote, // the file ended inside a quoted cell: the record ends there
    ReadAsNo,          // a yes/no cell that is neither a yes word nor a plain no
    GroupRounded,      // the group number had a fraction, or its cell more than the number
    DecimalShape,      // a number's shape contradicts the decimal sign in use ("80.000" read as 80)
    MoreCells,         // the line has more cells than the header line
    ShapeDiffers,      // the file looks another shape than the reading options read (line 0)
    FormulaWithoutResult, // a workbook cell holds a formula but no stored result: read as empty
    NumberAsText,      // a number field's workbook cell holds a Dutch number as text: read as that number
};
inline constexpr int kReasonCount = int(Reason::NumberAsText) + 1;

bool isWarning(Reason reason);
// A stable short code, for files and filters: "geen-cel", "niet-om-te-zetten", ...
QString reasonCode(Reason reason);
// What it means, in Dutch: "geen cel in die kolom", ...
QString reasonText(Reason reason);

// One event of a run, told to the user.
struct ReportEntry {
    std::int32_t line = 0;  // as Voortgang counted it, from 1
    QString field;          // the field's caption ("Kolom Inkoopkorting"), or "Artikelgroep" / "Regel"
    QString cell;           // the cell as read from the file, cut at 200 characters
    Reason reason = Reason::OtherFailure;
    QString detail;         // what the database or the conversion said, when it said anything
    std::int32_t group = 0; // the line's group number, when it was taken

    bool isWarning() const { return agi::isWarning(reason); }
    // The reason as the user reads it: its text, and the detail after it.
    QString reasonWithDetail() const;
};

// The summary names this many fields of a reason, then "…".
inline constexpr qsizetype kSummaryFields = 6;

// Cells are told cut to this many characters, with "…" after them.
inline constexpr qsizetype kReportedCellLength = 200;
QString reportedCell(QStringView cell);

// Takes the report of a run as it happens.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void add(const ReportEntry &entry) = 0;
    // Whether an entry's cell and detail are still wanted. A sink that from
    // now on only counts says no, so that a run with a warning on every line
    // builds no texts that nobody keeps.
    virtual bool keepsEntries() const { return true; }
};

// Keeps what a window can show: the first entries, and a count per reason of
// all of them, so that memory stays flat on any file.
class ReportCollector : public ReportSink {
public:
    explicit ReportCollector(size_t keep = 10000) : keep_(keep) {}
    void add(const ReportEntry &entry) override;
    bool keepsEntries() const override { return entries_.size() < keep_; }
    void clear();

    const std::vector<ReportEntry> &entries() const { return entries_; }
    std::int64_t count(Reason reason) const { return counts_[size_t(reason)]; }
    std::int64_t failures() const { return failures_; }
    std::int64_t warnings() const { return warnings_; }
    // The fields named for a reason, the most frequent first (the line's own
    // entries, "Regel" and "Artikelgroep", left out).
    QStringList fieldsOf(Reason reason) const;

    // "12 × waarde niet om te zetten (Kolom Inkoopkorting), 1 × groepnummer 0 of lager":
    // the failures (or the warnings), the most frequent first; empty when there are none.
    QString summary(bool warnings) const;

private:
    size_t keep_;
    std::vector<ReportEntry> entries_;
    std::array<std::int64_t, kReasonCount> counts_{};
    std::array<std::vector<std::pair<QString, std::int64_t>>, kReasonCount> fields_{};
    std::int64_t failures_ = 0;
    std::int64_t warnings_ = 0;
};

// Passes every entry on to several sinks.
class ReportFanOut : public ReportSink {
public:
    void addSink(ReportSink *sink) { sinks_.push_back(sink); }
    void add(const ReportEntry &entry) override
    {
        for (ReportSink *sink : sinks_)
            sink->add(entry);
    }
    bool keepsEntries() const override
    {
        return std::any_of(sinks_.begin(), sinks_.end(), [](const ReportSink *sink) { return sink->keepsEntries(); });
    }

private:
    std::vector<ReportSink *> sinks_;
};

} // namespace agi
