/*
 * Adds one new row to the table and holds the conversion from a source cell to a column value.
 * NieuweArtikelgroep() fills the row column by column, each in its own guarded step, then writes
 * it, tells the change list and commits the line. Before a step, guard.at() sets the place it
 * belongs to, so the order of those two calls matters. collectFromCell() picks the conversion by
 * the entry's rule; its paths store the value first and then warn when reading the cell changed
 * it.
 */
#include "field_values.h"
#include "group_paths.h"
#include "source/source_format.h"
#include "values/cleaners.h"
#include "values/numbers.h"

namespace agi {

// True only when the last step, with the update and the commit, succeeded. The results of the
// column steps are not tested here.
bool NieuweArtikelgroep(ImportContext &context, UnitOfWork &unit, StepGuard &guard, Recordset &rs, const RunColumns &columns,
                        const FieldMapping &mapping, const Cells &cells, std::int32_t groupNumber)
{
    guard.at(StepPlace::Insert);
    guard.step([&] { rs.AddNew(); });
    guard.at(StepPlace::Field, &catalogueEntry(kGroupNumberField));
    guard.step([&] { rs.CollectNumber(columns.of(catalogueEntry(kGroupNumberField)), groupNumber); });
    // Starts at 1 because the group number was stored above, from groupNumber and not from its
    // cell.
    for (size_t i = 1; i < Veldcatalogus.size(); ++i) {
        const CatalogueEntry &entry = Veldcatalogus[i];
        guard.at(StepPlace::Field, &entry);
        const bool mapped = mapping.isMapped(entry);
        guard.step([&] {
            if (!mapped) {
                // A field without a mapping gets its catalogue default; a mapped one goes through
                // its cell, even when that is empty.
                rs.Collect(columns.of(entry), entry.defaultOnNewRow());
                return;
            }
            collectFromCell(guard, rs, columns.of(entry), entry, mapping.cellOf(entry, cells), context.format.decimalComma);
        });
    }
    // The columns from here on belong to no catalogue entry, so the place is given by column name
    // with a null entry.
    guard.at(StepPlace::RunColumn, nullptr, kKladblokColumn);
    guard.step([&] { rs.CollectText(columns.kladblok, QStringLiteral("")); });
    guard.at(StepPlace::RunColumn, nullptr, kUidColumn);
    guard.step([&] { rs.CollectNumber(columns.uid, 1); });
    guard.at(StepPlace::RunColumn, nullptr, kCreatedColumn);
    // The clock is read again for the updated column, so the two times of one new row can differ
    // slightly.
    guard.step([&] { rs.CollectDateTime(columns.created, context.clock()); });
    guard.at(StepPlace::RunColumn, nullptr, kUpdatedColumn);
    guard.step([&] { rs.CollectDateTime(columns.updated, context.clock()); });
    // Set back from the last column, so that a failure while updating or committing is placed at
    // the insert.
    guard.at(StepPlace::Insert);
    // The change list hears of the row before it is committed: a list that
    // is a journal holds it before the database does.
    if (guard.step([&] {
            rs.Update();
            if (context.changes)
                tellChanges(context, rs, true, groupNumber);
            unit.commitLine();
        })) {
        // Reached only after commitLine() returned, so a row that failed is not counted as
        // created.
        guard.step([&] { increment(context.counters.created); });
        return true;
    }
    return false;
}

namespace {

// The rules' paths of collectFromCell, each with only what it needs.

void collectYesNo(StepGuard &guard, Recordset &rs, int column, const CatalogueEntry &entry, QStringView cell)
{
    // Whatever is not read as yes is stored as no; only a word that is neither gets a warning.
    const YesNoWord word = readYesNoWord(cell);
    rs.CollectYesNo(column, word == YesNoWord::Yes);
    if (word == YesNoWord::Other && guard.reporting()) {
        CellChanges changes;
        changes.readAsNo = true;
        warnAboutCell(guard, entry, cell, changes);
    }
}

void collectNumber(StepGuard &guard, Recordset &rs, int column, const CatalogueEntry &entry, QStringView cell,
                   bool decimalComma)
{
    // The usual cell, a plain number read with the decimal point, is read at
    // once; only a "." in it can contradict the decimal sign.
    bool hasPoint = false;
    if (const std::optional<double> plain = decimalComma ? std::nullopt : plainNumber(cell, hasPoint)) {
        // The shape is tested only if the cell has a point and someone listens, which keeps the
        // usual cell cheap.
        const bool shapeContradicts = hasPoint && guard.reporting() && decimalShapeContradicts(cell, false);
        rs.CollectNumber(column, *plain);
        if (shapeContradicts) {
            CellChanges changes;
            changes.decimalShape = true;
            changes.readAs = *plain;
            warnAboutCell(guard, entry, cell, changes);
        }
        return;
    }
    // Declared out here because cell may point into it after the decimal sign is replaced, and
    // cell is used up to the warning.
    QString plainForm;
    // Tested on the cell as the source wrote it; after withDecimalPoint() the sign to judge would
    // be gone.
    const bool shapeContradicts = guard.reporting() && decimalShapeContradicts(cell, decimalComma);
    if (decimalComma)
        cell = withDecimalPoint(cell, plainForm);
    CellChanges changes;
    // Without a report no changes are asked for, so changes stays empty and the test below gives
    // no warning.
    const double readAs = numberValueOf(entry, cell, guard.reporting() ? &changes : nullptr);
    rs.CollectNumber(column, readAs);
    // Added to what numberValueOf() noted, so that a cell with several remarks gives one warning.
    if (shapeContradicts) {
        changes.decimalShape = true;
        changes.readAs = readAs;
    }
    if (changes.any())
        warnAboutCell(guard, entry, cell, changes);
}

void collectText(StepGuard &guard, Recordset &rs, int column, const CatalogueEntry &entry, QStringView cell)
{
    // Both must outlive the CollectText() call: the view stored there may point into buffer.
    CellChanges changes;
    QString buffer;
    rs.CollectText(column, textViewOf(entry, cell, buffer, guard.reporting() ? &changes : nullptr));
    if (changes.any())
        warnAboutCell(guard, entry, cell, changes);
}

} // namespace

// A new ValueRule needs a case here: there is no default, and a rule without one would leave the
// column unset without any message.
void collectFromCell(StepGuard &guard, Recordset &rs, int column, const CatalogueEntry &entry, QStringView cell,
                     bool decimalComma)
{
    switch (entry.rule) {
    case ValueRule::Text:
    case ValueRule::NumericText:
        collectText(guard, rs, column, entry, cell);
        return;
    case ValueRule::Number:
    case ValueRule::NumberFromText:
        collectNumber(guard, rs, column, entry, cell, decimalComma);
        return;
    case ValueRule::YesNo:
        collectYesNo(guard, rs, column, entry, cell);
        return;
    case ValueRule::GroupNumber: {
        CellChanges changes;
        rs.Collect(column, valueOf(entry, cell, guard.reporting() ? &changes : nullptr));
        if (changes.any())
            warnAboutCell(guard, entry, cell, changes);
        return;
    }
    }
}

// Adds one entry for each column of the last write, under the number of the line being read. The
// caller must have checked that context.changes is set, as it is used here without a test.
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
