#pragma once

#include <QRect>
#include <QScrollArea>
#include <QTableWidget>

#include <memory>

namespace agi {

class MainWindow;

// The window on a screen too small for it: the same layout inside a scroll
// area that takes the window's caption and icon, sized to the screen and
// movable. Closing it asks the window, which may refuse during a run.
class ScrollingFrame : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollingFrame(std::unique_ptr<MainWindow> window);
    MainWindow *window() const { return window_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow *window_;
};

// A dialog kept inside the available area of its screen, with room for the
// window manager's frame: no wider or taller than that, moved into it.
void fitIntoScreen(QWidget *dialog);

// Every column at least as wide as its header's text with the sort mark.
void widenToHeaders(QTableWidget *table);

// Whether the window, with room for a title bar and borders, fits into the
// screen's available area.
bool fitsOnScreen(QSize windowSize, const QRect &available);

// Shows the window centred in the available area when it fits, else in a
// ScrollingFrame as large as the area allows; returns what was shown (the
// frame then owns the window).
QWidget *showOnScreen(std::unique_ptr<MainWindow> &window, const QRect &available);

} // namespace agi
