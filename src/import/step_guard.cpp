#include "step_guard.h"

#include <limits>

namespace agi {

void StepGuard::countSkipped()
{
    // The skipped count itself has nowhere to report an overflow; it stays at its limit.
    if (counters_.skipped < std::numeric_limits<std::int32_t>::max())
        ++counters_.skipped;
    frontEnd_.setCaption(Counter::Skipped, QString::number(counters_.skipped));
}

void StepGuard::failed(const Error &e)
{
    countSkipped();
    if (e.kind() == ErrorKind::DatabaseUnreachable || e.kind() == ErrorKind::DatabaseNotFound)
        throw RunAborted{QStringLiteral("De database is niet bereikbaar: %1").arg(e.message())};
    if (e.kind() == ErrorKind::StorageFailed)
        throw RunAborted{QStringLiteral("De database kan niet meer schrijven: %1").arg(e.message())};
}

} // namespace agi
