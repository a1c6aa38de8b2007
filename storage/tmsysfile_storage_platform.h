#pragma once
// The operating-system side of the storage layer: folders reached by descriptor (tmsysfile_folder.h),
// commit journals (tmsysfile_write_group.h) and folder locks (tmsysfile_folder_lock.h).
// tmsysfile_storage_posix.cpp implements them on POSIX beside the file layer's own calls
// (foundation/tmsysfile_platform.h), whose rules they follow: paths checked and converted once, every failure
// sets the calling thread's last error to the system's reason. Only the storage layer's own code (and its
// tests) includes this header.

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile_platform.h"

namespace tmsysfile_platform {

// --- Folders reached by descriptor (tmsysfile_folder.h) ---
//
// A handle is an open folder (or file) of this process, -1 for none. A name is one entry of a folder: no
// separator, not empty, "." or "..", refused (EINVAL) otherwise; a link that is the name itself is never
// followed (the entry is the link), so that no name leads out of its folder.

// Opens the folder at path, links on the way followed; -1 (the last error set) when it is no folder or
// cannot be opened.
int64_t OpenFolderPath(const tmfilename& path);
// Opens the folder `name` of the folder. follow: a link there is followed (link tells whether it was one);
// else a link fails with ELOOP. -1 (the last error set) when it is no folder or cannot be opened.
int64_t OpenFolderIn(int64_t folder, const tmfilename& name, bool follow, bool* link = nullptr);
void CloseHandle(int64_t handle);
// A second handle of the same open folder or file; -1 (the last error set) when none can be made.
int64_t DuplicateHandle(int64_t handle);
// The identity and stat data of an open folder or file; owner, when given, receives its owner's user id.
bool StatOfHandle(int64_t handle, tmsysfile_stat& stat, uint64_t* owner = nullptr);
// A path that reaches the open folder itself, whatever is renamed or linked in its place meanwhile, for code
// that takes paths ("/proc/self/fd/<n>/" on Linux, '/' last); it holds while the handle is open. Empty where
// the system gives none.
tmfilename PathOfHandle(int64_t folder);
// What the name of the folder is, without following a link (a link is kOther); stat receives its stat
// data where it exists, owner (when given) its owner's user id. kMissing also when it cannot be looked at;
// missing_error then receives the reason.
entry_kind StatIn(int64_t folder, const tmfilename& name, tmsysfile_stat& stat, int* missing_error = nullptr,
                  uint64_t* owner = nullptr);
// Opens the regular file `name` of the folder for reading (a link is not followed: ELOOP); -1 (the last
// error set) otherwise.
int64_t OpenFileIn(int64_t folder, const tmfilename& name);
// Reads up to n bytes at the file's position; got receives how many (0 at its end).
bool ReadHandle(int64_t file, uint8_t* bytes, uint64_t n, uint64_t& got);
// Renames from (of from_folder) to to (of to_folder): replace, a file of that name is replaced; else the
// rename fails with EEXIST when there is one (in one step where the file system can refuse to replace, or
// has hard links; on one with neither, such as fusefat, the name is looked at first).
bool RenameIn(int64_t from_folder, const tmfilename& from, int64_t to_folder, const tmfilename& to,
              bool replace);
// Exchanges two entries of the folder in one step.
exchange_result ExchangeIn(int64_t folder, const tmfilename& a, const tmfilename& b);
// Makes link a second name of existing (a hard link), both of the folder.
bool LinkIn(int64_t folder, const tmfilename& existing, const tmfilename& link);
// True for the error of a hard link that the file system does not make (it has none, or not there).
bool NoHardLinks(int error);
// Copies the regular file from into a new file to of the folder (its permissions and modification time
// too), on the disk before it returns when sync; nothing left when it fails.
bool CopyIn(int64_t folder, const tmfilename& from, const tmfilename& to, bool sync);
// The names of the folder's entries that are folders (a link not followed) and of those that are links,
// each sorted by code unit; false (the last error set) when it cannot be read.
bool ListFoldersIn(int64_t folder, tmlist<tmfilename>& folders, tmlist<tmfilename>& links);
// Removes a file or link of the folder (never a folder); true when nothing of that name is left, or with
// found, only when this call removed it (ENOENT when nothing of that name was there).
bool RemoveIn(int64_t folder, const tmfilename& name, bool found = false);
// Removes the folder `name` of the folder when it is empty and is the folder of the identity (a link of
// that name is not followed); false (the last error set) otherwise.
bool RemoveEmptyFolderIn(int64_t folder, const tmfilename& name, const tmsysfile_identity& identity);
// Creates a new, empty file of the folder under a temporary name of the whole-file writes
// (".tm-<process>-<n>.tmp") and gives its name; false (the last error set) when none can be made.
bool CreateTemporaryIn(int64_t folder, tmfilename& name);
// A temporary name of the whole-file writes that no entry of the folder has, without making a file of it.
tmfilename FreeTemporaryNameIn(int64_t folder);
// Writes what was written to the open folder or file to the disk.
bool SyncHandle(int64_t handle);
// The same for the file `name` of the folder.
bool SyncFileIn(int64_t folder, const tmfilename& name);
// Writes the bytes into the file name of the folder: into a temporary file first, on the disk, then renamed
// to the name (replace: over a file of that name; else EEXIST when the name is taken), so that a file of
// that name always holds all of them. fault_target, when not empty, is what the write-fault seam
// (InjectedWriteFault) is asked about before the rename. Nothing is left when it fails.
bool WriteFileIn(int64_t folder, const tmfilename& name, std::span<const uint8_t> bytes, bool replace,
                 const tmfilename& fault_target);
// A name ".tm-<process>-<n><end>" with the process's next number (shared with the temporary files).
tmfilename NextNumberedName(std::string_view end);

// --- Commit journals (tmsysfile_write_group.h) ---

// The names (no folder) of the journals in the folder, sorted by code unit; false when it cannot be read.
bool ListJournals(const tmfilename& folder, tmlist<tmfilename>& names);

// --- Folder locks (tmsysfile_folder_lock.h) ---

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
// What became of the lock file of an earlier version (RemoveIdleLockFile).
enum class lock_file_result : uint8_t { kNone, kRemoved, kHeld, kKept };
// Removes the lock file a run of an earlier version left at path: only a regular file of this process's
// user (or root) that no process holds a lock on (it is locked for the moment of its removal) and that is
// empty or names a holder ("<digits> <host>"). kHeld when a process holds a lock on it (holder receives that
// process where the system's lock list names it, else 0); kNone when there is no such file; kKept for
// anything else.
lock_file_result RemoveIdleLockFile(const tmfilename& path, uint64_t& holder);
// The name of the host this process runs on (empty when the system gives none).
tmstring8 HostName();

// --- The writer of a journal (tmsysfile_journal_form.h) ---

// This process as a journal names its writer: its host's name, the machine's id ("/etc/machine-id"), the
// id of the system's boot ("/proc/sys/kernel/random/boot_id"), each empty where the system gives none and
// with any byte that is not printable ASCII or is a blank as '?'; its process id (as its own PID namespace
// numbers it) and its start time in the system's clock ticks since boot (0 where the system does not tell
// it); its PID namespace ("/proc/self/ns/pid": device and inode, 0 0 where the system does not tell); and
// the program it runs: its executable's device and inode ("/proc/self/exe", 0 0 where unknown) and the
// command name the system lists for it (as the host's name is kept; empty where unknown). lists_own: the
// process list this process reads ("/proc") is of its own PID namespace, so that a process id of that
// namespace can be looked up there.
struct process_writer {
    tmstring8 host;
    tmstring8 machine;
    tmstring8 boot;
    uint64_t process = 0;
    uint64_t start = 0;
    tmsysfile_identity space;
    tmsysfile_identity program;
    tmstring8 command;
    bool lists_own = false;
};
// Taken once per process (again in a child of a fork).
const process_writer& ThisProcessWriter();
// Whether the process of this host, boot and PID namespace with that id, started at start (ticks since
// boot), still runs the program named (its executable's identity, its command name; 0 0 and empty where the
// journal names none). kEnded when there is no such process, it has ended (a zombie), its id belongs to a
// process started at another time, or it runs another program (another executable, another command name, or
// none: a thread of the kernel); kRunning when it runs the program named; kUnknown when the system does not
// tell (no process list) or the program named cannot be compared (none named, and its executable cannot
// be looked at).
enum class process_state : uint8_t { kRunning, kEnded, kUnknown };
process_state ProcessState(uint64_t process, uint64_t start, const tmsysfile_identity& program,
                           std::string_view command);

// --- File systems (tmsysfile_file_system.h) ---

// The kind of the file system that holds path (statfs's f_type on Linux: 0x4d44 for FAT, 0x2011bab0 for
// exFAT, 0x65735546 for FUSE); false (the last error set) when it cannot be told.
bool FileSystemTypeOf(const tmfilename& path, uint64_t& type);
// The folders an overlay that holds path is made of (its lower, data and upper layers, as the mount table
// names them), empty for a file system that is no overlay; false (the last error set) when the mount of
// path cannot be told or found in the mount table ("/proc/self/mountinfo").
bool OverlayLayersOf(const tmfilename& path, tmlist<tmfilename>& layers);
// The layers of the overlay mount whose id is mount in the mount table's text (the lines of
// "/proc/self/mountinfo": "<id> <parent> <major>:<minor> <root> <mount point> <options> [<tags>] - <kind>
// <source> <overlay's options>", names with their escapes "\ooo" undone), in the options' order; empty
// where the mount is no overlay. False when the table has no line of that mount.
bool OverlayLayersIn(std::string_view mountinfo, uint64_t mount, tmlist<tmstring8>& layers);

}  // namespace tmsysfile_platform
