/*
 * Finds Qt's Dutch catalogue in Qt's own translations folder and installs it in the application,
 * which must already exist.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace agi {

bool loadDutchTranslations(QCoreApplication &app)
{
    // Owned by the application from here on.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Dutch, QLocale::Netherlands), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Without this, a translator that loaded nothing would stay with the application until it
        // ends.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace agi
