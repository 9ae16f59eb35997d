#pragma once

#include <QtGlobal>

namespace agi {

// When the database statement now under way began, for a watchdog on
// another thread: a driver that ignores its query timeout (PostgreSQL's,
// against a server that stopped answering) would otherwise hold the run
// forever. One statement at a time, as the run has one thread.
class StatementTimer {
public:
    // Marks a statement under way for as long as the scope lasts.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };

    // Milliseconds since the statement under way began; 0 when none is.
    static qint64 runningMs();

    // Whether what the database keeps is what the run's counters say: false
    // from the start of a commit until the run has counted what it kept (or
    // the commit failed). A process ended by force in between cannot know
    // whether its last commit was kept.
    static void commitStarted();
    static void commitFailed();
    static void commitCounted();
    static bool commitSettled();
};

} // namespace agi
