#include "field_values.h"
#include "group_paths.h"
#include "values/numbers.h"

namespace agi {

void WijzigArtikelgroep(ImportContext &context, StepGuard &guard, Recordset &rs, const Cells &cells)
{
    const FrontEnd &frontEnd = context.frontEnd;
    const QString descriptionColumn = catalogueEntry(2).columnName();
    const QString codesColumn = catalogueEntry(3).columnName();

    // The description is replaced only when asked for.
    if (frontEnd.checkBoxValue(QStringLiteral("CheckOmschrijvingOverschrijven")) == 1) {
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
            if (frontEnd.checkBoxValue(QStringLiteral("CheckAldoccodesVervangen")) == 1) {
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
            guard.step([&] { rs.Collect(entry.columnName(), valueOf(entry, cellOf(frontEnd, entry, cells))); });
    }

    guard.step([&] { rs.Collect(runColumn(kUpdatedColumn), context.clock()); });
    if (guard.step([&] { rs.Update(); }))
        guard.step([&] { increment(context.counters.updated); });
}

} // namespace agi
