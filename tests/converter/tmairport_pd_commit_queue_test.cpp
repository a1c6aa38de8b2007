// The committing threads of a batch: every posted commit runs once, posts from several threads meet no
// lost or doubled work, Drain returns only after the last commit, a poster waits while as many commits
// as the queue takes are open, and a thread is started only for a commit that finds the others busy.
#include "converter/tmairport_pd_commit_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(CommitQueue, EveryPostedCommitRunsOnceBeforeDrainReturns) {
    for (const uint32_t threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        constexpr int kPosters = 4;
        constexpr int kEach = 50;
        std::vector<std::atomic<int>> runs(kPosters * kEach);
        tmairport_pd_commit_queue commits(threads);
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p) {
            posters.emplace_back([&, p] {
                for (int i = 0; i < kEach; ++i) {
                    commits.Post([&runs, k = p * kEach + i] {
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                        ++runs[k];
                    });
                }
            });
        }
        for (std::thread& poster : posters) poster.join();
        commits.Drain();
        for (const std::atomic<int>& n : runs) EXPECT_EQ(n.load(), 1);
    }
}

// One committing thread takes two commits at once: with one running (held) and one waiting, a third post
// waits until the first has ended.
TEST(CommitQueue, PosterWaitsWhileTheQueueIsFull) {
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    std::atomic<int> ended{0};
    tmairport_pd_commit_queue commits(1);
    commits.Post([&] {
        std::unique_lock lock(mutex);
        released_cv.wait(lock, [&] { return released; });
        ++ended;
    });
    commits.Post([&] { ++ended; });
    std::atomic<bool> third_posted{false};
    std::thread poster([&] {
        commits.Post([&] { ++ended; });
        third_posted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(third_posted.load()) << "the third post waits for room";
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    released_cv.notify_all();
    poster.join();
    EXPECT_TRUE(third_posted.load());
    commits.Drain();
    EXPECT_EQ(ended.load(), 3);
}

// Commits that end before the next one is posted are all made by one thread, however many the queue may
// start: the others would only wait beside the workers.
TEST(CommitQueue, CommitsThatEndBeforeTheNextAreMadeByOneThread) {
    tmairport_pd_commit_queue commits(8);
    EXPECT_EQ(commits.StartedThreads(), 0u);
    int made = 0;
    std::thread::id first;
    bool one_thread = true;
    for (int i = 0; i < 20; ++i) {
        commits.Post([&] {
            if (made++ == 0) first = std::this_thread::get_id();
            one_thread = one_thread && std::this_thread::get_id() == first;
        });
        commits.Drain();
    }
    EXPECT_EQ(made, 20);
    EXPECT_TRUE(one_thread);
    EXPECT_EQ(commits.StartedThreads(), 1u);
}

// A commit posted while every committing thread is busy starts another thread, up to the number given;
// beyond it, commits wait for a thread that ends its own.
TEST(CommitQueue, CommitThatFindsEveryThreadBusyStartsAnotherUpToTheLimit) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int running = 0;
    std::atomic<int> ended{0};
    const auto held = [&] {
        std::unique_lock lock(mutex);
        ++running;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        ++ended;
    };
    tmairport_pd_commit_queue commits(3);
    for (uint32_t i = 1; i <= 3; ++i) {
        commits.Post(held);
        EXPECT_EQ(commits.StartedThreads(), i);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == int(i); }));
    }
    commits.Post([&] { ++ended; });  // waits for one of the three
    EXPECT_EQ(commits.StartedThreads(), 3u);
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    commits.Drain();
    EXPECT_EQ(ended.load(), 4);
    EXPECT_EQ(commits.StartedThreads(), 3u);
}

}  // namespace
