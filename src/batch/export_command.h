#pragma once

#include "settings/connection_settings.h"
#include "settings/installation.h"

#include <QString>

namespace agi {

// What --exporteren was given.
struct ExportOptions {
    QString path;   // the file to write, .xlsx or .csv
    QString groups; // --groepen VAN-TOT; empty: all
};

// Writes the article groups to the file; returns the batch's exit code.
int runExportCommand(const Installation &installation, const ConnectionSettings &settings, const ExportOptions &options);

} // namespace agi
