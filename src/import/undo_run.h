#pragma once

#include "change_list.h"
#include "change_list_reader.h"
#include "front_end.h"
#include "import_run.h"
#include "run_report.h"
#include "settings/connection_settings.h"
#include "store/store.h"
#include "store/unit_of_work.h"

#include <QDateTime>

#include <cstdint>
#include <functional>

namespace agi {

// The counters of an undo.
struct UndoCounters {
    std::int32_t groups = 0;   // groups of the list handled ("Voortgang")
    std::int32_t restored = 0; // groups given their old values back, or brought back ("Teruggezet")
    std::int32_t deleted = 0;  // groups the import created, deleted again ("Verwijderd")
    std::int32_t skipped = 0;  // events left alone: a column changed since, a group gone, ... ("Overgeslagen")
};

// What an undo needs.
struct UndoContext {
    // Only asked whether to stop and given time to handle events.
    FrontEnd &frontEnd;
    Store &store;
    const ConnectionSettings &settings;
    ChangeListFile &list;
    UndoCounters &counters;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // Where every group left alone is told; none: no report.
    ReportSink *report = nullptr;
    // Where every change the undo makes is told (a change list of the undo).
    ChangeSink *changes = nullptr;
    // Where every change is written before the database commits it (see ImportContext).
    ChangeJournal *journal = nullptr;
    // One commit per group; or a dry run that stores nothing. (Groups are
    // never committed together: a group is undone whole or not at all.)
    CommitMode commitMode = CommitMode::PerLine;
    // Told the counters each time a group is committed (in a dry run, done),
    // after the report and the change list were told what it did; a text
    // it returns ends the undo with that message.
    std::function<QString(const UndoCounters &)> committed = nullptr;
};

// Plays a change list backwards, newest run first, one unit per group: an
// updated group gets back each old value whose column still holds what the
// run stored (and TmsUpdate is stamped as by an update); a created group is
// deleted when every column still holds what the run stored; a group an
// undo deleted comes back when its number is free. Whatever changed since
// is left alone and told. RunEnd::Completed when the list was played to its
// end or a stop was honoured; DatabaseUnreachable when the database could
// not be reached or used on.
RunOutcome undoChanges(UndoContext &context);

// Whether an import's update writes the column: one of the 27 fields, or the
// stamp it sets itself. An undo puts nothing else of an updated group back,
// whatever a list names (the key, Uid, the notes, TmsCreate): such a change
// is left alone and told.
bool writtenByAnUpdate(const QString &column);
// The columns a list's updated groups name that no update writes.
QStringList notWrittenByAnUpdate(const ChangeListFile &list);

// The counters as the batch prints them.
QString undoCountersText(const UndoCounters &counters);

} // namespace agi
