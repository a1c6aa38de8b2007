#pragma once
// tmsysfile: the engine's interface to the file system — whole-file reading and writing, sizes and times,
// copying, folders, existence tests, wildcard listings (flat or recursive, optionally sorted), the one safe
// way to join a name read from a file to a folder, and a case-insensitive resolver for such names.
//
// Paths: '/' and '\' both separate on input; paths the layer builds use '/', and the folders it builds or
// returns end with '/'. Relative paths are relative to the current folder; absolute paths are ordinary.
// A path longer than kMaxPathUnits units is refused with an error line, never cut. Names match without
// regard to ASCII case in listings and in the resolver, as on the system these files come from; elsewhere a
// path names exactly what it spells. Errors are logged on channel "win_file". A call that fails for a
// reason of the system leaves that reason in the calling thread's last error (LastError, LastErrorText),
// for the caller's line that names the path: "(cannot write file 'x': No space left on device)".
//
// No state is kept: every function may be called from several threads at once; concurrent writers of one
// file are not coordinated (each whole-file write replaces the file in one step, the last one wins). Files
// that replace their targets together, with the journal that lets a later process undo a switch cut short,
// are tmsysfile_write_group.h; the locks that keep processes out of each other's folders
// tmsysfile_folder_lock.h.

#include <cerrno>
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmfunction.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"

// A file's identity on its system (device and inode), which it keeps when it is renamed.
struct tmsysfile_identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const tmsysfile_identity&) const = default;
};

// What the system tells of a file without reading it, as git's index keeps it: enough to see that a path no
// longer names the file seen before (another file, or the same one changed) without reading a byte. Tools
// can put a file's size and modification time back (touch -r, cp -p, rsync -t, tar); the change time, the
// inode and the device they cannot. Equal stat data stand for equal content only where the content was
// read after the times were taken (see storage/tmsysfile_content.h): a change within the file system's
// clock step leaves them as they were.
struct tmsysfile_stat {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified_ns = 0;  // last change of the content (mtime), nanoseconds since 1970-01-01 UTC
    int64_t changed_ns = 0;   // last change of the content or the entry (ctime), set by the system alone
    // The mount that holds the file. A file system image rebuilt and mounted again at the same place (the
    // same loop device) gives its files the device, inodes and times of the earlier image: only the mount
    // is another. The kernel's unique mount id where it gives one (Linux 6.8 on: never given twice while
    // the system runs); else a mix of the mount id (which a later mount may get again), the file system's
    // own id and its kind (statfs's f_fsid and f_type). 0 where the system tells none of them (a value
    // read from a store that kept none: never equal to one the system gives).
    uint64_t mount = 0;
    bool operator==(const tmsysfile_stat&) const = default;
};

// What a recursive listing (tmsysfile::ListFilesRecursive, ListFoldersRecursive) could not take in, for its
// caller to report; none of it is in the listing. Each kind in the walk's order. A listing without a report
// leaves such names out all the same and warns once per process of each name holding '\' instead.
struct tmsysfile_listing_report {
    // A folder of the walk (the top folder included) that could not be read, and the system's reason.
    struct unreadable_folder {
        tmfilename folder;  // ends with "/"
        int error = 0;      // errno
    };
    // A folder one level below the listing's depth, and the files matching the pattern in it and at any
    // depth below it.
    struct deeper_folder {
        tmfilename folder;  // ends with "/"
        tmlist<tmfilename> files;
    };
    // An entry whose name holds '\', which the layer reads as a separator: a file matching the pattern, or
    // a folder (not a hidden one). folder + name is its path as the system lists it.
    struct separator_name {
        tmfilename folder;
        tmfilename name;
        bool is_folder = false;
    };
    tmlist<unreadable_folder> unreadable;
    tmlist<deeper_folder> below_depth;  // ListFilesRecursive only
    tmlist<separator_name> separator_names;
};

namespace tmsysfile {

// Longest path, in 16-bit units, the layer hands to the system.
inline constexpr uint64_t kMaxPathUnits = 1023;

// --- The system's reason for a failure ---

// The reason the calling thread's last failing call of this layer (or of another foundation operation that
// keeps its reason here, SetLastError) failed, as the system's error number (errno: ENOENT for a missing
// file or an empty path, EISDIR for a folder where a file is asked for, ENAMETOOLONG for an over-long path,
// the test seam's error for an injected fault; EFBIG, EILSEQ, ENOMEM, ... for a failure of no system call).
// An operation clears it where it starts (ClearLastError) and every way it fails sets it, so it is the
// reason of the thread's last failed operation only until the next one starts: read it right after the
// call that failed. 0 when none is kept.
int LastError();
// The system's text of an error number: "Permission denied", "No space left on device".
tmstring8 ErrorText(int error);
// The kept reason in words: the words given with it (SetLastError), else ErrorText(LastError()); "the
// reason is unknown" when none is kept.
tmstring8 LastErrorText();
// Keeps a failure that is no system call's as the calling thread's last error: its number and, where the
// system's text of the number would not say it, words (a literal: they are kept by address), "out of
// memory", "the file is empty".
void SetLastError(int error, const char* text = nullptr);
// The same with words made for the failure (naming its file): they are copied into the calling thread's own
// storage, which holds the last few such texts.
void SetLastErrorText(int error, std::string_view text);
// Forgets the calling thread's last error; where an operation starts.
void ClearLastError();
// Keeps the calling thread's last error (number and words) while it lives and puts it back when it ends:
// for the clean-up after a failure, whose own calls must not replace the failure's reason.
class last_error_scope {
public:
    last_error_scope();
    ~last_error_scope();
    last_error_scope(const last_error_scope&) = delete;
    last_error_scope& operator=(const last_error_scope&) = delete;

private:
    int number_;
    const char* text_;
};

// --- Whole files ---

// The results of ReadFile (and of GetFileSize, which gives the first two) that are no byte count.
inline constexpr int64_t kNoPath = -1;           // the path is empty
inline constexpr int64_t kCannotOpen = -2;       // the file cannot be opened (missing, a folder, over-long)
inline constexpr int64_t kNothingAtOffset = -3;  // nothing remains at the offset (an empty file included)
inline constexpr int64_t kShortRead = -5;        // fewer bytes could be read than expected
inline constexpr int64_t kOverLimit = -6;        // the file holds more bytes than the reader takes

// Reads count bytes from offset (everything from offset to the end when count is 0 or more than remains)
// into destination. Result: the number of bytes read (destination holds exactly them), or kNoPath,
// kCannotOpen, kNothingAtOffset (LastError ENODATA, "the file is empty" for an empty file), or kShortRead
// (destination is emptied).
int64_t ReadFile(const tmfilename& path, tmbytes& destination, uint64_t offset, uint64_t count);
// Reads the whole file, as ReadFile from offset 0 does, when it holds at most limit bytes; a larger one is
// refused before anything is read or allocated: kOverLimit (LastError EFBIG). size, when given, receives
// the file's size (0 when it cannot be opened), owner the user id that owns the file opened. The size is
// taken once, when the file is opened: a file that grows meanwhile is read as it was then.
int64_t ReadFileWithin(const tmfilename& path, tmbytes& destination, uint64_t limit, uint64_t* size = nullptr,
                       uint64_t* owner = nullptr);
// A byte count in words for a line: "512 bytes", "1.5 KiB", "256 MiB", "2.7 GiB" (binary units, tenths
// rounded down; a whole number only for an exact size, so that a size above a limit never reads as the
// limit itself: 1 GiB and a byte is "1.0 GiB").
tmstring8 SizeText(uint64_t bytes);
// Replaces the file with the bytes (an empty buffer gives an empty file), through a temporary file in the
// same folder renamed into place; true when every byte was written. A file that holds exactly the bytes
// already is left as it is (true; it keeps its inode and time, and the test seam is not asked). The new
// file gets the old one's permissions where the file system keeps permissions (one without, such as
// fusefat, is written all the same). False for an empty path or a file that cannot be created; the old file
// is then untouched.
bool WriteFile(const tmfilename& path, const tmbytes& bytes);
// As WriteFile, for stored state that a later run takes only from this user's own file (a record it reads
// back): a file of the same bytes is left as it is only where its owner and any link there are trusted
// (NotOwnReason); another user's is written anew, and so becomes this user's.
bool WriteOwnFile(const tmfilename& path, const tmbytes& bytes);
// True when path is a regular file (not a link) that holds exactly the bytes, compared in blocks without a
// read log's note (the file is an output about to be written, not an input). owner, when given, receives
// the user id that owns the file (when true).
bool HoldsBytes(const tmfilename& path, std::span<const uint8_t> bytes, uint64_t* owner = nullptr);
// The text as UTF-8 without a byte-order mark (Utf16ToUtf8), written by WriteFile; false when the text has
// no UTF-8 form (nothing is written; LastError is EILSEQ) or the write fails.
bool WriteTextUtf8(const tmfilename& path, std::u16string_view text);
// Size in bytes; kNoPath, or kCannotOpen when the file cannot be opened.
int64_t GetFileSize(const tmfilename& path);
// Last-write time in 100-nanosecond ticks since 1601-01-01 UTC; 0 when the file cannot be opened.
uint64_t GetFileTime(const tmfilename& path);
// The stat data of the regular file the path names (links followed); false, the thread's last error set,
// when there is none (ENOENT, ...) or it is no regular file (EISDIR for a folder, EINVAL for another kind).
// Not noted for a read observer: it is how a check looks at a file, not a read.
bool StatOf(const tmfilename& path, tmsysfile_stat& stat);
// The system's real-time clock in the unit of tmsysfile_stat's times: nanoseconds since 1970-01-01 UTC.
int64_t NowNs();
// Test seam: NowNs runs skew_ns ahead of the system's clock (0: as it is), so that a test can have the
// process's clock disagree with a file system's. Any thread.
void SetClockSkew(int64_t skew_ns);
// Test seam: false takes the mount of stat data (tmsysfile_stat::mount) as kernels without unique mount ids
// give it, also where the kernel gives them; true (the default) takes the unique id where there is one.
// Any thread; stat data taken under one setting are not compared with those taken under the other.
void SetUniqueMountIds(bool use);
// Reads the file's whole content in blocks of at most 1 MiB, handing each to visit in order (a digest of
// it, storage/tmdigest.h, reads no more than a block at a time); size and time, when given, receive the
// file's size and last-write time, and stat its stat data, as they were when it was opened. False (the
// thread's last error set) when it cannot be read. Only a file that cannot be opened is noted for a read
// observer (a block read checks what a file holds, such as an output's digest; it is not what a piece of
// work was made from).
using block_visitor = tmfunction<void(std::span<const uint8_t> block)>;
bool ReadFileInBlocks(const tmfilename& path, const block_visitor& visit, uint64_t* size = nullptr,
                      uint64_t* time = nullptr, tmsysfile_stat* stat = nullptr);
// Copies source over target (replacing it in one step); the copy keeps the source's permissions (where the
// file system keeps permissions) and modification time, so freshness checks see the copy as old as its
// source. A target that holds the source's bytes already is left in place (true; it keeps its inode, and
// the test seam is not asked), its permissions and modification time set to the source's where they
// differ. True on success.
bool CopyFile(const tmfilename& source, const tmfilename& target);

// Removes every temporary file of this process's user that whole-file writes left in the folder
// (".tm-<process>-<n>.tmp"; not below it) but those keep names by their identity (the files a journal of any
// user names, tmsysfile_write_group.h); another user's are that user's runs' to judge. Call it only for a
// folder no other process writes meanwhile, one whose lock this process holds (tmsysfile_folder_lock,
// tmsysfile_folder_lock.h) or a folder below it only the lock's holder writes, and before this process writes
// there itself: its temporary files of this user are what its ended runs left. Returns how many went.
uint64_t RemoveStaleTemporaries(const tmfilename& folder, std::span<const tmsysfile_identity> keep = {});

// Test seam: while set, every whole-file write and copy asks fail(target) just before its new content
// would replace the target, and when it answers true fails as a write that could not be made for the
// system's reason `error` (false, the target untouched, no temporary file left, LastError() == error). A
// write into a write group's temporary file is not asked about: the group asks about its target. Null
// (the default) fails nothing. Any thread; fail is called on the writing thread and must be safe there.
using write_fault = tmfunction<bool(const tmfilename& target)>;
void SetWriteFault(write_fault fail, int error = EIO);
// Test seam: while error is not 0, every call that gives a file written or copied its permissions fails with
// error, as on a file system that keeps none of its own (fusefat answers ENOSYS). 0 (the default) fails
// none. Any thread.
void SetModeRefusal(int error);

// --- Whose files ---

// The user id this process acts as; files it makes belong to it.
uint64_t ProcessUser();
// Whether a file or link the user id owns is one a run may trust as its own: this process's user's, or
// root's (who could have made anything of this user's anyway).
bool IsTrustedOwner(uint64_t owner);
// True when the path's last name (trailing separators ignored) is a symbolic link that another user than
// this process's and root made: a run never writes through it, nor reads its own stored state through it.
// owner, when given, receives the link's owner. The thread's last error is left as it was.
bool IsLinkOfAnotherUser(const tmfilename& path, uint64_t* owner = nullptr);
// Why stored state read from path (a file owner owns, as it was opened) is not this run's to trust, in words
// that follow the file's name: "belongs to another user (user id 4242), whose word this run does not take",
// or "is a link of another user (...)" where path is such a link; empty when owner and any link there are
// trusted (IsTrustedOwner).
tmstring8 NotOwnReason(const tmfilename& path, uint64_t owner);

// --- Names and folders compared ---

// The name with its ASCII letters in lower case: one key for all the names that name one file for this
// layer (equal but for ASCII case, as listings and the resolver match names, and as the system these files
// come from does).
tmfilename FoldedName(std::u16string_view name);

// --- Folders and existence ---

// True when the path names a file or folder (trailing separators ignored; "/" is the root and exists).
// A last component with '*' or '?' is a pattern: true when any entry matches it.
bool Exists(const tmfilename& path);
// True when the path names a folder (or a link to one).
bool IsFolder(const tmfilename& path);
// Why the path names no folder, in words that follow the path in a line: "does not exist", "is not a
// folder", or, with the system's reason, "cannot be searched: Permission denied" (a folder on the way to
// it cannot be searched); empty when it names a folder.
tmstring8 WhyNotAFolder(const tmfilename& path);
// True when the two paths name the same folder once each is resolved against the current folder: the part
// that exists through the system (symbolic links followed), the rest by its names ("." and ".." steps
// removed), so that "db/", "./db" and the absolute path of db name one folder. Neither needs to exist.
// False when either path is empty or cannot be resolved.
bool IsSameFolder(const tmfilename& a, const tmfilename& b);
// The folder as IsSameFolder resolves it, as text: absolute (a relative path from the current folder),
// without "." and ".." steps or repeated separators, links followed as far as the path exists, ending with
// "/". Every spelling of one folder gives the same text. Empty for an empty path or one that cannot be
// resolved.
tmfilename ResolveFolder(const tmfilename& folder);
// The path absolute (a relative one taken from the current folder) and normalised by its names alone, as
// the system would read them where no link intervenes: '\\' and '/' both separate, runs of separators are
// one '/', "." steps go and a ".." step takes the name before it away (never the root); a final separator is
// kept. Every spelling of one path gives one text ("./out//a/../b/" and "out/b/"), which no file is asked
// for. Empty for an empty path or when the current folder cannot be told.
tmfilename LexicalPath(const tmfilename& path);
// The path as seen from folder, both taken by LexicalPath: the names below folder ("a/b.txt"), or with a
// "../" for each level up ("../../tbf/x.tbf"); "" for the folder itself. Empty when either is empty.
tmfilename RelativePath(const tmfilename& folder, const tmfilename& path);
// Creates one folder (parents are not created); true when it was created or already exists.
bool CreateFolder(const tmfilename& path);
// Creates the folder and every missing parent; a leading drive component ("C:") is never created. Logs
// "(cannot create folder '%s')" with the first level that cannot be created and returns false.
bool CreateFolderPath(const tmfilename& path);
// Creates the folder and every missing parent as CreateFolderPath does, without a line: made gets each
// level it created, parents first. False when a level cannot be created, or the path's last level is an
// entry that is no folder: failed is that level, and the thread's last error (LastError, LastErrorText)
// the system's reason ("Permission denied"; "Not a directory" for a level below a file, or a file that has
// the name of a folder given with its final "/").
bool MakeFolderPath(const tmfilename& path, tmlist<tmfilename>& made, tmfilename& failed);
// Removes an empty folder; false, the system's reason in the last error, when it cannot (it holds entries,
// or is no folder).
bool RemoveEmptyFolder(const tmfilename& path);

// --- Listings. Patterns: '*' any run of characters (also none), '?' one character, ASCII case ignored. ---

// True when the name matches the pattern.
bool MatchWildcard(std::u16string_view name, std::u16string_view pattern);
// Names (not paths) of the files in folder matching pattern (which may begin with subfolders), whole and
// sorted (CompareFilenames). Empty folder: nothing.
tmlist<tmfilename> ListFiles(const tmfilename& folder, std::u16string_view pattern);
// Paths (ending with '/') of the folders below folder, levels deep (0: none), depth first, each level
// sorted, each folder followed by the folders below it. A folder reached again through a link is listed
// but not entered again. With a report, what the walk could not take in goes there (below).
tmlist<tmfilename> ListFoldersRecursive(const tmfilename& folder, uint32_t levels,
                                        tmsysfile_listing_report* report = nullptr);
// Paths of the files matching pattern in folder and, for depth n >= 1, in the folders up to n levels below:
// the folder's files sorted, then each subfolder's results in sorted order. Depth 0 or below: the folder
// only. An empty folder lists nothing. With a report, what the walk could not take in goes there (below),
// and the folders one level below the depth are searched to the bottom for files the depth left out.
tmlist<tmfilename> ListFilesRecursive(tmfilename folder, std::u16string_view pattern, int32_t depth,
                                      tmsysfile_listing_report* report = nullptr);

// --- Sorting: ascending by the comparator (negative: a before b) ---

using filename_comparator = tmfunction<int(const tmfilename&, const tmfilename&)>;
void SortFilenames(tmlist<tmfilename>& names, const filename_comparator& compare);
// By code-unit value, a prefix first: "B" before "a".
int CompareFilenames(const tmfilename& a, const tmfilename& b);

// --- Names read from files ---

// Why a name taken from a file's content must not be joined to a folder ("absolute path", "drive prefix",
// "'..' component", "zero character", "empty name", "'.' names the folder itself"), or null when it may be.
// Logs nothing.
const char* UnsafeNameReason(std::u16string_view name);
// path = folder + name, for a name taken from a file's content. Refused, with an error line, when the name
// is empty or ".", absolute ('/' or '\' first), begins with a drive ("C:"), has a ".." component or a zero
// unit: such a name could reach outside the folder. '\' in the name become '/', and a '/' is put between a
// non-empty folder and the name when the folder does not end with one.
bool JoinSafe(const tmfilename& folder, std::u16string_view name, tmfilename& path);
// The existing file or folder that folder + name names when case is ignored: each component of the name is
// taken as spelt when that exists, else the entry matching it without regard to ASCII case (the first in
// code-unit order when several do). The folder is taken as given. False when nothing matches or JoinSafe
// refuses the name.
bool ResolveNoCase(const tmfilename& folder, std::u16string_view name, tmfilename& path);

}  // namespace tmsysfile

// UTF-16 to UTF-8 as the text writer needs it, by the one encoder (TmUtf8Encode). Result 0, the bytes
// appended to out; 1 when the text has no UTF-8 form, that is when it holds a lone surrogate: an escape
// stands for a byte that is not UTF-8, which would make a reader take the whole text one byte per character,
// and any other lone surrogate stands for no byte at all (out is then left as it was).
int Utf16ToUtf8(std::u16string_view text, tmbytes& out);
