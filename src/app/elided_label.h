#pragma once

#include <QLabel>

namespace agi {

// A label whose caption is kept whole (the run reads the path from it) but
// drawn elided in the middle when it does not fit, so that the file name at
// its end stays in view; the whole caption is its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The caption as drawn in the label's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace agi
