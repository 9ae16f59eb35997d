#pragma once

#include "field_catalogue.h"
#include "front_end.h"

#include "values/error.h"
#include "values/text.h"

#include <array>
#include <cstdint>
#include <optional>

namespace agi {

// Which cell feeds each catalogue field, read from the mapping boxes once
// when a run starts: the boxes are locked while it runs, and reading them
// for every field of every line cost more than the field's own rule.
class FieldMapping {
public:
    FieldMapping() = default;
    explicit FieldMapping(const FrontEnd &frontEnd);

    // Mapped when the number the box text begins with is above 0.
    bool isMapped(const CatalogueEntry &entry) const { return slots_[slotOf(entry)].mapped; }

    // The field's cell: the box text converted strictly, minus 1, rounded;
    // fails (every time, as it would have on reading the box) when the text
    // is no number or the line has no such cell.
    QStringView cellOf(const CatalogueEntry &entry, const Cells &cells) const
    {
        const Slot &slot = slots_[slotOf(entry)];
        if (slot.failed) [[unlikely]]
            throw *failures_[slotOf(entry)];
        return cellAt(cells, slot.index);
    }

    // The cell (from 0) the field is mapped to; -1 when it is not, or its
    // box text fails.
    std::int32_t columnOf(const CatalogueEntry &entry) const
    {
        const Slot &slot = slots_[slotOf(entry)];
        return slot.mapped && !slot.failed ? slot.index : -1;
    }

private:
    static size_t slotOf(const CatalogueEntry &entry) { return size_t(entry.number - 1); }

    // What every line reads is kept apart from the failures, a few cache
    // lines for all fields together.
    struct Slot {
        bool mapped = false;
        bool failed = false;
        std::int32_t index = -1;
    };
    std::array<Slot, kFieldCount> slots_;
    std::array<std::optional<Error>, kFieldCount> failures_;
};

} // namespace agi
