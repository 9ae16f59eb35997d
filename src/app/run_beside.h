#pragma once

// An import or undo on a thread of its own beside the window: the window
// keeps painting and answering while the database or the source takes its
// time, and a run that stops answering altogether is ended by the window.
#include "import/front_end.h"
#include "import/field_catalogue.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace agi {

// What the run reads of the window, taken once on the window's thread
// before it starts (the window is locked for the run), and what it shows,
// handed to the window's thread. The run's refresh point (processEvents)
// is where it waits while the window asks it to (a question it says the
// run waits for, the report shown during the run).
class RunFrontEnd : public FrontEnd {
public:
    // show is called on the window's thread with each caption the run sets.
    RunFrontEnd(const FrontEnd &window, QObject *receiver, std::function<void(Counter, const QString &)> show);

    QString mappingText(const CatalogueEntry &entry) const override { return boxes_[size_t(entry.number - 1)]; }
    int checkBoxValue(Option option) const override { return checks_[size_t(option)]; }
    QString sourcePath() const override { return sourcePath_; }
    QString separator() const override { return separator_; }
    // A Stop is seen by the run from its next refresh point on, as when the
    // window handled its events only there.
    std::int16_t stopRequested() const override { return abandoned_ ? kStopAsked : seenStop_; }
    void setCaption(Counter counter, const QString &text) override;
    void processEvents() override;
    void repaint() override {}

    // The window's side.
    void requestStop() { stop_ = kStopAsked; }
    // The window gave up on the run: should it come back, it stops at its next line.
    void abandon() { abandoned_ = true; }
    // Asks the run to wait at its next refresh point; true once it does
    // (or has ended: see finished()).
    void requestPause();
    bool paused() const;
    void resume();
    // When the run last reached a refresh point (or a line of the source),
    // in milliseconds since the epoch.
    qint64 lastSignOfLife() const { return lastSign_.load(); }

private:
    QObject *receiver_;
    std::function<void(Counter, const QString &)> show_;
    std::array<QString, kFieldCount> boxes_;
    std::array<int, kOptionCount> checks_{};
    QString sourcePath_;
    QString separator_;
    std::atomic<std::int16_t> stop_{0};
    std::int16_t seenStop_ = 0; // the run's own view of stop_
    std::atomic<bool> abandoned_{false};
    std::atomic<qint64> lastSign_;

    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    bool pauseAsked_ = false;
    bool waiting_ = false;
};

// How a run beside the window ended.
enum class BesideEnd {
    Finished,  // the work returned (or threw, which work itself must not do)
    Abandoned, // the window gave up on it: it stopped answering
};

// Runs work on a thread of its own while the window handles its events (a
// nested event loop), and returns when it has ended. Every 100 ms, giveUp is
// asked whether the window should stop waiting (a statement or a stalled
// source past the wait time); when it says so, the thread is left to itself
// (it owns nothing the window frees: the program ends after it) and
// Abandoned is returned.
// With ownsItsData, work holds all it uses itself (a preview's reading):
// giving up on it leaves nothing for the program to fear at its end.
BesideEnd runBeside(std::function<void()> work, const std::function<bool()> &giveUp, bool ownsItsData = false);

// Whether a run was left running on its thread: the program then ends
// without running the destructors the thread might still be inside of.
bool runThreadAbandoned();
// How many runs' threads have not yet ended (for a test that waits for an
// abandoned one to come back before it ends).
int runThreadsAlive();

} // namespace agi
