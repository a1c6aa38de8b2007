#pragma once
// Encode slots: a counted limit on the image conversions that run at once in the process, whichever
// airport's loop runs them, so that loops running side by side hold no more images in memory than there
// are hardware threads (tmairport_pd_images.h takes one slot per conversion).
//
//   tmencode_slots& slots = EncodeSlots();
//   slots.Acquire();  ... convert one image ...  slots.Release();
//
// Threads: any thread.

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A counted limit on work running at once. Any thread.
class tmencode_slots {
public:
    // count 0 counts as 1.
    explicit tmencode_slots(uint32_t count);
    tmencode_slots(const tmencode_slots&) = delete;
    tmencode_slots& operator=(const tmencode_slots&) = delete;

    // Waits until a slot is free and takes it.
    void Acquire();
    // Gives a slot back.
    void Release();
    uint32_t Count() const { return count_; }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    const uint32_t count_;
    uint32_t free_;
};

// The process's encode slots: one per hardware thread.
tmencode_slots& EncodeSlots();
