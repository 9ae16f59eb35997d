#include "field_values.h"
#include "group_paths.h"
#include "values/numbers.h"

namespace agi {

void WijzigArtikelgroep(ImportContext &context, StepGuard &guard, Recordset &rs, const RunColumns &columns,
                        const Cells &cells)
{
    const FrontEnd &frontEnd = context.frontEnd;
    const int descriptionColumn = columns.of(catalogueEntry(2));
    const int codesColumn = columns.of(catalogueEntry(3));

    // The description is replaced only when asked for.
    if (frontEnd.checkBoxValue(Option::OmschrijvingOverschrijven) == 1) {
        const bool fromCell = guard.test(
            [&] { return !descriptionText(frontEnd, cells).isEmpty() && isMapped(frontEnd, catalogueEntry(2)); });
        if (fromCell)
            guard.step([&] { rs.Collect(descriptionColumn, descriptionText(frontEnd, cells)); });
        else
            guard.step([&] { rs.Collect(descriptionColumn, QStringLiteral("Onbekend")); });
    }

    // The supplier codes are replaced or extended.
    if (isMapped(frontEnd, catalogueEntry(3))) {
        if (guard.test([&] { return !codesText(frontEnd, cells).isEmpty(); })) {
            if (frontEnd.checkBoxValue(Option::AldoccodesVervangen) == 1) {
                guard.step([&] { rs.Collect(codesColumn, codesText(frontEnd, cells)); });
            } else {
                guard.step([&] {
                    const QString joined = extendedCodes(rs.Fields(codesColumn).Value, addedCodes(frontEnd, cells));
                    if (!joined.isNull())
                        rs.Collect(codesColumn, joined);
                });
            }
        }
    }

    for (size_t i = 3; i < Veldcatalogus.size(); ++i) {
        const CatalogueEntry &entry = Veldcatalogus[i];
        if (isMapped(frontEnd, entry))
            guard.step([&] { rs.Collect(columns.of(entry), valueOf(entry, cellOf(frontEnd, entry, cells))); });
    }

    guard.step([&] { rs.Collect(columns.updated, context.clock()); });
    if (guard.step([&] { rs.Update(); }))
        guard.step([&] { increment(context.counters.updated); });
}

} // namespace agi
