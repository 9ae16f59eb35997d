#pragma once

namespace agi {

// Qt on Linux names a combo box by the value it holds, whatever name it was
// given, so a screen reader reads "auto (; of tab)" instead of
// "Scheidingsteken". Installed once, this names every combo box that was
// given a name by that name, its value still read as its value.
void installAccessibleComboBoxNames();

} // namespace agi
