#pragma once

#include "field_catalogue.h"
#include "field_mapping.h"
#include "front_end.h"

#include "values/text.h"

#include <QStringList>
#include <QVariant>

#include <cstdint>

namespace agi {

// A field is mapped when the number its box text begins with is above 0.
// (A run reads the boxes once, into a FieldMapping.)
bool isMapped(const FrontEnd &frontEnd, const CatalogueEntry &entry);

// The field's cell: the box text converted strictly, minus 1, rounded; fails
// when the text is no number or the line has no such cell.
QStringView cellOf(const FrontEnd &frontEnd, const CatalogueEntry &entry, const Cells &cells);

// What a field's rule did to its cell that the user may not have meant.
struct CellChanges {
    bool numberCleaned = false;     // characters dropped from a number (blanks may be all)
    bool textCut = false;           // the text was cut at the column's length
    bool charactersRemoved = false; // the text cleaner dropped characters
    bool readAsNo = false;          // a yes/no cell that is neither a yes word nor a plain no
    bool groupRounded = false;      // a group number with a fraction, or more than a number in its cell
    bool decimalShape = false;      // the number's shape contradicts the decimal sign in use
    double readAs = 0;              // the number the cell was read as (NumberFromText, group, decimal shape)
    bool any() const { return numberCleaned || textCut || charactersRemoved || readAsNo || groupRounded || decimalShape; }
};

// True when a number cell's shape contradicts the decimal sign it is read
// with: "80.000" or "1.234" with "." as the decimal point (thousands?), or
// "12.5" with the decimal comma on (read as 125).
bool decimalShapeContradicts(QStringView cell, bool decimalComma);

// The value the field's rule makes of its cell; what it changed on the way,
// when asked.
QVariant valueOf(const CatalogueEntry &entry, QStringView cell, CellChanges *changes = nullptr);
// The same, in the value's own type, by the kind of rule: the text rules,
// the two number rules, and the yes/no rule.
QString textValueOf(const CatalogueEntry &entry, QStringView cell, CellChanges *changes = nullptr);
// The text rules' value as a view of the cell, or of buffer when the
// cleaner dropped characters.
QStringView textViewOf(const CatalogueEntry &entry, QStringView cell, QString &buffer, CellChanges *changes = nullptr);
double numberValueOf(const CatalogueEntry &entry, QStringView cell, CellChanges *changes = nullptr);
bool yesNoValueOf(QStringView cell, CellChanges *changes = nullptr);

class StepGuard;
// Tells the run report of those changes, as warnings; it changes nothing.
void warnAboutCell(StepGuard &guard, const CatalogueEntry &entry, QStringView cell, const CellChanges &changes);

// The line's group number by entry 1; what its rule changed, when asked.
std::int32_t groupNumberOf(const FieldMapping &mapping, const Cells &cells, CellChanges *changes = nullptr);

// The description and codes texts of the update path: cut, then cleaned;
// views of the cell, or of buffer when the cleaner dropped characters.
QStringView descriptionText(const FieldMapping &mapping, const Cells &cells, QString &buffer);
QStringView codesText(const FieldMapping &mapping, const Cells &cells, QString &buffer);

// The added codes: the whole codes cell cleaned, blanks removed at both ends.
QStringView addedCodes(const FieldMapping &mapping, const Cells &cells, QString &buffer);

inline constexpr qsizetype kCodesLength = 200;

// The stored codes extended by the added ones: a Null counts as empty, codes
// already present are not added again, and a result longer than the column
// fails rather than being cut. Returns a null QString when nothing is to be
// added.
QString extendedCodes(const QVariant &stored, QStringView added);

} // namespace agi
