#pragma once
// tmsysfile_read_observer: who listens to what the file layer reads on the calling thread. The layer itself
// tells the current observer (tmsysfile_read_notes below) of every file whose content it reads, every path
// it looks at, every listing it makes and every name it resolves, so that whoever keeps a record of what a
// piece of work read (storage/tmsysfile_read_log.h) never depends on a hand-kept list of inputs.
//
//   auto observer = std::make_shared<my_observer>();     // a tmsysfile_read_observer
//   const tmsysfile_read_observer::relay current(observer);
//   tmsysfile::ReadFile(path, bytes);                     // observer->File(path, ...)
//
// Work handed to other threads keeps telling the observer of the thread that handed it on: the thread pool
// and parallel-for (tmsysthread_pool.h, tmsysthread_parallel_for.h) take the current observer with the work
// and make it current where the work runs, as they do with a log capture.
//
// Threads: the current observer is the calling thread's own; an observer's calls arrive on every thread it
// was handed to, so it keeps its own lock.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmsysfile.h"

// A file whose content the layer read: what the system told of it when it was opened and what was read.
struct tmsysfile_file_read {
    tmsysfile_stat stat;             // as the system told it when the file was opened, before a byte was read
    int64_t read_ns = 0;             // when that was (tmsysfile::NowNs)
    std::span<const uint8_t> bytes;  // what was read (empty for a read that failed or a copy)
    bool whole = false;              // bytes is the file's whole content
};

class tmsysfile_read_observer {
public:
    // A shared reference to an observer, for handing work on to other threads; null for none.
    using link = std::shared_ptr<tmsysfile_read_observer>;

    virtual ~tmsysfile_read_observer() = default;

    // Content of a file read (see tmsysfile_file_read).
    virtual void File(const tmfilename& path, const tmsysfile_file_read& read) = 0;
    // A path looked at without its content.
    virtual void Entry(const tmfilename& path) = 0;
    // A search of folder for pattern (depth: -1 the folder alone, as ListFiles; else as ListFilesRecursive)
    // and the names or paths it gave.
    virtual void Listing(const tmfilename& folder, std::u16string_view pattern, int32_t depth,
                         const tmlist<tmfilename>& names) = 0;
    // A name resolved in folder to found (empty: none).
    virtual void Resolved(const tmfilename& folder, std::u16string_view name, const tmfilename& found) = 0;

    // The observer current on the calling thread, or null.
    static link Current();
    // Makes target current on the calling thread and gives the one that was current.
    static link Exchange(link target);

    // Makes an observer current on the calling thread for its life (the thread that runs work handed on),
    // then puts back the one that was current.
    class relay {
    public:
        explicit relay(link target) : previous_(Exchange(std::move(target))) {}
        ~relay() { Exchange(std::move(previous_)); }
        relay(const relay&) = delete;
        relay& operator=(const relay&) = delete;

    private:
        link previous_;
    };
};

// What the file layer (tmsysfile.cpp) tells the current observer: each does nothing when none is current.
// Any thread.
namespace tmsysfile_read_notes {
void File(const tmfilename& path, const tmsysfile_file_read& read);
void Entry(const tmfilename& path);
void Listing(const tmfilename& folder, std::u16string_view pattern, int32_t depth,
             const tmlist<tmfilename>& names);
void Resolved(const tmfilename& folder, std::u16string_view name, const tmfilename& found);
// True when an observer is current on the calling thread.
bool Active();
}  // namespace tmsysfile_read_notes
