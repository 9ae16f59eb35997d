#include "field_values.h"
#include "group_paths.h"
#include "source/source_format.h"
#include "values/numbers.h"

namespace agi {

void NieuweArtikelgroep(ImportContext &context, StepGuard &guard, Recordset &rs, const RunColumns &columns,
                        const FieldMapping &mapping, const Cells &cells, std::int32_t groupNumber)
{
    guard.at(StepPlace::Insert);
    guard.step([&] { rs.AddNew(); });
    guard.at(StepPlace::Field, &catalogueEntry(1));
    guard.step([&] { rs.Collect(columns.of(catalogueEntry(1)), groupNumber); });
    for (size_t i = 1; i < Veldcatalogus.size(); ++i) {
        const CatalogueEntry &entry = Veldcatalogus[i];
        guard.at(StepPlace::Field, &entry);
        const bool mapped = mapping.isMapped(entry);
        guard.step([&] {
            if (!mapped) {
                rs.Collect(columns.of(entry), entry.defaultOnNewRow());
                return;
            }
            collectFromCell(guard, rs, columns.of(entry), entry, mapping.cellOf(entry, cells), context.format.decimalComma);
        });
    }
    guard.at(StepPlace::RunColumn, nullptr, kKladblokColumn);
    guard.step([&] { rs.Collect(columns.kladblok, QStringLiteral("")); });
    guard.at(StepPlace::RunColumn, nullptr, kUidColumn);
    guard.step([&] { rs.Collect(columns.uid, std::int32_t(1)); });
    guard.at(StepPlace::RunColumn, nullptr, kCreatedColumn);
    guard.step([&] { rs.Collect(columns.created, context.clock()); });
    guard.at(StepPlace::RunColumn, nullptr, kUpdatedColumn);
    guard.step([&] { rs.Collect(columns.updated, context.clock()); });
    guard.at(StepPlace::Insert);
    if (guard.step([&] { rs.Update(); })) {
        guard.step([&] { increment(context.counters.created); });
        if (context.changes)
            tellChanges(context, rs, true, groupNumber);
    }
}

void collectFromCell(StepGuard &guard, Recordset &rs, int column, const CatalogueEntry &entry, QStringView cell,
                     bool decimalComma)
{
    QString plain;
    const bool number = entry.rule == ValueRule::Number || entry.rule == ValueRule::NumberFromText;
    const bool shapeContradicts = number && guard.reporting() && decimalShapeContradicts(cell, decimalComma);
    if (decimalComma && number)
        cell = withDecimalPoint(cell, plain);
    CellChanges changes;
    CellChanges *const told = guard.reporting() ? &changes : nullptr;
    double readAs = 0;
    switch (entry.rule) {
    case ValueRule::Text:
    case ValueRule::NumericText: {
        QString buffer;
        rs.CollectText(column, textViewOf(entry, cell, buffer, told));
        break;
    }
    case ValueRule::Number:
    case ValueRule::NumberFromText:
        readAs = numberValueOf(entry, cell, told);
        rs.CollectNumber(column, readAs);
        break;
    case ValueRule::YesNo:
        rs.CollectYesNo(column, yesNoValueOf(cell, told));
        break;
    case ValueRule::GroupNumber:
        rs.Collect(column, valueOf(entry, cell, told));
        break;
    }
    if (shapeContradicts) {
        changes.decimalShape = true;
        changes.readAs = readAs;
    }
    if (changes.any())
        warnAboutCell(guard, entry, cell, changes);
}

void tellChanges(ImportContext &context, const Recordset &rs, bool created, std::int32_t group)
{
    for (const Recordset::WrittenColumn &written : rs.lastWrites()) {
        const ColumnInfo &column = rs.table()->columns[size_t(written.column)];
        context.changes->add(changeEntry(context.counters.linesRead, group,
                                         created ? ChangeAction::Created : ChangeAction::Updated, column.name,
                                         written.before, written.after));
    }
}

} // namespace agi
