/*
 * Emits clicked() only for a left-button release that still lies inside the label.
 */
#include "clickable_label.h"

#include <QMouseEvent>

namespace agi {

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

} // namespace agi
