#pragma once
// tmsysfile_journal_form: the commit journal's form, its writer (EncodeJournal) and its reader
// (ReadJournal), for the write group's commit, recovery and settling (tmsysfile_write_group.h); only their
// files include it. The states of a journal on the disk are in tmsysfile_journal_form.cpp.
//
// The form is this layer's own. Text lines ending with "\n", byte fields as "<key> <length>\n<bytes>\n",
// numbers in decimal ("-" before a negative time), digests as 32 hex digits:
//   "tarmacker commit journal 4", "label" bytes, "taken <ns>" (when the earliest of its identities was read);
//   its writer: "writer <process> <start> <length>\n<host>\n" (the process id, its start in the system's
//   clock ticks since boot, the host's name), "machine" bytes (the machine's id, empty where it has none),
//   "boot" bytes (the boot's id, empty where the system gives none), "space <device> <inode>" (its PID
//   namespace, 0 0 where the system does not tell) and "program <device> <inode> <length>\n<command>\n" (its
//   executable, 0 0 where unknown, and the command name the system lists for it, empty where unknown);
//   "roots <n>", then each root: "root" bytes (an absolute folder, resolved, "/" first and last) and
//   "through" bytes (the folders below the first root, each followed by "/", by which the commit reached
//   this root through a symbolic link: an airport folder kept on another disk; empty for the first root and
//   for a root the commit did not reach from it);
//   "folders <n>", then each folder of targets: "folder <root> <length>\n<below>\n" (the names of the
//   folders below the root, each followed by "/"; empty for the root itself), and "reached <device>
//   <inode> <length>\n<folder>\n" (the folder as the commit reached it, resolved);
//   "files <n>", then each target: "file <folder> <change> <length>\n<name>\n" (change 0: new, 1: replaced,
//   2: removed), "old <device> <inode> <size> <mtime> <ctime> <digest>" (1, 2), "new ..." alike (0, 1),
//   "staged" bytes (0, 1: the new content's temporary name), "parked" bytes (1, 2: the temporary name of
//   the old content's second name), and last "end <32 hex digits>", the XXH3-128 digest of every byte
//   before "end".
// The forms earlier versions wrote are read too, each as what it names: form 3 ("tarmacker commit journal
// 3") is form 4 without the writer's "space" and "program" and the roots' "through" (journal::writer.seen
// false: its process cannot be looked up); form 2 ("tarmacker commit journal 2") is form 3 without the
// writer's three fields (journal::writer.known false).
// The reader takes the bytes as outside input: every field is checked against the form and its limits
// below, and the first one that fails ends the read with its reason.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_content.h"

namespace tmsysfile_journal_form {

// The form's head, the earlier forms' that are still read (form 3: a writer that cannot be looked up; form
// 2: none), any other form's (refused with its own reason), and the limits a reader holds a journal to: its
// size, one byte field, a field of the writer, its roots, its folders and files, the folders below a root.
constexpr std::string_view kHead = "tarmacker commit journal 4\n";
constexpr std::string_view kUnseenWriterHead = "tarmacker commit journal 3\n";
constexpr std::string_view kWriterlessHead = "tarmacker commit journal 2\n";
constexpr std::string_view kEarlierHead = "tarmacker commit journal ";
constexpr uint64_t kMaxJournalBytes = uint64_t{512} << 20;
constexpr uint64_t kMaxFieldBytes = 8192;
constexpr uint64_t kMaxWriterBytes = 255;
constexpr uint64_t kMaxRoots = 64;
constexpr uint64_t kMaxEntries = uint64_t{1} << 20;  // folders and files
constexpr uint64_t kMaxBelow = 16;

// What the commit does to a target (its number in the form).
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

// The process that wrote a journal (tmsysfile_storage_platform.h, ThisProcessWriter). Views as a journal's.
struct journal_writer {
    bool known = false;  // false: a journal of form 2, which names none
    bool seen = false;   // false: form 3 or 2, which name neither its PID namespace nor its program
    uint64_t process = 0;
    uint64_t start = 0;  // in the system's clock ticks since boot
    std::string_view host;
    std::string_view machine;
    std::string_view boot;
    tmsysfile_identity space;    // its PID namespace; 0 0 where unknown
    tmsysfile_identity program;  // its executable; 0 0 where unknown
    std::string_view command;    // its command name; empty where unknown
};

// A journal as the writer encodes it and the reader reads it: its label, when its identities were taken,
// its writer, its roots (each with the way the commit reached it), folders and files in the form's order.
// EncodeJournal writes form 4 and takes a known writer; a reader of an earlier form fills through with "".
struct journal {
    std::string_view label;
    int64_t taken = 0;
    journal_writer writer;
    std::vector<std::string_view> roots;
    std::vector<std::string_view> through;  // per root: "" or names each followed by '/'
    std::vector<journal_folder> folders;
    std::vector<journal_file> files;
};

// Whether a target of the change has an old content (replaced, removed) and a new one (new, replaced).
inline bool HasOld(change c) {
    return c != change::kNew;
}
inline bool HasNew(change c) {
    return c != change::kRemoved;
}

// The journal's bytes, its check sum last.
std::string EncodeJournal(const journal& j);

// "" or names each followed by '/', at most `most` of them.
bool IsBelow(std::string_view below, uint64_t most);

// Reads a journal's bytes strictly: the first field that is not as the form says ends the read, false, with
// its reason. Views point into the bytes, which must outlive the journal read. Linear in the journal's size.
bool ReadJournal(std::string_view bytes, journal& j, const char*& reason);

}  // namespace tmsysfile_journal_form
