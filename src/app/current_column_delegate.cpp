#include "current_column_delegate.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPainter>

namespace agi {

CurrentColumnDelegate::CurrentColumnDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), view_(view)
{
    // The whole column changes its look, not only the two cells involved.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view->viewport(), [view] { view->viewport()->update(); });
}

void CurrentColumnDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QModelIndex current = view_->currentIndex();
    const bool inCurrentColumn = current.isValid() && index.column() == current.column();
    if (inCurrentColumn) {
        QColor tint = option.palette.color(QPalette::Highlight);
        tint.setAlpha(48);
        painter->fillRect(option.rect, tint);
    }
    QStyleOptionViewItem plain(option);
    // The style's own dotted focus frame is replaced by the plain one below.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    if (inCurrentColumn && index.row() == current.row()) {
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::Highlight).darker(130), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
}

} // namespace agi
