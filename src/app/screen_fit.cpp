#include "screen_fit.h"

#include "main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>

namespace agi {
namespace {

// What a window manager adds around a window, at most, in logical pixels.
constexpr QSize kFrameRoom(16, 48);

} // namespace

ScrollingFrame::ScrollingFrame(std::unique_ptr<MainWindow> window) : window_(window.get())
{
    setObjectName(QStringLiteral("frmScroll"));
    setWindowTitle(window->windowTitle());
    setWindowIcon(window->windowIcon());
    // The window keeps its size: scrolled, never scaled.
    setWidgetResizable(false);
    // The frame itself is no Tab stop: Tab goes from control to control.
    setFocusPolicy(Qt::NoFocus);
    setWidget(window.release());
}

void ScrollingFrame::closeEvent(QCloseEvent *event)
{
    if (window_->close())
        event->accept();
    else
        event->ignore();
}

void fitIntoScreen(QWidget *dialog)
{
    const QScreen *screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize room = available.size() - kFrameRoom;
    // Its layout may ask for no more than the screen has: what is wider scrolls inside.
    dialog->setMaximumSize(room);
    const QSize size = dialog->size().boundedTo(room);
    dialog->resize(size);
    QRect frame(dialog->pos(), size + kFrameRoom);
    if (!available.contains(frame))
        dialog->move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available).topLeft());
}

void widenToHeaders(QTableWidget *table)
{
    QHeaderView *header = table->horizontalHeader();
    const QFontMetrics metrics(header->font());
    // The sort mark and the section's own margins, in the font's measure.
    const int extra = metrics.height() * 2;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *item = table->horizontalHeaderItem(column);
        if (!item)
            continue;
        const int wanted = metrics.horizontalAdvance(item->text()) + extra;
        if (table->columnWidth(column) < wanted)
            table->setColumnWidth(column, wanted);
    }
}

bool fitsOnScreen(QSize windowSize, const QRect &available)
{
    const QSize needed = windowSize + kFrameRoom;
    return needed.width() <= available.width() && needed.height() <= available.height();
}

QWidget *showOnScreen(std::unique_ptr<MainWindow> &window, const QRect &available)
{
    if (fitsOnScreen(window->size(), available)) {
        window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(), available));
        window->show();
        return window.get();
    }
    const QSize windowSize = window->size();
    auto *frame = new ScrollingFrame(std::move(window));
    // As large as the window needs, as the area allows.
    const int scrollBar = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize wanted = (windowSize + QSize(scrollBar + 2 * frame->frameWidth(), scrollBar + 2 * frame->frameWidth()))
                             .boundedTo(available.size() - kFrameRoom);
    frame->resize(wanted);
    frame->move(available.topLeft() + QPoint((available.width() - wanted.width() - kFrameRoom.width()) / 2, 0));
    frame->show();
    return frame;
}

} // namespace agi
