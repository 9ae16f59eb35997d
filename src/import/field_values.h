#pragma once

#include "field_catalogue.h"
#include "front_end.h"

#include "values/text.h"

#include <QStringList>
#include <QVariant>

#include <cstdint>

namespace agi {

// A field is mapped when the number its box text begins with is above 0.
bool isMapped(const FrontEnd &frontEnd, const CatalogueEntry &entry);

// The field's cell: the box text converted strictly, minus 1, rounded; fails
// when the text is no number or the line has no such cell.
QStringView cellOf(const FrontEnd &frontEnd, const CatalogueEntry &entry, const Cells &cells);

// The value the field's rule makes of its cell.
QVariant valueOf(const CatalogueEntry &entry, QStringView cell);

class StepGuard;
// Tells the run report what the field's rule did to the cell that the user
// may not have meant: characters dropped from a number, a text cut or
// cleaned. Only called while reporting; it changes nothing.
void warnAboutCell(StepGuard &guard, const CatalogueEntry &entry, QStringView cell);

// The line's group number by entry 1.
std::int32_t groupNumberOf(const FrontEnd &frontEnd, const Cells &cells);

// The description and codes texts of the update path: cut, then cleaned.
QString descriptionText(const FrontEnd &frontEnd, const Cells &cells);
QString codesText(const FrontEnd &frontEnd, const Cells &cells);

// The added codes: the whole codes cell cleaned, blanks removed at both ends.
QString addedCodes(const FrontEnd &frontEnd, const Cells &cells);

inline constexpr qsizetype kCodesLength = 200;

// The stored codes extended by the added ones: a Null counts as empty, codes
// already present are not added again, and a result longer than the column
// fails rather than being cut. Returns a null QString when nothing is to be
// added.
QString extendedCodes(const QVariant &stored, const QString &added);

} // namespace agi
