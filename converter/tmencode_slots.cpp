/*
 * Keeps a free count under a mutex: Acquire waits on the condition variable until the count is
 * positive, and Release raises it and wakes one waiter.
 */
#include "converter/tmencode_slots.h"

#include <algorithm>

#include "foundation/tmsysthread_pool.h"

// free_ is declared after count_, so it already starts from the clamped count.
tmencode_slots::tmencode_slots(uint32_t count) : count_(std::max(1u, count)), free_(count_) {}

void tmencode_slots::Acquire() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return free_ > 0; });
    --free_;
}

void tmencode_slots::Release() {
    {
        const std::lock_guard lock(mutex_);
        ++free_;
    }
    released_.notify_one();
}

tmencode_slots& EncodeSlots() {
    static tmencode_slots slots(GetHardwareConcurrency());
    return slots;
}
