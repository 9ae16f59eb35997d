#include "uncommitted_lines.h"

#include "step_guard.h"
#include "store/statement_timer.h"

namespace agi {

UncommittedLines::UncommittedLines(UnitOfWork &unit, RunCounters &counters, FrontEnd &frontEnd, ReportSink *report,
                                   ChangeSink *changes, ChangeJournal *journal, Committed committed)
    : unit_(unit), counters_(counters), frontEnd_(frontEnd), report_(report), changes_(changes), journal_(journal),
      committedHook_(std::move(committed)), pendingReport_(report), kept_(counters)
{
}

void UncommittedLines::writeAhead()
{
    if (!journal_ || writtenAhead_ >= pendingChanges_.size())
        return;
    try {
        journal_->writeAhead(pendingChanges_.data() + writtenAhead_, pendingChanges_.size() - writtenAhead_);
    } catch (const Error &e) {
        throw RunAborted{e.message()};
    }
    writtenAhead_ = pendingChanges_.size();
}

void UncommittedLines::dropChangesSince(size_t mark)
{
    if (mark >= pendingChanges_.size())
        return;
    if (journal_ && writtenAhead_ > mark) {
        std::vector<std::pair<std::int32_t, std::int32_t>> units;
        for (size_t i = mark; i < writtenAhead_; ++i) {
            const ChangeEntry &change = pendingChanges_.data()[i];
            const std::pair unit{change.line, change.group};
            if (units.empty() || units.back() != unit)
                units.push_back(unit);
        }
        try {
            journal_->withdraw(units);
        } catch (const Error &) {
            // Told by the journal's next write, which fails the same way.
        }
        writtenAhead_ = mark;
    }
    pendingChanges_.truncate(mark);
}

void UncommittedLines::discardChanges()
{
    dropChangesSince(0);
}

void UncommittedLines::keep(KeptLine line)
{
    group_.push_back(std::move(line));
    replayAt_ = group_.size();
}

void UncommittedLines::restoreCounters(const RunCounters &to)
{
    counters_.linesRead = to.linesRead;
    counters_.created = to.created;
    counters_.updated = to.updated;
    counters_.skipped = to.skipped;
    frontEnd_.setCaption(Counter::Skipped, QString::number(counters_.skipped));
}

void UncommittedLines::committed(bool lineDone)
{
    pendingReport_.passTo(report_);
    pendingChanges_.passTo(changes_);
    writtenAhead_ = 0;
    kept_ = counters_;
    // The kept lines that are done are committed; the line under way (when
    // it is not part of the commit) and any still to be done again stay.
    const size_t done = group_.empty() ? 0 : lineDone ? replayAt_ : replayAt_ - 1;
    group_.erase(group_.begin(), group_.begin() + qsizetype(done));
    replayAt_ = lineDone ? 0 : 1;
    if (!lineDone)
        --kept_.linesRead;
    const QString why = committedHook_ ? committedHook_(kept_) : QString();
    StatementTimer::commitCounted();
    if (!why.isEmpty())
        throw RunAborted{why};
}

bool UncommittedLines::commitGroup(bool lineDone)
{
    if (!grouped()) {
        committed(lineDone);
        return true;
    }
    // What the group did is in the journal before it is committed.
    writeAhead();
    try {
        unit_.commitGroup();
    } catch (const Error &e) {
        const GroupFailure why = unit_.failure();
        if (why == GroupFailure::Conflict || why == GroupFailure::ConnectionLost || why == GroupFailure::WrittenTogether) {
            redoGroup(why, e.message());
            return false;
        }
        // Whether the group was kept is not known: what it wrote ahead
        // stays in the journal (an undo finds what was not made).
        if (why == GroupFailure::Uncertain) {
            writtenAhead_ = 0;
            abandon(QStringLiteral("De verbinding met de database is verbroken terwijl de regels %1 tot en met %2 "
                                   "werden vastgelegd; of ze zijn opgeslagen, is niet bekend: %3")
                        .arg(kept_.linesRead + 1)
                        .arg(counters_.linesRead)
                        .arg(e.message()));
        }
        if (e.kind() == ErrorKind::FileSwapped)
            abandon(QStringLiteral("De database is niet bereikbaar: %1").arg(e.message()));
        abandon(QStringLiteral("De regels %1 tot en met %2 konden niet worden vastgelegd en zijn niet opgeslagen: %3")
                    .arg(kept_.linesRead + 1)
                    .arg(counters_.linesRead)
                    .arg(e.message()));
    }
    committed(lineDone);
    groupConflicts_ = 0;
    groupReconnects_ = 0;
    return true;
}

void UncommittedLines::redoGroup(GroupFailure why, const QString &message)
{
    const bool lost = why == GroupFailure::ConnectionLost;
    // A group written together is done again once, line by line, at once:
    // no attempt of its own, no pause.
    const bool lineByLine = why == GroupFailure::WrittenTogether;
    int &attempts = lost ? groupReconnects_ : groupConflicts_;
    if (!lineByLine && ++attempts > (lost ? kReconnectAttempts : kConflictAttempts))
        abandon(QStringLiteral("De regels %1 tot en met %2 konden niet worden vastgelegd en zijn niet opgeslagen: %3")
                    .arg(kept_.linesRead + 1)
                    .arg(counters_.linesRead)
                    .arg(message));
    pendingReport_.discard();
    discardChanges();
    restoreCounters(kept_);
    counters_.sinceRefresh = 0;
    replayAt_ = 0;
    if (lost) {
        try {
            unit_.reconnect();
        } catch (const Error &e) {
            abandon(QStringLiteral("De database is niet bereikbaar: %1").arg(e.message()));
        }
    } else if (!lineByLine) {
        pauseBeforeAttempt(attempts);
    }
}

void UncommittedLines::abandon(const QString &message)
{
    rollBack();
    throw RunAborted{message};
}

void UncommittedLines::rollBack()
{
    if (grouped() && !rolledBack_) {
        rolledBack_ = true;
        // Nothing since the last commit is stored: the counters go back to
        // it, and the report says which lines were rolled back.
        const std::int32_t first = kept_.linesRead + 1;
        const std::int32_t last = counters_.linesRead;
        pendingReport_.discard();
        discardChanges();
        restoreCounters(kept_);
        counters_.linesRead = last;
        if (report_ && first <= last)
            report_->add(ReportEntry{first, QStringLiteral("Regel"), QString(), Reason::RolledBack,
                                     QStringLiteral("regels %1 tot en met %2").arg(first).arg(last), 0});
    }
}

} // namespace agi
