/*
 * Plays a change list back against the database and turns the outcome into an exit code. The list
 * is read and judged first, and each refusal returns before a store is made. Then the report and
 * change files are opened and the undo runs with its sinks, commit callback and counters gathered
 * in one context. A forced end watches over the run and shares the outputs with it, which is why
 * the outputs are made before it and outlive it. Afterwards the counters are printed, the files
 * finished and the exit code chosen.
 */
#include "undo_command.h"

#include "batch_front_end.h"
#include "batch_output.h"
#include "forced_end.h"
#include "import/change_list_reader.h"
#include "import/undo_run.h"
#include "run_outputs.h"
#include "store/odbc_logging.h"
#include "platform/process.h"
#include "store/store.h"

#include <QFileInfo>

namespace agi {
namespace {

// The undo's counters travel through the outputs as an import's do.
RunCounters asRunCounters(const UndoCounters &undo)
{
    // Groups travel as lines read, restored as updated and deleted as created. An undo of 5 groups
    // that restores 3, deletes 1 and skips 1 becomes linesRead 5, updated 3, created 1, skipped 1.
    // asUndoCounters() has to stay the exact reverse.
    RunCounters counters;
    counters.linesRead = undo.groups;
    counters.updated = undo.restored;
    counters.created = undo.deleted;
    counters.skipped = undo.skipped;
    return counters;
}

UndoCounters asUndoCounters(const RunCounters &counters)
{
    // Filled by position: a change in the order of the fields of UndoCounters would mix the
    // numbers up without a compile error.
    return UndoCounters{counters.linesRead, counters.updated, counters.created, counters.skipped};
}

} // namespace

int runUndoCommand(const Installation &installation, const ConnectionSettings &settings, const UndoOptions &options)
{
    // An optional, so that the list can be read inside the try and still be used after it.
    std::optional<ChangeListFile> list;
    try {
        list.emplace(options.list);
    } catch (const Error &e) {
        print(stderr, e.message() + u'\n');
        // A list that cannot be opened or read as a file has its own exit code; other errors in it
        // count as wrong usage.
        return e.kind() == ErrorKind::File ? FileError : UsageError;
    }
    if (const QString why = undoRefusal(*list); !why.isEmpty()) {
        print(stderr, why + u'\n');
        return UsageError;
    }
    if (list->incomplete())
        print(stderr, QStringLiteral("Let op: de wijzigingenlijst is van een run die niet is afgemaakt; wat die heeft "
                                     "opgeslagen, wordt teruggedraaid.\n"));
    if (const auto &changed = list->changedAfterRun(); changed && !options.changedList) {
        print(stderr, *changed + QStringLiteral(" Gebruik --gewijzigde-lijst om haar toch terug te draaien.\n"));
        return UsageError;
    }
    if (const auto other = otherDatabaseNotice(*list, settings); other && !options.otherDatabase) {
        print(stderr, *other + QStringLiteral(" Gebruik --andere-database om haar toch terug te draaien.\n"));
        return UsageError;
    }

    // A list that names columns no import writes was edited: they are left
    // alone; a scheduled run (--streng) stops before anything is stored.
    if (const QStringList foreign = notWrittenByAnUpdate(*list); !foreign.isEmpty()) {
        print(stderr, QStringLiteral("Let op: de wijzigingenlijst noemt kolommen die geen import schrijft: %1; die worden niet "
                                     "teruggezet.\n")
                          .arg(foreign.join(QStringLiteral(", "))));
        if (options.strict)
            return Skipped;
    }

    // Collects beside the report file, so the summary of reasons at the end is there even when no
    // report was asked for.
    ReportCollector collected(0);
    ReportFanOut report;
    report.addSink(&collected);
    RunOutputs outputs;
    try {
        // Both files are opened before the undo starts, so a path that cannot be created stops the
        // command while nothing has been changed.
        if (!options.reportPath.isEmpty())
            outputs.openReport(options.reportPath);
        if (!options.changesPath.isEmpty())
            outputs.openChanges(options.changesPath,
                                changeRunOf(options.dryRun ? ChangeRunKind::DryUndo : ChangeRunKind::Undo,
                                            QFileInfo(options.list).absoluteFilePath(), settings),
                                !options.dryRun);
    } catch (const Error &e) {
        print(stderr, e.message() + u'\n');
        return UsageError;
    }
    if (ReportSink *file = outputs.reportSink())
        report.addSink(file);

    // Nothing is mapped: the front end only carries Ctrl-C.
    BatchFrontEnd frontEnd({}, {}, options.list, QString());
    onStopRequest(&BatchFrontEnd::requestStop);
    Store store(installation, settings);
    UndoCounters counters;
    UndoContext context{frontEnd, store, settings, *list, counters};
    context.report = &report;
    // At most one of these two is set: a real undo's list is a journal and a dry run's a plain
    // sink. Without a path for the list both are null.
    context.changes = outputs.changeSink();
    context.journal = outputs.changeJournal();
    context.commitMode = options.dryRun ? CommitMode::DryRun : CommitMode::PerLine;
    // Hands the counters of each commit to the outputs, which keep them for a forced end. The text
    // it returns tells why a file could not be written.
    context.committed = [&outputs](const UndoCounters &kept) { return outputs.committed(asRunCounters(kept)); };
    std::optional<int> statementLimit;
    warnOfDriverLogging(installation);
    if (installation.storeKind == StoreKind::Odbc)
        statementLimit = installation.waitSeconds;
    // A forced end prints the counters of the last commit, turned back into the undo's own, and
    // not those of work still under way.
    ForcedEnd forcedEnd(outputs, statementLimit, settings.Servernaam + u'\\' + settings.Databasenaam,
                        [](const RunCounters &kept) { print(stdout, undoCountersText(asUndoCounters(kept))); });
    const RunOutcome outcome = undoChanges(context);
    // Stopped before this thread prints the counters and finishes the files itself.
    forcedEnd.stop();

    if (outcome.end == RunEnd::ListRefused) {
        // Refused before anything was stored: as any list that cannot be read.
        outputs.finish();
        print(stderr, outcome.message + u'\n');
        return UsageError;
    }
    print(stdout, undoCountersText(counters));
    if (!outcome.message.isEmpty())
        print(stderr, outcome.message + u'\n');
    if (const QString left = collected.summary(false); !left.isEmpty())
        print(stderr, QStringLiteral("Overgeslagen per reden: %1\n").arg(left));
    const QString failed = outputs.finish();
    // The file that ended the undo is not told twice.
    if (!failed.isEmpty() && outcome.message.section(u':', 0, 0) != failed.section(u':', 0, 0))
        print(stderr, failed + u'\n');
    // The order of these checks ranks the exit codes: a failed run or file goes before an
    // interruption, and that before lines skipped under --streng.
    if (outcome.end != RunEnd::Completed || !failed.isEmpty())
        return DatabaseError;
    frontEnd.processEvents();
    if (frontEnd.stopRequested() == kStopAsked) {
        print(stdout, QStringLiteral("Onderbroken!\n"));
        return Interrupted;
    }
    print(stdout, options.dryRun ? QStringLiteral("Proef gereed: er is niets teruggedraaid.\n") : QStringLiteral("Gereed!\n"));
    if (options.strict && counters.skipped > 0)
        return Skipped;
    return Success;
}

} // namespace agi
