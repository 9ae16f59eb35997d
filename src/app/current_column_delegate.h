#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace agi {

// Draws the grid's current column plainly: its cells tinted, the current
// cell framed two pixels wide, so that the column Enter would choose is seen
// at once when the arrow keys move through the grid. The view repaints as the
// current cell moves.
class CurrentColumnDelegate : public QStyledItemDelegate {
public:
    explicit CurrentColumnDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QAbstractItemView *view_;
};

} // namespace agi
