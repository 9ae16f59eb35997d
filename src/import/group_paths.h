#pragma once

#include "field_mapping.h"
#include "import_run.h"
#include "run_columns.h"
#include "step_guard.h"
#include "store/recordset.h"
#include "store/unit_of_work.h"
#include "values/text.h"

#include <QStringList>

#include <cstdint>

namespace agi {

// A line whose number no row has yet becomes a new row; its write is
// committed by the unit of work as the last part of the write's step, the
// changes it made told to the change list just before. True when the row
// was written and committed.
bool NieuweArtikelgroep(ImportContext &context, UnitOfWork &unit, StepGuard &guard, Recordset &rs, const RunColumns &columns,
                        const FieldMapping &mapping, const Cells &cells, std::int32_t groupNumber);

// Assigns the value the field's rule makes of its cell, and tells the run
// report what the rule changed on the way. With the decimal comma, a
// number field's cell is first made plain ("1.234,5" to "1234.5").
void collectFromCell(StepGuard &guard, Recordset &rs, int column, const CatalogueEntry &entry, QStringView cell,
                     bool decimalComma = false);

// Tells the change list what the recordset's last Update stored, column by column.
void tellChanges(ImportContext &context, const Recordset &rs, bool created, std::int32_t group);

// A line whose number exactly one row has updates that row, committed as above.
bool WijzigArtikelgroep(ImportContext &context, UnitOfWork &unit, StepGuard &guard, Recordset &rs, const RunColumns &columns,
                        const FieldMapping &mapping, const Cells &cells);

} // namespace agi
