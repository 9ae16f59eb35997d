#pragma once

#include "front_end.h"

#include <QString>

#include <vector>

namespace agi {

// The check before a run: the boxes of the group number and the
// description must both begin with a number above 0.
bool mandatoryFieldsMapped(const FrontEnd &frontEnd);

// What the user is told when that check fails (every line ends in CR LF).
QString validationMessage();

// A mapped field whose box text can never select a cell of any line: it is
// no number by the strict reading, or names a column that no line the
// reader accepts can have. Every line would fail at that field; the run
// counts those failures as always, but the user is warned before it starts.
struct UnusableMapping {
    const CatalogueEntry *entry;
    QString text;
};
std::vector<UnusableMapping> unusableMappings(const FrontEnd &frontEnd);

// "Let op: kolom <veld> '<tekst>' is geen geldig kolomnummer; elke regel zal daar falen."
QString unusableMappingWarning(const UnusableMapping &mapping);

} // namespace agi
