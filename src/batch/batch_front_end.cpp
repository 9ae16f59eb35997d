/*
 * Stands in for the window during a batch run: a signal only sets static flags, and processEvents
 * turns them into the stop request the run asks for. Meanwhile repaint rewrites one progress line
 * on stderr, which endProgress closes.
 */
#include "batch_front_end.h"

#include "platform/process.h"

#include <cstdio>

namespace agi {

std::atomic<int> BatchFrontEnd::stopSignalled_{0};
std::atomic<int> BatchFrontEnd::forcedEndTaken_{0};
std::atomic<int> BatchFrontEnd::forcedEnd_{0};

BatchFrontEnd::BatchFrontEnd(std::array<QString, kFieldCount> boxes, Checks checks, QString path, QString separator)
    : boxes_(std::move(boxes)), checks_(std::move(checks)), path_(std::move(path)), separator_(std::move(separator))
{
    clock_.start();
}

void BatchFrontEnd::requestStop()
{
    // The first signal only sets the flag. A second one ends the process here with code 130, or,
    // when a ForcedEnd has registered, leaves that to its thread, which looks every 50 ms.
    if (stopSignalled_) {
        if (!forcedEndTaken_)
            abandonProcess("\nAfgebroken.\n", 130);
        forcedEnd_ = 1;
    }
    stopSignalled_ = 1;
}

void BatchFrontEnd::processEvents()
{
    // A Ctrl-C takes effect here, as a Stop click does in the window.
    if (stopSignalled_)
        stop_ = kStopAsked;
}

void BatchFrontEnd::showProgressAgainst(qint64 totalLines)
{
    totalLines_ = totalLines;
}

void BatchFrontEnd::repaint()
{
    if (totalLines_ <= 0)
        return;
    const qint64 done = shown(Counter::LinesRead);
    const double seconds = clock_.elapsed() / 1000.0;
    // With 1000 of 4000 lines done in 10 seconds the rate is 100 and 30 seconds are left, shown as
    // 0:30. Both zero checks prevent a division by zero at the start.
    const double rate = seconds > 0 ? done / seconds : 0;
    const qint64 left = rate > 0 ? qint64((totalLines_ - done) / rate) : 0;
    // The \r returns to the start of the line; the spaces at the end wipe what a longer text left
    // there.
    const QString line = QStringLiteral("\rRegels: %1 van %2 (%3 per seconde, nog %4:%5)   ")
                             .arg(done)
                             .arg(totalLines_)
                             .arg(qint64(rate))
                             .arg(left / 60)
                             .arg(left % 60, 2, 10, QChar(u'0'));
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
    progressShown_ = true;
}

void BatchFrontEnd::endProgress()
{
    if (progressShown_)
        std::fputs("\n", stderr);
    progressShown_ = false;
}

} // namespace agi
