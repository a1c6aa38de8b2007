#include "foundation/tmsysthread_parallel_for.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "foundation/tmlist.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsysthread_pool.h"

namespace {

// One started chunk: its thread and what it threw.
struct chunk_thread {
    std::thread thread;
    std::exception_ptr failure;
};

void RunRange(const tmsysthread_parallel_for::body& work, uint64_t first, uint64_t end) {
    for (uint64_t i = first; i < end; ++i) work(i);
}

}  // namespace

void tmsysthread_parallel_for::DoWork(uint64_t count, uint32_t threads, body work) {
    if (count == 0) return;
    uint64_t k = threads != 0 ? threads : GetHardwareConcurrency();
    k = std::min<uint64_t>(std::max<uint64_t>(k, 1), count);
    if (k == 1) {
        RunRange(work, 0, count);
        return;
    }
    const uint64_t chunk = count / k;

    // Started chunks are joined before this function leaves, also when the caller's own chunk throws.
    tmlist<chunk_thread> started;
    started.Resize(k - 1);
    struct joiner {
        tmlist<chunk_thread>& chunks;
        ~joiner() {
            for (chunk_thread& c : chunks) {
                if (c.thread.joinable()) c.thread.join();
            }
        }
    } join_all{started};

    for (uint64_t i = 0; i + 1 < k; ++i) {
        chunk_thread& c = started[i];
        try {
            c.thread = std::thread([&c, copy = body(work), first = i * chunk, end = (i + 1) * chunk] {
                try {
                    RunRange(copy, first, end);
                } catch (...) {
                    c.failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            tmsyslog::Print(true, "tp",
                            "(cannot start a parallel-for thread, its chunk runs on the caller)\n", {});
            RunRange(work, i * chunk, (i + 1) * chunk);
        }
    }
    RunRange(work, (k - 1) * chunk, count);

    for (chunk_thread& c : started) {
        if (c.thread.joinable()) c.thread.join();
    }
    for (chunk_thread& c : started) {
        if (c.failure) std::rethrow_exception(c.failure);
    }
}
