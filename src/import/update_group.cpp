/*
 * Carries one import line into the group row the recordset already stands on. Values are first
 * collected into the recordset column by column, and a single Update then writes them, followed by
 * the commit of the line. The guard is told the place before the steps that belong to it, so at()
 * has to precede its step() or test(). Description and codes have rules of their own; the other
 * mapped fields share one loop.
 */
#include "field_values.h"
#include "group_paths.h"
#include "values/numbers.h"

namespace agi {
namespace {

// The description and the codes are taken by their own texts here, with the
// same cut and cleaner as the text rule.
void warnOfTextChanges(StepGuard &guard, const CatalogueEntry &entry, QStringView cell)
{
    CellChanges changes;
    // Run only for what it notes in changes; the converted value is dropped, as the caller has
    // already collected the text.
    valueOf(entry, cell, &changes);
    if (changes.any())
        warnAboutCell(guard, entry, cell, changes);
}

} // namespace

bool WijzigArtikelgroep(ImportContext &context, UnitOfWork &unit, StepGuard &guard, Recordset &rs, const RunColumns &columns,
                        const FieldMapping &mapping, const Cells &cells)
{
    const FrontEnd &frontEnd = context.frontEnd;
    const CatalogueEntry &description = catalogueEntry(kDescriptionField);
    const CatalogueEntry &codes = catalogueEntry(kCodesField);
    const int descriptionColumn = columns.of(description);
    const int codesColumn = columns.of(codes);

    // The description is replaced only when asked for.
    guard.at(StepPlace::Field, &description);
    if (frontEnd.checkBoxValue(Option::OmschrijvingOverschrijven) == 1) {
        QString buffer;
        // With overwriting on, an unmapped or empty description does not keep the old text: the
        // row gets "Onbekend".
        const bool fromCell = guard.test(
            [&] { return !descriptionText(mapping, cells, buffer).isEmpty() && mapping.isMapped(description); });
        if (fromCell)
            guard.step([&] {
                rs.CollectText(descriptionColumn, descriptionText(mapping, cells, buffer));
                if (guard.reporting())
                    warnOfTextChanges(guard, description, mapping.cellOf(description, cells));
            });
        else
            guard.step([&] { rs.Collect(descriptionColumn, QStringLiteral("Onbekend")); });
    }

    // The supplier codes are replaced or extended.
    guard.at(StepPlace::Field, &codes);
    if (mapping.isMapped(codes)) {
        QString buffer;
        // Codes that come out empty leave the stored ones alone, even when replacing is asked for.
        if (guard.test([&] { return !codesText(mapping, cells, buffer).isEmpty(); })) {
            if (frontEnd.checkBoxValue(Option::AldoccodesVervangen) == 1) {
                guard.step([&] {
                    rs.CollectText(codesColumn, codesText(mapping, cells, buffer));
                    if (guard.reporting())
                        warnOfTextChanges(guard, codes, mapping.cellOf(codes, cells));
                });
            } else {
                guard.step([&] {
                    const QString joined = extendedCodes(rs.Fields(codesColumn).Value, addedCodes(mapping, cells, buffer));
                    // A null result means nothing is collected, so the column keeps its codes.
                    if (!joined.isNull())
                        rs.Collect(codesColumn, joined);
                });
            }
        }
    }

    // Starts at index 3, so the first three catalogue entries are never written by this loop. An
    // unmapped field keeps its stored value.
    for (size_t i = 3; i < Veldcatalogus.size(); ++i) {
        const CatalogueEntry &entry = Veldcatalogus[i];
        if (!mapping.isMapped(entry))
            continue;
        guard.at(StepPlace::Field, &entry);
        guard.step([&] {
            collectFromCell(guard, rs, columns.of(entry), entry, mapping.cellOf(entry, cells), context.format.decimalComma);
        });
    }

    guard.at(StepPlace::RunColumn, nullptr, kUpdatedColumn);
    // Collected before Update so that the stamp goes out in the same write, even when no field was
    // mapped.
    guard.step([&] { rs.CollectDateTime(columns.updated, context.clock()); });
    guard.at(StepPlace::Update);
    // The change list hears of the changes before they are committed (see NieuweArtikelgroep).
    if (guard.step([&] {
            // One step for all three calls: an exception from Update or tellChanges means
            // commitLine is not reached.
            rs.Update();
            if (context.changes)
                tellChanges(context, rs, false, rs.Fields(columns.of(catalogueEntry(kGroupNumberField))).Value.toInt());
            unit.commitLine();
        })) {
        // Counted only once the commit step has succeeded; the result of this step does not alter
        // the true returned.
        guard.step([&] { increment(context.counters.updated); });
        return true;
    }
    return false;
}

} // namespace agi
