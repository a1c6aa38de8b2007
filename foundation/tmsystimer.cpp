#include "foundation/tmsystimer.h"

#include <atomic>

#include "foundation/tmsysclock.h"
#include "foundation/tmsyslog.h"

namespace {

// Written by Start, read by every thread that logs. The inverse frequency is published last: a reader
// that sees it non-zero also sees the start value it belongs to.
std::atomic<int64_t> g_start{0};
std::atomic<double> g_inverse_frequency{0.0};

}  // namespace

int32_t tmsystimer::Start() {
    tmsyslog::Print(tmsyslog_level::kInfo, "tmsystimer", "(tmsystimer=", tmsyslog_args{});
    const int64_t frequency = tmsysclock::CounterFrequency();
    g_start.store(tmsysclock::ReadCounter(), std::memory_order_relaxed);
    g_inverse_frequency.store(1.0 / static_cast<double>(frequency), std::memory_order_release);
    tmsyslog::Info("tmsystimer", "f=%u) ", static_cast<uint64_t>(frequency));
    return 1;
}

double tmsystimer::GetSeconds() {
    const double inverse = g_inverse_frequency.load(std::memory_order_acquire);
    if (inverse == 0.0) return 0.0;
    const int64_t elapsed = tmsysclock::ReadCounter() - g_start.load(std::memory_order_relaxed);
    return static_cast<double>(elapsed) * inverse;
}

int64_t tmsystimer::GetFrequency() {
    return tmsysclock::CounterFrequency();
}
