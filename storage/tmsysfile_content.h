#pragma once
// tmsysfile_content: a file's content identity (the stat data the system gave when the content was read,
// and the digest of the bytes), and whether a path still holds that content, by git's stat rule: stat data
// equal to the ones kept, and taken long enough before the content was read that no change could hide in
// the same clock step, tell "the same" without reading a byte; any difference in size, either time, the
// inode or the device leads to the digest, which decides. On a file system whose stat data do not stand for
// content (FAT, exFAT, FUSE: tmsysfile_file_system.h) the digest always decides. So a tool that puts a file's
// size and time back (touch -r, cp -p, rsync -t, tar) cannot hide an edit (the change time and the inode give
// it away), and a `touch` or a copy of the same bytes is found to be the same content at the cost of one
// digest.
//
//   tmsysfile_content seen;
//   if (!TmContentOf(path, seen)) ...;                   // stat data, digest, time of the read
//   ...later:
//   tmsysfile_content now;
//   switch (TmContentMatch(path, seen, &now)) {         // kSame: nothing read; kSameContent: now is fresh
//       ...
//   }
//
// One identity for everything the program keeps of a file between runs: a commit journal's targets, a
// conversion's inputs and outputs. Values are plain data; the functions are safe on any thread.

#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmsysfile.h"
#include "storage/tmdigest.h"

class tmsysfile_folder;

struct tmsysfile_content {
    tmsysfile_stat stat;  // as the system told it just before the content was read
    tmdigest digest;      // of the content
    // When the content was read, on the file system's clock (tmsysfile_file_system::Now), which its times
    // are compared with.
    int64_t read_ns = 0;

    bool operator==(const tmsysfile_content&) const = default;

    // True when a change made right after the stat data were taken could have left them as they are: a
    // time within kRacyNs of the read (file systems keep times in steps, FAT's of two seconds).
    bool Racy() const;
    static constexpr int64_t kRacyNs = 2'000'000'000;
};

// The content identity of the regular file at path now (links followed): its stat data, its digest and the
// time of the read. False (the file layer's last error set) when it cannot be read, or EAGAIN when it changed
// while it was read.
bool TmContentOf(const tmfilename& path, tmsysfile_content& content);

enum class tmsysfile_content_match : uint8_t {
    kSame,         // the stat data are the kept ones and not racy: the file was not read
    kSameContent,  // the stat data differ (or were racy) but the digest is the kept one
    kChanged,      // another content (or the file changed while it was read)
    kMissing,      // no regular file there, or it cannot be read
};

// Whether path holds known's content now (see above). now, when given, receives the file's identity now
// where it was read (kSameContent, kChanged), else known's (kSame), else nothing (kMissing).
tmsysfile_content_match TmContentMatch(const tmfilename& path, const tmsysfile_content& known,
                                       tmsysfile_content* now = nullptr);

// The same for the regular file `name` of an open folder (storage/tmsysfile_folder.h), reached through it: a
// link there is not followed (it is no regular file: kMissing).
bool TmContentOf(const tmsysfile_folder& folder, const tmfilename& name, tmsysfile_content& content);
tmsysfile_content_match TmContentMatch(const tmsysfile_folder& folder, const tmfilename& name,
                                       const tmsysfile_content& known, tmsysfile_content* now = nullptr);
