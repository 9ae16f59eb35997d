#include "field_values.h"
#include "group_paths.h"
#include "values/numbers.h"

namespace agi {

void NieuweArtikelgroep(ImportContext &context, StepGuard &guard, Recordset &rs, const RunColumns &columns,
                        const Cells &cells, std::int32_t groupNumber)
{
    const FrontEnd &frontEnd = context.frontEnd;
    guard.step([&] { rs.AddNew(); });
    guard.step([&] { rs.Collect(columns.of(catalogueEntry(1)), groupNumber); });
    for (size_t i = 1; i < Veldcatalogus.size(); ++i) {
        const CatalogueEntry &entry = Veldcatalogus[i];
        const bool mapped = isMapped(frontEnd, entry);
        guard.step([&] {
            rs.Collect(columns.of(entry), mapped ? valueOf(entry, cellOf(frontEnd, entry, cells)) : entry.defaultOnNewRow());
        });
    }
    guard.step([&] { rs.Collect(columns.kladblok, QStringLiteral("")); });
    guard.step([&] { rs.Collect(columns.uid, std::int32_t(1)); });
    guard.step([&] { rs.Collect(columns.created, context.clock()); });
    guard.step([&] { rs.Collect(columns.updated, context.clock()); });
    if (guard.step([&] { rs.Update(); }))
        guard.step([&] { increment(context.counters.created); });
}

} // namespace agi
