#include "foundation/tmsysthread_parallel_for.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/tmsysthread_pool.h"

namespace {

// A contiguous run of indices and whether the calling thread ran it.
struct Chunk {
    uint64_t first, end;
    bool on_caller;
    bool operator==(const Chunk&) const = default;
};

// Runs DoWork recording which thread ran each index and in which order; returns the chunks sorted by first.
std::vector<Chunk> RecordChunks(uint64_t count, uint32_t threads) {
    std::mutex mutex;
    std::map<std::thread::id, std::vector<uint64_t>> by_thread;
    tmsysthread_parallel_for::DoWork(count, threads, [&](uint64_t i) {
        const std::lock_guard lock(mutex);
        by_thread[std::this_thread::get_id()].push_back(i);
    });
    std::vector<Chunk> chunks;
    for (const auto& [id, indices] : by_thread) {
        for (size_t k = 1; k < indices.size(); ++k) {
            EXPECT_EQ(indices[k], indices[k - 1] + 1) << "a chunk runs its indices in ascending order";
        }
        chunks.push_back({indices.front(), indices.back() + 1, id == std::this_thread::get_id()});
    }
    std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.first < b.first; });
    return chunks;
}

TEST(ParallelFor, ChunksAreContiguousAndTheCallerRunsTheLast) {
    struct Case {
        uint64_t count;
        uint32_t threads;
        std::vector<Chunk> expected;
    };
    const Case cases[] = {
        {0, 4, {}},
        {1, 8, {{0, 1, true}}},
        {5, 1, {{0, 5, true}}},
        {10, 4, {{0, 2, false}, {2, 4, false}, {4, 6, false}, {6, 10, true}}},
        {10, 3, {{0, 3, false}, {3, 6, false}, {6, 10, true}}},
        {3, 8, {{0, 1, false}, {1, 2, false}, {2, 3, true}}},
        {8, 2, {{0, 4, false}, {4, 8, true}}},
        {7,
         7,
         {{0, 1, false},
          {1, 2, false},
          {2, 3, false},
          {3, 4, false},
          {4, 5, false},
          {5, 6, false},
          {6, 7, true}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordChunks(c.count, c.threads), c.expected)
            << c.count << " indices on " << c.threads << " threads";
    }
}

// A loop given no thread count takes the calling thread's core and its spare ones: a thread without
// spare cores (a batch's worker among as many as the cores) runs the whole loop itself, starting no thread.
// Each chunk runs with its share of those cores as its own spare ones, so a loop nested in a chunk starts
// threads only for cores left over.
TEST(ParallelFor, LoopTakesTheCallersSpareCoresAndSharesThemAmongItsChunks) {
    struct Case {
        uint32_t spare;  // the calling thread's
        uint64_t count;
        size_t chunks;           // expected
        uint32_t spare_of_each;  // expected in every chunk
    };
    const Case cases[] = {
        {0, 10, 1, 0}, {2, 10, 3, 0}, {7, 2, 2, 3}, {5, 3, 3, 1}, {3, 1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " indices with " << c.spare << " spare cores");
        std::mutex mutex;
        std::map<std::thread::id, std::vector<uint32_t>> spare_by_thread;
        const tmsysthread_spare_cores spare(c.spare);
        tmsysthread_parallel_for::DoWorkAllThreads(c.count, [&](uint64_t) {
            const std::lock_guard lock(mutex);
            spare_by_thread[std::this_thread::get_id()].push_back(GetSpareCores());
        });
        EXPECT_EQ(spare_by_thread.size(), c.chunks);
        for (const auto& [id, spares] : spare_by_thread) {
            for (const uint32_t s : spares) EXPECT_EQ(s, c.spare_of_each);
        }
        if (c.chunks == 1) {
            EXPECT_EQ(spare_by_thread.begin()->first, std::this_thread::get_id());
        }
        EXPECT_EQ(GetSpareCores(), c.spare) << "the caller's own setting is back after the loop";
    }
}

TEST(ParallelFor, EveryIndexRunsExactlyOnce) {
    struct Case {
        uint64_t count;
        uint32_t threads;
    };
    const Case cases[] = {{100000, 0}, {1001, 7}, {64, 64}, {2, 16}};
    for (const Case& c : cases) {
        std::unique_ptr<std::atomic<int>[]> hits(new std::atomic<int>[c.count]());
        tmsysthread_parallel_for::DoWork(c.count, c.threads, [&hits](uint64_t i) { hits[i].fetch_add(1); });
        uint64_t wrong = 0;
        for (uint64_t i = 0; i < c.count; ++i) wrong += hits[i].load() != 1;
        EXPECT_EQ(wrong, 0u) << c.count << " on " << c.threads;
    }
}

TEST(ParallelFor, EachChunkWorksOnItsOwnCopyOfTheBody) {
    // The body counts its calls in its own member: with a copy per chunk every count is its chunk's size.
    std::mutex mutex;
    std::vector<uint64_t> counts;
    struct counting_body {
        uint64_t calls;
        std::mutex* mutex;
        std::vector<uint64_t>* counts;
        void operator()(uint64_t i) {
            ++calls;
            if (i == 2 || i == 5 || i == 9) {  // the last index of each chunk of 10 indices on 3 threads
                const std::lock_guard lock(*mutex);
                counts->push_back(calls);
            }
        }
    };
    tmsysthread_parallel_for::DoWork(10, 3, counting_body{0, &mutex, &counts});
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<uint64_t>{3, 3, 4}));
}

TEST(ParallelFor, AnExceptionInAStartedChunkReachesTheCallerAfterAllChunksRan) {
    std::atomic<uint64_t> ran{0};
    EXPECT_THROW(tmsysthread_parallel_for::DoWork(12, 4,
                                                  [&ran](uint64_t i) {
                                                      ++ran;
                                                      if (i == 4) throw std::runtime_error("chunk failed");
                                                  }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 11u) << "the failing chunk [3, 6) stops after index 4; the other three complete";
}

TEST(ParallelFor, LoopsRunInsidePoolJobsAtTheSameTime) {
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(0, 0, 4, 0, 4);
    constexpr int kJobs = 4;
    std::atomic<uint64_t> sums[kJobs] = {};
    std::vector<tmsysthread_job_handle> jobs;
    for (int j = 0; j < kJobs; ++j) {
        jobs.push_back(tmsysthread_job::Create());
        ASSERT_TRUE(tmsysthread_pool::Post(pool.get(), 2, jobs.back().get(), [&sums, j](uint64_t) {
            tmsysthread_parallel_for::DoWork(1000, 3, [&sums, j](uint64_t i) { sums[j] += i; });
        }));
    }
    for (tmsysthread_job_handle& job : jobs) tmsysthread_job::WaitAndRelease(job);
    for (const auto& sum : sums) EXPECT_EQ(sum.load(), 999u * 1000u / 2u);
    tmsysthread_pool::DestroyHandle(pool);
}

}  // namespace
