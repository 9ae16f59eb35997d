#pragma once

#include "front_end.h"

#include <QString>

namespace agi {

// The check before a run: the boxes of the group number and the
// description must both begin with a number above 0.
bool mandatoryFieldsMapped(const FrontEnd &frontEnd);

// What the user is told when that check fails (every line ends in CR LF).
QString validationMessage();

} // namespace agi
