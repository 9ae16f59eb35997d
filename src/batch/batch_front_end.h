#pragma once

#include "import/field_catalogue.h"
#include "import/front_end.h"

#include <QElapsedTimer>
#include <QString>

#include <array>
#include <atomic>
#include <csignal>

namespace agi {

// The batch command's stand-in for the window: the mapping and options come
// from the command line, a Ctrl-C is its Stop button, and a progress line on
// the terminal stands in for the counters.
class BatchFrontEnd : public FrontEnd {
public:
    // The box texts by catalogue number - 1.
    // The check boxes' values by Option.
    using Checks = std::array<int, kOptionCount>;
    BatchFrontEnd(std::array<QString, kFieldCount> boxes, Checks checks, QString path, QString separator);

    QString mappingText(const CatalogueEntry &entry) const override { return boxes_[size_t(entry.number - 1)]; }
    int checkBoxValue(Option option) const override { return checks_[size_t(option)]; }
    QString sourcePath() const override { return path_; }
    QString separator() const override { return separator_; }
    std::int16_t stopRequested() const override { return stop_; }
    void setCaption(Counter counter, const QString &text) override
    {
        shown_[size_t(counter)].store(text.toInt(), std::memory_order_relaxed);
    }
    // The counter as last shown, for another thread.
    int shown(Counter counter) const { return shown_[size_t(counter)].load(std::memory_order_relaxed); }
    void processEvents() override;
    void repaint() override;

    // Shows progress on stderr against this many lines (0: no progress line).
    void showProgressAgainst(qint64 totalLines);
    // Ends the progress line, if one was shown.
    void endProgress();

    // Called from the signal handler: asks for a stop at the next refresh
    // point; a second signal ends the program at once (a statement may hold
    // the run), the rows committed so far staying stored: through the
    // watcher that takes forced ends, when there is one.
    static void requestStop();
    static void takeForcedEnds() { forcedEndTaken_ = 1; }
    static bool forcedEndRequested() { return forcedEnd_ != 0; }
    static bool stopSignalled() { return stopSignalled_ != 0; }

private:
    std::array<QString, kFieldCount> boxes_;
    Checks checks_;
    QString path_;
    QString separator_;
    std::int16_t stop_ = 0;
    std::array<std::atomic<int>, kCounterCount> shown_{}; // by Counter
    qint64 totalLines_ = 0;
    bool progressShown_ = false;
    QElapsedTimer clock_;

    // Written from a signal handler (POSIX) or from the console handler's
    // own thread (Windows): lock-free atomics serve both.
    static std::atomic<int> stopSignalled_;
    static std::atomic<int> forcedEndTaken_;
    static std::atomic<int> forcedEnd_;
    static_assert(std::atomic<int>::is_always_lock_free);
};

} // namespace agi
