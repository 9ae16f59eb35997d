#pragma once

#include <QString>

#include <cstdint>

namespace agi {

struct CatalogueEntry;

// All the import run reads of, and does to, what the user sees: the window
// implements it, and so do the batch command and the tests.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // The text of the mapping box of a catalogue entry, read anew at every
    // use. The reference holds until the front end is called again: a run
    // reads every box twice for every line, and a copy would cost more than
    // the reading.
    virtual const QString &mappingText(const CatalogueEntry &entry) const = 0;
    // A check box's value: 1 when checked.
    virtual int checkBoxValue(const QString &checkBoxName) const = 0;
    // The caption of lblBestand: the chosen path, the prompt or empty.
    virtual QString sourcePath() const = 0;
    // Scheidingsteken, as the last preview left it.
    virtual QString separator() const = 0;
    // StopGevraagd: 0, or -1 when a stop was asked for.
    virtual std::int16_t stopRequested() const = 0;

    // Sets the caption of a counter label (lblProgress, lblAfgekeurd, ...).
    virtual void setCaption(const QString &labelName, const QString &text) = 0;
    // Lets the front end handle what happened since the last call.
    virtual void processEvents() = 0;
    // Draws the front end at once.
    virtual void repaint() = 0;
};

// The five counters of a run.
struct RunCounters {
    std::int32_t linesRead = 0;
    std::int32_t created = 0;
    std::int32_t updated = 0;
    std::int32_t skipped = 0;
    std::int32_t sinceRefresh = 0;
};

inline constexpr std::int16_t kStopAsked = -1;
inline constexpr int kRefreshEvery = 100;

} // namespace agi
