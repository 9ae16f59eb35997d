#pragma once

class QFileDialog;

namespace agi {

// Qt's own file dialog dates its files in the system's language, which under
// a bare "C" locale is English, and in a column too narrow for them: here they
// are Dutch ("30-12-2026 14:05") in a column as wide as they are.
void showDatesInDutch(QFileDialog &dialog);

} // namespace agi
