/*
 * Serialises writes to a run's report and change list behind one timed mutex, so ending the run
 * cannot cut into a row being written. The nested Locked classes take that mutex on each call and
 * check finished_, which finishLocked sets. After that, late rows and withdrawals are dropped
 * silently, but a late write-ahead throws.
 */
#include "run_outputs.h"

#include "values/error.h"

#include <chrono>
#include <functional>

namespace agi {

void RunOutputs::LockedReport::add(const ReportEntry &entry)
{
    const std::lock_guard<std::timed_mutex> lock(outputs_.mutex_);
    if (!outputs_.finished_)
        outputs_.reportFile_->add(entry);
}

void RunOutputs::LockedChanges::add(const ChangeEntry &change)
{
    const std::lock_guard<std::timed_mutex> lock(outputs_.mutex_);
    if (!outputs_.finished_)
        outputs_.changesFile_->add(change);
}

void RunOutputs::LockedJournal::writeAhead(const ChangeEntry *changes, size_t count)
{
    const std::lock_guard<std::timed_mutex> lock(outputs_.mutex_);
    // After a forced end nothing more may be committed: nothing is written.
    if (outputs_.finished_)
        throw Error(ErrorKind::File, QStringLiteral("De wijzigingenlijst is al afgesloten"));
    outputs_.changesFile_->writeAhead(changes, count);
}

void RunOutputs::LockedJournal::withdraw(const std::vector<std::pair<std::int32_t, std::int32_t>> &units)
{
    const std::lock_guard<std::timed_mutex> lock(outputs_.mutex_);
    if (!outputs_.finished_)
        outputs_.changesFile_->withdraw(units);
}

QString RunOutputs::eachFile(const std::function<void(CsvFile &)> &operation)
{
    // An Error from one file is collected and the loop goes on, so a failing report does not keep
    // the change list from being flushed or finished. Two failures give two lines.
    QStringList failures;
    for (CsvFile *file : {reportFile_ ? &reportFile_->file() : nullptr, changesFile_ ? &changesFile_->file() : nullptr}) {
        try {
            if (file)
                operation(*file);
        } catch (const Error &e) {
            failures.append(e.message());
        }
    }
    return failures.join(u'\n');
}

QString RunOutputs::committed(const RunCounters &counters)
{
    const std::lock_guard<std::timed_mutex> lock(mutex_);
    // Stored before the finished_ check and the flush, so lastCommitted() returns these counters
    // even when the files are already finished or flushing fails.
    committed_ = counters;
    if (finished_)
        return {};
    return eachFile([](CsvFile &file) { file.flush(); });
}

RunCounters RunOutputs::lastCommitted() const
{
    const std::lock_guard<std::timed_mutex> lock(mutex_);
    return committed_;
}

// The caller must hold mutex_; locking it again here would be undefined, as std::timed_mutex is
// not recursive.
QString RunOutputs::finishLocked()
{
    if (finished_)
        return {};
    finished_ = true;
    if (changesFile_)
        changesFile_->close();
    return eachFile([](CsvFile &file) { file.finish(); });
}

QString RunOutputs::finish()
{
    const std::lock_guard<std::timed_mutex> lock(mutex_);
    return finishLocked();
}

std::optional<QString> RunOutputs::finishWithin(int milliseconds)
{
    std::unique_lock<std::timed_mutex> lock(mutex_, std::defer_lock);
    // The limit covers only the wait for the mutex, not the finishing itself. nullopt means
    // nothing was finished here, unlike an empty string.
    if (!lock.try_lock_for(std::chrono::milliseconds(milliseconds)))
        return std::nullopt;
    return finishLocked();
}

} // namespace agi
