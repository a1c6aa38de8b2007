#include "foundation/tmsysclock.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace tmsysclock {

using counter_clock = std::chrono::steady_clock;

int64_t ReadCounter() {
    return static_cast<int64_t>(counter_clock::now().time_since_epoch().count());
}

int64_t CounterFrequency() {
    // Ticks are period::num / period::den seconds; every standard library's steady clock counts whole
    // fractions of a second (nanoseconds in practice).
    static_assert(counter_clock::period::num == 1, "counter period is not a fraction of a second");
    return static_cast<int64_t>(counter_clock::period::den);
}

uint64_t ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#elif defined(__aarch64__)
    uint64_t ticks = 0;
    asm volatile("mrs %0, cntvct_el0" : "=r"(ticks));
    return ticks;
#else
    return static_cast<uint64_t>(ReadCounter());
#endif
}

}  // namespace tmsysclock
