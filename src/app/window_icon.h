#pragma once

#include <QIcon>

namespace agi {

// The window's 16 x 16 icon, drawn rather than loaded: a stack of group cards.
QIcon windowIcon16();

} // namespace agi
