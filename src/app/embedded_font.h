#pragma once

#include <QString>

namespace agi {

// The font the window's layout is measured for, shipped inside the
// program so that every caption fits on every machine; its family name.
QString embeddedFontFamily();

} // namespace agi
