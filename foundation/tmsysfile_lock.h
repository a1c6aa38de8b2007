#pragma once
// tmsysfile_folder_lock: one process's hold on a folder, so that two processes that take it never write
// the folder at once. The hold is an advisory lock (flock on POSIX) on a hidden file of the folder (the
// name is the caller's), made empty when missing and left in place afterwards: while the lock is held the
// file names the holder ("<process id> <host>\n"), so that a process turned away can say by whom, and it
// is emptied again when the holder lets go. The system lets go of a lock when its process ends, however it
// ends (a killed process included), so no run leaves a folder locked.
//
//   tmsysfile_folder_lock lock;
//   switch (lock.Acquire(folder, u".app.lock")) {
//       case tmsysfile_folder_lock::kHeld: tmsysfile::RemoveStaleTemporaries(folder); break;  // no other
//       writer case tmsysfile_folder_lock::kBusy: ...lock.Holder()...; break;  // "process 4711 on host
//       'build1'" default: ...tmsysfile::LastErrorText()...;  // not locked: the file system or the folder
//       refuses
//   }
//
// What it covers: processes that take the lock of the same folder, on this host, and on other hosts where
// the file system passes locks on between them (a local file system, NFS with its lock service). A file
// system that takes locks without passing them on (NFS mounted with "nolock" or "local_lock", some network
// and FUSE file systems) lets two hosts hold one folder at once, and nothing here can tell. Within one
// process, two locks of one folder keep each other out as two processes do. Folders inside a locked
// folder are not locked by it. Threads: an object is used by one thread at a time; separate objects
// anywhere.

#include <cstdint>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"

class tmsysfile_folder_lock {
public:
    enum outcome : uint8_t {
        kHeld,         // this object holds the folder
        kBusy,         // another holds it (Holder names it when it could be read)
        kUnsupported,  // the folder's file system does not lock files
        kFailed,       // the lock file cannot be made or opened (tmsysfile::LastError says why)
    };

    tmsysfile_folder_lock() = default;
    tmsysfile_folder_lock(const tmsysfile_folder_lock&) = delete;
    tmsysfile_folder_lock& operator=(const tmsysfile_folder_lock&) = delete;
    tmsysfile_folder_lock(tmsysfile_folder_lock&& other) noexcept;
    tmsysfile_folder_lock& operator=(tmsysfile_folder_lock&& other) noexcept;
    ~tmsysfile_folder_lock() { Release(); }

    // Takes the lock of the existing folder without waiting: opens (making it when missing) the file
    // `name` in the folder and locks it; held, this process's id and host are written into it. A lock held
    // already is let go first.
    outcome Acquire(const tmfilename& folder, std::u16string_view name);
    // Lets go of the lock (the file emptied first); nothing when none is held.
    void Release();

    bool IsHeld() const { return handle_ >= 0; }
    // The folder of the last Acquire, as given.
    const tmfilename& Folder() const { return folder_; }
    // After kBusy: the holder as its lock file names it ("process 4711 on host 'build1'"); empty when the
    // file names none (it is just being taken or let go, or was not written by this layer).
    const tmstring8& Holder() const { return holder_; }

    // The holder text of lock file content ("<process id> <host>\n"); empty for anything else. The content
    // is read from a file any process may write, so it is checked: digits, one blank, a host name of
    // visible ASCII characters, an optional line end, nothing more.
    static tmstring8 HolderOf(std::string_view content);

private:
    int64_t handle_ = -1;
    bool writable_ = false;
    tmfilename folder_;
    tmstring8 holder_;
};
