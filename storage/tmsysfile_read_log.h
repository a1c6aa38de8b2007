#pragma once
// tmsysfile_read_log: what one piece of work read through the file layer, gathered by the layer itself as
// the work reads, so that an output can remember exactly what it was made from (as a build tool's log of
// the files a command read) and a later run can tell whether any of it changed. Nothing is listed by hand:
// whatever the work reads, looks at or searches while a log is current is in it.
//
//   tmsysfile_read_log log;                        // current on this thread from now on
//   ConvertOne(job);                               // reads files as usual
//   const tmlist<tmsysfile_read> reads = log.Take();
//   ...later, another run:
//   tmsysfile_read_check check;
//   if (check.Unchanged(reads[i], recorded_at)) ...
//
// What is noted, one entry per thing (the same read twice is one entry):
//   - a file whose content was read (ReadFile, ReadFileWithin, the source of CopyFile): its size, the stat
//     data the system gave when it was opened and when that was, and the digest of its whole content (a
//     file read in part is digested whole when the log is taken);
//   - a path looked at without its content (GetFileSize, GetFileTime, Exists, IsFolder, a file that could
//     not be opened): whether it is a file (and its size), a folder or missing;
//   - a listing (ListFiles, ListFilesRecursive, Exists with a pattern): the folder, the pattern and the
//     names found (a walk's as paths below the folder) with their digest;
//   - a name resolved without regard to case (ResolveNoCase): the folder, the name and the path found.
// The temporary files of whole-file writes and write groups are never noted.
//
// The log is the file layer's read observer (foundation/tmsysfile_read_observer.h) while it is current. Work
// that runs on other threads for the logging one keeps noting into its log: the thread pool and
// parallel-for hand the current observer on, as they hand on a log capture (tmsyslog_capture.h). Logs nest:
// the innermost current log notes, and when it ends everything it noted joins the log that was current when
// it began (so that a part of a work, one image's conversion, can learn what it read, and the whole work
// still sees it).
//
// Threads: a log belongs to the thread that made it (made and ended there, in nested order); entries may
// arrive from any thread the log was handed to; Take is called by the owner after the work it handed on has
// ended.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsysfile_read_observer.h"
#include "storage/tmdigest.h"

class tmsysfile_stat_cache;

// One thing a work read (see above).
struct tmsysfile_read {
    enum class kind : uint8_t {
        kFile,     // content read: path, size, stat data, digest
        kEntry,    // looked at: path, size (or kMissing, kFolder, kOther)
        kListing,  // searched: path (the folder), name (the pattern), digest of the names found
        kResolved  // a name resolved: path (the folder), name, found below it (empty: nothing matched)
    };
    // size of an entry that is no file.
    static constexpr int64_t kMissing = -1;
    static constexpr int64_t kFolder = -2;
    static constexpr int64_t kOther = -3;

    kind what = kind::kFile;
    tmfilename path;
    tmfilename name;
    tmfilename found;
    int64_t size = kMissing;
    int32_t depth = -1;  // kListing: -1 a folder's own listing (ListFiles), else a walk that many levels deep
    // kFile: the stat data when it was opened and when that was, on the file system's clock
    // (tmsysfile_file_system.h): the machine's, for a stat cache (tmsysfile_stat_cache.h), never for a record
    // that travels.
    tmsysfile_stat stat;
    int64_t read_ns = 0;
    tmdigest digest;           // kFile: of the content (zero with digest_known false); kListing: of the names
    bool digest_known = true;  // false: the file changed while it was read; it never counts as unchanged
    tmlist<tmfilename> names;  // kListing: the names found, in the listing's order (a walk's below path)

    // The order of a log's entries: by kind, path, name, depth.
    static int Compare(const tmsysfile_read& a, const tmsysfile_read& b);
};

class tmsysfile_read_log {
public:
    struct sink;

    // Notes the calling thread's reads from now on; what it notes joins the log current before when it ends.
    tmsysfile_read_log();
    ~tmsysfile_read_log();
    tmsysfile_read_log(const tmsysfile_read_log&) = delete;
    tmsysfile_read_log& operator=(const tmsysfile_read_log&) = delete;

    // Everything noted so far, in Compare order, one entry per thing; files read in part are digested now.
    // The log keeps its entries (they still join the outer log when it ends).
    tmlist<tmsysfile_read> Take() const;

    // Things read before, noted again as they were then into the log current on the calling thread (none:
    // nothing happens): for a cache that hands out what an earlier read gave, so that every user's log holds
    // what it was made from whichever user read it first.
    static void NoteAgain(const tmlist<tmsysfile_read>& reads);

private:
    std::shared_ptr<sink> own_;
    std::shared_ptr<sink> outer_;  // the log current when this one began; null for none
    std::shared_ptr<tmsysfile_read_observer> previous_;
};

// What became of a thing a log noted (tmsysfile_read_check::Change).
enum class tmsysfile_read_change : uint8_t {
    kNone,      // it reads the same
    kChanged,   // a file of other content, a path of another kind or size, a name resolved elsewhere
    kAppeared,  // a file (or folder) is there that was not: a path looked at, a name of a listing or resolved
    kWent,      // a file (or folder) is gone that was there
};

// Tells whether what a log noted is still so. Files are judged by a stat cache (tmsysfile_stat_cache.h):
// their stat data first, their digest where these moved or are in doubt. Each path looked at, listing and
// name resolved is looked at once per check object, so one object serves a whole run's checks (the files and
// folders a run reads stay as they are while it runs). Any thread (it holds its own lock).
class tmsysfile_read_check {
public:
    // cache: where stat data are kept between runs (null: the check keeps its own, for its life).
    explicit tmsysfile_read_check(tmsysfile_stat_cache* cache = nullptr);
    ~tmsysfile_read_check();
    tmsysfile_read_check(const tmsysfile_read_check&) = delete;
    tmsysfile_read_check& operator=(const tmsysfile_read_check&) = delete;

    // What became of the thing: a file of the same content (size and digest), a path in the same state, a
    // listing of the same names, a name resolved to the same path, or else how it differs; which, when given,
    // receives the file that changed, appeared or went (for a listing: the first name that came or went).
    tmsysfile_read_change Change(const tmsysfile_read& read, tmfilename* which = nullptr);
    bool Unchanged(const tmsysfile_read& read) { return Change(read) == tmsysfile_read_change::kNone; }

    // The stat cache the check judges files by.
    tmsysfile_stat_cache& Cache();

private:
    struct cache;
    std::unique_ptr<cache> cache_;
};
