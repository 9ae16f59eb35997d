/*
 * Reads every mapping box once into a slot; a text that fails strict conversion does not stop
 * construction, but its Error is kept for cellOf to throw.
 */
#include "field_mapping.h"

#include "values/numbers.h"

namespace agi {

FieldMapping::FieldMapping(const FrontEnd &frontEnd)
{
    for (const CatalogueEntry &entry : Veldcatalogus) {
        Slot &slot = slots_[slotOf(entry)];
        const QString text = frontEnd.mappingText(entry);
        slot.mapped = leadingNumber(text) > 0;
        try {
            slot.index = roundToInt32(strictNumber(text) - 1);
        } catch (const Error &e) {
            slot.failed = true;
            failures_[slotOf(entry)] = e;
        }
    }
}

} // namespace agi
