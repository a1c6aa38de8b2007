#pragma once
// tmsysthread_pool runs caller-owned jobs on a fixed set of worker threads. Three ring queues, each with
// its own workers: 0 "frame", 1 "background high", 2 "background low". A tmsysthread_job is a reusable
// work holder owned by the code that posts it: Post stores a callable in the job and queues it, a worker
// runs the callable once and marks the job idle; the owner polls IsBusy or waits.
//
//   tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, GetHardwareConcurrency(), 0);
//   tmsysthread_job_handle job = tmsysthread_job::Create();
//   tmsysthread_pool::Post(pool.get(), 2, job.get(), [&](uint64_t) { ConvertOne(); });
//   tmsysthread_job::WaitAndRelease(job);
//   tmsysthread_pool::DestroyHandle(pool);
//
// Work posted while a log capture is current on the posting thread reports its error lines to that capture
// when it ends (tmsyslog_capture.h).
//
// Failures (a busy job, a full or stopped queue, a queue without workers, a worker that cannot start) are
// reported as a false or null result and one error line on channel "tp".

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/tmfunction.h"
#include "foundation/tmhashname.h"
#include "foundation/tmlist.h"

// The number of hardware threads this process may run on (the CPUs of its affinity mask; where that cannot
// be read, what the platform reports), never 0. Any thread.
uint32_t GetHardwareConcurrency();

// The cores the calling thread may hand work to besides its own: the chunks of a parallel loop
// (tmsysthread_parallel_for) and the helper threads of a compression (tmcompress.h) start at most this many
// threads. Outside any tmsysthread_spare_cores, every other core: GetHardwareConcurrency() - 1.
uint32_t GetSpareCores();

// Sets the calling thread's spare cores while it lives, then puts the earlier setting back. Code that keeps
// several threads busy at once shares the cores it was given among them: a batch that runs a worker on
// every core gives each worker none, so that what a worker would run beside itself runs on the worker
// instead of contending with the other workers for their cores (threads beyond the cores only take turns,
// and spin or switch while they wait for each other). Scopes nest on one thread, innermost last.
//
//   const tmsysthread_spare_cores none(0);  // this worker's loops and codecs stay on this thread
class tmsysthread_spare_cores {
public:
    explicit tmsysthread_spare_cores(uint32_t spare);
    // A count that other threads may change while the scope lives, read at each GetSpareCores: a batch
    // whose workers run out of work one by one hands their cores to the workers still busy. It must
    // outlive the scope.
    explicit tmsysthread_spare_cores(const std::atomic<uint32_t>& spare);
    ~tmsysthread_spare_cores();
    tmsysthread_spare_cores(const tmsysthread_spare_cores&) = delete;
    tmsysthread_spare_cores& operator=(const tmsysthread_spare_cores&) = delete;

    // The spare cores of each of `threads` threads (0 counts as 1) that share `cores` cores:
    // cores / threads - 1, at least 0.
    static uint32_t Share(uint64_t cores, uint64_t threads);
    // Share of the calling thread's own core and its spare ones (1 + GetSpareCores()).
    static uint32_t Share(uint64_t threads) { return Share(uint64_t{1} + GetSpareCores(), threads); }

    // What a scope sets: a fixed count (fixed >= 0), a changing one (live), or neither (fixed -1: the
    // default).
    struct setting {
        int64_t fixed = -1;
        const std::atomic<uint32_t>* live = nullptr;
    };

private:
    setting earlier_;  // the setting this scope replaced
};

class tmsysthread_pool;

class tmsysthread_job {
public:
    using work = tmfunction<void(uint64_t)>;

    tmsysthread_job() = default;
    // Waits until the job is idle: a queued job is never freed under a worker.
    ~tmsysthread_job() { Wait(); }
    tmsysthread_job(const tmsysthread_job&) = delete;
    tmsysthread_job& operator=(const tmsysthread_job&) = delete;

    // A new idle job without work.
    static std::unique_ptr<tmsysthread_job> Create() { return std::make_unique<tmsysthread_job>(); }
    // True from Post until the work has run (or the pool dropped it). Any thread, without a lock.
    static bool IsBusy(const std::unique_ptr<tmsysthread_job>& job) { return job && job->IsBusy(); }
    bool IsBusy() const { return busy.load(std::memory_order_acquire); }
    // Blocks until the job is idle.
    void Wait();
    // Waits, destroys the job with its work and clears the handle; a null handle does nothing.
    static void WaitAndRelease(std::unique_ptr<tmsysthread_job>& job);
    // The destination takes the source's job (releasing its own as WaitAndRelease does); the source ends
    // null.
    static void MoveHandle(std::unique_ptr<tmsysthread_job>& destination,
                           std::unique_ptr<tmsysthread_job>& source);
    static void SwapHandles(std::unique_ptr<tmsysthread_job>& a, std::unique_ptr<tmsysthread_job>& b) {
        a.swap(b);
    }

    // True when the job holds work (posted at least once).
    bool HasWork() const { return has_work; }

private:
    friend class tmsysthread_pool;

    // Runs the work (when there is some) with the argument. Worker thread.
    void Run(uint64_t argument) {
        if (has_work) stored(argument);
    }
    // Marks the job idle and wakes its waiters; the job may be freed as soon as the lock is released.
    void Finish();

    work stored;
    bool has_work = false;
    std::atomic<bool> busy{false};
    std::mutex mutex;
    std::condition_variable done;
};
using tmsysthread_job_handle = std::unique_ptr<tmsysthread_job>;

class tmsysthread_pool {
public:
    static constexpr uint32_t kQueueCount = 3;
    enum queue_index : uint32_t { kFrame = 0, kBackgroundHigh = 1, kBackgroundLow = 2 };

    // A started pool with the given frame and background-high workers and at least the wanted
    // background-low workers (raised by BackgroundLowWorkers), the background-low queue holding
    // max(capacity, 256) - 1 jobs; logs the worker counts on "tp". Null, with an error line, when a
    // worker thread cannot be started. hardware_threads: as GetHardwareConcurrency reports (0 counts as 1).
    static std::unique_ptr<tmsysthread_pool> Create(uint32_t frame_threads, uint32_t background_high_threads,
                                                    uint32_t background_low_threads,
                                                    uint32_t background_low_capacity,
                                                    uint32_t hardware_threads);
    static std::unique_ptr<tmsysthread_pool> Create(uint32_t frame_threads, uint32_t background_high_threads,
                                                    uint32_t background_low_threads,
                                                    uint32_t background_low_capacity) {
        return Create(frame_threads, background_high_threads, background_low_threads, background_low_capacity,
                      GetHardwareConcurrency());
    }
    // The background-low worker count for a wish on a machine with h hardware threads: the wish, raised to
    // 3, 4, 5 or 6 for 3-4, 5-6, 7-8 or 9 and more hardware threads.
    static uint32_t BackgroundLowWorkers(uint32_t wanted, uint32_t hardware_threads);

    // Moves the work into the job and queues it. False, with an error line, when the job is busy (job and
    // work untouched), when the queue is full, stopped or has no workers, or for a queue index above 2
    // (the job then holds the work, idle). Any thread; a job is posted by one thread at a time.
    static bool Post(tmsysthread_pool* pool, uint32_t queue, tmsysthread_job* job,
                     tmsysthread_job::work work);

    // Stops the pool, frees it and clears the handle; see the destructor. Null does nothing. False, with
    // an error line, when called from one of the pool's own workers (the pool is then left running).
    static bool DestroyHandle(std::unique_ptr<tmsysthread_pool>& pool);
    // True once the pool has been told to stop (its destructor has begun): no worker takes another job. Any
    // thread, while the pool exists.
    bool IsStopped() const { return !running.load(); }
    // Stops the workers (each finishes its current job), joins them, and marks jobs still queued idle
    // without running them, with an error line, so that their owners do not wait for ever.
    ~tmsysthread_pool();
    // Only Create makes pools.
    class create_key {
        friend class tmsysthread_pool;
        create_key() = default;
    };
    explicit tmsysthread_pool(create_key) {}
    tmsysthread_pool(const tmsysthread_pool&) = delete;
    tmsysthread_pool& operator=(const tmsysthread_pool&) = delete;

    // Workers serving a queue.
    uint32_t WorkerCount(uint32_t queue) const { return queue < kQueueCount ? queues[queue].workers : 0; }
    // Jobs a queue can hold at once (its capacity - 1).
    uint64_t QueueLimit(uint32_t queue) const {
        return queue < kQueueCount ? queues[queue].slots.Count() - 1 : 0;
    }

    // An error without arguments on channel "tp".
    static void LogError(tmhashname format);

private:
    // A ring of job pointers: empty when head == tail, full when the slot after tail is head.
    struct queue {
        tmlist<tmsysthread_job*> slots;
        uint64_t head = 0;
        uint64_t tail = 0;
        uint32_t workers = 0;
        std::mutex mutex;
        std::condition_variable ready;
    };

    void WorkerLoop(queue& q);
    bool Push(uint32_t index, tmsysthread_job* job);
    bool IsOwnWorker() const;

    tmlist<std::thread> threads;
    queue queues[kQueueCount];
    std::atomic<bool> running{false};
};
using tmsysthread_pool_handle = std::unique_ptr<tmsysthread_pool>;
