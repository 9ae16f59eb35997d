#pragma once

#include "settings/connection_settings.h"
#include "settings/installation.h"

#include <QString>

namespace agi {

// What --terugdraaien was given.
struct UndoOptions {
    QString list;               // the change list to play back
    bool dryRun = false;        // --proef: show what it would do, store nothing
    bool otherDatabase = false; // --andere-database: a list of another database is played all the same
    bool changedList = false;   // --gewijzigde-lijst: a list changed after its run is played all the same
    bool strict = false;        // --streng: anything left alone is no success
    QString reportPath;         // --verslag
    QString changesPath;        // --wijzigingen: the undo's own change list
};

// Undoes an import from its change list; returns the batch's exit code.
int runUndoCommand(const Installation &installation, const ConnectionSettings &settings, const UndoOptions &options);

} // namespace agi
