/*
 * Turns one small table of cards into the icon, either painted into an image or written out as SVG
 * text. Both walk the table in the same order, so a later card covers the earlier ones. The QIcon
 * is put together from painted images, one for each listed size.
 */
#include "window_icon.h"

#include <QPainter>
#include <QPixmap>

namespace agi {

namespace {

// The top left corner in grid units, and a hex colour that both QColor and SVG can read.
struct Card {
    double x, y;
    const char *fill;
};

// The outline straddles the edge by half its width, so the last card reaches 5.5 + 10 + 0.5 = 16,
// exactly the grid's right side. Wider or further cards would be cut off.
constexpr double kCardWidth = 10, kCardHeight = 7, kCornerRadius = 1.5, kOutlineWidth = 1;
constexpr const char *kOutline = "#1a2a40";
// Back to front: each card lies lower right of the one before.
constexpr Card kCards[] = {{1.5, 1.5, "#2b579a"}, {3.5, 4.5, "#3f8fd2"}, {5.5, 7.5, "#f2a900"}};

} // namespace

QImage windowIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the cards are drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 32 the scale is 2: a card becomes 20 x 14 pixels and its outline 2 pixels wide.
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(QPen(QColor(QLatin1String(kOutline)), kOutlineWidth));
    for (const Card &card : kCards) {
        painter.setBrush(QColor(QLatin1String(card.fill)));
        painter.drawRoundedRect(QRectF(card.x, card.y, kCardWidth, kCardHeight), kCornerRadius, kCornerRadius);
    }
    painter.end();
    return image;
}

QByteArray windowIconSvg()
{
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 16 16\">\n";
    for (const Card &card : kCards) {
        svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" ry=\"%5\" fill=\"%6\" stroke=\"%7\" "
                              "stroke-width=\"%8\"/>\n")
                   .arg(card.x)
                   .arg(card.y)
                   .arg(kCardWidth)
                   .arg(kCardHeight)
                   .arg(kCornerRadius)
                   .arg(QLatin1String(card.fill), QLatin1String(kOutline))
                   .arg(kOutlineWidth)
                   .toUtf8();
    }
    svg += "</svg>\n";
    return svg;
}

QIcon windowIcon()
{
    // QPixmap needs a QGuiApplication, so this can be called only once that exists.
    QIcon icon;
    for (int size : kIconSizes)
        icon.addPixmap(QPixmap::fromImage(windowIconImage(size)));
    return icon;
}

} // namespace agi
