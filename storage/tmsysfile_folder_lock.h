#pragma once
// tmsysfile_folder_lock: one process's hold on a folder, so that two processes that take it never write
// the folder at once. The hold is an advisory lock (flock on POSIX) on the folder itself, taken through a
// descriptor of the folder: nothing is made in the folder, so a folder that is handed on (uploaded,
// synced) carries nothing of the lock. The system lets go of a lock when its process ends, however it ends
// (a killed process included), so no process leaves a folder locked. A process turned away learns who
// holds the folder where the system lists its locks (Linux: "/proc/locks", which names the holder's
// process by the folder's device and inode).
//
//   tmsysfile_folder_lock lock;
//   const tmsysfile_folder_lock::outcome taken = lock.Acquire(folder);
//   if (taken == tmsysfile_folder_lock::kHeld) {
//       tmsysfile::RemoveStaleTemporaries(folder);  // no other writer: what is there, ended runs left
//   } else if (taken == tmsysfile_folder_lock::kBusy) {
//       // another process holds it: lock.Holder() is "process 4711 on host 'build1'" or empty
//   } else {
//       // not locked: tmsysfile::LastErrorText() says why ("Permission denied")
//   }
//
// A lock is taken to write the folder: a folder this process cannot open, or may not make and remove files
// in, is refused with the system's reason ("Permission denied", "Read-only file system").
//
// What it covers: processes that take the lock of the same folder, on this host, and on other hosts where
// the file system passes locks on between them (a local file system, NFS with its lock service). A file
// system that takes locks without passing them on (NFS mounted with "nolock" or "local_lock", some network
// and FUSE file systems) lets two hosts hold one folder at once, and nothing here can tell. Within one
// process, two locks of one folder keep each other out as two processes do. Folders inside a locked folder
// are not locked by it. Threads: an object is used by one thread at a time; separate objects anywhere.

#include <cstdint>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"

class tmsysfile_folder_lock {
public:
    enum outcome : uint8_t {
        kHeld,         // this object holds the folder
        kBusy,         // another holds it (Holder names it where the system lists it)
        kUnsupported,  // the folder's file system does not lock folders
        kFailed,       // the folder cannot be opened or written (tmsysfile::LastError says why)
    };

    tmsysfile_folder_lock() = default;
    tmsysfile_folder_lock(const tmsysfile_folder_lock&) = delete;
    tmsysfile_folder_lock& operator=(const tmsysfile_folder_lock&) = delete;
    tmsysfile_folder_lock(tmsysfile_folder_lock&& other) noexcept;
    tmsysfile_folder_lock& operator=(tmsysfile_folder_lock&& other) noexcept;
    ~tmsysfile_folder_lock() { Release(); }

    // Takes the lock of the existing folder without waiting. A lock held already is let go first.
    outcome Acquire(const tmfilename& folder);
    // Lets go of the lock; nothing when none is held.
    void Release();

    bool IsHeld() const { return handle_ >= 0; }
    // The folder of the last Acquire, as given.
    const tmfilename& Folder() const { return folder_; }
    // After kBusy: the holder, "process 4711 on host 'build1'" (the system lists the locks of this host's
    // processes only); empty when the system names none.
    const tmstring8& Holder() const { return holder_; }

    // The process that holds a lock on the file of that identity in the system's lock list (the text of
    // "/proc/locks"); 0 when the list names none. The list's lines are checked field by field.
    static uint64_t HolderInLockList(std::string_view list, const tmsysfile_identity& file);
    // What RemoveIdleLockFile found.
    enum earlier_lock : uint8_t {
        kNoLockFile,   // there is none
        kRemoved,      // it was idle and went
        kHeldByARun,   // a live process holds it: a run of the earlier version writes the folder
        kNotALockFile  // a file of that name that is no such lock file (a link, a folder, other content,
                       // another user's)
    };
    // Removes the lock file "<folder>/<name>" that a run of an earlier version of a program left, when it is
    // a regular file of this process's user (or root) that no process holds a lock on (it is locked for the
    // moment of its removal) and that is empty or names a holder ("<digits> <host>"): a file of the program's
    // own that holds nothing. When a process holds it, holder (when given) receives "process 4711 on host
    // 'build1'" where the system names it, else an empty text.
    static earlier_lock RemoveIdleLockFile(const tmfilename& folder, std::u16string_view name,
                                           tmstring8* holder = nullptr);

private:
    int64_t handle_ = -1;
    tmfilename folder_;
    tmstring8 holder_;
};
