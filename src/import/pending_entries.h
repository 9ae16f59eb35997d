#pragma once

#include "change_list.h"
#include "run_report.h"

#include <vector>

namespace agi {

// What the lines since the last commit told the report and the change list,
// held back until it is committed: passed on then, or discarded when the
// lines are rolled back, so that neither ever names a change the database
// did not keep.
template <typename Entry, typename Sink>
class Pending : public Sink {
public:
    void add(const Entry &entry) override { entries_.push_back(entry); }
    void passTo(Sink *sink)
    {
        if (sink) {
            for (const Entry &entry : entries_)
                sink->add(entry);
        }
        entries_.clear();
    }
    void discard() { entries_.clear(); }
    size_t size() const { return entries_.size(); }
    const Entry *data() const { return entries_.data(); }
    // Forgets the entries from the index on (a line that was not kept).
    void truncate(size_t size)
    {
        if (size < entries_.size())
            entries_.resize(size);
    }

private:
    std::vector<Entry> entries_;
};

// Wants an entry's texts as long as the sink it passes them to does.
class PendingReport : public Pending<ReportEntry, ReportSink> {
public:
    explicit PendingReport(const ReportSink *downstream) : downstream_(downstream) {}
    bool keepsEntries() const override { return !downstream_ || downstream_->keepsEntries(); }

private:
    const ReportSink *downstream_;
};

using PendingChanges = Pending<ChangeEntry, ChangeSink>;

} // namespace agi
