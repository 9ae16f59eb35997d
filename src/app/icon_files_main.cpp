// Writes the program's icon files for installation: the scalable SVG and a
// PNG of each size, in the freedesktop icon theme's folder layout under the
// folder given (hicolor/SIZExSIZE/apps/artikelgroep-import.png), and the
// Windows icon (artikelgroep-import.ico: the sizes Explorer and the taskbar
// use, each a PNG inside, as Windows Vista and later read them).

#include "window_icon.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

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
    // The .ico: a header, a directory entry per image, then the images.
    const int icoSizes[] = {16, 24, 32, 48, 256};
    QList<QByteArray> images;
    for (int size : icoSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        agi::windowIconImage(size).save(&buffer, "PNG");
        images.append(png);
    }
    QByteArray ico;
    auto put16 = [&ico](quint16 value) { ico.append(char(value & 0xFF)).append(char(value >> 8)); };
    auto put32 = [&ico](quint32 value) {
        for (int i = 0; i < 4; ++i)
            ico.append(char((value >> (8 * i)) & 0xFF));
    };
    put16(0);
    put16(1); // an icon
    put16(quint16(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int size = icoSizes[i];
        ico.append(char(size >= 256 ? 0 : size)).append(char(size >= 256 ? 0 : size)); // 0 stands for 256
        ico.append(char(0)).append(char(0));                                             // no palette
        put16(1);  // planes
        put16(32); // bits per pixel
        put32(quint32(images[i].size()));
        put32(offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &png : images)
        ico.append(png);
    QFile icoFile(root.filePath(name + QStringLiteral(".ico")));
    if (!icoFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || icoFile.write(ico) != ico.size() || !icoFile.flush())
        return fail(icoFile.fileName());

    const QString folder = root.filePath(QStringLiteral("hicolor/scalable/apps"));
    QFile svg(folder + u'/' + name + QStringLiteral(".svg"));
    if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) || svg.write(agi::windowIconSvg()) < 0
        || !svg.flush())
        return fail(svg.fileName());
    return 0;
}
