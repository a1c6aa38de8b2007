/*
 * Tests the pool's worker-count rule, the CPU-affinity hardware count, the per-thread spare-core
 * scopes, and how jobs are posted, refused, run and handed back. A gate lets a test hold a worker
 * inside a job, so a queue can be filled or a destruction raced at a known moment. log_capture
 * collects the pool's error lines, so each refused post or dropped job is checked by its exact
 * message. Jobs are created, posted with a lambda to queue 0 (frame), 1 (background high) or 2
 * (background low), and waited on and released before the pool handle is destroyed.
 */
#include "foundation/tmsysthread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "log_capture.h"

namespace {

// A door that jobs wait at until the test opens it; Arrived counts who is waiting.
class gate {
public:
    // Counts the arrival and notifies before blocking, so a WaitForArrivals caller wakes. Both
    // waits share one condition variable, so every notify_all wakes both kinds of waiter and each
    // rechecks its own predicate.
    void Pass() {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    // Returns once at least n callers have reached Pass, even if they have since been let through.
    void WaitForArrivals(int n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return arrived >= n; });
    }
    // open is never reset, so once the gate is opened every later Pass returns at once.
    void Open() {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    // Only grows. A Pass that arrives after Open still counts.
    int arrived = 0;
    bool open = false;
};

// Up to two hardware threads the wanted count is kept as is, even 0. Above that the test expects a
// floor that grows with the hardware count and stops at 6, and a larger wanted count wins. For
// example, wanted 2 on 4 gives 3, wanted 8 on 4 gives 8, and wanted 0 on 7 gives 5.
TEST(ThreadPool, BackgroundLowWorkersPerHardwareThreads) {
    struct Case {
        uint32_t wanted;
        uint32_t hardware;
        uint32_t expected;
    };
    const Case cases[] = {
        {2, 0, 2}, {2, 1, 2}, {2, 2, 2}, {0, 2, 0}, {2, 3, 3}, {2, 4, 3},  {8, 4, 8},    {1, 5, 4},
        {4, 6, 4}, {0, 7, 5}, {5, 8, 5}, {6, 8, 6}, {0, 9, 6}, {2, 64, 6}, {64, 64, 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tmsysthread_pool::BackgroundLowWorkers(c.wanted, c.hardware), c.expected)
            << "wanted " << c.wanted << " on " << c.hardware;
    }
}

// The count follows the CPUs the calling thread may run on: a thread bound to one CPU sees 1.
TEST(ThreadPool, HardwareConcurrencyCountsTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(GetHardwareConcurrency(), static_cast<uint32_t>(CPU_COUNT(&all)));
    // sched_getaffinity succeeded for a running thread, so the mask holds at least one CPU and
    // this scan stops.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    uint32_t bound = 0;
    // A separate thread is bound, so the test thread keeps its own affinity for the tests that
    // follow.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        // If binding fails, bound stays 0 and the expectation below fails rather than passing by
        // chance.
        if (sched_setaffinity(0, sizeof one, &one) == 0) bound = GetHardwareConcurrency();
    }).join();
    EXPECT_EQ(bound, 1u);
}

// Outside any setting a thread may use every other core; a setting holds while it lives, nested ones put
// back what they replaced, and a setting of one thread is not another's.
TEST(ThreadPool, SpareCoresHoldWhileTheirScopeLivesOnItsThreadOnly) {
    // With no scope alive, the spare count is the hardware count less the calling thread's own
    // core.
    const uint32_t all = GetHardwareConcurrency() - 1;
    EXPECT_EQ(GetSpareCores(), all);
    {
        const tmsysthread_spare_cores none(0);
        EXPECT_EQ(GetSpareCores(), 0u);
        uint32_t other_thread = 0;
        // A new thread does not see this thread's scope; it gets the default.
        std::thread([&] { other_thread = GetSpareCores(); }).join();
        EXPECT_EQ(other_thread, all);
        {
            const tmsysthread_spare_cores three(3);
            EXPECT_EQ(GetSpareCores(), 3u);
        }
        // Ending the inner scope puts back 0, the value it replaced, not the default.
        EXPECT_EQ(GetSpareCores(), 0u);
    }
    EXPECT_EQ(GetSpareCores(), all);
}

// A scope may follow a count that another thread changes (a batch handing the cores of its ended workers
// to the others): each GetSpareCores reads it, a fixed scope inside it still wins.
TEST(ThreadPool, SpareCoresFollowACountThatChanges) {
    std::atomic<uint32_t> shared{0};
    // This scope holds a reference to the atomic, so each GetSpareCores reads its current value.
    const tmsysthread_spare_cores live(shared);
    EXPECT_EQ(GetSpareCores(), 0u);
    // The join orders the write before the read that follows.
    std::thread([&] { shared = 3; }).join();
    EXPECT_EQ(GetSpareCores(), 3u);
    {
        const tmsysthread_spare_cores none(0);
        EXPECT_EQ(GetSpareCores(), 0u);
    }
    EXPECT_EQ(GetSpareCores(), 3u);
}

// Threads sharing the calling thread's core and its spare ones each get the cores that fall to them,
// less their own.
TEST(ThreadPool, SharedCoresGiveEachThreadItsPartLessItsOwn) {
    // Each thread gets (spare + 1) / threads cores, less its own. For example, spare 6 shared by 3
    // threads gives 7 / 3 = 2, less 1 = 1. With 8 threads on 7 cores the share is 0, not a wrap
    // below zero. With 0 threads the spare count is returned unchanged.
    struct Case {
        uint32_t spare;     // the sharing thread's
        uint64_t threads;   // sharing them
        uint32_t expected;  // spare cores of each
    };
    const Case cases[] = {
        {6, 7, 0}, {6, 8, 0}, {6, 3, 1}, {6, 2, 2}, {7, 2, 3}, {6, 1, 6}, {6, 0, 6}, {0, 1, 0}, {0, 4, 0},
    };
    for (const Case& c : cases) {
        const tmsysthread_spare_cores spare(c.spare);
        EXPECT_EQ(tmsysthread_spare_cores::Share(c.threads), c.expected)
            << c.threads << " threads sharing " << c.spare + 1 << " cores";
    }
}

// With capacity 0, the log line reports the hardware count as "num threads", or 1 when the count
// given is 0. The low count matches BackgroundLowWorkers, for example 2 on 4 gives 3.
TEST(ThreadPool, CreateStartsTheWorkersAndLogsTheirCounts) {
    struct Case {
        uint32_t frame, high, low, hardware;
        uint32_t expected_low;
        const char* expected_line;
    };
    const Case cases[] = {
        {0, 0, 2, 4, 3, "num threads=4:  fth=0  bth=0  btl=3"},
        {0, 0, 8, 4, 8, "num threads=4:  fth=0  bth=0  btl=8"},
        {1, 2, 1, 1, 1, "num threads=1:  fth=1  bth=2  btl=1"},
        {0, 0, 1, 0, 1, "num threads=1:  fth=0  bth=0  btl=1"},
    };
    for (const Case& c : cases) {
        const log_capture log;
        tmsysthread_pool_handle pool = tmsysthread_pool::Create(c.frame, c.high, c.low, 0, c.hardware);
        ASSERT_TRUE(pool);
        EXPECT_EQ(pool->WorkerCount(0), c.frame);
        EXPECT_EQ(pool->WorkerCount(1), c.high);
        EXPECT_EQ(pool->WorkerCount(2), c.expected_low);
        // Create logs exactly one line, and nothing else.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.expected_line});
        // DestroyHandle returns true on success and nulls the handle.
        EXPECT_TRUE(tmsysthread_pool::DestroyHandle(pool));
        EXPECT_FALSE(pool);
    }
}

// The limit is one below the capacity: a capacity of 300 admits 299. With capacity 0, the limits
// are 7, 7 and 255.
TEST(ThreadPool, QueuesHoldOneJobLessThanTheirCapacity) {
    struct Case {
        uint32_t queue;
        uint32_t capacity;
        uint64_t limit;
        const char* full_message;
    };
    const Case cases[] = {
        {0, 0, 7, "ERROR:  (work queue frame is full. error in code logic)"},
        {1, 0, 7, "ERROR:  (work queue background high is full. error in code logic)"},
        {2, 0, 255, "ERROR:  (work queue background low is full. error in code logic)"},
        {2, 300, 299, "ERROR:  (work queue background low is full. error in code logic)"},
    };
    for (const Case& c : cases) {
        // One worker per queue, so a single blocking job stops all progress on whichever queue is
        // tested.
        tmsysthread_pool_handle pool = tmsysthread_pool::Create(1, 1, 1, c.capacity, 1);
        ASSERT_TRUE(pool);
        EXPECT_EQ(pool->QueueLimit(c.queue), c.limit);

        // One job holds the queue's only worker, then the queue is filled.
        gate door;
        tmsysthread_job_handle blocker = tmsysthread_job::Create();
        ASSERT_TRUE(
            tmsysthread_pool::Post(pool.get(), c.queue, blocker.get(), [&door](uint64_t) { door.Pass(); }));
        // Waiting until the worker has taken the blocker off the queue means the queue starts
        // empty. Otherwise the blocker would use a slot and the last of the limit posts would be
        // refused.
        door.WaitForArrivals(1);
        std::atomic<uint64_t> ran{0};
        std::vector<tmsysthread_job_handle> jobs;
        for (uint64_t i = 0; i < c.limit; ++i) {
            jobs.push_back(tmsysthread_job::Create());
            ASSERT_TRUE(
                tmsysthread_pool::Post(pool.get(), c.queue, jobs.back().get(), [&ran](uint64_t) { ++ran; }));
        }
        tmsysthread_job_handle extra = tmsysthread_job::Create();
        {
            const log_capture log;
            EXPECT_FALSE(
                tmsysthread_pool::Post(pool.get(), c.queue, extra.get(), [&ran](uint64_t) { ++ran; }));
            EXPECT_EQ(log.Messages(), std::vector<std::string>{c.full_message});
        }
        // A refused job stays idle but keeps the work it was given. Its work never runs, as ran
        // equaling limit shows below.
        EXPECT_FALSE(extra->IsBusy()) << "a job that was not queued is idle";
        EXPECT_TRUE(extra->HasWork());
        // Opening before the waits lets the worker leave the blocker and drain the queued jobs.
        door.Open();
        for (tmsysthread_job_handle& job : jobs) tmsysthread_job::WaitAndRelease(job);
        EXPECT_EQ(ran.load(), c.limit);
        tmsysthread_pool::DestroyHandle(pool);
    }
}

// One worker and one job: the job is blocked in its first work while the second post is attempted.
TEST(ThreadPool, PostingABusyJobIsRefusedAndItsWorkRunsOnce) {
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, 1, 0, 1);
    gate door;
    std::atomic<int> first{0}, second{0};
    tmsysthread_job_handle job = tmsysthread_job::Create();
    ASSERT_TRUE(tmsysthread_pool::Post(pool.get(), 2, job.get(), [&](uint64_t) {
        door.Pass();
        ++first;
    }));
    {
        const log_capture log;
        EXPECT_FALSE(tmsysthread_pool::Post(pool.get(), 2, job.get(), [&](uint64_t) { ++second; }));
        // The first 16 characters are skipped, so only the message text is compared.
        EXPECT_EQ(log.Text().substr(16), "ERROR:  job is still busy.\n");
    }
    EXPECT_TRUE(tmsysthread_job::IsBusy(job));
    door.Open();
    // Wait returns only after the first work has finished, so the counts read below are final.
    job->Wait();
    EXPECT_FALSE(tmsysthread_job::IsBusy(job));
    EXPECT_EQ(first.load(), 1);
    // The refused work was never stored in place of the running one.
    EXPECT_EQ(second.load(), 0);
    tmsysthread_job::WaitAndRelease(job);
    tmsysthread_pool::DestroyHandle(pool);
}

// The old lambda owns a shared_ptr, and the weak_ptr shows when that lambda is destroyed.
TEST(ThreadPool, RepostingAnIdleJobDestroysTheOldWorkAndRunsTheNew) {
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, 2, 0, 1);
    tmsysthread_job_handle job = tmsysthread_job::Create();
    auto old_state = std::make_shared<int>(0);
    std::weak_ptr<int> old_alive = old_state;
    std::atomic<int> old_runs{0}, new_runs{0};
    ASSERT_TRUE(tmsysthread_pool::Post(pool.get(), 2, job.get(),
                                       [state = std::move(old_state), &old_runs](uint64_t) { ++old_runs; }));
    job->Wait();
    EXPECT_FALSE(old_alive.expired()) << "an idle job keeps its work until it is posted again";
    ASSERT_TRUE(tmsysthread_pool::Post(pool.get(), 2, job.get(), [&new_runs](uint64_t) { ++new_runs; }));
    // The second post destroys the old work before returning.
    EXPECT_TRUE(old_alive.expired());
    tmsysthread_job::WaitAndRelease(job);
    EXPECT_FALSE(job);
    EXPECT_EQ(old_runs.load(), 1);
    EXPECT_EQ(new_runs.load(), 1);
    tmsysthread_pool::DestroyHandle(pool);
}

TEST(ThreadPool, PostsThatCannotBeQueuedLeaveTheJobIdleWithItsWork) {
    struct Case {
        const char* what;
        uint32_t queue;
        const char* message;
    };
    const Case cases[] = {
        {"no queue 3", 3, "ERROR:  (work queue 3 does not exist. error in code logic)"},
        {"frame queue without workers", 0,
         "ERROR:  (work queue frame has no threads or is stopped. error in code logic)"},
        {"background-high queue without workers", 1,
         "ERROR:  (work queue background high has no threads or is stopped. error in code logic)"},
    };
    // No frame or high workers, so posting to queues 0 or 1 is refused like posting to queue 3,
    // which does not exist.
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, 1, 0, 1);
    for (const Case& c : cases) {
        tmsysthread_job_handle job = tmsysthread_job::Create();
        bool ran = false;
        const log_capture log;
        EXPECT_FALSE(tmsysthread_pool::Post(pool.get(), c.queue, job.get(), [&ran](uint64_t) { ran = true; }))
            << c.what;
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_FALSE(job->IsBusy()) << c.what;
        EXPECT_TRUE(job->HasWork()) << c.what;
        // Releasing an idle job returns without running the work it kept; ran stays false.
        tmsysthread_job::WaitAndRelease(job);
        EXPECT_FALSE(ran) << c.what;
    }
    tmsysthread_pool::DestroyHandle(pool);
}

TEST(ThreadPool, ReleasingIdleAndNullHandlesReturnsAtOnce) {
    tmsysthread_job_handle idle = tmsysthread_job::Create();
    EXPECT_FALSE(idle->HasWork());
    // Releasing an idle job returns at once and nulls the handle; a second release on null does
    // nothing.
    tmsysthread_job::WaitAndRelease(idle);
    EXPECT_FALSE(idle);
    tmsysthread_job::WaitAndRelease(idle);  // null: nothing happens

    tmsysthread_job_handle a = tmsysthread_job::Create(), b;
    tmsysthread_job* const raw = a.get();
    // SwapHandles exchanges the pointers; MoveHandle then moves b into a and leaves b null.
    tmsysthread_job::SwapHandles(a, b);
    EXPECT_EQ(b.get(), raw);
    tmsysthread_job::MoveHandle(a, b);
    EXPECT_EQ(a.get(), raw);
    EXPECT_FALSE(b);
}

// Four hardware threads, with workers on every queue.
TEST(ThreadPool, EveryPostedJobRunsExactlyOnce) {
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(2, 2, 4, 0, 4);
    constexpr int kJobs = 64;
    constexpr int kRounds = 40;
    std::atomic<int> runs[kJobs] = {};
    std::vector<tmsysthread_job_handle> jobs;
    for (int i = 0; i < kJobs; ++i) jobs.push_back(tmsysthread_job::Create());
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kJobs; ++i) {
            // Reposting a busy job is refused, so each job is waited for before it is posted
            // again.
            jobs[i]->Wait();
            // Queues 0 and 1 hold 7 jobs; this test keeps them to 2 of 64 jobs each round.
            const uint32_t queue = i % 32 == 0 ? 0 : i % 32 == 1 ? 1 : 2;
            ASSERT_TRUE(tmsysthread_pool::Post(pool.get(), queue, jobs[i].get(),
                                               [&runs, i](uint64_t) { ++runs[i]; }));
        }
    }
    for (tmsysthread_job_handle& job : jobs) tmsysthread_job::WaitAndRelease(job);
    // Each job ran exactly once per round: 40 runs, none lost or doubled.
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(runs[i].load(), kRounds) << i;
    tmsysthread_pool::DestroyHandle(pool);
}

TEST(ThreadPool, DestroyingWithQueuedJobsHandsThemBackIdle) {
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, 1, 0, 1);
    gate door;
    tmsysthread_job_handle running = tmsysthread_job::Create();
    ASSERT_TRUE(tmsysthread_pool::Post(pool.get(), 2, running.get(), [&door](uint64_t) { door.Pass(); }));
    // The running job has left the queue, so the three posts below are the only ones still queued.
    door.WaitForArrivals(1);
    std::atomic<int> ran{0};
    std::vector<tmsysthread_job_handle> queued;
    for (int i = 0; i < 3; ++i) {
        queued.push_back(tmsysthread_job::Create());
        ASSERT_TRUE(tmsysthread_pool::Post(pool.get(), 2, queued.back().get(), [&ran](uint64_t) { ++ran; }));
    }
    // An owner already waiting for a queued job must get it back.
    std::thread owner([&queued] { queued[0]->Wait(); });

    const log_capture log;
    // A raw pointer is used because the destroyer thread nulls the handle.
    const tmsysthread_pool* const stopping = pool.get();  // alive until the running job has finished
    std::thread destroyer([&pool] { tmsysthread_pool::DestroyHandle(pool); });
    // The destroyer stops the pool before the running job can finish; the worker then leaves.
    while (!stopping->IsStopped()) std::this_thread::yield();
    // Lets the running job finish, so the destroyer can join its worker and return.
    door.Open();
    destroyer.join();
    // The owner's Wait returns because destruction hands the queued job back idle.
    owner.join();
    EXPECT_FALSE(pool);
    for (tmsysthread_job_handle& job : queued) {
        EXPECT_FALSE(job->IsBusy());
        tmsysthread_job::WaitAndRelease(job);
    }
    // None of the three queued jobs ran.
    EXPECT_EQ(ran.load(), 0);
    // One line reports the count of dropped jobs.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "ERROR:  (thread pool destroyed with 3 queued jobs, they were not run)"});
    tmsysthread_job::WaitAndRelease(running);
}

// The job calls DestroyHandle on its own pool from inside the worker.
TEST(ThreadPool, AWorkerCannotDestroyItsOwnPool) {
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, 1, 0, 1);
    tmsysthread_job_handle job = tmsysthread_job::Create();
    bool destroyed = true;
    const log_capture log;
    ASSERT_TRUE(tmsysthread_pool::Post(pool.get(), 2, job.get(),
                                       [&](uint64_t) { destroyed = tmsysthread_pool::DestroyHandle(pool); }));
    // Wait returns after the work has run, so destroyed holds its result.
    job->Wait();
    EXPECT_FALSE(destroyed);
    // The refused call leaves the handle untouched, so the pool is destroyed normally afterward.
    EXPECT_TRUE(pool);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "ERROR:  (a thread pool cannot be destroyed by its own worker. error in code logic)"});
    tmsysthread_job::WaitAndRelease(job);
    EXPECT_TRUE(tmsysthread_pool::DestroyHandle(pool));
}

TEST(ThreadPool, DestroyingAnIdlePoolReturns) {
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(2, 2, 2, 0, 2);
    const log_capture log;
    EXPECT_TRUE(tmsysthread_pool::DestroyHandle(pool));
    // A pool with nothing queued is destroyed without any log line.
    EXPECT_EQ(log.Text(), "") << "nothing was dropped";
    tmsysthread_pool_handle none;
    // Destroying a null handle reports success.
    EXPECT_TRUE(tmsysthread_pool::DestroyHandle(none));
}

}  // namespace
