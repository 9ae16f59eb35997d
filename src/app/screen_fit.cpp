#include "screen_fit.h"

#include "main_window.h"

#include <QCloseEvent>
#include <QStyle>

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
    // The window keeps its fixed size: scrolled, never scaled.
    setWidgetResizable(false);
    setWidget(window.release());
}

void ScrollingFrame::closeEvent(QCloseEvent *event)
{
    if (window_->close())
        event->accept();
    else
        event->ignore();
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
