#include "window_icon.h"

#include <QPainter>
#include <QPixmap>

namespace agi {

QIcon windowIcon16()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(0x2b, 0x57, 0x9a), QColor(0x3f, 0x8f, 0xd2), QColor(0xf2, 0xa9, 0x00)};
    for (int i = 0; i < 3; ++i) {
        painter.setPen(QPen(QColor(0x1a, 0x2a, 0x40), 1));
        painter.setBrush(colours[i]);
        painter.drawRoundedRect(QRectF(1.5 + i * 2, 1.5 + i * 3, 10, 7), 1.5, 1.5);
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace agi
