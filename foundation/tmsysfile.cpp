// The file layer's shared rules on top of the system calls of tmsysfile_platform.h.
#include "foundation/tmsysfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "foundation/tmsysfile_platform.h"
#include "foundation/tmsysfile_read_observer.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmutf8.h"

namespace platform = tmsysfile_platform;

namespace {

struct stream_closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
constexpr char16_t FoldAscii(char16_t u) {
    return u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u;
}
constexpr bool IsWildcard(char16_t u) {
    return u == u'*' || u == u'?';
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

// The path with every '\' turned into '/'.
tmfilename WithSlashes(std::u16string_view path) {
    tmfilename result = tmfilename::FromView(path);
    result.ReplaceChar(u'\\', u'/');
    return result;
}

// A folder path that ends with '/' (an empty one stays empty).
tmfilename AsFolder(std::u16string_view folder) {
    tmfilename result = WithSlashes(folder);
    if (!result.IsEmpty() && result[result.Length() - 1] != u'/') result.AppendChar(u'/');
    return result;
}

// A pattern path split at its last separator (position 0 included): the folder to read ("." when there is
// none) and the pattern of the last component.
struct pattern_split {
    tmfilename folder;
    std::u16string_view pattern;
};

pattern_split SplitPattern(std::u16string_view path) {
    size_t last = path.size();
    while (last > 0 && !TmIsPathSeparator(path[last - 1])) --last;
    if (last == 0) return {tmfilename::FromView(u"."), path};
    return {WithSlashes(path.substr(0, last)), path.substr(last)};
}

// The calling thread's last error: the number, and the words given with it (a literal) where the system's
// text of the number would not say it.
struct last_error {
    int number = 0;
    const char* text = nullptr;
};
thread_local last_error t_last_error;

// Keeps a failure of the system (or of this layer, told by the system's number alone).
void KeepError(int number) {
    t_last_error = {number, nullptr};
}

// Where an operation on path starts: the thread's last error forgotten; false, ENOENT kept, for an empty
// path.
bool BeginOn(const tmfilename& path) {
    tmsysfile::ClearLastError();
    if (!path.IsEmpty()) return true;
    KeepError(ENOENT);
    return false;
}

// What a folder read does with the entries whose name holds '\\' (which the layer reads as a separator):
// tell each once per process with a warning, hand them to a listing report, or drop them silently.
enum class separator_names : uint8_t { kWarn, kReport, kQuiet };

// The names holding '\\' told so far (folder + name), so that each is told once per process however many
// listings meet it.
class told_separator_names {
public:
    // True the first time for a path.
    bool Tell(const tmfilename& path) {
        const std::lock_guard lock(mutex_);
        return told_.emplace(path.View()).second;
    }

private:
    std::mutex mutex_;
    std::unordered_set<std::u16string> told_;
};
told_separator_names g_told_separator_names;

// Reads a folder for a listing; entries whose name holds '\\' are left out and dealt with as names says.
// With a report, a file among them that matches pattern and a folder (not a hidden one) go to the report
// and count as told (without one they are warned of). False (the thread's last error set) when the folder
// cannot be read.
bool ReadListedFolder(const tmfilename& folder, tmlist<platform::folder_entry>& entries,
                      separator_names names, std::u16string_view pattern = {},
                      tmsysfile_listing_report* report = nullptr, bool names_only = false) {
    if (names == separator_names::kReport && !report) names = separator_names::kWarn;
    tmlist<platform::folder_entry> left_out;
    if (!platform::ReadFolder(folder, entries, left_out, names_only)) return false;
    for (const platform::folder_entry& e : left_out) {
        const tmfilename path = folder.ConcatFilename(e.name);
        if (names == separator_names::kReport && report &&
            (e.is_folder ? !e.name.StartsWith(u".") : tmsysfile::MatchWildcard(e.name, pattern))) {
            report->separator_names.Add({folder, e.name, e.is_folder});
            g_told_separator_names.Tell(path);
        } else if (names == separator_names::kWarn && g_told_separator_names.Tell(path)) {
            tmsyslog::Warning("win_file",
                              "(file name '%s' in '%s' holds '\\', which separates folders here: "
                              "left out)\n",
                              e.name, folder);
        }
    }
    return true;
}

// The entries of a folder matching a pattern; folders: only folders (names beginning with '.' left out),
// else only what is not a folder.
tmlist<platform::folder_entry> MatchingEntries(const tmfilename& folder, std::u16string_view pattern,
                                               bool folders) {
    tmlist<platform::folder_entry> entries;
    if (pattern.empty() || !ReadListedFolder(folder, entries, separator_names::kWarn)) return {};
    entries.RemoveIf([&](const platform::folder_entry& e) {
        if (e.is_folder != folders) return true;
        if (folders && e.name.StartsWith(u".")) return true;
        return !tmsysfile::MatchWildcard(e.name, pattern);
    });
    return entries;
}

void SortEntries(tmlist<platform::folder_entry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const platform::folder_entry& a, const platform::folder_entry& b) {
                  return a.name.Compare(b.name) < 0;
              });
}

// The folders of a recursive walk from the top folder to the current one (by file identity), so that a
// link back to one of them is not followed around in circles.
struct ancestor {
    uint64_t device;
    uint64_t inode;
};
using ancestor_chain = tmlist<ancestor, 16>;

bool InChain(const ancestor_chain& chain, const platform::folder_entry& e) {
    return std::any_of(chain.begin(), chain.end(),
                       [&](const ancestor& a) { return a.device == e.device && a.inode == e.inode; });
}

// A recursive walk: its pattern (files) and deepest level, what it lists and what it reports.
struct walk {
    std::u16string_view pattern;  // empty: folders only (ListFoldersRecursive)
    uint32_t maximum = 0;         // folders deeper than this are not entered
    ancestor_chain chain;
    tmlist<tmfilename>& out;
    tmsysfile_listing_report* report = nullptr;
};

// The folder's entries sorted, or false when it cannot be read (reported as unreadable).
bool ReadWalkedFolder(walk& w, const tmfilename& folder, separator_names names,
                      tmlist<platform::folder_entry>& entries) {
    if (ReadListedFolder(folder, entries, names, w.pattern, w.report)) {
        SortEntries(entries);
        return true;
    }
    if (w.report && names == separator_names::kReport)
        w.report->unreadable.Add({folder, t_last_error.number});
    return false;
}

// Calls enter(path, entry) for each folder of entries that a walk may enter: not hidden, not reached again
// through a link, its path not over-long. A folder that cannot be looked at is reported as unreadable when
// report_unreadable is set, and never entered.
template <class Enter>
void ForEachSubfolder(walk& w, const tmfilename& folder, const tmlist<platform::folder_entry>& entries,
                      bool report_unreadable, Enter&& enter) {
    for (const platform::folder_entry& e : entries) {
        if (!e.is_folder || e.name.StartsWith(u".") || InChain(w.chain, e)) continue;
        tmfilename path = folder.ConcatFilename(e.name);
        path.AppendChar(u'/');
        if (path.Length() > tmsysfile::kMaxPathUnits) continue;
        if (e.error != 0) {
            if (report_unreadable && w.report) w.report->unreadable.Add({path, e.error});
            continue;
        }
        w.chain.Add({e.device, e.inode});
        enter(path, e);
        w.chain.RemoveAt(w.chain.Count() - 1);
    }
}

void VisitFolders(walk& w, const tmfilename& folder, uint32_t depth) {
    tmlist<platform::folder_entry> entries;
    if (!ReadWalkedFolder(w, folder, separator_names::kReport, entries)) return;
    // The folders in order, each followed by the folders below it.
    for (const platform::folder_entry& e : entries) {
        if (!e.is_folder || e.name.StartsWith(u".")) continue;
        tmfilename path = folder.ConcatFilename(e.name);
        path.AppendChar(u'/');
        w.out.Add(path);
        if (depth >= w.maximum || InChain(w.chain, e) || path.Length() > tmsysfile::kMaxPathUnits) continue;
        if (e.error != 0) {
            if (w.report) w.report->unreadable.Add({path, e.error});
            continue;
        }
        w.chain.Add({e.device, e.inode});
        VisitFolders(w, path, depth + 1);
        w.chain.RemoveAt(w.chain.Count() - 1);
    }
}

// The files matching the walk's pattern in folder and every folder below it, for a report of what lies
// below the depth; what cannot be read there is passed over.
void CollectDeeperFiles(walk& w, const tmfilename& folder, tmlist<tmfilename>& files) {
    tmlist<platform::folder_entry> entries;
    if (!ReadWalkedFolder(w, folder, separator_names::kQuiet, entries)) return;
    for (const platform::folder_entry& e : entries) {
        if (!e.is_folder && tmsysfile::MatchWildcard(e.name, w.pattern))
            files.Add(folder.ConcatFilename(e.name));
    }
    ForEachSubfolder(w, folder, entries, false, [&](const tmfilename& path, const platform::folder_entry&) {
        CollectDeeperFiles(w, path, files);
    });
}

void VisitFiles(walk& w, const tmfilename& folder, uint32_t depth) {
    tmlist<platform::folder_entry> entries;
    if (!ReadWalkedFolder(w, folder, separator_names::kReport, entries)) return;
    for (const platform::folder_entry& e : entries) {
        if (!e.is_folder && tmsysfile::MatchWildcard(e.name, w.pattern))
            w.out.Add(folder.ConcatFilename(e.name));
    }
    if (depth >= w.maximum && !w.report) return;
    ForEachSubfolder(w, folder, entries, depth < w.maximum,
                     [&](const tmfilename& path, const platform::folder_entry&) {
                         if (depth < w.maximum) {
                             VisitFiles(w, path, depth + 1);
                             return;
                         }
                         tmsysfile_listing_report::deeper_folder deeper{path, {}};
                         CollectDeeperFiles(w, path, deeper.files);
                         if (!deeper.files.IsEmpty()) w.report->below_depth.Add(std::move(deeper));
                     });
}

// A chain holding the top folder of a walk.
ancestor_chain StartChain(const tmfilename& folder) {
    ancestor_chain chain;
    ancestor top{};
    if (platform::FolderIdentity(folder, top.device, top.inode)) chain.Add(top);
    return chain;
}

// The components of a relative name: non-empty, "." left out.
template <class Visit>
void ForEachComponent(std::u16string_view name, Visit&& visit) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !TmIsPathSeparator(name[end])) ++end;
        const std::u16string_view component = name.substr(start, end - start);
        if (!component.empty() && component != u".") visit(component, end >= name.size());
        start = end + 1;
    }
}

// The test seam's fault function and the error it fails with; set tells the writes without a lock whether
// there is one.
struct write_fault_state {
    std::mutex mutex;
    std::shared_ptr<const tmsysfile::write_fault> fail;  // under mutex
    int error = EIO;                                     // under mutex
    std::atomic<bool> set{false};
};
write_fault_state g_write_fault;
// The other test seams: the error every permissions call fails with (0: none), and whether stat data take
// the kernel's unique mount id.
std::atomic<int> g_mode_refusal{0};
std::atomic<bool> g_unique_mount_ids{true};

}  // namespace

void tmsysfile_platform::SetLastError(int error) {
    KeepError(error);
}

namespace tmsysfile {

// --- The system's reason for a failure ---

int LastError() {
    return t_last_error.number;
}

tmstring8 ErrorText(int error) {
    char buffer[256];
    return tmstring8::InitFromCString(TmErrorText(error, buffer));
}

tmstring8 LastErrorText() {
    if (t_last_error.text) return tmstring8::InitFromCString(t_last_error.text);
    if (t_last_error.number == 0) return tmstring8::InitFromCString("the reason is unknown");
    return ErrorText(t_last_error.number);
}

void SetLastError(int error, const char* text) {
    t_last_error = {error, text};
}

uint64_t ProcessUser() {
    return platform::ProcessUser();
}

bool IsTrustedOwner(uint64_t owner) {
    return owner == ProcessUser() || owner == 0;
}

bool IsLinkOfAnotherUser(const tmfilename& path, uint64_t* owner) {
    uint64_t link_owner = 0;
    if (!platform::LinkOwner(path, link_owner) || IsTrustedOwner(link_owner)) return false;
    if (owner) *owner = link_owner;
    return true;
}

tmstring8 NotOwnReason(const tmfilename& path, uint64_t owner) {
    uint64_t link_owner = 0;
    const bool link = IsLinkOfAnotherUser(path, &link_owner);
    if (!link && IsTrustedOwner(owner)) return {};
    tmstring8 why = tmstring8::InitFromCString(link ? "is a link of another user (user id "
                                                    : "belongs to another user (user id ");
    why.AppendString8(tmstring8::InitFromUint64(link ? link_owner : owner).View());
    why.AppendString8("), whose word this run does not take");
    return why;
}

void SetLastErrorText(int error, std::string_view text) {
    // A ring: a kept reason (last_error_scope) keeps its words while a few later failures set theirs.
    thread_local std::string texts[8];
    thread_local uint32_t next = 0;
    std::string& kept = texts[next++ % std::size(texts)];
    kept.assign(text);
    t_last_error = {error, kept.c_str()};
}

void ClearLastError() {
    t_last_error = {};
}

last_error_scope::last_error_scope() : number_(t_last_error.number), text_(t_last_error.text) {}

last_error_scope::~last_error_scope() {
    t_last_error = {number_, text_};
}

// --- Whole files ---

namespace {

// A file opened for a whole-file read: its stream and its size at opening, or no stream and the result
// (kNoPath, kCannotOpen; the thread's last error set).
struct opened_file {
    std::unique_ptr<std::FILE, stream_closer> stream;
    uint64_t size = 0;
    uint64_t time = 0;      // last-write time at opening
    tmsysfile_stat stat;    // at opening
    uint64_t owner = 0;     // at opening
    int64_t opened_ns = 0;  // when it was opened (NowNs), for a read observer
    int64_t failure = 0;
};

opened_file OpenForRead(const tmfilename& path) {
    opened_file file;
    if (!BeginOn(path)) {
        file.failure = kNoPath;
        return file;
    }
    platform::file_status status;
    file.stream.reset(platform::OpenStream(path, "rb", &status));
    file.size = status.size;
    file.time = status.write_time;
    file.stat = status.stat;
    file.owner = status.owner;
    if (file.stream && tmsysfile_read_notes::Active()) file.opened_ns = NowNs();
    if (!file.stream) {
        file.failure = kCannotOpen;
        tmsysfile_read_notes::Entry(path);  // what is there instead (nothing, a folder) is what was read
    }
    return file;
}

// Reads count bytes from offset of an open file of size bytes, as ReadFile does.
int64_t ReadOpened(std::FILE* stream, uint64_t size, tmbytes& destination, uint64_t offset, uint64_t count) {
    if (offset >= size) {
        SetLastError(ENODATA, size == 0 ? "the file is empty" : "nothing lies at the offset");
        return kNothingAtOffset;
    }
    const uint64_t remaining = size - offset;
    const uint64_t n = count > 0 && count < remaining ? count : remaining;
    // The read fills every byte (or the buffer is emptied), so it is not filled first.
    if (n > destination.Capacity()) destination.ClearReserve(n);
    destination.count = n;
    errno = 0;
    if (!platform::Seek(stream, offset) || std::fread(destination.data, 1, n, stream) != n) {
        // A file that shrank while it was read ends early without an error of the system.
        if (std::ferror(stream) && errno != 0) {
            KeepError(errno);
        } else if (errno == 0) {
            SetLastError(EIO, "the file became shorter while it was read");
        }
        destination.Clear();
        return kShortRead;
    }
    return static_cast<int64_t>(n);
}

// Notes a read of the open file for the current read observer, when there is one: what was read of it, or for
// a read that failed, the file as it is (its content when it has one).
void NoteRead(const tmfilename& path, const opened_file& file, const tmbytes& destination, int64_t read,
              uint64_t offset) {
    if (!tmsysfile_read_notes::Active()) return;
    const bool whole = read >= 0 && offset == 0 && static_cast<uint64_t>(read) == file.size;
    tmsysfile_read_notes::File(
        path, {file.stat, file.opened_ns, whole ? destination.Span() : std::span<const uint8_t>{}, whole});
}

}  // namespace

int64_t ReadFile(const tmfilename& path, tmbytes& destination, uint64_t offset, uint64_t count) {
    opened_file file = OpenForRead(path);
    if (!file.stream) return file.failure;
    const int64_t read = ReadOpened(file.stream.get(), file.size, destination, offset, count);
    NoteRead(path, file, destination, read, offset);
    return read;
}

int64_t ReadFileWithin(const tmfilename& path, tmbytes& destination, uint64_t limit, uint64_t* size,
                       uint64_t* owner) {
    opened_file file = OpenForRead(path);
    if (size) *size = file.size;
    if (owner) *owner = file.owner;
    if (!file.stream) return file.failure;
    if (file.size > limit) {
        NoteRead(path, file, destination, kOverLimit, 0);
        SetLastError(EFBIG, "the file is larger than its reader takes");
        return kOverLimit;
    }
    // Read as the size was when the file was opened: a file that grows meanwhile is not read beyond it.
    const int64_t read = ReadOpened(file.stream.get(), file.size, destination, 0, file.size);
    NoteRead(path, file, destination, read, 0);
    return read;
}

tmstring8 SizeText(uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    char text[48];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
        return tmstring8::InitFromCString(text);
    }
    uint64_t unit = 0;
    for (uint64_t whole = bytes / 1024; whole >= 1024 && unit + 1 < std::size(kUnits); whole /= 1024) ++unit;
    // Tenths of the unit, rounded down; a whole number of units only when the size is exactly that, so that a
    // size just above a limit never reads as the limit ("1.0 GiB" is a little more than "1 GiB").
    const int shift = static_cast<int>(10 * (unit + 1));
    const long double units = std::ldexp(static_cast<long double>(bytes), -shift);
    const uint64_t tenths = static_cast<uint64_t>(units * 10);
    const bool exact = bytes % (uint64_t{1} << shift) == 0;
    if (exact) {
        std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(bytes >> shift),
                      kUnits[unit]);
    } else {
        std::snprintf(text, sizeof text, "%llu.%llu %s", static_cast<unsigned long long>(tenths / 10),
                      static_cast<unsigned long long>(tenths % 10), kUnits[unit]);
    }
    return tmstring8::InitFromCString(text);
}

bool HoldsBytes(const tmfilename& path, std::span<const uint8_t> bytes, uint64_t* owner) {
    platform::file_status status;
    if (platform::StatusOfEntry(path, status) != platform::entry_kind::kFile || status.size != bytes.size())
        return false;
    const std::unique_ptr<std::FILE, stream_closer> stream(platform::OpenStream(path, "rb", &status));
    if (!stream || status.size != bytes.size()) return false;
    constexpr uint64_t kBlock = 1 << 16;
    uint8_t block[kBlock];
    for (uint64_t at = 0; at < bytes.size();) {
        const uint64_t n = std::min<uint64_t>(kBlock, bytes.size() - at);
        if (std::fread(block, 1, n, stream.get()) != n || std::memcmp(block, bytes.data() + at, n) != 0)
            return false;
        at += n;
    }
    if (std::fgetc(stream.get()) != EOF) return false;
    if (owner) *owner = status.owner;
    return true;
}

namespace {

// WriteFile and WriteOwnFile: with own_only, a file of the same bytes is kept only as this user's own.
bool WriteUnlessHeld(const tmfilename& path, const tmbytes& bytes, bool own_only) {
    if (!BeginOn(path)) return false;
    // A file that holds the bytes already is left as it is: it keeps its inode and time, so that sync tools
    // and users see only what changed.
    uint64_t owner = 0;
    if (HoldsBytes(path, bytes.Span(), &owner) && (!own_only || NotOwnReason(path, owner).IsEmpty()))
        return true;
    ClearLastError();
    return platform::WriteWholeFile(path, bytes.Span());
}

}  // namespace

bool WriteFile(const tmfilename& path, const tmbytes& bytes) {
    return WriteUnlessHeld(path, bytes, false);
}

bool WriteOwnFile(const tmfilename& path, const tmbytes& bytes) {
    return WriteUnlessHeld(path, bytes, true);
}

bool WriteTextUtf8(const tmfilename& path, std::u16string_view text) {
    ClearLastError();
    tmbytes bytes;
    if (Utf16ToUtf8(text, bytes) != 0) {
        SetLastError(EILSEQ, "the text holds a lone surrogate, which has no UTF-8 form");
        return false;
    }
    return WriteFile(path, bytes);
}

int64_t GetFileSize(const tmfilename& path) {
    if (!BeginOn(path)) return kNoPath;
    tmsysfile_read_notes::Entry(path);
    platform::file_status status;
    return platform::StatusOfFile(path, status) ? static_cast<int64_t>(status.size) : kCannotOpen;
}

uint64_t GetFileTime(const tmfilename& path) {
    tmsysfile_read_notes::Entry(path);
    platform::file_status status;
    return platform::StatusOfFile(path, status) ? status.write_time : 0;
}

bool StatOf(const tmfilename& path, tmsysfile_stat& stat) {
    if (!BeginOn(path)) return false;
    return platform::StatOfFile(path, stat);
}

namespace {
std::atomic<int64_t> g_clock_skew_ns{0};
}  // namespace

int64_t NowNs() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() +
           g_clock_skew_ns.load(std::memory_order_relaxed);
}

void SetClockSkew(int64_t skew_ns) {
    g_clock_skew_ns.store(skew_ns, std::memory_order_relaxed);
}

bool ReadFileInBlocks(const tmfilename& path, const block_visitor& visit, uint64_t* size, uint64_t* time,
                      tmsysfile_stat* stat) {
    constexpr uint64_t kBlock = 1 << 20;
    opened_file file = OpenForRead(path);
    if (!file.stream) return false;
    tmbytes block = tmbytes::InitFill(std::min<uint64_t>(kBlock, std::max<uint64_t>(file.size, 1)), 0);
    for (uint64_t done = 0; done < file.size;) {
        const uint64_t n = std::min<uint64_t>(block.Size(), file.size - done);
        errno = 0;
        if (std::fread(block.data, 1, n, file.stream.get()) != n) {
            if (errno != 0) {
                KeepError(errno);
            } else {
                SetLastError(EIO, "the file became shorter while it was read");
            }
            return false;
        }
        visit({block.data, n});
        done += n;
    }
    if (size) *size = file.size;
    if (time) *time = file.time;
    if (stat) *stat = file.stat;
    return true;
}

bool CopyFile(const tmfilename& source, const tmfilename& target) {
    if (tmsysfile_read_notes::Active()) {
        platform::file_status status;
        if (platform::StatusOfEntry(source, status) == platform::entry_kind::kFile) {
            tmsysfile_read_notes::File(source, {status.stat, NowNs(), {}, false});
        } else {
            tmsysfile_read_notes::Entry(source);
        }
    }
    return BeginOn(source) && BeginOn(target) && platform::CopyWholeFile(source, target);
}

// --- Folders and existence ---

uint64_t RemoveStaleTemporaries(const tmfilename& folder, std::span<const tmsysfile_identity> keep) {
    return platform::RemoveTemporaries(folder, keep);
}

void SetWriteFault(write_fault fail, int error) {
    const std::lock_guard lock(g_write_fault.mutex);
    g_write_fault.fail = fail ? std::make_shared<const write_fault>(std::move(fail)) : nullptr;
    g_write_fault.error = error;
    g_write_fault.set.store(g_write_fault.fail != nullptr, std::memory_order_release);
}

void SetModeRefusal(int error) {
    g_mode_refusal.store(error, std::memory_order_relaxed);
}

void SetUniqueMountIds(bool use) {
    g_unique_mount_ids.store(use, std::memory_order_relaxed);
}

bool IsSameFolder(const tmfilename& a, const tmfilename& b) {
    tmfilename resolved_a;
    tmfilename resolved_b;
    return platform::ResolvedPath(a, resolved_a) && platform::ResolvedPath(b, resolved_b) &&
           resolved_a == resolved_b;
}

bool IsFolder(const tmfilename& path) {
    tmsysfile_read_notes::Entry(path);
    return platform::KindOf(path) == platform::entry_kind::kFolder;
}

tmstring8 WhyNotAFolder(const tmfilename& path) {
    ClearLastError();
    if (path.IsEmpty()) return tmstring8::InitFromCString("does not exist (an empty path)");
    int missing_error = 0;
    const platform::entry_kind kind = platform::KindOf(path, &missing_error);
    if (kind == platform::entry_kind::kFolder) return {};
    if (kind != platform::entry_kind::kMissing) {
        KeepError(ENOTDIR);
        return tmstring8::InitFromCString("is not a folder");
    }
    KeepError(missing_error);
    if (missing_error == ENOENT) return tmstring8::InitFromCString("does not exist");
    tmstring8 reason = tmstring8::InitFromCString("cannot be searched: ");
    reason.AppendString8(LastErrorText().View());
    return reason;
}

bool Exists(const tmfilename& path) {
    if (path.IsEmpty()) return false;
    uint64_t end = path.Length();
    while (end > 0 && TmIsPathSeparator(path[end - 1])) --end;
    if (end == 0) return true;  // separators only: the root
    const std::u16string_view trimmed = std::u16string_view(path).substr(0, end);
    const pattern_split split = SplitPattern(trimmed);
    if (std::none_of(split.pattern.begin(), split.pattern.end(), IsWildcard)) {
        const tmfilename entry = tmfilename::FromView(trimmed);
        tmsysfile_read_notes::Entry(entry);
        return platform::KindOf(entry) != platform::entry_kind::kMissing;
    }
    tmlist<platform::folder_entry> entries;
    if (!ReadListedFolder(split.folder, entries, separator_names::kWarn)) return false;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const platform::folder_entry& e) { return MatchWildcard(e.name, split.pattern); });
}

bool CreateFolder(const tmfilename& path) {
    return BeginOn(path) && platform::MakeFolder(path);
}

namespace {

// The levels of path that do not exist, parents first, each created in turn: made gets each one created,
// failed the one that could not be (its reason in the thread's last error). A leading drive component
// ("C:") is never created. Existing: a path that exists counts as made whatever it is (a file too), else
// its last level must be a folder, and an entry of another kind there fails with the system's reason.
bool MakeMissingLevels(const tmfilename& path, bool any_existing, tmlist<tmfilename>* made,
                       tmfilename* failed) {
    if (!BeginOn(path)) return false;
    if (any_existing ? Exists(path) : IsFolder(path)) return true;
    const tmfilename copy = WithSlashes(path);
    const std::u16string_view units = copy;
    uint64_t start = 0;  // first unit of the current component
    while (start < units.size()) {
        uint64_t end = units.find(u'/', start);
        if (end == kTmNotFound) end = units.size();
        const std::u16string_view component = units.substr(start, end - start);
        const bool drive = start == 0 && component.size() == 2 && component[1] == u':';
        const bool last = units.find_first_not_of(u'/', end) == std::u16string_view::npos;
        // An empty component is the root ("/x") or a doubled separator: nothing to create there.
        if (!component.empty() && !drive) {
            const tmfilename prefix = copy.Left(std::min<uint64_t>(end + 1, units.size()));
            if (!Exists(prefix) || (last && !any_existing)) {
                bool created = false;
                if (!platform::MakeFolder(prefix, &created)) {
                    if (failed) *failed = prefix;
                    return false;
                }
                // Only the levels this call created: one that another run made meanwhile is that run's.
                if (made && created) made->Add(prefix);
            }
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

bool CreateFolderPath(const tmfilename& path) {
    tmfilename failed;
    if (MakeMissingLevels(path, true, nullptr, &failed)) return true;
    if (!failed.IsEmpty())
        tmsyslog::Error("win_file", "(cannot create folder '%s': %s)\n\n", failed, LastErrorText());
    return false;
}

bool MakeFolderPath(const tmfilename& path, tmlist<tmfilename>& made, tmfilename& failed) {
    return MakeMissingLevels(path, false, &made, &failed);
}

bool RemoveEmptyFolder(const tmfilename& path) {
    return BeginOn(path) && platform::RemoveEmptyFolder(path);
}

// --- Listings ---

bool MatchWildcard(std::u16string_view name, std::u16string_view pattern) {
    // Greedy matching with one backtracking point: the last '*' seen and where its run ended in the name.
    size_t n = 0;
    size_t p = 0;
    size_t star = std::u16string_view::npos;
    size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == u'?' || (pattern[p] != u'*' && FoldAscii(pattern[p]) == FoldAscii(name[n])))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

tmlist<tmfilename> ListFiles(const tmfilename& folder, std::u16string_view pattern) {
    tmlist<tmfilename> names;
    if (folder.IsEmpty()) return names;
    const tmfilename search = AsFolder(folder).ConcatString16(pattern);
    const pattern_split split = SplitPattern(search);
    for (platform::folder_entry& e : MatchingEntries(split.folder, split.pattern, false))
        names.Add(std::move(e.name));
    SortFilenames(names, CompareFilenames);
    tmsysfile_read_notes::Listing(folder, pattern, -1, names);
    return names;
}

tmlist<tmfilename> ListFoldersRecursive(const tmfilename& folder, uint32_t levels,
                                        tmsysfile_listing_report* report) {
    tmlist<tmfilename> out;
    if (levels == 0 || folder.IsEmpty()) return out;
    const tmfilename top = AsFolder(folder);
    walk w{{}, levels - 1, StartChain(top), out, report};
    VisitFolders(w, top, 0);
    return out;
}

tmlist<tmfilename> ListFilesRecursive(tmfilename folder, std::u16string_view pattern, int32_t depth,
                                      tmsysfile_listing_report* report) {
    tmlist<tmfilename> out;
    if (folder.IsEmpty() || pattern.empty()) return out;
    folder = AsFolder(folder);
    walk w{pattern, depth < 1 ? 0u : static_cast<uint32_t>(depth), StartChain(folder), out, report};
    VisitFiles(w, folder, 0);
    tmsysfile_read_notes::Listing(folder, pattern, std::max(depth, 0), out);
    return out;
}

// --- Sorting ---

void SortFilenames(tmlist<tmfilename>& names, const filename_comparator& compare) {
    std::sort(names.begin(), names.end(),
              [&](const tmfilename& a, const tmfilename& b) { return compare(a, b) < 0; });
}

int CompareFilenames(const tmfilename& a, const tmfilename& b) {
    return a.Compare(b);
}

// --- Names read from files ---

const char* UnsafeNameReason(std::u16string_view name) {
    if (name.empty()) return "empty name";
    if (name == u".") return "'.' names the folder itself";
    if (TmIsPathSeparator(name[0])) return "absolute path";
    if (name.size() >= 2 && name[1] == u':' && FoldAscii(name[0]) >= u'a' && FoldAscii(name[0]) <= u'z') {
        return "drive prefix";
    }
    if (name.find(u'\0') != std::u16string_view::npos) return "zero character";
    bool parent = false;
    ForEachComponent(name,
                     [&](std::u16string_view component, bool) { parent = parent || component == u".."; });
    return parent ? "'..' component" : nullptr;
}

bool JoinSafe(const tmfilename& folder, std::u16string_view name, tmfilename& path) {
    if (const char* reason = UnsafeNameReason(name)) {
        tmsyslog::Error("win_file", "(unsafe file name '%s': %s)\n", name, reason);
        return false;
    }
    path = AsFolder(folder);
    path.AppendString16(WithSlashes(name));
    return true;
}

namespace {

// ResolveNoCase without a note for the read log.
bool ResolveNoCaseUnnoted(const tmfilename& folder, std::u16string_view name, tmfilename& path) {
    tmfilename joined;
    if (!JoinSafe(folder, name, joined)) return false;
    if (platform::KindOf(joined) != platform::entry_kind::kMissing) {
        path = std::move(joined);
        return true;
    }
    tmfilename current = AsFolder(folder);
    bool found = true;
    ForEachComponent(name, [&](std::u16string_view component, bool last) {
        if (!found) return;
        tmfilename exact = current.ConcatString16(component);
        if (platform::KindOf(exact) == platform::entry_kind::kMissing) {
            // Names alone: a look-up in a large folder costs no status call per entry.
            tmlist<platform::folder_entry> entries;
            ReadListedFolder(current.IsEmpty() ? tmfilename::FromView(u".") : current, entries,
                             separator_names::kWarn, {}, nullptr, true);
            const platform::folder_entry* best = nullptr;
            for (const platform::folder_entry& e : entries) {
                if (EqualNoCase(e.name, component) && (!best || e.name.Compare(best->name) < 0)) best = &e;
            }
            if (!best) {
                found = false;
                return;
            }
            exact = current.ConcatFilename(best->name);
        }
        current = std::move(exact);
        if (!last) current.AppendChar(u'/');
    });
    if (found) path = std::move(current);
    return found;
}

}  // namespace

bool ResolveNoCase(const tmfilename& folder, std::u16string_view name, tmfilename& path) {
    const bool resolved = ResolveNoCaseUnnoted(folder, name, path);
    // A name the join refuses never resolves, whatever the folder holds: nothing to note.
    if (!UnsafeNameReason(name)) tmsysfile_read_notes::Resolved(folder, name, resolved ? path : tmfilename());
    return resolved;
}

// --- Names and folders compared ---

tmfilename FoldedName(std::u16string_view name) {
    tmfilename folded = tmfilename::FromView(name);
    folded.ToLowerAscii();
    return folded;
}

namespace {

// The names of a path (no empty ones), and whether it ends with a separator.
tmlist<std::u16string_view> NamesOf(std::u16string_view path) {
    tmlist<std::u16string_view> names;
    uint64_t start = 0;
    for (uint64_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != u'/' && path[i] != u'\\') continue;
        if (i > start) names.Add(path.substr(start, i - start));
        start = i + 1;
    }
    return names;
}

bool EndsWithSeparator(std::u16string_view path) {
    return !path.empty() && (path.back() == u'/' || path.back() == u'\\');
}

}  // namespace

tmfilename LexicalPath(const tmfilename& path) {
    if (path.IsEmpty()) return {};
    tmfilename whole;
    if (path[0] != u'/' && path[0] != u'\\') {
        if (!platform::CurrentFolder(whole)) return {};
    }
    whole.AppendString16(path.View());
    tmlist<std::u16string_view> kept;
    for (const std::u16string_view name : NamesOf(whole.View())) {
        if (name == u".") continue;
        if (name == u"..") {
            if (!kept.IsEmpty()) kept.RemoveAt(kept.Count() - 1);
            continue;
        }
        kept.Add(name);
    }
    tmfilename lexical;
    for (const std::u16string_view name : kept) {
        lexical.AppendChar(u'/');
        lexical.AppendString16(name);
    }
    if (kept.IsEmpty() || EndsWithSeparator(path.View())) lexical.AppendChar(u'/');
    return lexical;
}

tmfilename RelativePath(const tmfilename& folder, const tmfilename& path) {
    const tmfilename from = LexicalPath(folder);
    const tmfilename to = LexicalPath(path);
    if (from.IsEmpty() || to.IsEmpty()) return {};
    const tmlist<std::u16string_view> from_names = NamesOf(from.View());
    const tmlist<std::u16string_view> to_names = NamesOf(to.View());
    uint64_t common = 0;
    while (common < from_names.Count() && common < to_names.Count() && from_names[common] == to_names[common])
        ++common;
    tmfilename relative;
    for (uint64_t i = common; i < from_names.Count(); ++i) relative.AppendString8("../");
    for (uint64_t i = common; i < to_names.Count(); ++i) {
        relative.AppendString16(to_names[i]);
        if (i + 1 < to_names.Count()) relative.AppendChar(u'/');
    }
    if (EndsWithSeparator(to.View()) && common < to_names.Count()) relative.AppendChar(u'/');
    return relative;
}

tmfilename ResolveFolder(const tmfilename& folder) {
    tmfilename resolved;
    if (folder.IsEmpty() || !platform::ResolvedPath(folder, resolved)) return {};
    return resolved;
}

}  // namespace tmsysfile

bool tmsysfile_platform::InjectedWriteFault(const tmfilename& target) {
    if (!g_write_fault.set.load(std::memory_order_acquire)) return false;
    std::shared_ptr<const tmsysfile::write_fault> fail;
    int error = EIO;
    {
        const std::lock_guard lock(g_write_fault.mutex);
        fail = g_write_fault.fail;
        error = g_write_fault.error;
    }
    if (!fail || !(*fail)(target)) return false;
    KeepError(error);
    return true;
}

int tmsysfile_platform::InjectedModeRefusal() {
    return g_mode_refusal.load(std::memory_order_relaxed);
}

bool tmsysfile_platform::UniqueMountIdsUsed() {
    return g_unique_mount_ids.load(std::memory_order_relaxed);
}

// --- UTF-8 ---

int Utf16ToUtf8(std::u16string_view text, tmbytes& out) {
    const uint64_t before = out.Size();
    // In pieces, so that the room reserved for the longest encoding stays small beside the text; a piece
    // never ends between the two units of a surrogate pair.
    constexpr uint64_t kPiece = 1 << 16;
    if (out.Capacity() - out.Size() < text.size()) out.Reserve(out.Size() + text.size());
    while (!text.empty()) {
        uint64_t n = std::min<uint64_t>(text.size(), kPiece);
        if (n < text.size() && text[n - 1] >= 0xd800 && text[n - 1] <= 0xdbff) ++n;
        const uint64_t room = n * kTmUtf8MaxBytesPerUnit;
        if (out.Capacity() - out.Size() < room) {
            out.Reserve(std::max(out.Size() + room, out.Capacity() + out.Capacity() / 2));
        }
        const tmutf8_encoded encoded = TmUtf8Encode(text.substr(0, n), out.data + out.count);
        if (encoded.form != tmutf8_form::kText) {
            out.Resize(before);
            return 1;
        }
        out.count += encoded.bytes;
        text.remove_prefix(n);
    }
    return 0;
}
