#pragma once

#include "field_catalogue.h"
#include "field_mapping.h"
#include "front_end.h"
#include "run_report.h"
#include "values/error.h"
#include "values/text.h"

#include <QString>

#include <exception>
#include <vector>

namespace agi {

// Ends a run at once: the database cannot be reached or used, so every
// further line would only fail in the same way. The message is for the user.
struct RunAborted {
    QString message;
};

// Where the steps of a line stand, for the report of a failure.
enum class StepPlace {
    Line,      // reading and cutting the line, the refresh: field "Regel"
    Group,     // the group number, the lookup and the decision: field "Artikelgroep"
    Field,     // a catalogue field's assignment (or its test)
    RunColumn, // one of the columns a run fills by itself
    Insert,    // storing the new row
    Update,    // storing the changed row
};

// Runs the steps of an import, each guarded on its own: a step that fails
// adds one to the skipped count, shows it, and the run goes on. With a
// report, every such step also gives one entry, and warnings can be told;
// a line's entries are passed on when the line ends.
class StepGuard {
public:
    // The mapping names the cell a failure or a warning is told with.
    StepGuard(RunCounters &counters, FrontEnd &frontEnd, const FieldMapping &mapping, ReportSink *report = nullptr)
        : counters_(counters), frontEnd_(frontEnd), report_(report), mapping_(mapping)
    {
    }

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
    void countSkipped(Reason reason = Reason::OtherFailure, const QString &detail = {});

    bool reporting() const { return report_ != nullptr; }
    // Whether a warning's detail is still wanted: a report that only counts
    // from now on takes the reason and the field alone.
    bool detailed() const { return report_ && report_->keepsEntries(); }

    // Where the following steps stand. Cheap: the cell is only looked up
    // when a step fails or warns.
    void startLine(std::int32_t line, const QString *text, const Cells *cells);
    void setGroup(std::int32_t group) { group_ = group; }
    void at(StepPlace place, const CatalogueEntry *entry = nullptr, const char *column = nullptr)
    {
        place_ = place;
        entry_ = entry;
        column_ = column;
    }
    // A warning about the cell of the current field.
    void warn(Reason reason, const QString &detail = {});
    // The line's entries so far, to go back to when it is done again.
    size_t mark() const { return pending_.size(); }
    void rewindTo(size_t mark) { pending_.resize(mark); }
    // Passes the line's entries on.
    void endLine();

private:
    void failed(const Error &e);
    void report(Reason reason, const QString &detail);
    QString fieldName() const;
    QStringView rawCell() const;

    RunCounters &counters_;
    FrontEnd &frontEnd_;
    ReportSink *report_;
    const FieldMapping &mapping_;
    std::vector<ReportEntry> pending_;
    std::int32_t line_ = 0;
    std::int32_t group_ = 0;
    const QString *text_ = nullptr;
    const Cells *cells_ = nullptr;
    StepPlace place_ = StepPlace::Line;
    const CatalogueEntry *entry_ = nullptr;
    const char *column_ = nullptr;
};

} // namespace agi
