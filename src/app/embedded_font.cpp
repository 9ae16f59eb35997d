/*
 * Registers the built-in font and hands out the family name it was loaded under.
 */
#include "embedded_font.h"

#include <QFontDatabase>
#include <QStringList>

// The resource's registration lives outside any namespace.
static void initFontResource()
{
    Q_INIT_RESOURCE(fonts);
}

namespace agi {

QString embeddedFontFamily()
{
    // Runs once, at the first call, which needs a QGuiApplication; a failed load (id -1) yields
    // the fixed name.
    static const QString family = [] {
        initFontResource();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/LiberationSans-Regular.ttf"));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Liberation Sans") : families.first();
    }();
    return family;
}

} // namespace agi
