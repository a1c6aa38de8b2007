#include "converter/tmairport_pd_commit_queue.h"

#include <algorithm>
#include <system_error>
#include <utility>

tmairport_pd_commit_queue::tmairport_pd_commit_queue(uint32_t threads) {
    max_threads_ = std::max(1u, threads);
    limit_ = 2ull * max_threads_;
    threads_.reserve(max_threads_);
}

tmairport_pd_commit_queue::~tmairport_pd_commit_queue() {
    Drain();
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_one_.notify_all();
    // No thread is started any more: Post is not called once the owner drains.
    for (std::thread& thread : threads_) thread.join();
}

void tmairport_pd_commit_queue::Post(commit work) {
    std::unique_lock lock(mutex_);
    ended_one_.wait(lock, [this] { return open_ < limit_; });
    // Every idle thread takes one of the queued commits: this one needs a thread of its own.
    if (queued_.size() >= idle_ && threads_.size() < max_threads_ && !cannot_start_) {
        try {
            threads_.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            cannot_start_ = true;  // the threads started so far commit; without any, the posting thread
        }
    }
    if (threads_.empty()) {
        lock.unlock();
        work();
        return;
    }
    ++open_;
    queued_.push_back(std::move(work));
    lock.unlock();
    queued_one_.notify_one();
}

void tmairport_pd_commit_queue::Drain() {
    std::unique_lock lock(mutex_);
    ended_one_.wait(lock, [this] { return open_ == 0; });
}

uint32_t tmairport_pd_commit_queue::StartedThreads() {
    const std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(threads_.size());
}

void tmairport_pd_commit_queue::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A thread counts as idle from the end of its commit on, in the same hold of the lock: a commit
        // posted once Drain has seen the last one end finds it idle and starts no other thread.
        ++idle_;
        queued_one_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        --idle_;
        if (queued_.empty()) return;
        {
            // What the commit holds goes with it, before the lock is taken again.
            const commit work = std::move(queued_.front());
            queued_.pop_front();
            lock.unlock();
            work();
        }
        lock.lock();
        --open_;
        ended_one_.notify_all();
    }
}
