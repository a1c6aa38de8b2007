// The commit journal's writer (EncodeJournal) and reader (ReadJournal); the form is in the header. A
// journal's copy goes through these states on the disk; the process may be killed between any two of them:
//
//   ENCODED      The bytes in memory, the check sum last; nothing on the disk.
//   WRITING      Written under a temporary name of the whole-file writes and on the disk before it is
//                renamed to its name (tmsysfile_folder::WriteFile). Killed here: a temporary file, never
//                part of a journal under a journal's name; the sweep removes it.
//   NAMED        The whole journal under ".tm-<process>-<n>.journal", one copy in each root the commit
//                writes (tmsysfile_write_group_commit.cpp says in which order). A reader finds a journal of
//                this form (or of an earlier one, 3 or 2), or refuses it: another form's head, a writer
//                not named as the form says, a field out of place, a number or a length
//                out of its limits, a zero byte in a field, a control character in the label, a name that
//                is no name, two entries of one name, a check sum that does not match what precedes it
//                (bytes cut short or changed); the first such field ends the read with its reason, and
//                nothing is acted on.
//   REMOVED      The copy gone, its folder on the disk after it.
//
// Reading changes nothing on the disk: a reader killed at any point leaves the journal as it was.
#include "storage/tmsysfile_journal_form.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <utility>

#include <xxhash.h>

#include "foundation/tmsysfile_platform.h"
#include "storage/tmdigest.h"

namespace platform = tmsysfile_platform;

namespace tmsysfile_journal_form {

namespace {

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

}  // namespace

std::string EncodeJournal(const journal& j) {
    std::string out;
    out.reserve(256 + j.files.size() * 200);
    out.append(kHead);
    AppendField(out, "label", j.label);
    AppendNumbers(out, "taken", j.taken);
    out.push_back('\n');
    AppendField(out, "writer", j.writer.host, j.writer.process, j.writer.start);
    AppendField(out, "machine", j.writer.machine);
    AppendField(out, "boot", j.writer.boot);
    AppendNumbers(out, "space", j.writer.space.device, j.writer.space.inode);
    out.push_back('\n');
    AppendField(out, "program", j.writer.command, j.writer.program.device, j.writer.program.inode);
    AppendNumbers(out, "roots", j.roots.size());
    out.push_back('\n');
    for (size_t i = 0; i < j.roots.size(); ++i) {
        AppendField(out, "root", j.roots[i]);
        AppendField(out, "through", i < j.through.size() ? j.through[i] : std::string_view());
    }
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

namespace {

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
        // Form 3 is form 4 without the writer's namespace and program and the roots' ways; form 2 is form 3
        // without its writer.
        const bool writerless = bytes_.substr(0, kWriterlessHead.size()) == kWriterlessHead;
        const bool unseen = bytes_.substr(0, kUnseenWriterHead.size()) == kUnseenWriterHead;
        if (!writerless && !unseen && bytes_.substr(0, kHead.size()) != kHead) {
            if (bytes_.substr(0, kEarlierHead.size()) == kEarlierHead)
                return Fail("it is of another form than this version's (\"tarmacker commit journal 4\")");
            return Fail("it does not begin with \"tarmacker commit journal 4\"");
        }
        const bool current = !writerless && !unseen;
        at_ = kHead.size();  // every head is as long
        if (!Field("label", j.label) || !LabelIsText(j.label)) return false;
        if (!Key("taken") || !Signed(j.taken, '\n')) return false;
        if (!writerless && !Writer(j.writer, current)) return false;
        uint64_t count = 0;
        if (!Count("roots", count, kMaxRoots)) return false;
        for (uint64_t i = 0; i < count; ++i) {
            std::string_view root;
            std::string_view through;
            if (!Field("root", root)) return false;
            if (!IsAbsoluteFolder(root)) return Fail("a root is no absolute folder");
            if (current && !Field("through", through)) return false;
            if (!IsBelow(through, kMaxBelow) || (i == 0 && !through.empty()))
                return Fail("a root's way from the first root is no folder below it");
            j.roots.push_back(root);
            j.through.push_back(through);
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
    // "writer <process> <start> <length>\n<host>\n", "machine" and "boot" bytes, and with seen (form 4)
    // "space <device> <inode>" and "program <device> <inode> <length>\n<command>\n": each text printable
    // ASCII without a blank, at most kMaxWriterBytes (empty where the system names none); a process id not 0.
    bool Writer(journal_writer& w, bool seen) {
        uint64_t length = 0;
        if (!Key("writer") || !Unsigned(w.process, ' ') || !Unsigned(w.start, ' ') ||
            !Unsigned(length, '\n') || !Bytes(length, w.host) || !Field("machine", w.machine) ||
            !Field("boot", w.boot))
            return false;
        if (seen && (!Key("space") || !Unsigned(w.space.device, ' ') || !Unsigned(w.space.inode, '\n') ||
                     !Key("program") || !Unsigned(w.program.device, ' ') || !Unsigned(w.program.inode, ' ') ||
                     !Unsigned(length, '\n') || !Bytes(length, w.command)))
            return false;
        w.seen = seen;
        for (const std::string_view text : {w.host, w.machine, w.boot, w.command}) {
            if (text.size() > kMaxWriterBytes ||
                std::any_of(text.begin(), text.end(), [](char c) { return c <= ' ' || c > '~'; }))
                return Fail("its writer is not named as the form says");
        }
        if (w.process == 0) return Fail("its writer is not named as the form says");
        w.known = true;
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

}  // namespace

bool ReadJournal(std::string_view bytes, journal& j, const char*& reason) {
    journal_reader reader(bytes);
    if (reader.Read(j)) return true;
    reason = reader.Reason();
    return false;
}

}  // namespace tmsysfile_journal_form
