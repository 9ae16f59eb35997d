#pragma once

#include "front_end.h"
#include "values/error.h"

#include <QString>

#include <exception>

namespace agi {

// Ends a run at once: the database cannot be reached or used, so every
// further line would only fail in the same way. The message is for the user.
struct RunAborted {
    QString message;
};

// Runs the steps of an import, each guarded on its own: a step that fails
// adds one to the skipped count, shows it, and the run goes on.
class StepGuard {
public:
    StepGuard(RunCounters &counters, FrontEnd &frontEnd) : counters_(counters), frontEnd_(frontEnd) {}

    // Runs the step; true when it succeeded.
    template <typename Step>
    bool step(Step &&run)
    {
        try {
            run();
            return true;
        } catch (const Error &e) {
            failed(e);
        } catch (const std::exception &) {
            countSkipped();
        }
        return false;
    }

    // Evaluates a test; a test that fails counts and is taken as holding, so
    // that the run goes on into the branch it guards.
    template <typename Test>
    bool test(Test &&evaluate)
    {
        bool holds = true;
        step([&] { holds = evaluate(); });
        return holds;
    }

    // Adds one to the skipped count and shows it.
    void countSkipped();

private:
    void failed(const Error &e);

    RunCounters &counters_;
    FrontEnd &frontEnd_;
};

} // namespace agi
