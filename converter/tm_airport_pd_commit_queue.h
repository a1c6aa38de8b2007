#pragma once
// tmairport_pd_commit_queue: the commits of a batch's airports, made on threads of their own while the
// batch's workers convert the next airports. A commit waits on the disk (its journal, new files and folders
// are written to the disk before and after the switch, storage/tmsysfile_write_group.h), which would
// otherwise hold a worker idle for each airport; the committing threads wait instead, and the system
// writes the waits of several of them at once.
//
//   tmairport_pd_commit_queue commits(workers);
//   ... workers: commits.Post([staged] { Commit(*staged); FinishExportJob(...); });
//   commits.Drain();  // every commit made, every result handed in
//
// At most two commits per committing thread wait or run at once: a worker that posts one more waits until
// one has ended, so that a batch whose commits fall behind holds no more staged files than that. A queue
// that cannot start its threads makes each commit on the posting thread. Threads: Post from any thread,
// Drain and the destructor (which drains) from the owner's.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/tmfunction.h"

class tmairport_pd_commit_queue {
public:
    using commit = tmfunction<void()>;

    // threads: the committing threads (0 counts as 1).
    explicit tmairport_pd_commit_queue(uint32_t threads);
    ~tmairport_pd_commit_queue();
    tmairport_pd_commit_queue(const tmairport_pd_commit_queue&) = delete;
    tmairport_pd_commit_queue& operator=(const tmairport_pd_commit_queue&) = delete;

    // Queues the commit, first waiting while as many as the queue takes wait or run.
    void Post(commit work);
    // Blocks until every commit posted so far has ended.
    void Drain();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<commit> queued_;  // under mutex_
    uint64_t open_ = 0;          // posted and not ended, under mutex_
    uint64_t limit_ = 1;
    bool stopping_ = false;  // under mutex_
    std::vector<std::thread> threads_;
};
