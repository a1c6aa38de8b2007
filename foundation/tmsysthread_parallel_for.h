#pragma once
// tmsysthread_parallel_for runs a body once for every index of [0, count): the range is cut into k
// contiguous chunks of count / k indices, the first k - 1 run on freshly started threads and the calling
// thread runs the last one, which also takes the remainder. Threads are started only for cores the calling
// thread may hand work to (GetSpareCores, tmsysthread_pool.h). It returns when every index has run. It owns
// no threads between calls, so several loops may run at once (for example inside pool jobs).
//
//   tmsysthread_parallel_for::DoWorkAllThreads(images.Count(), [&](uint64_t i) { Convert(images[i]); });
//
// The body runs concurrently on up to k threads with distinct indices, each thread on its own copy of the
// body; what the copies share through pointers must be protected by the body. Error lines the body logs
// under a log capture current where the loop began join that capture when the loop ends, in index order
// (tmsyslog_capture.h).

#include <cstdint>
#include <utility>

#include "foundation/tmfunction.h"

class tmsysthread_parallel_for {
public:
    using body = tmfunction<void(uint64_t)>;

    // k = threads (when threads is 0: the calling thread's core and its spare ones, 1 + GetSpareCores()),
    // at least 1 and at most count. Each chunk runs with its share of those cores as its spare ones
    // (tmsysthread_spare_cores::Share(k)). Indices of one chunk run in ascending order. A chunk whose
    // thread cannot be started runs on the calling thread instead (with an error line on "tp"). When a
    // body throws, the first exception is rethrown in the calling thread after every chunk has finished.
    static void DoWork(uint64_t count, uint32_t threads, body work);
    // DoWork with one chunk per core the calling thread may use: on a thread without spare cores (a
    // batch's worker among as many as the cores) the whole loop runs on the calling thread.
    static void DoWorkAllThreads(uint64_t count, body work) { DoWork(count, 0, std::move(work)); }
};
