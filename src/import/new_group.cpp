#include "field_values.h"
#include "group_paths.h"
#include "values/numbers.h"

namespace agi {

void NieuweArtikelgroep(ImportContext &context, StepGuard &guard, Recordset &rs, const Cells &cells,
                        std::int32_t groupNumber)
{
    const FrontEnd &frontEnd = context.frontEnd;
    guard.step([&] { rs.AddNew(); });
    guard.step([&] { rs.Collect(catalogueEntry(1).columnName(), groupNumber); });
    for (size_t i = 1; i < Veldcatalogus.size(); ++i) {
        const CatalogueEntry &entry = Veldcatalogus[i];
        const bool mapped = isMapped(frontEnd, entry);
        guard.step([&] {
            rs.Collect(entry.columnName(), mapped ? valueOf(entry, cellOf(frontEnd, entry, cells)) : entry.defaultOnNewRow());
        });
    }
    guard.step([&] { rs.Collect(runColumn(kKladblokColumn), QStringLiteral("")); });
    guard.step([&] { rs.Collect(runColumn(kUidColumn), std::int32_t(1)); });
    guard.step([&] { rs.Collect(runColumn(kCreatedColumn), context.clock()); });
    guard.step([&] { rs.Collect(runColumn(kUpdatedColumn), context.clock()); });
    if (guard.step([&] { rs.Update(); }))
        guard.step([&] { increment(context.counters.created); });
}

} // namespace agi
