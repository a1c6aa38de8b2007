/*
 * Runs caller-owned jobs on fixed worker threads and tracks how many spare cores each thread may
 * hand work to. Each worker waits on its queue's condition variable, takes a job pointer from the
 * ring under the queue mutex, runs it with the lock released, then calls Finish, which clears busy
 * and wakes waiters. Post wraps the work so that the posting thread's log capture and read
 * observer are restored on the worker, then Push marks the job busy and appends it. Spare-core
 * scopes swap a thread_local setting and restore the one they replaced.
 */
#include "foundation/tmsysthread_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <sched.h>

#include "foundation/tmsysfile_read_observer.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"

uint32_t GetHardwareConcurrency() {
    // The CPUs this process may run on (a container or taskset limits them), not all the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 reads the calling thread's mask. If the call fails or the count is empty,
    // hardware_concurrency is used instead, raised to 1 because it may report 0.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<uint32_t>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The calling thread's spare cores as its innermost tmsysthread_spare_cores set them.
thread_local tmsysthread_spare_cores::setting t_spare_cores;

}  // namespace

uint32_t GetSpareCores() {
    // A live scope stores fixed as -1, so live is checked first. The default setting has neither,
    // and falls through to hardware minus one, which is at least 0.
    if (t_spare_cores.live) return t_spare_cores.live->load(std::memory_order_relaxed);
    if (t_spare_cores.fixed >= 0) return static_cast<uint32_t>(t_spare_cores.fixed);
    return GetHardwareConcurrency() - 1;
}

// The replaced setting is kept so that the destructor can restore it. Nested scopes unwind
// correctly only when destroyed innermost first.
tmsysthread_spare_cores::tmsysthread_spare_cores(uint32_t spare) : earlier_(t_spare_cores) {
    t_spare_cores = {spare, nullptr};
}

tmsysthread_spare_cores::tmsysthread_spare_cores(const std::atomic<uint32_t>& spare)
    : earlier_(t_spare_cores) {
    t_spare_cores = {-1, &spare};
}

tmsysthread_spare_cores::~tmsysthread_spare_cores() {
    t_spare_cores = earlier_;
}

uint32_t tmsysthread_spare_cores::Share(uint64_t cores, uint64_t threads) {
    // Example: 8 cores among 3 threads gives each = 2, so 1 spare. 2 cores among 3 threads gives
    // each = 0, so 0 spare rather than an underflow.
    const uint64_t each = cores / std::max<uint64_t>(1, threads);
    return each > 0 ? static_cast<uint32_t>(each - 1) : 0;
}

// --- Jobs ---

void tmsysthread_job::Wait() {
    std::unique_lock lock(mutex);
    // Finish clears busy while holding this same mutex, so a waiter cannot check busy and then
    // miss the wakeup.
    done.wait(lock, [this] { return !busy.load(std::memory_order_acquire); });
}

void tmsysthread_job::Finish() {
    // Waiters cannot leave wait until this lock is released, so notifying before clearing busy is
    // harmless. Nothing may touch the job after this function returns.
    const std::lock_guard lock(mutex);
    done.notify_all();
    busy.exchange(false, std::memory_order_acq_rel);
}

void tmsysthread_job::WaitAndRelease(std::unique_ptr<tmsysthread_job>& job) {
    // Resetting runs the job's destructor, which waits until the job is idle.
    job.reset();
}

void tmsysthread_job::MoveHandle(std::unique_ptr<tmsysthread_job>& destination,
                                 std::unique_ptr<tmsysthread_job>& source) {
    // A handle moved onto itself is left untouched. Otherwise the destination's old job is
    // destroyed, and its destructor waits first.
    if (&destination == &source) return;
    destination = std::move(source);
}

// --- Pool ---

namespace {

constexpr uint64_t kSmallQueueCapacity = 8;
constexpr uint64_t kMinBackgroundLowCapacity = 256;

}  // namespace

void tmsysthread_pool::LogError(tmhashname format) {
    tmsyslog::Print(tmsyslog_level::kError, "tp", format, tmsyslog_args{});
}

uint32_t tmsysthread_pool::BackgroundLowWorkers(uint32_t wanted, uint32_t hardware_threads) {
    const uint32_t h = std::max(1u, hardware_threads);
    // Example: h = 4 gives minimum 3, h = 12 gives 6, and h = 2 gives 0, so the wish stands.
    const uint32_t minimum = h <= 2 ? 0 : h <= 4 ? 3 : h <= 6 ? 4 : h <= 8 ? 5 : 6;
    return std::max(wanted, minimum);
}

std::unique_ptr<tmsysthread_pool> tmsysthread_pool::Create(uint32_t frame_threads,
                                                           uint32_t background_high_threads,
                                                           uint32_t background_low_threads,
                                                           uint32_t background_low_capacity,
                                                           uint32_t hardware_threads) {
    const uint32_t h = std::max(1u, hardware_threads);
    auto pool = std::make_unique<tmsysthread_pool>(create_key());
    // A ring of capacity c holds c - 1 jobs, so the frame and background-high queues take 7 each.
    const uint64_t capacities[kQueueCount] = {
        kSmallQueueCapacity, kSmallQueueCapacity,
        std::max<uint64_t>(background_low_capacity, kMinBackgroundLowCapacity)};
    const uint32_t workers[kQueueCount] = {frame_threads, background_high_threads,
                                           BackgroundLowWorkers(background_low_threads, h)};
    for (uint32_t i = 0; i < kQueueCount; ++i) {
        pool->queues[i].slots.Resize(capacities[i]);
        pool->queues[i].workers = workers[i];
    }
    // Set before any worker starts, otherwise WorkerLoop would exit at once.
    pool->running.store(true);

    pool->threads.Reserve(uint64_t{workers[0]} + workers[1] + workers[2]);
    for (uint32_t i = 0; i < kQueueCount; ++i) {
        for (uint32_t k = 0; k < workers[i]; ++k) {
            try {
                queue& q = pool->queues[i];
                // The raw pool pointer and queue reference stay valid because the destructor joins
                // every thread before the queues go away.
                tmsysthread_pool* const self = pool.get();
                pool->threads.Emplace([self, &q] { self->WorkerLoop(q); });
            } catch (const std::system_error&) {
                LogError("(cannot start a worker thread of the thread pool)\n");
                return nullptr;  // the destructor stops and joins the workers started so far
            }
        }
    }
    tmsyslog::Info("tp", "num threads=%u:  fth=%u  bth=%u  btl=%u\n", h, workers[0], workers[1], workers[2]);
    return pool;
}

void tmsysthread_pool::WorkerLoop(queue& q) {
    while (running.load()) {
        std::unique_lock lock(q.mutex);
        // The predicate also wakes on stop. The check below then continues to the loop condition,
        // which exits.
        q.ready.wait(lock, [&] { return q.head != q.tail || !running.load(); });
        if (!running.load() || q.head == q.tail) continue;
        tmsysthread_job* const job = q.slots[q.head];
        q.slots[q.head] = nullptr;
        q.head = q.head + 1 == q.slots.Count() ? 0 : q.head + 1;
        // The lock is released before running, so Push and other workers can use the queue
        // meanwhile. Finish comes last because the owner may free the job once it is idle.
        lock.unlock();
        job->Run(0);
        job->Finish();
    }
}

bool tmsysthread_pool::Push(uint32_t index, tmsysthread_job* job) {
    queue& q = queues[index];
    const std::lock_guard lock(q.mutex);
    // Full when the slot after tail is head; one slot always stays empty so that full and empty
    // can be told apart.
    const uint64_t next = q.tail + 1 == q.slots.Count() ? 0 : q.tail + 1;
    if (!running.load() || q.workers == 0 || next == q.head) return false;
    {
        const std::lock_guard job_lock(job->mutex);
        // Busy is set before the job becomes visible to any worker, so a worker's Finish cannot be
        // overtaken by this store.
        job->busy.exchange(true, std::memory_order_acq_rel);
    }
    q.slots[q.tail] = job;
    q.tail = next;
    q.ready.notify_one();
    return true;
}

bool tmsysthread_pool::Post(tmsysthread_pool* pool, uint32_t queue, tmsysthread_job* job,
                            tmsysthread_job::work work) {
    if (!pool || !job) {
        LogError("(post without a pool or a job. error in code logic)\n");
        return false;
    }
    // Checked before the work is stored, so a busy job keeps its current work.
    if (job->IsBusy()) {
        LogError("job is still busy.\n");
        return false;
    }
    // Work posted under a log capture reports its error lines to it, and under a read observer its reads.
    if (tmsyslog_capture::link capture = tmsyslog_capture::Current()) {
        work = [capture = std::move(capture), inner = std::move(work)](uint64_t argument) {
            const tmsyslog_capture relay(capture);
            inner(argument);
        };
    }
    if (tmsysfile_read_observer::link reads = tmsysfile_read_observer::Current()) {
        // This wrapper encloses the capture wrapper, so the read relay is set up first and the
        // capture relay inside it.
        work = [reads = std::move(reads), inner = std::move(work)](uint64_t argument) {
            const tmsysfile_read_observer::relay relay(reads);
            inner(argument);
        };
    }
    // Stored before the queue index is checked, so a bad index leaves the job holding the work but
    // idle.
    tmsysthread_job::work::Move(job->stored, work);
    job->has_work = true;
    if (queue >= kQueueCount) {
        tmsyslog::Error("tp", "(work queue %u does not exist. error in code logic)\n", queue);
        return false;
    }
    if (pool->Push(queue, job)) return true;

    static constexpr tmhashname kFull[kQueueCount] = {
        "(work queue frame is full. error in code logic)\n",
        "(work queue background high is full. error in code logic)\n",
        "(work queue background low is full. error in code logic)\n"};
    static constexpr tmhashname kIdle[kQueueCount] = {
        "(work queue frame has no threads or is stopped. error in code logic)\n",
        "(work queue background high has no threads or is stopped. error in code logic)\n",
        "(work queue background low has no threads or is stopped. error in code logic)\n"};
    // Push fails for two reasons, and this tells them apart for the message: a full ring versus a
    // stopped pool or a queue without workers.
    const bool served = pool->running.load() && pool->queues[queue].workers > 0;
    LogError(served ? kFull[queue] : kIdle[queue]);
    return false;
}

bool tmsysthread_pool::IsOwnWorker() const {
    const std::thread::id self = std::this_thread::get_id();
    // Compares against the pool's thread ids. A thread that has been joined has no id that matches
    // a running thread.
    return std::any_of(threads.begin(), threads.end(),
                       [self](const std::thread& t) { return t.get_id() == self; });
}

bool tmsysthread_pool::DestroyHandle(std::unique_ptr<tmsysthread_pool>& pool) {
    if (!pool) return true;
    // A worker destroying its own pool would have to join itself.
    if (pool->IsOwnWorker()) {
        LogError("(a thread pool cannot be destroyed by its own worker. error in code logic)\n");
        return false;
    }
    pool.reset();
    return true;
}

tmsysthread_pool::~tmsysthread_pool() {
    // Notifying under each queue mutex ensures a worker between its predicate check and its wait
    // still sees the stop.
    running.exchange(false);
    for (queue& q : queues) {
        const std::lock_guard lock(q.mutex);
        q.ready.notify_all();
    }
    for (std::thread& t : threads) {
        if (t.joinable()) t.join();
    }
    // Workers leave as soon as running is cleared; what they left queued is handed back to its owners.
    uint64_t dropped = 0;
    for (queue& q : queues) {
        const std::lock_guard lock(q.mutex);
        // Drains whatever the workers left queued. Finish marks each job idle so that its owner's
        // Wait and the job's destructor return.
        for (; q.head != q.tail; q.head = q.head + 1 == q.slots.Count() ? 0 : q.head + 1) {
            tmsysthread_job* const job = q.slots[q.head];
            q.slots[q.head] = nullptr;
            job->Finish();
            ++dropped;
        }
    }
    if (dropped > 0) {
        tmsyslog::Error("tp", "(thread pool destroyed with %u queued jobs, they were not run)\n", dropped);
    }
}
