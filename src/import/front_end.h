#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace agi {

struct CatalogueEntry;

// The counters a run shows, each in its own label.
enum class Counter { LinesRead, Created, Updated, Skipped };
inline constexpr std::size_t kCounterCount = 4;
// The two options the update path reads.
enum class Option { OmschrijvingOverschrijven, AldoccodesVervangen };
inline constexpr std::size_t kOptionCount = 2;

// The window's names for the counters' labels: lblProgress, lblAangemaakt,
// lblGeupdate, lblAfgekeurd.
QString labelName(Counter counter);

// All the import run reads of, and does to, what the user sees: the window
// implements it, and so do the batch command and the tests.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // The text of the mapping box of a catalogue entry, read anew at every use.
    virtual QString mappingText(const CatalogueEntry &entry) const = 0;
    // A check box's value: 1 when checked.
    virtual int checkBoxValue(Option option) const = 0;
    // The caption of lblBestand: the chosen path, the prompt or empty.
    virtual QString sourcePath() const = 0;
    // Scheidingsteken, as the last preview left it.
    virtual QString separator() const = 0;
    // StopGevraagd: 0, or -1 when a stop was asked for.
    virtual std::int16_t stopRequested() const = 0;

    // Sets the caption of a counter's label.
    virtual void setCaption(Counter counter, const QString &text) = 0;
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
