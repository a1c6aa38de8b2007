// The write group, its journal and the recovery of the journals ended commits left (see the header).
#include "storage/tmsysfile_write_group.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <xxhash.h>

#include "foundation/tmsysfile_platform.h"
#include "foundation/tmsyslog.h"
#include "storage/tmdigest.h"
#include "storage/tmsysfile_content.h"
#include "storage/tmsysfile_folder.h"
#include "storage/tmsysfile_lock.h"
#include "storage/tmsysfile_storage_platform.h"

namespace platform = tmsysfile_platform;

namespace {

using tmsysfile::commit_step_action;
using tmsysfile::commit_step_kind;
using tmsysfile::sync_event;

// --- The seams and the sync setting ---

// A function that a test sets and any thread calls: it is copied out under a lock and called outside it.
template <class F>
struct seam_state {
    std::mutex mutex;
    std::shared_ptr<const F> function;  // under mutex
    std::atomic<bool> set{false};

    void Set(F f) {
        const std::lock_guard lock(mutex);
        function = f ? std::make_shared<const F>(std::move(f)) : nullptr;
        set.store(function != nullptr, std::memory_order_release);
    }
    std::shared_ptr<const F> Get() {
        if (!set.load(std::memory_order_acquire)) return nullptr;
        const std::lock_guard lock(mutex);
        return function;
    }
};
seam_state<tmsysfile::commit_step_fault> g_step_fault;
seam_state<tmsysfile::sync_observer> g_sync_observer;

std::atomic<tmsysfile::commit_sync> g_commit_sync{tmsysfile::commit_sync::kEverything};

// The seam's word on a step; a kFail leaves the seam's error as the thread's last error.
commit_step_action AskStep(commit_step_kind kind, const tmfilename& target) {
    const std::shared_ptr<const tmsysfile::commit_step_fault> fault = g_step_fault.Get();
    if (!fault) return commit_step_action::kGo;
    const tmsysfile::commit_step_answer answer = (*fault)(tmsysfile::commit_step{kind, target});
    if (answer.action == commit_step_action::kFail) tmsysfile::SetLastError(answer.error);
    return answer.action;
}

void Observe(sync_event::kind what, const tmfilename& path) {
    if (const std::shared_ptr<const tmsysfile::sync_observer> observe = g_sync_observer.Get())
        (*observe)(sync_event{what, path});
}

bool SyncEverything() {
    return g_commit_sync.load(std::memory_order_relaxed) == tmsysfile::commit_sync::kEverything;
}

bool SyncFolder(const tmsysfile_folder& folder) {
    if (!folder.Sync()) return false;
    Observe(sync_event::kFolder, folder.Path());
    return true;
}

bool SyncFolderAt(const tmfilename& path) {
    if (!platform::SyncFolder(path)) return false;
    Observe(sync_event::kFolder, path);
    return true;
}

bool SyncFileIn(const tmsysfile_folder& folder, const tmfilename& name) {
    if (!folder.SyncFile(name)) return false;
    Observe(sync_event::kFile, folder.PathOf(name));
    return true;
}

// A folder path with '/' separators and one '/' last ("./" for the current folder).
tmfilename AsFolder(const tmfilename& path) {
    tmfilename folder = tmfilename::InitNormalized(path.IsEmpty() ? std::u16string_view(u"./") : path.View());
    if (folder[folder.Length() - 1] != u'/') folder.AppendChar(u'/');
    return folder;
}

// The folder a folder lies in, '/' last ("./" for a folder of the current folder).
tmfilename ParentOf(const tmfilename& folder) {
    const tmfilename path = AsFolder(folder);
    return AsFolder(tmfilename::FromView(path.View().substr(0, path.Length() - 1)).GetFolder());
}

// --- The journal's form ---

constexpr std::string_view kHead = "tarmacker commit journal 2\n";
constexpr std::string_view kEarlierHead = "tarmacker commit journal ";
constexpr uint64_t kMaxJournalBytes = uint64_t{512} << 20;
constexpr uint64_t kMaxFieldBytes = 8192;
constexpr uint64_t kMaxRoots = 64;
constexpr uint64_t kMaxEntries = uint64_t{1} << 20;  // folders and files
constexpr uint64_t kMaxBelow = 16;

enum class change : uint8_t { kNew = 0, kReplaced = 1, kRemoved = 2 };

// A folder of targets: below its root, and as the commit reached it.
struct journal_folder {
    uint32_t root = 0;
    std::string_view below;  // "" or names each followed by '/'
    tmsysfile_identity reached_id;
    std::string_view reached;  // absolute, resolved, '/' last
};

// One target. Views into the journal's bytes (or, while a commit encodes it, into the commit's texts).
struct journal_file {
    uint32_t folder = 0;
    change what = change::kNew;
    std::string_view name;
    tmsysfile_content old_content;  // kReplaced, kRemoved
    tmsysfile_content new_content;  // kNew, kReplaced
    std::string_view staged;        // kNew, kReplaced
    std::string_view parked;        // kReplaced, kRemoved
};

struct journal {
    std::string_view label;
    int64_t taken = 0;
    std::vector<std::string_view> roots;
    std::vector<journal_folder> folders;
    std::vector<journal_file> files;
};

bool HasOld(change c) {
    return c != change::kNew;
}
bool HasNew(change c) {
    return c != change::kRemoved;
}

template <class T>
void AppendNumber(std::string& out, T value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// "<key> <number> <number>...", without the line's end.
template <class... T>
void AppendNumbers(std::string& out, std::string_view key, T... numbers) {
    out.append(key);
    ((out.push_back(' '), AppendNumber(out, numbers)), ...);
}

// "<key> <numbers...> <length>\n<bytes>\n"
template <class... T>
void AppendField(std::string& out, std::string_view key, std::string_view bytes, T... numbers) {
    AppendNumbers(out, key, numbers..., bytes.size());
    out.push_back('\n');
    out.append(bytes);
    out.push_back('\n');
}

void AppendContent(std::string& out, std::string_view key, const tmsysfile_content& c) {
    AppendNumbers(out, key, c.stat.device, c.stat.inode, c.stat.size, c.stat.modified_ns, c.stat.changed_ns);
    out.push_back(' ');
    out.append(c.digest.ToText().View());
    out.push_back('\n');
}

std::string EncodeJournal(const journal& j) {
    std::string out;
    out.reserve(256 + j.files.size() * 200);
    out.append(kHead);
    AppendField(out, "label", j.label);
    AppendNumbers(out, "taken", j.taken);
    out.push_back('\n');
    AppendNumbers(out, "roots", j.roots.size());
    out.push_back('\n');
    for (const std::string_view root : j.roots) AppendField(out, "root", root);
    AppendNumbers(out, "folders", j.folders.size());
    out.push_back('\n');
    for (const journal_folder& f : j.folders) {
        AppendField(out, "folder", f.below, f.root);
        AppendField(out, "reached", f.reached, f.reached_id.device, f.reached_id.inode);
    }
    AppendNumbers(out, "files", j.files.size());
    out.push_back('\n');
    for (const journal_file& f : j.files) {
        AppendField(out, "file", f.name, f.folder, static_cast<unsigned>(f.what));
        if (HasOld(f.what)) AppendContent(out, "old", f.old_content);
        if (HasNew(f.what)) AppendContent(out, "new", f.new_content);
        if (HasNew(f.what)) AppendField(out, "staged", f.staged);
        if (HasOld(f.what)) AppendField(out, "parked", f.parked);
    }
    const tmdigest sum = TmDigestOf(std::string_view(out));
    out.append("end ");
    out.append(sum.ToText().View());
    out.push_back('\n');
    return out;
}

// A name of one entry: not empty, "." or "..", no separator, no zero byte.
bool IsName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// "" or names each followed by '/', at most `most` of them.
bool IsBelow(std::string_view below, uint64_t most) {
    uint64_t count = 0;
    while (!below.empty()) {
        const size_t slash = below.find('/');
        if (slash == std::string_view::npos || !IsName(below.substr(0, slash)) || ++count > most)
            return false;
        below.remove_prefix(slash + 1);
    }
    return true;
}

// An absolute folder: '/' first and last, names between.
bool IsAbsoluteFolder(std::string_view path) {
    return !path.empty() && path[0] == '/' && IsBelow(path.substr(1), ~uint64_t{0});
}

// Whether any two of the n pairs key(i) (a number and a name) are equal: each is hashed (XXH3) into a table
// of at least twice as many slots, linear in n. A million names of a journal go in well under a tenth of a
// second: the slot of the pair some places ahead is fetched while the current one goes in, so that the
// table's cache misses overlap.
template <class Key>
bool AnyTwice(size_t n, const Key& key) {
    uint64_t size = 16;
    while (size < 2 * n) size *= 2;
    const uint64_t mask = size - 1;
    std::vector<uint64_t> hashes(n);
    for (size_t i = 0; i < n; ++i) {
        const auto [number, name] = key(i);
        hashes[i] = XXH3_64bits_withSeed(name.data(), name.size(), number);
    }
    std::vector<uint32_t> slots(size, 0);  // index + 1; 0: empty
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(&slots[hashes[i + kAhead] & mask], 1);
        for (uint64_t at = hashes[i] & mask;; at = (at + 1) & mask) {
            const uint32_t other = slots[at];
            if (other == 0) {
                slots[at] = static_cast<uint32_t>(i + 1);
                break;
            }
            if (hashes[other - 1] == hashes[i] && key(other - 1) == key(i)) return true;
        }
    }
    return false;
}

// Reads a journal's bytes strictly: the first field that is not as the form says ends the read with its
// reason. Views point into the bytes, which must outlive the journal read. Linear in the journal's size.
class journal_reader {
public:
    explicit journal_reader(std::string_view bytes) : bytes_(bytes) {}

    bool Read(journal& j) {
        if (bytes_.substr(0, kHead.size()) != kHead) {
            if (bytes_.substr(0, kEarlierHead.size()) == kEarlierHead)
                return Fail("it is of another form than this version's (\"tarmacker commit journal 2\")");
            return Fail("it does not begin with \"tarmacker commit journal 2\"");
        }
        at_ = kHead.size();
        if (!Field("label", j.label) || !LabelIsText(j.label)) return false;
        if (!Key("taken") || !Signed(j.taken, '\n')) return false;
        uint64_t count = 0;
        if (!Count("roots", count, kMaxRoots)) return false;
        for (uint64_t i = 0; i < count; ++i) {
            std::string_view root;
            if (!Field("root", root)) return false;
            if (!IsAbsoluteFolder(root)) return Fail("a root is no absolute folder");
            j.roots.push_back(root);
        }
        if (AnyTwice(j.roots.size(), [&j](size_t i) { return std::pair(0u, j.roots[i]); }))
            return Fail("it names a root twice");
        if (!Count("folders", count, kMaxEntries)) return false;
        j.folders.reserve(Plausible(count));

        for (uint64_t i = 0; i < count; ++i) {
            journal_folder f;
            uint64_t root = 0;
            uint64_t length = 0;
            if (!Key("folder") || !Unsigned(root, ' ') || !Unsigned(length, '\n') || !Bytes(length, f.below))
                return false;
            if (root >= j.roots.size()) return Fail("a folder's root is not among its roots");
            f.root = static_cast<uint32_t>(root);
            if (!IsBelow(f.below, kMaxBelow)) return Fail("a folder is no folder below its root");
            if (!Key("reached") || !Unsigned(f.reached_id.device, ' ') ||
                !Unsigned(f.reached_id.inode, ' ') || !Unsigned(length, '\n') || !Bytes(length, f.reached))
                return false;
            if (!IsAbsoluteFolder(f.reached)) return Fail("a folder as reached is no absolute folder");
            j.folders.push_back(f);
        }
        if (AnyTwice(j.folders.size(),
                     [&j](size_t i) { return std::pair(j.folders[i].root, j.folders[i].below); }))
            return Fail("it names a folder twice");
        if (!Count("files", count, kMaxEntries)) return false;
        if (count == 0) return Fail("it names no file");
        j.files.reserve(Plausible(count));

        for (uint64_t i = 0; i < count; ++i) {
            journal_file f;
            uint64_t folder = 0;
            uint64_t what = 0;
            uint64_t length = 0;
            if (!Key("file") || !Unsigned(folder, ' ') || !Unsigned(what, ' ') || !Unsigned(length, '\n') ||
                !Bytes(length, f.name))
                return false;
            if (folder >= j.folders.size()) return Fail("a file's folder is not among its folders");
            if (what > 2) return Fail("a file's change is none of 0, 1, 2");
            f.folder = static_cast<uint32_t>(folder);
            f.what = static_cast<change>(what);
            if (!IsName(f.name)) return Fail("a file's name is no name of a file");
            if (HasOld(f.what) && !Content("old", f.old_content, j.taken)) return false;
            if (HasNew(f.what) && !Content("new", f.new_content, j.taken)) return false;
            if (HasNew(f.what) && (!Field("staged", f.staged) || !IsTemporary(f.staged)))
                return Fail("a new content's name is no temporary name");
            if (HasOld(f.what) && (!Field("parked", f.parked) || !IsTemporary(f.parked)))
                return Fail("an old content's second name is no temporary name");
            j.files.push_back(f);
        }
        if (AnyTwice(j.files.size(),
                     [&j](size_t i) { return std::pair(j.files[i].folder, j.files[i].name); }))
            return Fail("it names a target twice");
        const size_t summed = at_;
        if (!Key("end")) return Fail("it does not end with its check sum");
        const std::string_view rest = bytes_.substr(at_);
        tmdigest sum;
        if (rest.size() != 33 || rest.back() != '\n' || !tmdigest::FromText(rest.substr(0, 32), sum))
            return Fail("its check sum is not 32 hex digits");
        if (!(sum == TmDigestOf(bytes_.substr(0, summed))))
            return Fail("its check sum does not match its content");
        return true;
    }

    const char* Reason() const { return reason_; }

private:
    // As many entries as a count says, at most as many as the bytes left can hold (an entry takes more than
    // 16 of them): a short journal that claims a million files gets no room for them.
    size_t Plausible(uint64_t count) const {
        return static_cast<size_t>(std::min<uint64_t>(count, (bytes_.size() - at_) / 16));
    }

    bool Fail(const char* reason) {
        // A field that failed inside keeps its more precise reason.
        if (!reason_) reason_ = reason;
        return false;
    }
    // The value of the eight bytes at p when all of them are decimal digits (read as one little-endian word:
    // the digits' values are folded pairwise, then in fours, then in eights).
    static bool EightDigits(const char* p, uint32_t& value) {
        static_assert(std::endian::native == std::endian::little,
                      "the digits are read as a little-endian word");
        uint64_t word = 0;
        std::memcpy(&word, p, 8);
        if (((word & 0xF0F0F0F0F0F0F0F0ull) |
             (((word + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) != 0x3333333333333333ull)
            return false;
        word = (word & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
        word = (word & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
        value = static_cast<uint32_t>((word & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
        return true;
    }
    // "<key> " at the position.
    bool Key(std::string_view key) {
        if (bytes_.size() - at_ <= key.size() || bytes_.compare(at_, key.size(), key) != 0 ||
            bytes_[at_ + key.size()] != ' ')
            return Fail(at_ >= bytes_.size() ? "it ends inside a field"
                                             : "a field is missing or out of order");
        at_ += key.size() + 1;
        return true;
    }
    // Decimal digits up to `end`: no sign, no leading zero, at most 20 digits.
    bool Unsigned(uint64_t& value, char end) {
        const char* const first = bytes_.data() + at_;
        const char* const last = bytes_.data() + bytes_.size();
        const char* p = first;
        value = 0;
        bool over = false;
        // Eight digits at a time while they are digits (a journal is mostly numbers of 19 digits), 16 at
        // most.
        uint32_t eight = 0;
        while (p - first <= 8 && last - p >= 8 && EightDigits(p, eight)) {
            value = value * 100000000 + eight;
            p += 8;
        }
        for (; p < last && static_cast<unsigned char>(*p - '0') < 10; ++p) {
            // 19 digits never overflow; past them, every step is checked.
            const uint64_t digit = static_cast<uint64_t>(*p - '0');
            if (p - first < 19) {
                value = value * 10 + digit;
            } else {
                over = over || __builtin_mul_overflow(value, 10, &value) ||
                       __builtin_add_overflow(value, digit, &value);
            }
        }
        if (over || p - first > 20) return Fail("a number is too large");
        if (p == last) return Fail("it ends inside a field");
        if (p == first || *p != end || (p - first > 1 && *first == '0'))
            return Fail("a number is not written as the form says");
        at_ += static_cast<size_t>(p - first) + 1;
        return true;
    }
    bool Signed(int64_t& value, char end) {
        const bool negative = at_ < bytes_.size() && bytes_[at_] == '-';
        if (negative) ++at_;
        uint64_t magnitude = 0;
        if (!Unsigned(magnitude, end)) return false;
        if (negative && magnitude == 0) return Fail("a number is not written as the form says");
        if (magnitude > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0))
            return Fail("a number is too large");
        value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }
    bool Count(std::string_view key, uint64_t& count, uint64_t maximum) {
        if (!Key(key) || !Unsigned(count, '\n')) return false;
        return count <= maximum || Fail("a number is out of its range");
    }
    // length bytes and '\n'.
    bool Bytes(uint64_t length, std::string_view& value) {
        if (length > kMaxFieldBytes) return Fail("a number is out of its range");
        if (bytes_.size() - at_ < length + 1) return Fail("it ends inside a field");
        if (bytes_[at_ + length] != '\n') return Fail("a field is longer than its length says");
        value = bytes_.substr(at_, length);
        if (value.find('\0') != std::string_view::npos) return Fail("a field holds a zero byte");
        at_ += length + 1;
        return true;
    }
    // "<key> <length>\n<bytes>\n"
    bool Field(std::string_view key, std::string_view& value) {
        uint64_t length = 0;
        return Key(key) && Unsigned(length, '\n') && Bytes(length, value);
    }
    // "<key> <device> <inode> <size> <mtime> <ctime> <digest>\n"
    bool Content(std::string_view key, tmsysfile_content& c, int64_t taken) {
        if (!Key(key) || !Unsigned(c.stat.device, ' ') || !Unsigned(c.stat.inode, ' ') ||
            !Signed(c.stat.size, ' ') || !Signed(c.stat.modified_ns, ' ') || !Signed(c.stat.changed_ns, ' '))
            return false;
        if (bytes_.size() - at_ < 33) return Fail("it ends inside a field");
        if (bytes_[at_ + 32] != '\n' || !tmdigest::FromText(bytes_.substr(at_, 32), c.digest))
            return Fail("a digest is not 32 hex digits");
        at_ += 33;
        if (c.stat.inode == 0 || c.stat.size < 0) return Fail("a content's identity is no file's");
        c.read_ns = taken;
        return true;
    }
    bool LabelIsText(std::string_view label) {
        for (const char c : label) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return Fail("its label holds a control character");
        }
        return true;
    }
    static bool IsTemporary(std::string_view name) {
        return platform::IsNumberedName(name, platform::kTemporaryEnd);
    }

    std::string_view bytes_;
    size_t at_ = 0;
    const char* reason_ = nullptr;
};

tmfilename FromUtf8(std::string_view bytes) {
    return tmfilename::InitFromUtf8(bytes);
}

// True where the file system has no hard links (a copy has to do).
bool NoHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS || error == EXDEV;
}

}  // namespace

// --- tmsysfile_write_group ---

tmsysfile_write_group::tmsysfile_write_group(const tmfilename& journal_folder, std::string_view label)
    : journal_folder_(journal_folder), label_(tmstring8::FromView(label)) {
    // The journal reader takes no control character in a label (a name from a file name may hold one).
    for (char& c : label_) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
}

bool tmsysfile_write_group::CreateFolder(const tmfilename& folder) {
    if (folder.IsEmpty()) {
        tmsysfile::SetLastError(ENOENT);
        return false;
    }
    if (platform::KindOf(folder) == platform::entry_kind::kFolder) return true;
    // A folder another process made between the look and the mkdir is not the group's to remove.
    bool created = false;
    if (!platform::MakeFolder(folder, &created)) return false;
    if (created) folders_.Add(folder);
    return true;
}

bool tmsysfile_write_group::Write(const tmfilename& target, const writer& write) {
    const tmfilename temporary = Reserve(target);
    if (temporary.IsEmpty()) return false;
    // A writer that fails for a reason of its own (not the system's) leaves no earlier call's reason.
    tmsysfile::ClearLastError();
    // What the writer tells of the file is told of its target, the file the user will find.
    const tmsyslog::name_alias shown_as_target(temporary.ToUtf8().View(), target.ToUtf8().View());
    return Close(temporary, write(temporary));
}

tmfilename tmsysfile_write_group::Reserve(const tmfilename& target) {
    if (target.IsEmpty() || platform::KindOf(target) == platform::entry_kind::kFolder) {
        tmsysfile::SetLastError(target.IsEmpty() ? ENOENT : EISDIR);
        return {};
    }
    tmfilename temporary;
    if (!platform::ReserveTemporary(target, temporary)) return {};
    files_.Add({target, temporary, false, false, {}});
    return temporary;
}

bool tmsysfile_write_group::Remove(const tmfilename& target) {
    if (target.IsEmpty() || platform::KindOf(target) == platform::entry_kind::kFolder) {
        tmsysfile::SetLastError(target.IsEmpty() ? ENOENT : EISDIR);
        return false;
    }
    DropStaged(target, files_.Count());
    files_.Add({target, {}, true, true, {}});
    return true;
}

void tmsysfile_write_group::DropStaged(const tmfilename& target, uint64_t keep) {
    for (uint64_t i = files_.Count(); i-- > 0;) {
        if (i == keep || !files_[i].closed || files_[i].target != target) continue;
        if (!files_[i].removal) platform::RemoveEntry(files_[i].temporary);
        files_.RemoveAt(i);
    }
}

bool tmsysfile_write_group::Close(const tmfilename& temporary, bool written) {
    uint64_t at = files_.Count();
    for (uint64_t i = 0; i < files_.Count(); ++i) {
        if (!files_[i].closed && !files_[i].removal && files_[i].temporary == temporary) at = i;
    }
    if (at == files_.Count()) {
        tmsysfile::SetLastError(EINVAL);
        return false;
    }
    if (!written || platform::InjectedWriteFault(files_[at].target) ||
        !TmContentOf(temporary, files_[at].content)) {
        const tmsysfile::last_error_scope error;
        platform::RemoveEntry(temporary);
        files_.RemoveAt(at);
        return false;
    }
    files_[at].closed = true;
    // An earlier content (or removal) of the same target is replaced.
    DropStaged(files_[at].target, at);
    return true;
}

tmfilename tmsysfile_write_group::Staged(const tmfilename& target) const {
    for (const staged_file& file : files_) {
        if (file.closed && !file.removal && file.target == target) return file.temporary;
    }
    return {};
}

const tmsysfile_content* tmsysfile_write_group::StagedContent(const tmfilename& target) const {
    for (const staged_file& file : files_) {
        if (file.closed && !file.removal && file.target == target) return &file.content;
    }
    return nullptr;
}

void tmsysfile_write_group::ForEachStaged(
    const tmfunction<void(const tmfilename& target, const tmfilename& temporary)>& visit) const {
    for (const staged_file& file : files_) {
        if (file.closed && !file.removal) visit(file.target, file.temporary);
    }
}

namespace {

// How far the switch got with one target.
enum class switched : uint8_t {
    kNot,        // untouched (its new content under its temporary name)
    kExchanged,  // the new content in place, the old one under the temporary name
    kBackedUp,   // the old content has its second name; the new one is not in place yet
    kReplaced,   // the new content in place, the old one under the second name
    kMoved,      // a new target in place
    kRemoved,    // a target to remove gone, its old content under the second name
};

// One target of a commit, reached through its folder.
struct switch_entry {
    uint32_t folder = 0;  // into the commit's folders
    tmfilename target;    // as given, for the seam and the lines
    tmfilename name;
    tmfilename staged;  // the new content's temporary name; empty for a removal
    tmfilename parked;  // existing targets: the old content's second name
    change what = change::kNew;
    tmsysfile_content old_content;
    tmsysfile_content new_content;
    switched state = switched::kNot;

    // Where the old content lies after the switch.
    const tmfilename& Earlier() const { return state == switched::kExchanged ? staged : parked; }
};

// A folder of a commit's targets, open for the commit.
struct commit_folder {
    tmfilename given;  // as the targets name it, '/' last
    tmsysfile_folder folder;
};

// What a commit's switch ended with.
enum class switch_end : uint8_t { kDone, kFailed, kStopped };

// Switches one target (see the header); its state says how far it got.
switch_end Switch(switch_entry& e, const tmsysfile_folder& folder) {
    const auto ask = [&](commit_step_kind kind) { return AskStep(kind, e.target); };
    if (e.what == change::kRemoved) {
        const commit_step_action action = ask(commit_step_kind::kRemove);
        if (action == commit_step_action::kStop) return switch_end::kStopped;
        if (action == commit_step_action::kFail || !folder.Rename(e.name, e.parked, false))
            return switch_end::kFailed;
        e.state = switched::kRemoved;
        return switch_end::kDone;
    }
    if (e.what == change::kNew) {
        const commit_step_action action = ask(commit_step_kind::kMove);
        if (action == commit_step_action::kStop) return switch_end::kStopped;
        if (action == commit_step_action::kFail || !folder.Rename(e.staged, e.name))
            return switch_end::kFailed;
        e.state = switched::kMoved;
        return switch_end::kDone;
    }
    commit_step_action action = ask(commit_step_kind::kExchange);
    if (action == commit_step_action::kStop) return switch_end::kStopped;
    const tmsysfile_folder::exchange exchanged =
        action == commit_step_action::kFail
            ? (tmsysfile::LastError() == EINVAL ? tmsysfile_folder::exchange::kUnsupported
                                                : tmsysfile_folder::exchange::kFailed)
            : folder.Exchange(e.staged, e.name);
    if (exchanged == tmsysfile_folder::exchange::kExchanged) {
        e.state = switched::kExchanged;
        return switch_end::kDone;
    }
    if (exchanged == tmsysfile_folder::exchange::kFailed) return switch_end::kFailed;
    // No exchange here: the old content keeps a second name (a hard link, else a copy) before the new
    // content replaces the target.
    action = ask(commit_step_kind::kLink);
    if (action == commit_step_action::kStop) return switch_end::kStopped;
    bool kept = action == commit_step_action::kGo && folder.Link(e.name, e.parked);
    if (!kept) {
        if (!NoHardLinks(tmsysfile::LastError())) return switch_end::kFailed;
        action = ask(commit_step_kind::kCopy);
        if (action == commit_step_action::kStop) return switch_end::kStopped;
        kept = action == commit_step_action::kGo && folder.Copy(e.name, e.parked, SyncEverything());
        if (!kept) {
            const tmsysfile::last_error_scope error;
            folder.Remove(e.parked);
            return switch_end::kFailed;
        }
    }
    e.state = switched::kBackedUp;
    action = ask(commit_step_kind::kReplace);
    if (action == commit_step_action::kStop) return switch_end::kStopped;
    if (action == commit_step_action::kFail || !folder.Rename(e.staged, e.name)) return switch_end::kFailed;
    e.state = switched::kReplaced;
    return switch_end::kDone;
}

// Puts one switched target back; kFailed (the thread's last error set) when it cannot. kStop: stopped.
switch_end PutBack(switch_entry& e, const tmsysfile_folder& folder) {
    if (e.state == switched::kNot) return switch_end::kDone;
    if (e.state == switched::kBackedUp) {
        // Only the second name was made: it goes, the target never changed.
        folder.Remove(e.parked);
        e.state = switched::kNot;
        return switch_end::kDone;
    }
    const commit_step_action action = AskStep(commit_step_kind::kPutBack, e.target);
    if (action == commit_step_action::kStop) return switch_end::kStopped;
    if (action == commit_step_action::kFail) return switch_end::kFailed;
    const bool put_back =
        e.state == switched::kMoved ? folder.Remove(e.name) : folder.Rename(e.Earlier(), e.name);
    if (!put_back) return switch_end::kFailed;
    e.state = switched::kNot;
    return switch_end::kDone;
}

// The journal of a commit: where its copies go, and its form.
struct commit_journal {
    // The roots: the journal folder first, then each target folder outside it; resolved, absolute, '/' last.
    std::vector<std::string> roots;
    std::vector<std::string> belows;
    std::vector<std::string> reached;
    std::vector<std::string> names;
    std::vector<std::string> staged;
    std::vector<std::string> parked;
    journal j;
};

std::string Utf8(const tmfilename& path) {
    return std::string(path.ToUtf8().View());
}

// The root of a target folder (the journal folder when the folder lies in it, as the group names both;
// else the folder itself), and the folders below it. Both '/' last.
void RootOf(const tmfilename& journal_folder, const tmfilename& folder, tmfilename& root, tmfilename& below) {
    const tmfilename base = AsFolder(journal_folder);
    const tmfilename inside = AsFolder(folder);
    const std::u16string_view rest =
        inside.View().starts_with(base.View()) ? inside.View().substr(base.Length()) : std::u16string_view();
    if (inside.View().starts_with(base.View()) && IsBelow(Utf8(tmfilename::FromView(rest)), kMaxBelow)) {
        root = base;
        below = tmfilename::FromView(rest);
        return;
    }
    root = inside;
    below = {};
}

// The journal's copies: written into every root, under one name free in all of them (a journal kept from
// an ended run of a process of the same number keeps its name), each on the disk with its folder. The
// journal folder's copy (roots[0]) is written last, once the others are on the disk, and is removed first:
// wherever it is, every other copy is too, and a copy found without it is one of a commit that has ended.
// False, none left, when one cannot be written or its folder written to the disk.
bool WriteJournalCopies(const tmlist<tmsysfile_folder>& roots, std::string_view bytes, tmfilename& name) {
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const uint64_t n = roots.Count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = platform::NextNumberedName(".journal");
        // Written in the order roots[1], ..., roots[n - 1], roots[0]; written counts them.
        uint64_t written = 0;
        bool synced = true;
        for (; written < n; ++written) {
            const uint64_t r = (written + 1) % n;
            if (r == 0 && !std::all_of(roots.begin() + 1, roots.end(), SyncFolder)) {
                synced = false;
                break;
            }
            if (!roots[r].WriteFile(name, span, false)) break;
        }
        if (written == n && SyncFolder(roots[0])) {
            for (const tmsysfile_folder& root : roots)
                Observe(sync_event::kJournalWritten, root.PathOf(name));
            return true;
        }
        const int error = tmsysfile::LastError();
        if (written == n) roots[0].Remove(name);
        for (uint64_t i = 0; i < std::min(written, n - 1); ++i) roots[i + 1].Remove(name);
        if (written == n || !synced || error != EEXIST) {
            tmsysfile::SetLastError(error);
            return false;
        }
    }
    tmsysfile::SetLastError(EEXIST);
    return false;
}

// Removes the copies of a journal and writes their folders to the disk (a removal that is not on the disk
// could bring the journal back after a power cut, and with it an undo of a commit others built on): the
// journal folder's (roots[0]) first, on the disk before the others go, so that a copy found without it is
// always one of an ended commit. kFailed (the others kept) when it cannot be removed; a copy of the others
// that cannot be finds its commit ended when it is read again. In a commit, each removal is a step: kStop
// ends everything there.
switch_end RemoveJournalCopies(const tmlist<tmsysfile_folder>& roots, const tmfilename& name, bool ask) {
    for (uint64_t i = 0; i < roots.Count(); ++i) {
        const tmsysfile_folder& root = roots[i];
        const tmfilename path = root.PathOf(name);
        const commit_step_action action =
            ask ? AskStep(commit_step_kind::kForget, path) : commit_step_action::kGo;
        if (action == commit_step_action::kStop) return switch_end::kStopped;
        if (action == commit_step_action::kFail || !root.Remove(name)) {
            if (i == 0) return switch_end::kFailed;
            continue;
        }
        Observe(sync_event::kJournalRemoved, path);
        if (i == 0) SyncFolder(root);
    }
    for (uint64_t i = 1; i < roots.Count(); ++i) SyncFolder(roots[i]);
    return switch_end::kDone;
}

}  // namespace

bool tmsysfile_write_group::Commit() {
    not_put_back_.Clear();
    kept_journal_ = {};
    if (!std::all_of(files_.begin(), files_.end(), [](const staged_file& f) { return f.closed; })) {
        tmsysfile::SetLastError(EINVAL);  // a writer never handed its file back
        Abort();
        return false;
    }
    const auto refuse = [this]() {
        Abort();
        return false;
    };
    // Every target's folder, open for the whole commit: every step meets the folder the commit began with.
    tmlist<commit_folder> folders;
    const auto folder_of = [&](const tmfilename& target, uint32_t& index) {
        const tmfilename given = AsFolder(target.GetFolder());
        for (uint64_t i = 0; i < folders.Count(); ++i) {
            if (folders[i].given == given) {
                index = static_cast<uint32_t>(i);
                return true;
            }
        }
        commit_folder& f = *folders.AddDefault();
        f.given = given;
        index = static_cast<uint32_t>(folders.Count() - 1);
        return f.folder.Open(given);
    };
    // Each target as it is now, the identities of its old and new contents, and the files of the commit; a
    // target that holds its new content already stays as it is (its inode and time too).
    tmlist<switch_entry> entries;
    entries.Reserve(files_.Count());
    for (uint64_t i = 0; i < files_.Count(); ++i) {
        const staged_file& file = files_[i];
        uint32_t index = 0;
        if (!folder_of(file.target, index)) return refuse();
        const tmsysfile_folder& folder = folders[index].folder;
        const tmfilename name = file.target.GetFileName();
        int missing = 0;
        const tmsysfile_folder::kind kind = folder.KindOf(name, nullptr, &missing);
        if (kind == tmsysfile_folder::kFolder) {
            tmsysfile::SetLastError(EISDIR);
            return refuse();
        }
        if (kind == tmsysfile_folder::kOther) {
            // A link (or a device, a pipe) has no content a journal could name and a recovery find again.
            tmsysfile::SetLastError(EINVAL, "a target is a link or another entry that is no file");
            return refuse();
        }
        if (kind == tmsysfile_folder::kMissing && missing != ENOENT) {
            tmsysfile::SetLastError(missing);
            return refuse();
        }
        // A target to remove that is not there has nothing to commit.
        if (file.removal && kind == tmsysfile_folder::kMissing) continue;
        switch_entry e;
        e.folder = index;
        e.target = file.target;
        e.name = name;
        e.what = file.removal                         ? change::kRemoved
                 : kind == tmsysfile_folder::kMissing ? change::kNew
                                                      : change::kReplaced;
        if (!file.removal) {
            // As it was written (Close), unless the file is another now.
            e.staged = file.temporary.GetFileName();
            tmsysfile_stat now;
            e.new_content = file.content;
            if ((folder.KindOf(e.staged, &now) != tmsysfile_folder::kFile || !(now == file.content.stat)) &&
                !TmContentOf(folder, e.staged, e.new_content))
                return refuse();
        }
        if (kind == tmsysfile_folder::kFile && !TmContentOf(folder, name, e.old_content)) return refuse();
        if (e.what == change::kReplaced && kind == tmsysfile_folder::kFile &&
            e.old_content.stat.size == e.new_content.stat.size &&
            e.old_content.digest == e.new_content.digest) {
            platform::RemoveEntry(file.temporary);
            files_.RemoveAt(i--);
            continue;
        }
        if (HasOld(e.what)) e.parked = platform::TemporaryNameBeside(file.target).GetFileName();
        entries.Add(std::move(e));
    }

    // Only the folders of targets that change take part (a target left as it is names no root).
    {
        tmlist<commit_folder> used;
        std::vector<int64_t> moved(folders.Count(), -1);
        for (switch_entry& e : entries) {
            if (moved[e.folder] < 0) {
                moved[e.folder] = static_cast<int64_t>(used.Count());
                used.Add(std::move(folders[e.folder]));
            }
            e.folder = static_cast<uint32_t>(moved[e.folder]);
        }
        folders = std::move(used);
    }

    // The journal and what goes to the disk before the switch.
    tmlist<tmsysfile_folder> roots;
    tmfilename journal_name;
    if (!journal_folder_.IsEmpty() && !entries.IsEmpty()) {
        commit_journal cj;
        tmfilename resolved;
        const auto add_root = [&](const tmfilename& given) -> int64_t {
            if (!platform::ResolvedPath(given, resolved)) return -1;
            const std::string text = Utf8(resolved);
            for (size_t r = 0; r < cj.roots.size(); ++r) {
                if (cj.roots[r] == text) return static_cast<int64_t>(r);
            }
            cj.roots.push_back(text);
            tmsysfile_folder& root = *roots.AddDefault();
            if (!root.Open(given)) return -1;
            return static_cast<int64_t>(cj.roots.size() - 1);
        };
        if (add_root(AsFolder(journal_folder_)) < 0) return refuse();
        cj.belows.reserve(folders.Count());
        cj.reached.reserve(folders.Count());
        for (const commit_folder& f : folders) {
            tmfilename root;
            tmfilename below;
            RootOf(journal_folder_, f.given, root, below);
            const int64_t r = add_root(root);
            tmsysfile_identity id;
            if (r < 0 || !f.folder.Identity(id) || !platform::ResolvedPath(f.given, resolved))
                return refuse();
            cj.belows.push_back(Utf8(below));
            cj.reached.push_back(Utf8(resolved));
            cj.j.folders.push_back({static_cast<uint32_t>(r), {}, id, {}});
        }
        for (size_t i = 0; i < cj.j.folders.size(); ++i) {
            cj.j.folders[i].below = cj.belows[i];
            cj.j.folders[i].reached = cj.reached[i];
        }
        for (const std::string& root : cj.roots) cj.j.roots.push_back(root);
        cj.names.reserve(entries.Count());
        cj.staged.reserve(entries.Count());
        cj.parked.reserve(entries.Count());
        for (const switch_entry& e : entries) {
            cj.names.push_back(Utf8(e.name));
            cj.staged.push_back(Utf8(e.staged));
            cj.parked.push_back(Utf8(e.parked));
            cj.j.files.push_back({e.folder, e.what, cj.names.back(), e.old_content, e.new_content,
                                  cj.staged.back(), cj.parked.back()});
        }
        cj.j.label = label_.View();
        // The journal keeps one time for its identities: the earliest of their reads (a new content was
        // read when its writer closed it), so that a recovery finds none of them less racy than it is.
        cj.j.taken = INT64_MAX;
        for (const switch_entry& e : entries) {
            if (HasOld(e.what)) cj.j.taken = std::min(cj.j.taken, e.old_content.read_ns);
            if (HasNew(e.what)) cj.j.taken = std::min(cj.j.taken, e.new_content.read_ns);
        }
        const std::string bytes = EncodeJournal(cj.j);
        if (SyncEverything()) {
            for (const switch_entry& e : entries) {
                if (HasNew(e.what) && !SyncFileIn(folders[e.folder].folder, e.staged)) return refuse();
            }
        }
        // A folder the group made is in its parent once the parent is on the disk: before the journal that
        // names files in it, or a power cut could take the folder and leave the journal.
        for (const tmfilename& created : folders_) {
            if (!SyncFolderAt(ParentOf(created))) return refuse();
        }
        if (!WriteJournalCopies(roots, bytes, journal_name)) return refuse();
        if (SyncEverything() && !std::all_of(folders.begin(), folders.end(),
                                             [](const commit_folder& f) { return SyncFolder(f.folder); })) {
            const tmsysfile::last_error_scope error;
            RemoveJournalCopies(roots, journal_name, false);
            return refuse();
        }
    }

    // The switch, target by target.
    switch_end end = switch_end::kDone;
    for (switch_entry& e : entries) {
        end = Switch(e, folders[e.folder].folder);
        if (end != switch_end::kDone) break;
    }
    const auto abandon = [this]() {
        // As if the process had ended here: nothing more happens, nothing is cleaned up.
        files_.Clear();
        folders_.Clear();
        return false;
    };
    if (end == switch_end::kStopped) return abandon();
    if (end == switch_end::kDone) {
        // What the switch changed goes to the disk; then the journals go (the commit is done once the first
        // has gone), then the old contents.
        bool done = true;
        if (!journal_name.IsEmpty()) {
            done =
                !SyncEverything() || std::all_of(folders.begin(), folders.end(),
                                                 [](const commit_folder& f) { return SyncFolder(f.folder); });
            if (done) {
                // The commit is done once the journal folder's copy is gone.
                const switch_end forgot = RemoveJournalCopies(roots, journal_name, true);
                if (forgot == switch_end::kStopped) return abandon();
                done = forgot == switch_end::kDone;
            }
        }
        if (done) {
            for (const switch_entry& e : entries) {
                if (!HasOld(e.what)) continue;
                const commit_step_action action = AskStep(commit_step_kind::kDiscard, e.target);
                if (action == commit_step_action::kStop) return abandon();
                if (action == commit_step_action::kGo) folders[e.folder].folder.Remove(e.Earlier());
            }
            files_.Clear();
            folders_.Clear();  // they hold the committed files now
            return true;
        }
    }

    // A step failed (or the journal could not be removed): every switched target is put back, last first.
    const tmsysfile::last_error_scope error;
    for (uint64_t i = entries.Count(); i-- > 0;) {
        switch_entry& e = entries[i];
        const switched was = e.state;
        const switch_end put_back = PutBack(e, folders[e.folder].folder);
        if (put_back == switch_end::kStopped) return abandon();
        if (put_back == switch_end::kFailed) {
            not_put_back_.Add(
                {e.target,
                 was == switched::kMoved ? tmfilename() : folders[e.folder].given.ConcatFilename(e.Earlier()),
                 tmsysfile::LastError()});
        }
    }
    if (!not_put_back_.IsEmpty()) {
        // The journal names where each old content waits, for the next recovery; its files stay.
        std::reverse(not_put_back_.begin(), not_put_back_.end());
        kept_journal_ = AsFolder(journal_folder_).ConcatFilename(journal_name);
        files_.Clear();
        folders_.Clear();
        return false;
    }
    if (!journal_name.IsEmpty() &&
        (!SyncEverything() || std::all_of(folders.begin(), folders.end(),
                                          [](const commit_folder& f) { return SyncFolder(f.folder); })))
        RemoveJournalCopies(roots, journal_name, false);
    Abort();
    return false;
}

void tmsysfile_write_group::Abort() {
    const tmsysfile::last_error_scope error;  // the reason of the failure that ends the group, for its caller
    for (const staged_file& file : files_) {
        if (!file.removal) platform::RemoveEntry(file.temporary);
    }
    files_.Clear();
    // The deepest first; a folder that holds anything (another writer's files) stays.
    for (uint64_t i = folders_.Count(); i-- > 0;) platform::RemoveEmptyFolder(folders_[i]);
    folders_.Clear();
}

// --- Recovery ---

namespace {

// Where a journal's target stands.
enum class found : uint8_t {
    kOld,    // its earlier content (a new target: not there; a removed one: still there)
    kNew,    // the commit's new content (a removed target: gone)
    kOther,  // another file than the commit's old or new one
    kGone,   // an existing target that is missing now
};

// A journal read and checked, with its folders reached.
struct opened_journal {
    std::string bytes;
    bool roots_held = true;  // every root that is there is held or taken (none refused)
    journal j;
    tmfilename name;                      // the journal's file name, the same in every root
    tmlist<tmsysfile_folder> roots;       // opened, in the journal's order
    std::vector<bool> has_copy;           // per root: it holds a copy of the journal (its bytes, its name)
    bool ended = false;                   // roots[0] is there without its copy: the commit has ended
    tmlist<tmsysfile_folder_lock> taken;  // roots locked for the recovery
    tmlist<tmsysfile_folder> folders;     // reached; closed where the folder is not there
    tmlist<tmfilename> folder_paths;      // each folder's path: root + below
};

// The identities of the commit's files that exist (its staged and parked names).
void KeepFilesOf(const opened_journal& o, tmlist<tmsysfile_identity>& kept) {
    for (const journal_file& f : o.j.files) {
        const tmsysfile_folder& folder = o.folders[f.folder];
        if (!folder.IsOpen()) continue;
        for (const std::string_view name : {f.staged, f.parked}) {
            tmsysfile_stat stat;
            if (!name.empty() && folder.KindOf(FromUtf8(name), &stat) != tmsysfile_folder::kMissing)
                kept.Add({stat.device, stat.inode});
        }
    }
}

// Whether the root holds a copy of the journal: a file of its name and bytes.
bool HoldsCopy(const tmsysfile_folder& root, const tmfilename& name, std::string_view bytes) {
    tmsysfile_stat stat;
    if (root.KindOf(name, &stat) != tmsysfile_folder::kFile ||
        stat.size != static_cast<int64_t>(bytes.size()))
        return false;
    std::string copy;
    return root.ReadWhole(name, bytes.size(), copy) && copy == bytes;
}

// Reads and checks the journal, and opens its roots and folders (see RecoverJournal); false with r's result
// and reason set when it is not acted on.
bool OpenJournal(const tmfilename& path, const tmsysfile::recovery_scope& scope, opened_journal& o,
                 tmsysfile_journal_recovery& r) {
    r.journal = path;
    const auto stop = [&r](tmsysfile_journal_recovery::outcome outcome, std::string_view reason) {
        r.result = outcome;
        r.reason = tmstring8::FromView(reason);
        return false;
    };
    tmsysfile_folder home;
    o.name = path.GetFileName();
    if (!home.Open(AsFolder(path.GetFolder()))) {
        return stop(tmsysfile_journal_recovery::kUnreadable,
                    "its folder cannot be opened: " + std::string(tmsysfile::LastErrorText().View()));
    }
    tmsysfile_stat stat;
    uint64_t owner = 0;
    const bool read = home.ReadWhole(o.name, kMaxJournalBytes, o.bytes, &stat, &owner);
    if (!read && tmsysfile::LastError() == EFBIG) {
        return stop(tmsysfile_journal_recovery::kUnreadable, "it is larger than a journal is");
    }
    if (!read) {
        return stop(tmsysfile_journal_recovery::kUnreadable,
                    std::string("it cannot be read: ") + std::string(tmsysfile::LastErrorText().View()));
    }
    if (owner != tmsysfile_folder::ProcessUser()) {
        // Whatever it says is another user's word: nothing of it is read.
        r.other_user = true;
        return stop(tmsysfile_journal_recovery::kRefused,
                    "it belongs to another user (user id " + std::to_string(owner) +
                        ") than the one of this run (" + std::to_string(tmsysfile_folder::ProcessUser()) +
                        "): it is not acted on");
    }
    journal_reader reader(o.bytes);
    if (!reader.Read(o.j)) return stop(tmsysfile_journal_recovery::kUnreadable, reader.Reason());
    r.label = tmstring8::FromView(o.j.label);

    // Its roots: each held by this process or taken for the recovery, and the journal lies in one of them.
    // A commit writes a copy into each (the journal folder's, roots[0], last): a root that holds none is
    // one the commit never wrote, and nothing in it is changed. Unless the journal folder's copy is gone,
    // which ends the commit, the journal is refused there.
    tmsysfile_identity home_id;
    bool in_a_root = false;
    home.Identity(home_id);
    std::string refusal;
    for (const std::string_view text : o.j.roots) {
        const tmfilename root_path = FromUtf8(text);
        tmsysfile_folder& root = *o.roots.AddDefault();
        o.has_copy.push_back(false);
        tmsysfile_identity id;
        if (!root.Open(root_path) || !root.Identity(id)) {
            root.Close();  // a root that is gone holds no folder to reach: its targets are missing
            continue;
        }
        in_a_root = in_a_root || id == home_id;
        o.has_copy.back() = id == home_id || HoldsCopy(root, o.name, o.bytes);
        if (o.has_copy.back()) r.copies.Add(root_path.ConcatFilename(o.name));
        if (o.roots.Count() == 1) o.ended = !o.has_copy.back();
        if (!o.ended && !o.has_copy.back() && refusal.empty()) {
            refusal = "it names files in '" + std::string(text) +
                      "', which holds no copy of it under its name (a commit writes one into every folder "
                      "it names): nothing there is its commit's";
            continue;
        }
        if (!refusal.empty() || std::find(scope.held.begin(), scope.held.end(), id) != scope.held.end())
            continue;
        tmsysfile_folder_lock lock;
        const tmsysfile_folder_lock::outcome taken =
            scope.take_others ? lock.Acquire(root_path) : tmsysfile_folder_lock::kFailed;
        if (taken == tmsysfile_folder_lock::kHeld || taken == tmsysfile_folder_lock::kUnsupported) {
            o.taken.Add(std::move(lock));
            continue;
        }
        refusal = "it names files in '" + std::string(text) + "', a folder this run does not hold";
        o.roots_held = false;
        if (taken == tmsysfile_folder_lock::kBusy) {
            refusal += " and another run holds";
            if (!lock.Holder().IsEmpty()) refusal += " (" + std::string(lock.Holder().View()) + ")";
        }
    }
    for (const journal_file& f : o.j.files) {
        const journal_folder& folder = o.j.folders[f.folder];
        r.targets.Add(FromUtf8(o.j.roots[folder.root])
                          .ConcatFilename(FromUtf8(folder.below))
                          .ConcatFilename(FromUtf8(f.name)));
    }
    if (refusal.empty() && !in_a_root) refusal = "it lies in none of the folders it names";

    // Its folders, reached from their roots: inside a root unless a link leads elsewhere, which must lead to
    // the very folder the commit wrote. A folder that is not there holds none of its targets.
    for (const journal_folder& f : o.j.folders) {
        const tmfilename path = FromUtf8(o.j.roots[f.root]).ConcatFilename(FromUtf8(f.below));
        tmsysfile_folder& folder = *o.folders.AddDefault();
        o.folder_paths.Add(path);
        const tmsysfile_folder& root = o.roots[f.root];
        if (!root.IsOpen()) continue;
        const tmfilename below = FromUtf8(f.below);
        if (folder.OpenBelow(root, below.View(), false)) continue;
        if (tmsysfile::LastError() != ELOOP || !refusal.empty()) continue;
        bool link = false;
        tmsysfile_identity id;
        tmfilename resolved;
        if (folder.OpenBelow(root, below.View(), true, &link) && folder.Identity(id) &&
            (id == f.reached_id || (platform::ResolvedPath(path, resolved) && Utf8(resolved) == f.reached)))
            continue;
        folder.Close();
        refusal = "it names '" + Utf8(path) +
                  "', to which a symbolic link leads out of its folder, to another folder than the one its "
                  "commit wrote";
    }
    if (!refusal.empty()) {
        // What it names in the folders reached without a link stays from the sweep.
        KeepFilesOf(o, r.kept);
        return stop(tmsysfile_journal_recovery::kRefused, refusal);
    }
    return true;
}

// What a target holds, and where the commit's contents of it are.
struct target_state {
    found where = found::kOld;
    tmfilename earlier;  // the name that holds the old content; empty when none does
    bool fresh = false;  // its staged name holds the new content (not switched)
    bool moved = false;  // a new target that is the very file the commit moved there
};

bool Holds(const tmsysfile_folder& folder, std::string_view name, const tmsysfile_content& content) {
    if (!folder.IsOpen() || name.empty()) return false;
    const tmsysfile_content_match m = TmContentMatch(folder, FromUtf8(name), content);
    return m == tmsysfile_content_match::kSame || m == tmsysfile_content_match::kSameContent;
}

target_state StateOf(const opened_journal& o, const journal_file& f) {
    target_state s;
    const tmsysfile_folder& folder = o.folders[f.folder];
    const tmfilename name = FromUtf8(f.name);
    tmsysfile_stat stat;
    const bool exists = folder.IsOpen() && folder.KindOf(name, &stat) != tmsysfile_folder::kMissing;
    // A new content still under its temporary name was never switched: a target that holds its bytes is
    // someone else's file.
    s.fresh = HasNew(f.what) && Holds(folder, f.staged, f.new_content);
    const bool holds_new = HasNew(f.what) && !s.fresh && Holds(folder, f.name, f.new_content);
    switch (f.what) {
        case change::kNew:
            s.where = !exists ? found::kOld : holds_new ? found::kNew : found::kOther;
            // A move keeps the file's device, inode, size and modification time (its change time moves).
            s.moved = holds_new && stat.device == f.new_content.stat.device &&
                      stat.inode == f.new_content.stat.inode && stat.size == f.new_content.stat.size &&
                      stat.modified_ns == f.new_content.stat.modified_ns;
            break;
        case change::kReplaced:
            s.where = !exists                                ? found::kGone
                      : holds_new                            ? found::kNew
                      : Holds(folder, f.name, f.old_content) ? found::kOld
                                                             : found::kOther;
            break;
        case change::kRemoved:
            s.where = !exists                                ? found::kNew
                      : Holds(folder, f.name, f.old_content) ? found::kOld
                                                             : found::kOther;
            break;
    }
    if (HasOld(f.what)) {
        // After an exchange the old content has the staged name; else its second name.
        if (f.what == change::kReplaced && !s.fresh && Holds(folder, f.staged, f.old_content)) {
            s.earlier = FromUtf8(f.staged);
        } else if (Holds(folder, f.parked, f.old_content)) {
            s.earlier = FromUtf8(f.parked);
        }
    }
    return s;
}

// What a target left as it is holds, as a recovery tells it.
tmsysfile_recovered_file::state AsFound(found where) {
    switch (where) {
        case found::kOld:
            return tmsysfile_recovered_file::kAsBefore;
        case found::kNew:
            return tmsysfile_recovered_file::kFinished;
        case found::kOther:
            return tmsysfile_recovered_file::kOther;
        case found::kGone:
            break;
    }
    return tmsysfile_recovered_file::kMissing;
}

// Whether the recovery may change files in the folder: it is there, and its root holds a copy of the journal.
bool MayChange(const opened_journal& o, uint32_t folder) {
    return o.folders[folder].IsOpen() && o.has_copy[o.j.folders[folder].root];
}

// Removes the copies of the journal (a file of its name in a root that holds no copy is another's).
void RemoveCopies(const opened_journal& o) {
    for (uint64_t i = 0; i < o.roots.Count(); ++i) {
        const tmsysfile_folder& root = o.roots[i];
        if (!o.has_copy[i] || !root.Remove(o.name)) continue;
        Observe(sync_event::kJournalRemoved, root.PathOf(o.name));
        SyncFolder(root);
    }
}

void SyncFoldersOf(const opened_journal& o) {
    for (const tmsysfile_folder& folder : o.folders) {
        if (folder.IsOpen()) SyncFolder(folder);
    }
}

}  // namespace

namespace tmsysfile {

void SetCommitSync(commit_sync sync) {
    g_commit_sync.store(sync, std::memory_order_relaxed);
}

void SetCommitStepFault(commit_step_fault fault) {
    g_step_fault.Set(std::move(fault));
}

void SetSyncObserver(sync_observer observe) {
    g_sync_observer.Set(std::move(observe));
}

tmlist<tmfilename> ListJournals(const tmfilename& folder) {
    tmlist<tmfilename> names;
    ClearLastError();
    tmlist<tmfilename> paths;
    if (folder.IsEmpty() || !platform::ListJournals(folder, names)) return paths;
    tmfilename base = folder;
    if (!base.EndsWithName("/")) base.AppendChar(u'/');
    for (const tmfilename& name : names) paths.Add(base.ConcatFilename(name));
    return paths;
}

tmsysfile_journal_recovery RecoverJournal(const tmfilename& journal_path, const recovery_scope& scope) {
    tmsysfile_journal_recovery r;
    opened_journal o;
    if (!OpenJournal(journal_path, scope, o, r)) return r;
    const std::vector<journal_file>& files = o.j.files;

    std::vector<target_state> states;
    states.reserve(files.size());
    bool all_new = true;
    bool old_missing = false;
    for (const journal_file& f : files) {
        states.push_back(StateOf(o, f));
        all_new = all_new && states.back().where == found::kNew;
        old_missing = old_missing || (HasOld(f.what) && states.back().earlier.IsEmpty());
    }
    r.files.Reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        r.files.Add({r.targets[i], tmsysfile_recovered_file::kUnknown, {}, 0});

    if (o.ended || (all_new && old_missing)) {
        // The commit has ended: its journal folder's copy is gone (it goes first, once every target holds
        // its new content or is put back), or it had switched everything and begun to remove its old
        // contents. Every target stays as it is, one changed since too; an earlier content left beside a
        // target that holds the commit's new content goes.
        RemoveCopies(o);
        bool any_new = false;
        for (size_t i = 0; i < files.size(); ++i) {
            const target_state& s = states[i];
            r.files[i].what = AsFound(s.where);
            if (s.where != found::kNew) continue;
            any_new = true;
            if (!s.earlier.IsEmpty() && MayChange(o, files[i].folder))
                o.folders[files[i].folder].Remove(s.earlier);
        }
        // With none of its new contents in place, it had put its targets back itself.
        r.result = any_new ? tmsysfile_journal_recovery::kCompleted : tmsysfile_journal_recovery::kPutBack;
        return r;
    }

    // Every target that holds the commit's new content is put back, last first. A new target holds it by its
    // bytes alone where it is not the file the commit moved (a tree copied away and back, or a later commit
    // of the same bytes): it goes only while something else of the commit is left beside it.
    const bool commit_left = std::any_of(
        states.begin(), states.end(), [](const target_state& s) { return s.fresh || !s.earlier.IsEmpty(); });
    bool stays = false;  // something of the commit is left beside a file it does not put back
    for (size_t i = files.size(); i-- > 0;) {
        const journal_file& f = files[i];
        const target_state& s = states[i];
        tmsysfile_recovered_file& out = r.files[i];
        const tmsysfile_folder& folder = o.folders[f.folder];
        const bool keeps = s.fresh || !s.earlier.IsEmpty();
        switch (s.where) {
            case found::kOld:
                out.what = tmsysfile_recovered_file::kAsBefore;
                continue;
            case found::kOther:
                out.what = tmsysfile_recovered_file::kOther;
                if (keeps) {
                    stays = true;
                    out.earlier = s.earlier.IsEmpty() ? tmfilename()
                                                      : o.folder_paths[f.folder].ConcatFilename(s.earlier);
                }
                continue;
            case found::kGone:
                // Nobody's file stands there: the earlier content, where it is kept, goes back.
                if (s.earlier.IsEmpty()) {
                    out.what = tmsysfile_recovered_file::kMissing;
                    stays = stays || s.fresh;
                    continue;
                }
                break;
            case found::kNew:
                break;
        }
        if (HasOld(f.what) && s.earlier.IsEmpty()) {
            out.what = tmsysfile_recovered_file::kNotPutBack;  // its earlier content is gone
            continue;
        }
        if (f.what == change::kNew && !s.moved && !commit_left) {
            out.what = tmsysfile_recovered_file::kFinished;  // nothing of the commit is left: not its file
            continue;
        }
        const commit_step_action action = AskStep(commit_step_kind::kPutBack, out.target);
        if (action == commit_step_action::kStop) {
            r.result = tmsysfile_journal_recovery::kNotPutBack;
            KeepFilesOf(o, r.kept);
            return r;
        }
        const tmfilename name = FromUtf8(f.name);
        // An earlier content replaces the commit's new one; where the target is gone, it takes no other's
        // place.
        const bool put_back =
            action == commit_step_action::kGo &&
            (f.what == change::kNew
                 ? folder.Remove(name)
                 : folder.Rename(s.earlier, name, f.what == change::kReplaced && s.where == found::kNew));
        if (put_back) {
            out.what = tmsysfile_recovered_file::kPutBack;
            continue;
        }
        out.what = tmsysfile_recovered_file::kNotPutBack;
        out.error = LastError();
        out.earlier = s.earlier.IsEmpty() ? tmfilename() : o.folder_paths[f.folder].ConcatFilename(s.earlier);
        stays = true;
    }
    SyncFoldersOf(o);
    // A journal stays while it can still do something: a target that is not as before stands beside files of
    // the commit (an earlier content, a new content never switched). Where none is left, it is spent: a
    // target that holds the commit's content without its earlier one keeps it (a later commit may have
    // written the same bytes).
    tmlist<tmsysfile_identity> left;
    KeepFilesOf(o, left);
    const bool not_as_before =
        std::any_of(r.files.begin(), r.files.end(), [](const tmsysfile_recovered_file& f) {
            return f.what == tmsysfile_recovered_file::kOther ||
                   f.what == tmsysfile_recovered_file::kMissing ||
                   f.what == tmsysfile_recovered_file::kNotPutBack;
        });
    stays = stays || (not_as_before && !left.IsEmpty());
    if (!stays) {
        for (tmsysfile_recovered_file& file : r.files) {
            if (file.what == tmsysfile_recovered_file::kNotPutBack)
                file.what = tmsysfile_recovered_file::kFinished;
        }
    }
    for (const tmsysfile_recovered_file& file : r.files) {
        if (file.what == tmsysfile_recovered_file::kOther ||
            file.what == tmsysfile_recovered_file::kMissing ||
            file.what == tmsysfile_recovered_file::kNotPutBack)
            r.not_put_back.Add({file.target, file.earlier,
                                file.what == tmsysfile_recovered_file::kOther ? EEXIST
                                : file.error != 0                             ? file.error
                                                                              : ENOENT});
    }
    if (stays) {
        r.result = tmsysfile_journal_recovery::kNotPutBack;
        r.kept = std::move(left);
        return r;
    }
    // Nothing of the commit is in place: the journals go, then the commit's files that are left (new
    // contents never switched, second names of old contents), which are no target's content.
    RemoveCopies(o);
    for (size_t i = 0; i < files.size(); ++i) {
        const journal_file& f = files[i];
        const tmsysfile_folder& folder = o.folders[f.folder];
        if (!folder.IsOpen()) continue;
        if (HasNew(f.what) && Holds(folder, f.staged, f.new_content)) folder.Remove(FromUtf8(f.staged));
        if (HasOld(f.what) && Holds(folder, f.parked, f.old_content)) folder.Remove(FromUtf8(f.parked));
    }
    SyncFoldersOf(o);
    r.result = tmsysfile_journal_recovery::kPutBack;
    return r;
}

tmsysfile_journal_recovery SettleJournal(const tmfilename& journal_path, const recovery_scope& scope) {
    tmsysfile_journal_recovery r;
    opened_journal o;
    if (!OpenJournal(journal_path, scope, o, r)) {
        if (r.result == tmsysfile_journal_recovery::kRefused && !r.other_user) {
            // Its folders are held: every copy goes, nothing behind a link that leads elsewhere is touched.
            // While another run holds one of them, it cannot be settled.
            if (!o.roots_held) return r;
            RemoveCopies(o);
        }
        // Unread, or another user's: the journal found goes alone, where this process may remove it (and a
        // refused one's copy in a folder it does not name).
        tmsysfile_folder home;
        if (home.Open(AsFolder(journal_path.GetFolder())) && home.Remove(journal_path.GetFileName())) {
            Observe(sync_event::kJournalRemoved, journal_path);
            SyncFolder(home);
            r.result = tmsysfile_journal_recovery::kSettled;
            r.reason = {};
        } else {
            r.reason = tmstring8::InitFromCString("it cannot be removed: ");
            r.reason.AppendString8(LastErrorText().View());
        }
        return r;
    }
    r.files.Reserve(o.j.files.size());
    for (size_t i = 0; i < o.j.files.size(); ++i) {
        const journal_file& f = o.j.files[i];
        const target_state s = StateOf(o, f);
        r.files.Add({r.targets[i], AsFound(s.where), {}, 0});
        // Nothing is changed in a root without a copy (the journal folder's, once the commit has ended).
        if (!MayChange(o, f.folder)) continue;
        const tmsysfile_folder& folder = o.folders[f.folder];
        if (s.fresh && folder.Remove(FromUtf8(f.staged)))
            r.removed.Add(o.folder_paths[f.folder].ConcatFilename(FromUtf8(f.staged)));
        if (!s.earlier.IsEmpty() && folder.Remove(s.earlier))
            r.removed.Add(o.folder_paths[f.folder].ConcatFilename(s.earlier));
        // A second name of a content the target still holds.
        if (HasOld(f.what) && s.earlier.IsEmpty() && Holds(folder, f.parked, f.old_content))
            folder.Remove(FromUtf8(f.parked));
    }
    RemoveCopies(o);
    SyncFoldersOf(o);
    r.result = tmsysfile_journal_recovery::kSettled;
    return r;
}

bool CreateFolderPathDurably(const tmfilename& folder, tmlist<tmfilename>* made, tmfilename* failed) {
    // Given as a folder ('/' last), so that a file of the last level's name fails as one below a file does.
    tmlist<tmfilename> levels;
    tmfilename level;
    const bool created = MakeFolderPath(AsFolder(folder), levels, level);
    if (made) {
        for (const tmfilename& each : levels) made->Add(each);
    }
    if (!created) {
        if (failed) *failed = level;
        return false;
    }
    for (const tmfilename& each : levels) {
        if (!SyncFolderAt(ParentOf(each))) {
            if (failed) *failed = each;
            return false;
        }
    }
    return true;
}

bool WriteFileDurably(const tmfilename& path, std::span<const uint8_t> bytes) {
    tmsysfile_folder folder;
    if (!folder.Open(AsFolder(path.GetFolder())) || !folder.WriteFile(path.GetFileName(), bytes, true, path))
        return false;
    Observe(sync_event::kFile, path);
    return SyncFolder(folder);
}

}  // namespace tmsysfile
