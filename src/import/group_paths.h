#pragma once

#include "import_run.h"
#include "run_columns.h"
#include "step_guard.h"
#include "store/recordset.h"
#include "values/text.h"

#include <QStringList>

#include <cstdint>

namespace agi {

// A line whose number no row has yet becomes a new row.
void NieuweArtikelgroep(ImportContext &context, StepGuard &guard, Recordset &rs, const RunColumns &columns,
                        const Cells &cells, std::int32_t groupNumber);

// Assigns the value the field's rule makes of its cell, and tells the run
// report what the rule changed on the way.
void collectFromCell(StepGuard &guard, Recordset &rs, int column, const CatalogueEntry &entry, QStringView cell);

// Tells the change list what the recordset's last Update stored, column by column.
void tellChanges(ImportContext &context, const Recordset &rs, bool created, std::int32_t group);

// A line whose number exactly one row has updates that row.
void WijzigArtikelgroep(ImportContext &context, StepGuard &guard, Recordset &rs, const RunColumns &columns,
                        const Cells &cells);

} // namespace agi
