/*
 * Replaces QLabel's own painting: each paint elides text() anew to the current contents width, so
 * a resize needs no stored caption.
 */
#include "elided_label.h"

#include <QPainter>

namespace agi {

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(contentsRect(), int(alignment()), shownText());
}

} // namespace agi
