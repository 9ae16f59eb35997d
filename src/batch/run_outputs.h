#pragma once

#include "import/change_list.h"
#include "import/front_end.h"
#include "import/report_csv.h"
#include "import/run_report.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace agi {

// What the batch leaves behind, however it ends: the counters of the last
// commit and the report files, written as the run commits and put in place
// at the end. Shared with the thread that ends a run by force, so every use
// takes the lock.
class RunOutputs {
public:
    // Creates the files asked for; fails with a File error naming the one
    // that cannot be created.
    void openReport(const QString &path) { reportFile_.emplace(path); }
    // A change list that is a journal grows under its incomplete name and
    // takes each change before the database commits it (a real run's: one
    // that is killed leaves what it committed); another is put in place at
    // the end with what the run committed (a dry run's).
    void openChanges(const QString &path, const ChangeRun &run, bool journal)
    {
        changesFile_.emplace(path, run, journal ? CsvFileMode::GrowsUnderIncompleteName : CsvFileMode::PutInPlaceAtEnd);
        journal_ = journal;
    }

    // The sinks the run writes to (through the lock).
    ReportSink *reportSink() { return reportFile_ ? &report_ : nullptr; }
    ChangeSink *changeSink() { return changesFile_ && !journal_ ? &changes_ : nullptr; }
    ChangeJournal *changeJournal() { return changesFile_ && journal_ ? &journalLocked_ : nullptr; }

    // The run committed what the counters count: they are kept, and what the
    // files were given is written. Returns why a file cannot be written, or nothing.
    QString committed(const RunCounters &counters);
    // The counters of the last commit.
    RunCounters lastCommitted() const;

    // Writes the rest of both files and puts them in place; returns why one
    // cannot be written, or nothing. With a wait, gives up after it when
    // the run holds the lock (a forced end).
    QString finish();
    std::optional<QString> finishWithin(int milliseconds);

private:
    class LockedReport : public ReportSink {
    public:
        explicit LockedReport(RunOutputs &outputs) : outputs_(outputs) {}
        void add(const ReportEntry &entry) override;

    private:
        RunOutputs &outputs_;
    };
    class LockedChanges : public ChangeSink {
    public:
        explicit LockedChanges(RunOutputs &outputs) : outputs_(outputs) {}
        void add(const ChangeEntry &change) override;

    private:
        RunOutputs &outputs_;
    };
    class LockedJournal : public ChangeJournal {
    public:
        explicit LockedJournal(RunOutputs &outputs) : outputs_(outputs) {}
        void writeAhead(const ChangeEntry *changes, size_t count) override;
        void withdraw(const std::vector<std::pair<std::int32_t, std::int32_t>> &units) override;

    private:
        RunOutputs &outputs_;
    };
    QString finishLocked();
    // Runs the operation on each open file; the messages of those that failed.
    QString eachFile(const std::function<void(CsvFile &)> &operation);

    mutable std::timed_mutex mutex_;
    std::optional<CsvReportFile> reportFile_;
    std::optional<CsvChangeFile> changesFile_;
    bool finished_ = false;
    LockedReport report_{*this};
    LockedChanges changes_{*this};
    LockedJournal journalLocked_{*this};
    bool journal_ = false;
    RunCounters committed_;
};

} // namespace agi
