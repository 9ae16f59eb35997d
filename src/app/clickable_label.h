#pragma once

#include <QLabel>

namespace agi {

// A label that reports a click, as the field labels of the mapping panel need.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace agi
