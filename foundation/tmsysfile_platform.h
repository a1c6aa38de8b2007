#pragma once
// The operating-system side of the file layer (tmsysfile.h): the few calls that differ between systems.
// tmsysfile_posix.cpp implements them on POSIX; everything above them (listings, recursion, sorting, the
// read and folder-creation rules, safe joins) is shared code in tmsysfile.cpp.
//
// Paths arrive as tmfilename values. Before they reach the system they are checked and converted once
// (NativePath): '\' and '/' both separate, runs of separators become one '/', 16-bit units become UTF-8,
// and a path longer than tmsysfile::kMaxPathUnits or holding a zero unit is refused with an error line.
// Every call that fails sets the calling thread's last error (SetLastError) to the system's reason before
// it returns. Only this layer's own code includes this header, and the storage layer's platform code
// (storage/tmsysfile_storage_posix.cpp), which builds its commit journals and folder locks on the shared
// helpers at the end of this header.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"

namespace tmsysfile_platform {

// What a path names; links are followed (a link to a folder is a folder).
enum class entry_kind : uint8_t { kMissing, kFile, kFolder, kOther };

struct folder_entry {
    tmfilename name;
    bool is_folder = false;
    // A folder whose status cannot be read (it cannot be entered either): the system's reason; else 0.
    int error = 0;
    uint64_t device =
        0;  // identity of the entry (for folders: to notice a folder reached again through a link)
    uint64_t inode = 0;
};

// The calling thread's last error of the file layer (tmsysfile::LastError), set by the calls that fail.
void SetLastError(int error);

struct file_status {
    uint64_t size = 0;
    uint64_t write_time = 0;  // 100-nanosecond ticks since 1601-01-01 UTC
    tmsysfile_stat stat;      // the whole of what the system told (device, inode, times to the nanosecond)
    uint64_t owner = 0;       // the user id that owns it
};

// The path as the system takes it (UTF-8 with a closing zero byte); false, with an error line on channel
// "win_file", for an over-long path, a zero unit or a path whose UTF-8 form is inexact (a lone surrogate
// that is no escape, EILSEQ); false without a line for an empty path.
bool NativePath(const tmfilename& path, tmstring8& native);

// Opens a regular file with a C stream mode ("rb", "wb", "wt", "a+t", "r+b", "w+b"); null when the path is
// not a regular file or cannot be opened. Folders, devices and pipes are never opened (nor waited for).
// status, when given, receives the file's status at opening (of the open file). The caller owns the stream.
std::FILE* OpenStream(const tmfilename& path, const char* mode, file_status* status = nullptr);

// Moves a stream to a byte offset from its start.
bool Seek(std::FILE* stream, uint64_t offset);

// The status of a regular file that can be opened for reading; false otherwise.
bool StatusOfFile(const tmfilename& path, file_status& status);

// What the path names (links followed) and, for a file, its status, without opening it;
// kMissing also for a path NativePath refuses (without its line). The thread's last error is left as it
// was.
entry_kind StatusOfEntry(const tmfilename& path, file_status& status);

// Whether and as what the path exists; a link whose target is missing counts as a file. For kMissing,
// missing_error (when given) receives the system's reason: ENOENT, or EACCES where a folder on the way
// cannot be searched. A missing path is an answer, not a failure: the thread's last error is left as it
// was (but for a path NativePath refuses).
entry_kind KindOf(const tmfilename& path, int* missing_error = nullptr);

// The current folder, absolute, ending with '/'; false (the last error set) when the system cannot tell it.
bool CurrentFolder(tmfilename& folder);

// The path made absolute against the current folder, its existing part resolved by the system (symbolic
// links followed) and the rest by its names ("." and ".." steps removed), as a folder path ending with one
// '/' (the root is "/"); the bytes of an invalid UTF-8 sequence in it become escapes (TmUtf8Decode), as in
// listed names, so that it names the same entry again. False for a path NativePath refuses or the system
// cannot resolve.
bool ResolvedPath(const tmfilename& path, tmfilename& resolved);

// The stat data of a regular file (links followed); false (the last error set: the system's, EISDIR for a
// folder, EINVAL for another kind) otherwise.
bool StatOfFile(const tmfilename& path, tmsysfile_stat& stat);

// The identity of an existing folder (device and inode); false when it is not a folder.
bool FolderIdentity(const tmfilename& path, uint64_t& device, uint64_t& inode);

// Creates one folder; true when it was created or a folder of that name exists. *created (where given)
// says which: a folder another process made at the same moment is not this call's.
bool MakeFolder(const tmfilename& path, bool* created = nullptr);

// Every entry of a folder but "." and "..", in the system's order; false when the folder cannot be read.
// An entry whose name holds '\\' goes to left_out instead: the layer reads '\\' as a separator, so such a
// name could name another place than the entry (even outside the folder).
// names_only: the entries' names alone (is_folder only where the system tells it without a look at the
// entry; no identity), without a status call per entry, for a look-up by name in a large folder. Without it,
// a folder's entries (links followed) have their kind and identity; a regular file's identity is not taken.
bool ReadFolder(const tmfilename& folder, tmlist<folder_entry>& entries, tmlist<folder_entry>& left_out,
                bool names_only = false);

// Writes the bytes to a new temporary file in the target's folder and renames it over the target, so the
// target is either the old file or the whole new one. An existing target's permissions are kept. The test
// seam is asked about the target unless it is itself a temporary file of these writes (a write group's).
bool WriteWholeFile(const tmfilename& path, std::span<const uint8_t> bytes);

// Unlinks a file or link (never a folder); true when nothing of that name is left.
bool RemoveEntry(const tmfilename& path);

// Removes a folder that is empty; false (the folder kept) when it holds anything or cannot be removed.
bool RemoveEmptyFolder(const tmfilename& path);

// Copies a regular file the same way (temporary file, then rename), keeping the source's permissions and
// modification time.
bool CopyWholeFile(const tmfilename& source, const tmfilename& target);

// Removes every temporary file of whole-file writes in the folder (not those in folders below it) that this
// process's user owns, but those whose identity (device, inode) keep lists; returns how many went.
using file_identity = tmsysfile_identity;
uint64_t RemoveTemporaries(const tmfilename& folder, std::span<const file_identity> keep = {});

// True for the name (no folder) of a temporary file of whole-file writes: ".tm-<process>-<n>.tmp".
bool IsTemporaryName(std::u16string_view name);

// Creates a new, empty file beside target under a temporary name of the whole-file writes
// (".tm-<process>-<n>.tmp") and gives its path; false when it cannot be created.
bool ReserveTemporary(const tmfilename& target, tmfilename& temporary);
// A temporary name of the whole-file writes beside target that this process has not given before and no
// file has, without making a file of it.
tmfilename TemporaryNameBeside(const tmfilename& target);

// Moves the entry from over to in one step (a file at to is replaced); false when it cannot.
bool MoveEntry(const tmfilename& from, const tmfilename& to);

// Exchanges two existing entries in one step.
enum class exchange_result : uint8_t { kExchanged, kUnsupported, kFailed };
exchange_result ExchangeEntries(const tmfilename& a, const tmfilename& b);

// Makes link a second name of the file existing (a hard link); false when it cannot (the file system has
// no hard links: EPERM, EOPNOTSUPP, ...; a file of that name exists: EEXIST).
bool LinkEntry(const tmfilename& existing, const tmfilename& link);

// The identity of the entry itself (a link is not followed); false, the thread's last error set, when
// there is none (ENOENT).
bool IdentityOf(const tmfilename& path, file_identity& identity);

// The user id this process acts as (files it makes belong to it).
uint64_t ProcessUser();
// True when the path's last name (trailing separators ignored) is a symbolic link; owner receives its owner.
// False when it is anything else or nothing; the thread's last error is left as it was.
bool LinkOwner(const tmfilename& path, uint64_t& owner);
// Opens the file for appending, made when missing (mode 0666 before the umask), emptied first when
// truncate is set; a symbolic link there is followed only when this process's user or root owns it. Null
// (errno set: the system's reason, EPERM for such a link, whose owner then goes to link_owner) otherwise.
std::FILE* OpenAppendNotThroughOthersLink(const char* native, bool truncate, uint64_t& link_owner);

// Writes what is written to the file (data and size) to the disk before it returns; false when the file
// cannot be opened or the disk refuses.
bool SyncFile(const tmfilename& path);
// Writes the folder's entries (names made, renamed or removed in it) to the disk before it returns.
bool SyncFolder(const tmfilename& folder);

// True when the test seam (tmsysfile::SetWriteFault) fails the write or copy to target (the thread's last
// error then is the seam's): its new content is then dropped before it replaces the target. Shared code;
// called by the writes above.
bool InjectedWriteFault(const tmfilename& target);
// The error the test seam (tmsysfile::SetModeRefusal) fails every permissions call with; 0 for none. Shared
// code.
int InjectedModeRefusal();
// Whether stat data take the kernel's unique mount id where it gives one (tmsysfile::SetUniqueMountIds).
// Shared code.
bool UniqueMountIdsUsed();

// --- Shared with the storage layer (POSIX) ---

// A descriptor owned until released.
class descriptor {
public:
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports whether the close succeeded (a failed close can mean lost data).
    bool Close() {
        const int fd = Release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Set the thread's last error to errno (or error) and return false, for the failures of system calls.
bool FailWithErrno();
bool FailWith(int error);
// Writes all n bytes to the descriptor (again after an interruption); false (the last error set) otherwise.
bool WriteAll(int fd, const uint8_t* bytes, uint64_t n);
// fsync of an open descriptor, again after an interruption.
bool SyncDescriptor(int fd);
// What the system tells of an entry (statx): at is a folder's descriptor (AT_FDCWD for the current folder)
// and name a path from it, or name is empty and at is any open descriptor, whose file is told; follow: a
// link that is the last name is followed. st receives stat's fields, stat the stat data with the mount
// that holds the entry (tmsysfile_stat::mount), taken one way wherever they are asked for, so that stat
// data of one file taken by path, by folder and name or by descriptor are equal. False (errno set) when the
// system tells nothing.
bool StatusAt(int at, const char* name, bool follow, struct stat& st, tmsysfile_stat& stat);
// Gives the open file its permissions (fchmod); true also where the file system has no such call (FUSE
// without one: ENOSYS; EOPNOTSUPP), which leaves the file as the file system makes it. False (the last
// error set) when the call is refused otherwise.
bool GiveMode(int fd, mode_t mode);

// Names of the layer's own files: ".tm-<process>-<n><end>", ".tmp" for the temporary files of whole-file
// writes.
inline constexpr std::string_view kTemporaryStart = ".tm-";
inline constexpr std::string_view kTemporaryEnd = ".tmp";
// True for ".tm-<process>-<n><end>", both numbers in decimal digits.
bool IsNumberedName(std::string_view name, std::string_view end);
// "<folder of the native path target>.tm-<pid>-<n><end>" with the process's next number (every temporary
// file and journal it names gets another), closing zero included.
tmstring8 NumberedNameBeside(const tmstring8& target, std::string_view end);
// A new, empty temporary file in the folder of the native path target, named ".tm-<pid>-<n>.tmp" (short
// whatever the target's name, hidden from ordinary listings). Returns the descriptor (-1, the last error
// set, when it cannot); name receives the path.
int CreateTemporary(const tmstring8& target, tmstring8& name);

}  // namespace tmsysfile_platform
