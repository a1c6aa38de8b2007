#pragma once
// tmsysfile_write_group: whole files that replace their targets together or not at all (all of one
// airport's export: its folder's files, bundles and database copies), also when the process ends in the
// middle of the switch (killed, out of memory, a power cut), in the way of a rollback journal.
//
// Each new content is written beside its target under a temporary name of the whole-file writes (so
// tmsysfile::RemoveStaleTemporaries clears what a process that ended before the commit left). Commit then
//   1. writes a journal into the group's journal folder (".tm-<process>-<n>.journal"): each target as an
//      absolute path, whether it existed and as which file (its inode), the temporary file of its new
//      content and the name its old content gets where the system cannot exchange two files; the new files,
//      the journal and their folders go to the disk (tmsysfile::SetCommitSync says how much of it);
//   2. switches: each existing target is exchanged in one step with its new content, which leaves the old
//      content under the temporary name; where the file system cannot exchange (network file systems), the
//      old content first gets the reserved second name (a hard link; a copy where there are none) and the
//      new content is renamed over the target; a new target is moved into place; a target to remove is
//      renamed to its reserved second name, where its old content waits like a replaced one's;
//   3. writes the folders to the disk, removes the journal (the commit is done when it is gone) and then
//      the old contents.
// A step that fails puts back what was switched, last first: each old content renamed over its target (a
// removed one too), a new target removed. A put-back that fails leaves that target new and its old content
// under its temporary name, and keeps the journal; NotPutBack says which targets and where. A write that
// fails before Commit, a check that fails before the switch, and a group ended without Commit leave every
// target as it was, no temporary file behind, and no folder the group created.
//
// A process that ends before the journal is gone leaves it behind. The next process that holds the journal
// folder (tmsysfile_folder_lock) calls RecoverJournal for each journal there before it does anything else
// in the folders the journal names: it puts every old content back (or, where the commit had switched
// everything and begun to remove the old contents, finishes it), so that the targets are wholly one
// commit's; one it cannot put back stays under its temporary name with the journal, whose files no sweep
// may remove (the recovery's kept identities).
//
//   tmsysfile_write_group group(output_folder, "airport 'lsgy'");  // journal folder and label
//   if (!group.Write(bundle_path, [&](const tmfilename& path) { return bundle.Save(path); })) return false;
//   if (!group.Write(copy_path, [&](const tmfilename& path) {
//           return tmsysfile::CopyFile(group.Staged(bundle_path), path);
//       })) return false;
//   return group.Commit();  // both targets new, or both as they were, also across a kill
//
// A writer that names its files itself (a texture conversion derives a normal map's name from its target)
// takes a temporary file for each with Reserve and hands it back with Close once written. A group made
// without a journal folder commits without journal and without writing anything to the disk first: a
// process that ends during its switch may leave it part done.
//
// The journal's form is this layer's own; a journal is read as outside input (whatever a crash or a person
// left): every field is checked, and one that fails any check is not acted on. Text lines ending with "\n",
// byte fields as "<key> <length>\n<bytes>\n":
//   "tarmacker commit journal 1", "label" bytes, "files <n>", then per target: "target" bytes (absolute),
//   "existed <0|1>", "old <inode>" (0 when it did not exist), "new" bytes (a temporary name of the target's
//   folder; empty for a target to remove, which existed), "new_inode <inode>" (0 for a target to remove),
//   "backup" bytes (a temporary name; empty when it did not exist), and last "end <16 hex digits>", the
//   name hash (foundation/tmhashname.h) of every byte before "end".
//
// Used by one thread at a time (callers on several threads serialise their calls); the targets' folders are
// expected to stay as they are while it lives, written by no other process.

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmfunction.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"

// A target that keeps the new content of a commit that could not be undone, and where its old content is.
struct tmsysfile_unrestored_file {
    tmfilename target;
    tmfilename earlier;  // the old content, under a temporary name beside the target; empty when it is lost
    int error = 0;       // why it was not put back (errno)
};

class tmsysfile_write_group {
public:
    // Writes the content meant for path (a temporary file in the target's folder).
    using writer = tmfunction<bool(const tmfilename& path)>;

    // A group without a journal (see above).
    tmsysfile_write_group() = default;
    // A group that keeps its journal in journal_folder (a folder that exists and that no other process
    // writes) and names itself there by label (UTF-8, for the lines of the process that may recover it;
    // a control character in it becomes '?').
    tmsysfile_write_group(const tmfilename& journal_folder, std::string_view label);
    tmsysfile_write_group(const tmsysfile_write_group&) = delete;
    tmsysfile_write_group& operator=(const tmsysfile_write_group&) = delete;
    ~tmsysfile_write_group() { Abort(); }

    // Creates one folder level (its parent must exist) for the group's files unless it exists. A folder the
    // group created is removed again, when it is empty, once the group ends without a Commit or its Commit
    // fails. False (the thread's last error set) when it cannot be created.
    bool CreateFolder(const tmfilename& folder);
    // Reserves a temporary file beside target and has write fill it; then the test seam (SetWriteFault) is
    // asked about target. False, nothing kept, when the target names a folder, the temporary file cannot be
    // made, write fails or the seam fails it; the thread's last error then holds the system's reason, or 0
    // when the writer failed for a reason of its own. A later write of one target replaces an earlier one.
    bool Write(const tmfilename& target, const writer& write);
    // A new, empty temporary file beside target for a writer to fill; it joins the group's files once Close
    // confirms it. Empty (the thread's last error set) when the target names a folder or the file cannot be
    // made.
    tmfilename Reserve(const tmfilename& target);
    // Ends the write of a reserved temporary file: with written, the test seam is asked about its target and
    // the file holds the target's new content (replacing what an earlier write of the target staged). False,
    // the file removed and its target left out, when written is false, the seam fails it, or the file is no
    // open reservation of the group.
    bool Close(const tmfilename& temporary, bool written);
    // Stages the removal of target as part of the commit: at the switch it goes with the other targets
    // (its old content parked and journaled like a replaced one, put back with them when the commit fails
    // or a recovery undoes it). A target that does not exist is left out. False (the last error set) when
    // target names a folder. A later Write of the target replaces the removal, a later Remove a write.
    bool Remove(const tmfilename& target);
    // The temporary file that holds target's new content; empty when the group has none for it.
    tmfilename Staged(const tmfilename& target) const;
    // Calls visit(target, temporary) for every written file (not the removals), in the order reserved.
    void ForEachStaged(
        const tmfunction<void(const tmfilename& target, const tmfilename& temporary)>& visit) const;
    // Commits as above, the targets in the order reserved; a target that holds its new content already is
    // left out (it keeps its inode and time). True when every target holds its new content.
    // False, the thread's last error set, when a reservation was never closed (EINVAL), a target has become
    // a folder (EISDIR), the journal cannot be written, or a switch fails: every switched target is then
    // put back and the folders the group created go when empty; where a put-back fails, NotPutBack lists
    // it and the journal stays (KeptJournal). Either way the group is empty afterwards.
    bool Commit();
    // Removes every temporary file not committed, then the folders the group created, when empty.
    void Abort();

    // After a failed Commit: the targets whose old content could not be put back; empty when every target
    // holds what it held before.
    const tmlist<tmsysfile_unrestored_file>& NotPutBack() const { return not_put_back_; }
    // The journal a failed Commit kept (it names NotPutBack's files for the next recovery); empty when none.
    const tmfilename& KeptJournal() const { return kept_journal_; }

private:
    // Leaves out of the commit every file whose target holds the same bytes already: the target keeps its
    // inode and time, so that sync tools and users see only what changed.
    void DropUnchanged();
    // Drops what is staged for target (a written content or a removal) but files_[keep].
    void DropStaged(const tmfilename& target, uint64_t keep);

    struct staged_file {
        tmfilename target;
        tmfilename temporary;  // empty for a removal
        bool closed = false;   // written: its content is the target's new one (a removal: always)
        bool removal = false;  // the target goes with the commit
    };
    tmlist<staged_file> files_;
    tmlist<tmfilename> folders_;  // created by the group, in order
    tmfilename journal_folder_;   // empty: no journal
    tmstring8 label_;
    tmlist<tmsysfile_unrestored_file> not_put_back_;
    tmfilename kept_journal_;
};

// What became of a journal an ended commit left (RecoverJournal).
struct tmsysfile_journal_recovery {
    enum outcome : uint8_t {
        kPutBack,     // every target holds its content of before the commit; journal and old files are gone
        kCompleted,   // the commit had switched every target and removed old contents: finished, all new
        kNotPutBack,  // some targets could not be put back (not_put_back): the journal stays
        kUnreadable,  // the journal cannot be read or fails a check (reason): nothing done, it stays
        kRefused,     // it names a target the caller does not allow (reason): nothing done, it stays
    };
    outcome result = kUnreadable;
    tmfilename journal;
    tmstring8 label;             // the group's label; empty when unreadable
    tmlist<tmfilename> targets;  // every target it names, absolute
    tmlist<tmsysfile_unrestored_file> not_put_back;
    tmlist<tmsysfile_identity> kept;  // the files of a journal that stays, which no sweep may remove
    tmstring8 reason;                 // why unreadable or refused
};

namespace tmsysfile {

// How much of a commit goes to the disk before its switch and before its journal is removed:
// kEverything: every new file (and old content copied), the journal and every folder of the commit, so
// that no target is ever found empty or half written after a power cut; kJournal: the journal and its
// folder only, trusting the file system to write a renamed file's data before the rename (the journal
// then still undoes what a power cut left half written, but a committed file may be lost with its data).
enum class commit_sync : uint8_t { kEverything, kJournal };
void SetCommitSync(commit_sync sync);

// The paths of the journals in the folder (".tm-<process>-<n>.journal"), sorted; empty when there are none
// or the folder cannot be read (the thread's last error set).
tmlist<tmfilename> ListJournals(const tmfilename& folder);

// Whether a recovery may change files in a folder (absolute, ending with "/").
using folder_filter = tmfunction<bool(const tmfilename& folder)>;

// Undoes the commit of the journal (see above): reads and checks it, refuses it when allowed refuses the
// folder of one of its targets, then puts back every target the commit had switched, writes the folders to
// the disk, removes the journal and then the files of the commit that are left. Logs nothing; the result
// says what was done. Call it only while this process holds the journal's folder.
tmsysfile_journal_recovery RecoverJournal(const tmfilename& journal, const folder_filter& allowed);

// The steps of a commit and of a recovery that a test can fail or stop (SetCommitStepFault).
enum class commit_step_kind : uint8_t {
    kExchange,  // an existing target exchanged with its new content
    kMove,      // a new target moved into place
    kLink,      // an existing target's old content given its second name (no exchange)
    kCopy,      // the same by a copy (no hard links)
    kReplace,   // the new content renamed over the target (after kLink or kCopy)
    kRemove,    // a target to remove renamed to its old content's second name
    kPutBack,   // an old content renamed over its target again, or a new target removed
};
// What the seam makes of a step.
enum class commit_step_action : uint8_t {
    kGo,    // the step is made
    kFail,  // the step fails with the answer's error, as a system call would
    kStop,  // the step and everything after it in the commit is not made, nothing is cleaned up: as if the
            // process ended there (the commit returns false)
};
struct commit_step {
    commit_step_kind kind;
    const tmfilename& target;
};
struct commit_step_answer {
    commit_step_action action = commit_step_action::kGo;
    int error = EIO;  // of a kFail (EINVAL for an exchange: the file system cannot exchange)
};
// Test seam: while set, each step of every commit and recovery asks fault (on the committing thread)
// before it is made. Null (the default) makes every step.
using commit_step_fault = tmfunction<commit_step_answer(const commit_step& step)>;
void SetCommitStepFault(commit_step_fault fault);

}  // namespace tmsysfile
