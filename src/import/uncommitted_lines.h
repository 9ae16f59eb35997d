#pragma once

#include "front_end.h"
#include "pending_entries.h"
#include "run_report.h"
#include "store/unit_of_work.h"
#include "values/error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace agi {

// A line read from the source, kept while its group is not committed, so
// that the group can be done again from its first line.
struct KeptLine {
    QString text;
    std::optional<Error> readFailure; // the line could not be read: the same failure again
    QStringList notes;                // what the source said of the line
};

// What the lines since the last commit did, held until the unit of work has
// committed it: the counters as that commit leaves them, what the lines told
// the report and the change list, and, with grouped commits, the lines
// themselves. The one place that knows what committing a group, doing it
// again and giving it up mean for what the run shows and tells; the unit of
// work decides which of them happens.
class UncommittedLines {
public:
    using Committed = std::function<QString(const RunCounters &)>;
    UncommittedLines(UnitOfWork &unit, RunCounters &counters, FrontEnd &frontEnd, ReportSink *report, ChangeSink *changes,
                     ChangeJournal *journal, Committed committed);

    // Where the lines tell what they did: held back until committed.
    PendingReport &report() { return pendingReport_; }
    PendingChanges &changes() { return pendingChanges_; }

    // Grouped commits: whether the group is being done again, the next of
    // its lines, and keeping a line just read for that.
    bool replaying() const { return replayAt_ < group_.size(); }
    const KeptLine &nextKept() { return group_[replayAt_++]; }
    void keep(KeptLine line);
    // Grouped commits: a line read ahead for the group about to begin, to
    // be done as if it was being done again; whether the group begins.
    void keepAhead(KeptLine line) { group_.push_back(std::move(line)); }
    bool groupStarting() const { return group_.empty(); }

    // The lines since the last commit are committed (one commit per line:
    // the line just done). Without lineDone the line under way is not part
    // of the commit: it stays to be done in the next group.
    void committed(bool lineDone = true);
    // Commits the group (or, per line, takes the commit as made); false
    // when it is to be done again and is set up for that. Ends the run
    // (RunAborted) when the group cannot be kept.
    bool commitGroup(bool lineDone = true);
    // Sets the group up to be done again from its first line: on a new
    // connection, or after a pause when another session came between.
    void redoGroup(GroupFailure why, const QString &message);
    // Ends the run: what no commit kept is rolled back and told.
    [[noreturn]] void abandon(const QString &message);
    // Gives up what no commit kept: the counters go back to the last
    // commit and the report names the lines rolled back. Once.
    void rollBack();
    void restoreCounters(const RunCounters &to);

    // The changes told since the last commit go to the journal, before the
    // database commits them; a journal that cannot be written ends the run
    // (RunAborted) before the commit, so that it never lacks a change kept.
    void writeAhead();
    // The changes told from the mark on were not kept (the line's write or
    // commit failed): forgotten, and withdrawn from the journal if they
    // were written ahead.
    void dropChangesSince(size_t mark);

private:
    // Forgets every change told since the last commit (the lines are rolled back).
    void discardChanges();
    bool grouped() const { return unit_.mode() == CommitMode::Grouped; }

    UnitOfWork &unit_;
    RunCounters &counters_;
    FrontEnd &frontEnd_;
    ReportSink *report_;
    ChangeSink *changes_;
    ChangeJournal *journal_;
    Committed committedHook_;
    size_t writtenAhead_ = 0;     // of the changes told since the last commit
    PendingReport pendingReport_;
    PendingChanges pendingChanges_;
    RunCounters kept_;            // as the last commit left them
    std::vector<KeptLine> group_; // the lines since the last commit (grouped commits)
    size_t replayAt_ = 0;         // the next kept line to do again; group_.size() when reading
    int groupConflicts_ = 0;
    int groupReconnects_ = 0;
    bool rolledBack_ = false;     // the uncommitted lines were given up and told
};

} // namespace agi
