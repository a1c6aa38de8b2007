#include "foundation/tmsysthread_parallel_for.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "foundation/tmlist.h"
#include "foundation/tmsysfile_read_observer.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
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

// Runs a chunk; with a capture current where the loop began, the chunk's error lines are kept in lines
// (also when the body throws), to join that capture in chunk order after the loop; held where it is held
// (tmsyslog_capture.h).
void RunChunk(const tmsysthread_parallel_for::body& work, uint64_t first, uint64_t end, bool capturing,
              bool held, tmlist<tmstring8>& lines) {
    if (!capturing) {
        RunRange(work, first, end);
        return;
    }
    struct keeper {
        tmlist<tmstring8>& lines;
        std::optional<tmsyslog_capture> capture;
        ~keeper() { lines = capture->Take(); }
    } keep{lines, std::nullopt};
    if (held) {
        keep.capture.emplace(tmsyslog_capture::kHeld);
    } else {
        keep.capture.emplace(nullptr);
    }
    RunRange(work, first, end);
}

}  // namespace

void tmsysthread_parallel_for::DoWork(uint64_t count, uint32_t threads, body work) {
    if (count == 0) return;
    uint64_t k = threads != 0 ? threads : uint64_t{1} + GetSpareCores();
    k = std::min<uint64_t>(std::max<uint64_t>(k, 1), count);
    if (k == 1) {
        RunRange(work, 0, count);
        return;
    }
    // The chunks share the calling thread's core and its spare ones; what they start themselves takes
    // only their shares.
    const uint32_t spare = tmsysthread_spare_cores::Share(k);
    const uint64_t chunk = count / k;
    // Chunks are ranges in ascending order, so their error lines joined in chunk order are in index order
    // whatever k is.
    const tmsyslog_capture::link capture = tmsyslog_capture::Current();
    tmlist<tmlist<tmstring8>> lines;
    lines.Resize(capture ? k : 1);
    const auto lines_of = [&](uint64_t i) -> tmlist<tmstring8>& { return lines[capture ? i : 0]; };

    // Started chunks are joined before this function leaves, also when the caller's own chunk throws; the
    // chunks' lines then join the capture.
    tmlist<chunk_thread> started;
    started.Resize(k - 1);
    struct joiner {
        tmlist<chunk_thread>& chunks;
        const tmsyslog_capture::link& capture;
        tmlist<tmlist<tmstring8>>& lines;
        ~joiner() {
            for (chunk_thread& c : chunks) {
                if (c.thread.joinable()) c.thread.join();
            }
            if (!capture) return;
            for (tmlist<tmstring8>& chunk_lines : lines)
                tmsyslog_capture::Append(capture, std::move(chunk_lines));
        }
    } join_all{started, capture, lines};

    const bool capturing = capture != nullptr;
    const bool held = tmsyslog_capture::IsHeld(capture);
    // The chunks' reads go to the read observer current where the loop began, in no particular order.
    const tmsysfile_read_observer::link reads = tmsysfile_read_observer::Current();
    for (uint64_t i = 0; i + 1 < k; ++i) {
        chunk_thread& c = started[i];
        tmlist<tmstring8>& chunk_lines = lines_of(i);
        try {
            c.thread = std::thread([&c, &chunk_lines, capturing, held, reads, spare, copy = body(work),
                                    first = i * chunk, end = (i + 1) * chunk] {
                try {
                    const tmsysfile_read_observer::relay relay(reads);
                    const tmsysthread_spare_cores share(spare);
                    RunChunk(copy, first, end, capturing, held, chunk_lines);
                } catch (...) {
                    c.failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            tmsyslog::Print(tmsyslog_level::kError, "tp",
                            "(cannot start a parallel-for thread, its chunk runs on the caller)\n", {});
            RunChunk(work, i * chunk, (i + 1) * chunk, capturing, held, chunk_lines);
        }
    }
    {
        const tmsysthread_spare_cores share(spare);
        RunChunk(work, (k - 1) * chunk, count, capturing, held, lines_of(k - 1));
    }

    for (chunk_thread& c : started) {
        if (c.thread.joinable()) c.thread.join();
    }
    for (chunk_thread& c : started) {
        if (c.failure) std::rethrow_exception(c.failure);
    }
}
