#pragma once
// The platform's clocks behind one small interface: a monotonic high-resolution counter for timing and
// the processor's time-stamp counter for seeds.

#include <cstdint>

namespace tmsysclock {

// Ticks of the monotonic high-resolution counter. Any thread.
int64_t ReadCounter();
// Ticks per second of ReadCounter (constant for the process).
int64_t CounterFrequency();
// The processor's time-stamp counter where the processor has one, else the monotonic counter's ticks.
// Only for seeds: neither its rate nor its start is defined. Any thread.
uint64_t ReadTimeStampCounter();

}  // namespace tmsysclock
