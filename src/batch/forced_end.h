#pragma once

#include "batch_front_end.h"
#include "batch_output.h"
#include "run_outputs.h"
#include "store/statement_timer.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace agi {

// Ends the batch by force, from a thread of its own: at a second Ctrl-C, or
// when one statement runs well past the wait time (the driver's own timeout
// is the rule, but PostgreSQL's driver waits for a server that stopped
// answering for ever). It prints the counters of the last commit, which is
// what the database keeps, and puts the report files in place first.
class ForcedEnd {
public:
    // printCounters prints the counters of the last commit as the run's own output does.
    ForcedEnd(RunOutputs &outputs, std::optional<int> waitSeconds, QString target,
              std::function<void(const RunCounters &)> printCounters)
        : outputs_(outputs), limitMs_(waitSeconds ? qint64(*waitSeconds) * 1000 + kGraceMs : 0),
          target_(std::move(target)), printCounters_(std::move(printCounters)), thread_([this] { watch(); })
    {
        BatchFrontEnd::takeForcedEnds();
    }
    ~ForcedEnd() { stop(); }
    // The run has ended by itself.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        // Woken at once: the run's end is not held up by the watch's pause.
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    static constexpr qint64 kGraceMs = 5000; // beyond the driver's own timeout

    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            if (wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; }))
                return;
            if (BatchFrontEnd::forcedEndRequested())
                end(QStringLiteral("Afgebroken."), Interrupted);
            if (limitMs_ > 0 && StatementTimer::runningMs() > limitMs_)
                end(QStringLiteral("De database is niet bereikbaar: %1 antwoordt niet binnen %2 seconden")
                        .arg(target_)
                        .arg(limitMs_ / 1000),
                    DatabaseError);
        }
    }

    [[noreturn]] void end(const QString &message, int code)
    {
        const bool settled = StatementTimer::commitSettled();
        const std::optional<QString> files = outputs_.finishWithin(2000);
        printCounters_(outputs_.lastCommitted());
        print(stderr, message + u'\n');
        if (!settled)
            print(stderr, QStringLiteral("Er werd net vastgelegd: of de laatste regels zijn opgeslagen, is niet bekend.\n"));
        if (!files)
            print(stderr, QStringLiteral("Het verslag en de wijzigingenlijst konden niet worden afgesloten.\n"));
        else if (!files->isEmpty())
            print(stderr, *files + u'\n');
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(files && !files->isEmpty() ? int(DatabaseError) : code);
    }

    RunOutputs &outputs_;
    qint64 limitMs_;
    QString target_;
    std::function<void(const RunCounters &)> printCounters_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace agi
