#pragma once
// The operating-system side of the storage layer: commit journals (tmsysfile_write_group.h) and folder
// locks (tmsysfile_lock.h). tmsysfile_storage_posix.cpp implements them on POSIX beside the file layer's
// own calls (foundation/tmsysfile_platform.h), whose rules they follow: paths checked and converted once,
// every failure sets the calling thread's last error to the system's reason. Only the storage layer's own
// code includes this header.

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile_platform.h"

namespace tmsysfile_platform {

// --- Commit journals (tmsysfile_write_group.h) ---

// Writes the bytes into a new journal file of the folder, on the disk before it is given its journal name
// (so that a file of that name always holds all of them); path receives it. False, nothing left, when it
// cannot be written.
bool WriteJournal(const tmfilename& folder, std::span<const uint8_t> bytes, tmfilename& path);
// The names (no folder) of the journals in the folder, sorted by code unit; false when it cannot be read.
bool ListJournals(const tmfilename& folder, tmlist<tmfilename>& names);

// --- Folder locks (tmsysfile_lock.h) ---

// What an attempt to lock a folder gave.
enum class lock_result : uint8_t {
    kLocked,       // this process holds the lock now
    kBusy,         // another open of the folder holds it (another process, or this one through another open)
    kUnsupported,  // the file system does not lock (folders)
    kFailed,       // the folder cannot be opened, or this process cannot write it (the thread's last error)
};

// Opens the folder itself (no file is made in it), checks that this process may make and remove files in
// it, and takes an exclusive advisory lock on it without waiting. On kLocked, handle receives the open
// folder, which holds the lock until UnlockFolder or until the process ends, however it ends; on kBusy,
// holder receives the holder's process id where the system lists it (0 where it does not). The lock does
// not pass to programs the process starts.
lock_result LockFolder(const tmfilename& path, int64_t& handle, uint64_t& holder);
// Releases the lock and closes the folder.
void UnlockFolder(int64_t handle);
// The process that holds a lock on the file (device, inode) as the system's lock list says ("/proc/locks"
// on Linux: "<n>: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF", numbers of the device in
// hex); 0 when the list names none.
uint64_t LockHolderIn(std::string_view locks, const tmsysfile_identity& file);
// Removes the lock file a run of an earlier version left at path: only a regular file that no process
// holds a lock on (it is locked for the moment of its removal) and that is empty or names a holder
// ("<digits> <host>"). True when it went.
bool RemoveIdleLockFile(const tmfilename& path);
// The name of the host this process runs on (empty when the system gives none).
tmstring8 HostName();

}  // namespace tmsysfile_platform
