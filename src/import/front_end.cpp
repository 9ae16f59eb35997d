/*
 * Translates a run counter into the fixed name of its label through one stateless switch.
 */
#include "front_end.h"

namespace agi {

QString labelName(Counter counter)
{
    switch (counter) {
    case Counter::LinesRead:
        return QStringLiteral("lblProgress");
    case Counter::Created:
        return QStringLiteral("lblAangemaakt");
    case Counter::Updated:
        return QStringLiteral("lblGeupdate");
    case Counter::Skipped:
        return QStringLiteral("lblAfgekeurd");
    }
    // Reached only by a value outside the four enumerators; the name is then a null string.
    return {};
}

} // namespace agi
