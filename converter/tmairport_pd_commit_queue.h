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
// Committing threads are started as the commits need them, up to the number given: a commit is handed to
// an idle committing thread, and a thread is started only for a commit that finds every committing thread
// busy. Where the disk keeps up, one or two threads make every commit, and no idle thread waits beside the
// workers for a turn on their cores; where it does not, the commits of a slow disk wait side by side. At
// most two commits per thread given wait or run at once: a worker that posts one more waits until one has
// ended, so that a batch whose commits fall behind holds no more staged files than that. A queue that
// cannot start a thread makes each commit on the posting thread until it has one. Threads: Post from any
// thread, Drain and the destructor (which drains) from the owner's.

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

    // threads: the most committing threads (0 counts as 1).
    explicit tmairport_pd_commit_queue(uint32_t threads);
    ~tmairport_pd_commit_queue();
    tmairport_pd_commit_queue(const tmairport_pd_commit_queue&) = delete;
    tmairport_pd_commit_queue& operator=(const tmairport_pd_commit_queue&) = delete;

    // Queues the commit, first waiting while as many as the queue takes wait or run.
    void Post(commit work);
    // Blocks until every commit posted so far has ended.
    void Drain();
    // The committing threads started so far. Any thread.
    uint32_t StartedThreads();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable queued_one_;  // a commit queued or the queue stopping: for idle threads
    std::condition_variable ended_one_;   // a commit ended: for posters waiting for room and Drain
    std::deque<commit> queued_;           // under mutex_
    uint64_t open_ = 0;                   // posted and not ended, under mutex_
    uint64_t limit_ = 1;
    uint32_t max_threads_ = 1;
    uint32_t idle_ = 0;                 // committing threads waiting for a commit, under mutex_
    bool stopping_ = false;             // under mutex_
    bool cannot_start_ = false;         // a thread could not be started, under mutex_
    std::vector<std::thread> threads_;  // under mutex_
};
