// Writes the program's icon files for installation: the scalable SVG and a
// PNG of each size, in the freedesktop icon theme's folder layout under the
// folder given (hicolor/SIZExSIZE/apps/artikelgroep-import.png).

#include "window_icon.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("Gebruik: artikelgroep-icons MAP\n", stderr);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const QString name = QStringLiteral("artikelgroep-import");
    auto fail = [](const QString &path) {
        std::fprintf(stderr, "Kan %s niet schrijven.\n", qPrintable(path));
        return 1;
    };
    for (int size : agi::kIconSizes) {
        const QString folder = root.filePath(QStringLiteral("hicolor/%1x%1/apps").arg(size));
        const QString path = folder + u'/' + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !agi::windowIconImage(size).save(path, "PNG"))
            return fail(path);
    }
    const QString folder = root.filePath(QStringLiteral("hicolor/scalable/apps"));
    QFile svg(folder + u'/' + name + QStringLiteral(".svg"));
    if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) || svg.write(agi::windowIconSvg()) < 0
        || !svg.flush())
        return fail(svg.fileName());
    return 0;
}
