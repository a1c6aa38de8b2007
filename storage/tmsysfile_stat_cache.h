#pragma once
// tmsysfile_stat_cache: what this machine knows of the contents of files, so that a file whose content a
// record names (by its digest) is found the same by its stat data alone, without a byte read, as git's index
// knows its objects' files. For each file, by its absolute path (tmsysfile::LexicalPath), it keeps the
// content identity (storage/tmsysfile_content.h) the file had when it was last read or written: the stat
// data the system gave then, the digest of the bytes and when they were read. Stat data are the machine's
// (device, inode, times), content is the file's: records hold digests, the cache the stat data that stand
// for them here. It lives beside the run's log, outside every delivered folder.
//
//   tmsysfile_stat_cache cache;
//   cache.Load(cache_path);                    // a missing or damaged cache is an empty one
//   tmdigest digest;
//   int64_t size = 0;
//   if (cache.ContentOf(path, digest, size) && digest == recorded) ...   // stat first, digest on doubt
//   cache.Note(path, content);                 // what a conversion read, with its stat data
//   cache.ConfirmRacy();                       // before the save: what aged enough is digested again
//   cache.Save(cache_path);
//
// The rule (git's): a path whose stat data are those kept, and were taken long enough before the content
// was read that no change could hide in the same clock step (tmsysfile_content::Racy), holds the kept
// content; any difference in size, either time, the inode or the device leads to the digest, which decides
// and refreshes the entry, so that a `touch` costs one digest and the next run reads nothing. A missing
// entry costs one digest, never more. Within one cache object's life a path is looked at once: the files a
// run reads and writes stay as they are while it runs, but for those it writes itself (NoteWritten). Times
// are the file systems' own (tmsysfile_file_system.h): when a content was read is taken on the clock of the
// file system that holds it, learnt from the files this process wrote there; and on a file system whose stat
// data do not stand for content (FAT, exFAT, FUSE, read-only images and overlays over them) the digest
// decides every time. The mount that holds the file is part of its stat data (tmsysfile_stat::mount): an
// image mounted again is digested, whatever its device, inodes and times say.
//
// File form (the cache is outside input: whatever a crash or a person left is read as such, and a cache
// that fails any check is an empty one): "tarmacker stat cache 2\n", the entry count (u64), then per entry
// the path's length (u32) and UTF-8 bytes, device, inode, size, modified_ns, changed_ns, read_ns (u64 each),
// the digest (high, low) and the mount (u64), all little-endian; last the XXH3-128 digest (high, low) of
// every byte before. The form of earlier versions ("tarmacker stat cache 1\n", no mount) still loads: its
// entries hold no mount, so each file is digested once, and the cache is saved in the form above.
//
// Threads: any; it keeps its own lock, and digests are made outside it.

#include <cstdint>
#include <memory>
#include <span>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "storage/tmdigest.h"
#include "storage/tmsysfile_content.h"

class tmsysfile_stat_cache {
public:
    tmsysfile_stat_cache();
    ~tmsysfile_stat_cache();
    tmsysfile_stat_cache(const tmsysfile_stat_cache&) = delete;
    tmsysfile_stat_cache& operator=(const tmsysfile_stat_cache&) = delete;

    // Replaces the entries with those of the cache file at path. False when there is none (why stays empty)
    // or it fails a check (why says which, in words that follow the file's name): the cache is then empty.
    // A file that another user than this process's and root owns, or one reached through such a user's
    // link, is not read (why says whose it is): its entries would be that user's word on this user's files.
    bool Load(const tmfilename& path, tmstring8* why = nullptr);
    // The same over the bytes of a cache file.
    bool LoadFromBytes(std::span<const uint8_t> bytes, tmstring8* why = nullptr);
    // Writes the entries this object looked at or was told of, and those it loaded of files that still hold
    // their kept stat data, whole (a temporary file renamed into place; the same bytes leave the file as it
    // is); a cache that learnt nothing since it was loaded writes nothing. False, the file layer's last error
    // set, when it cannot be written.
    bool Save(const tmfilename& path) const;
    // The bytes Save writes.
    tmbytes ToBytes() const;

    // The digest and size of the content of the regular file at path now, by the rule above. False when
    // there is no regular file or it cannot be read (the file layer's last error set).
    bool ContentOf(const tmfilename& path, tmdigest& digest, int64_t& size);
    // Keeps what a read found of the file at path (its stat data when it was opened, its digest, when).
    void Note(const tmfilename& path, const tmsysfile_content& content);
    // Keeps that the file at path, just written by this process, holds the content of digest, whose bytes
    // were read (digested) at digested_ns (tmsysfile::NowNs): its stat data are taken now, and tell the
    // file system's clock. The entry stays racy until a ConfirmRacy or a later look digests the file again.
    void NoteWritten(const tmfilename& path, const tmdigest& digest, int64_t digested_ns);
    // Digests again every file this object looked at or was told of whose entry is racy but whose times now
    // lie further back than tmsysfile_content::kRacyNs on its file system's clock, so that the next run
    // trusts its stat data. Returns how many were digested.
    uint64_t ConfirmRacy();

    uint64_t Count() const;

    // Files and bytes every cache of the process digested, for tests and benchmarks that count what a run
    // read.
    struct digests {
        uint64_t files = 0;
        uint64_t bytes = 0;
    };
    static digests Digested();

private:
    struct state;
    std::unique_ptr<state> state_;
};
