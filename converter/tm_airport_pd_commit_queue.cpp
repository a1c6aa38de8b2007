/*
 * Runs posted commits on a fixed set of threads and bounds how many are queued or running through
 * open_ against limit_. Post waits for room, then counts and queues the commit. Each Run thread
 * pops one commit, runs it outside the lock and uncounts it. Drain waits for the count to reach
 * zero, and the destructor drains before it stops and joins the threads.
 */
#include "converter/tm_airport_pd_commit_queue.h"

#include <algorithm>
#include <system_error>
#include <utility>

tmairport_pd_commit_queue::tmairport_pd_commit_queue(uint32_t threads) {
    const uint32_t count = std::max(1u, threads);
    // Two per committing thread: a threads argument of 0 or 1 gives a limit of 2, and 4 gives 8.
    limit_ = 2ull * count;
    threads_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        try {
            threads_.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            break;  // the threads started so far commit; without any, Post commits itself
        }
    }
}

tmairport_pd_commit_queue::~tmairport_pd_commit_queue() {
    // Draining first leaves the queue empty, so the Run threads exit only after every posted
    // commit has run.
    Drain();
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void tmairport_pd_commit_queue::Post(commit work) {
    if (threads_.empty()) {
        work();
        return;
    }
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_ < limit_; });
        ++open_;
        queued_.push_back(std::move(work));
    }
    changed_.notify_all();
}

void tmairport_pd_commit_queue::Drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_ == 0; });
}

void tmairport_pd_commit_queue::Run() {
    for (;;) {
        commit work;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
            if (queued_.empty()) return;
            work = std::move(queued_.front());
            queued_.pop_front();
        }
        work();
        {
            const std::lock_guard lock(mutex_);
            --open_;
        }
        changed_.notify_all();
    }
}
