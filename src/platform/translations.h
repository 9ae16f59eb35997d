#pragma once

class QCoreApplication;

namespace agi {

// Qt's own texts in Dutch (standard buttons, the file dialog), from the
// system's Qt translations; true when they were found and installed.
bool loadDutchTranslations(QCoreApplication &app);

} // namespace agi
