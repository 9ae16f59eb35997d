#include "statement_timer.h"

#include <atomic>
#include <chrono>

namespace agi {
namespace {

std::atomic<qint64> startedAtMs{0};
std::atomic<bool> commitOpen{false};

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

StatementTimer::Scope::Scope()
{
    startedAtMs.store(nowMs(), std::memory_order_relaxed);
}

StatementTimer::Scope::~Scope()
{
    startedAtMs.store(0, std::memory_order_relaxed);
}

qint64 StatementTimer::runningMs()
{
    const qint64 started = startedAtMs.load(std::memory_order_relaxed);
    return started == 0 ? 0 : nowMs() - started;
}

void StatementTimer::commitStarted()
{
    commitOpen.store(true, std::memory_order_seq_cst);
}

void StatementTimer::commitFailed()
{
    commitOpen.store(false, std::memory_order_seq_cst);
}

void StatementTimer::commitCounted()
{
    commitOpen.store(false, std::memory_order_seq_cst);
}

bool StatementTimer::commitSettled()
{
    return !commitOpen.load(std::memory_order_seq_cst);
}

} // namespace agi
