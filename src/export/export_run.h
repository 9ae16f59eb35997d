#pragma once

#include "store/store.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace agi {

// The group numbers an export takes, both ends included; none: all.
struct GroupRange {
    std::optional<std::int32_t> from, to;
};
// "100-200", "100-" or "-200"; nothing when the text is no such range.
std::optional<GroupRange> parseGroupRange(const QString &text);

// What the export is asked for: the file (.xlsx or .csv, by its name), the
// groups, the code page of a .csv; progress is told the groups written so
// far every so often, and a false from it stops the export (nothing is
// then left under the file's name).
struct ExportRequest {
    QString path;
    GroupRange groups;
    QByteArray encoding = "windows-1252";
    std::function<bool(std::int64_t)> progress = nullptr;
};

struct ExportOutcome {
    bool written = false;
    std::int64_t groups = 0;
    QString message; // why it failed, or what was written
    bool databaseFailed = false; // it failed for the database, not for the file
};

// Writes the article groups, ordered by group number, in the import's own
// layout: a names row with the 27 fields' captions, then one row per group
// with each field's value as the import's rules read it back to the stored
// value (numbers in plain decimal, yes/no as "Ja"/"Nee", texts as stored; a
// .csv text beginning with =, +, - or @ gets a tab before it where its
// field has room, which keeps a spreadsheet program from taking it for a
// formula and which the import's text cleaner drops again). Only the 27
// importable columns are written. The rows are read and written as they
// come. Fails with nothing left under the file's name.
ExportOutcome exportGroups(Store &store, const ExportRequest &request);

} // namespace agi
