#include "run_outputs.h"

#include "values/error.h"

#include <chrono>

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

QString RunOutputs::committed(const RunCounters &counters)
{
    const std::lock_guard<std::timed_mutex> lock(mutex_);
    committed_ = counters;
    if (finished_)
        return {};
    QStringList failures;
    for (auto flush : {+[](RunOutputs &o) { if (o.reportFile_) o.reportFile_->flush(); },
                       +[](RunOutputs &o) { if (o.changesFile_) o.changesFile_->flush(); }}) {
        try {
            flush(*this);
        } catch (const Error &e) {
            failures.append(e.message());
        }
    }
    return failures.join(u'\n');
}

RunCounters RunOutputs::lastCommitted() const
{
    const std::lock_guard<std::timed_mutex> lock(mutex_);
    return committed_;
}

QString RunOutputs::finishLocked()
{
    if (finished_)
        return {};
    finished_ = true;
    QStringList failures;
    for (auto finish : {+[](RunOutputs &o) { if (o.reportFile_) o.reportFile_->finish(); },
                        +[](RunOutputs &o) { if (o.changesFile_) o.changesFile_->finish(); }}) {
        try {
            finish(*this);
        } catch (const Error &e) {
            failures.append(e.message());
        }
    }
    return failures.join(u'\n');
}

QString RunOutputs::finish()
{
    const std::lock_guard<std::timed_mutex> lock(mutex_);
    return finishLocked();
}

std::optional<QString> RunOutputs::finishWithin(int milliseconds)
{
    std::unique_lock<std::timed_mutex> lock(mutex_, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(milliseconds)))
        return std::nullopt;
    return finishLocked();
}

} // namespace agi
