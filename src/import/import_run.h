#pragma once

#include "front_end.h"
#include "change_list.h"
#include "run_report.h"
#include "settings/connection_settings.h"
#include "source/line_source.h"
#include "source/source_format.h"
#include "store/store.h"
#include "store/unit_of_work.h"

#include "local_clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace agi {

// What a run needs besides its front end.
struct ImportContext {
    FrontEnd &frontEnd;
    Store &store;
    const ConnectionSettings &settings;
    RunCounters &counters;
    QByteArray sourceEncoding = kDefaultEncoding;
    // The local date and time; read separately for every column that needs it.
    std::function<QDateTime()> clock = [local = std::make_shared<LocalClock>()] { return local->now(); };
    // Where every skipped step and every warning is told; none: no report is made.
    ReportSink *report = nullptr;
    // Where every change a line makes to the table is told; none: nothing is kept.
    ChangeSink *changes = nullptr;
    // Where every change is written before the database commits it (a
    // change list on disk that a killed run leaves complete); none: nowhere.
    ChangeJournal *journal = nullptr;
    // One commit per line; or the lines committed together at each refresh
    // point (every kRefreshEvery lines) and at the end, so that a run that
    // breaks off loses the lines since the counters were last shown; or a
    // dry run, which does all a run does and stores nothing.
    CommitMode commitMode = CommitMode::PerLine;
    // Told the counters each time what they count is committed (every line,
    // or every group; in a dry run, every line done), after the report and
    // the change list were given what it did: what a run that ends by force
    // should print. Called on the run's thread; a text it returns ends the
    // run with that message (a report file that cannot be written).
    std::function<QString(const RunCounters &)> committed = nullptr;
    // How cells are cut (quotes), which lines are titles and how numbers are
    // written; the separator is the front end's. A workbook's lines are cut
    // in their own form, only the title lines taken from here.
    SourceFormat format = {};
    // The sheet of a workbook source, by name or number; empty: the first.
    QString sheet = {};
    // The cells of a header line that is no title line (the first line,
    // whose names the mapping was made from); 0: none. With title lines,
    // the last of them is the header. A line with more cells than the
    // header is warned of.
    qsizetype headerCells = 0;
    // A text source opened already, its head read to decide how it is cut
    // (a pipe can be read only once); none: the run opens the front end's path.
    std::unique_ptr<LineSource> source = nullptr;
};

inline CommitMode commitModeFor(bool dryRun, bool grouped)
{
    return dryRun ? CommitMode::DryRun : grouped ? CommitMode::Grouped : CommitMode::PerLine;
}

enum class RunEnd {
    Completed,           // the file ended, or a stop was honoured: StopGevraagd tells which
    FileNotOpened,       // the source file could not be opened
    DatabaseUnreachable, // the run ended at the line where the database could not be reached or used
    ReadFailed,          // the source could not be read on: the lines read before it were done
    ListRefused,         // an undo's change list holds what the table cannot take: nothing was stored
};

struct RunOutcome {
    RunEnd end = RunEnd::Completed;
    QString message; // for the two failures, the text to show the user
    // The lines of a dry run that another program's lock kept from being
    // tried (each counted as skipped): such a dry run did not read the
    // file through as a run would.
    int busyLines = 0;
};

// What a completed dry run ends with: done, or how many of its lines could
// not be tried for a busy database.
QString dryRunDoneText(const RunOutcome &outcome);

// The lookup of one group: the group number is bound where its digits
// stand, so that one prepared statement serves every line.
QString lookupQuery();
// The lookup of a group of lines' numbers at once, with commits per group:
// width numbers, the list filled up with the last.
inline constexpr int kGroupLookupWidth = 100;
QString groupLookupQuery(int width);

// Imports the source file line by line: each line creates a new group, or
// updates the one row with its number, or is counted as skipped.
RunOutcome ImporteerBestand(ImportContext &context);

} // namespace agi
