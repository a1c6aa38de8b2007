#pragma once
// tmsysfile_write_group: whole files that replace their targets together or not at all (all of one
// airport's export: its folder's files, bundles and database copies), also when the process ends in the
// middle of the switch (killed, out of memory, a power cut), in the way of a rollback journal.
//
// Each new content is written beside its target under a temporary name of the whole-file writes (so
// tmsysfile::RemoveStaleTemporaries clears what a process that ended before the commit left). The group
// opens each target's folder once, at the first file it stages there (tmsysfile_folder.h), and reaches every
// file of it through that open folder from then on: its temporary files are made and removed there, a writer
// fills one by a path that leads into that very folder (tmsysfile_folder::ReachingPath), and the commit
// switches them there. So a link or another folder put in the place of a target's folder meanwhile never
// receives or keeps a temporary file: the commit finds the folder's path leading elsewhere, fails, and the
// temporary files go from the folder they are in. Commit then
//   1. takes each target's content identity (tmsysfile_content.h: device, inode, size, both times and the
//      digest) before and after: the old content's as it is, the new content's from its temporary file;
//   2. writes a journal (".tm-<process>-<n>.journal") into each of its roots: the group's journal folder,
//      and the folder of every target outside it (a bundle folder beside the output folder) or reached from
//      it only through a link (an airport folder kept on another disk), the journal folder's copy last.
//      Wherever a run finds a copy it finds the whole commit. It names its writer (host, machine, boot, PID
//      namespace, process, its start and its program), how the commit reached a root through a link, and
//      each target by its root, the folders below it and its name, with both
//      content identities, the temporary file of its new content and the name its old content gets where
//      the system cannot exchange two files; the parents of
//      the folders the group created, the new files, the journals and their folders go to the disk first
//      (tmsysfile::SetCommitSync says how much of it);
//   3. switches: each existing target is exchanged in one step with its new content, which leaves the old
//      content under the temporary name; where the file system cannot exchange (network file systems), the
//      old content first gets the reserved second name (a hard link; a copy where there are none) and the
//      new content is renamed over the target; a new target is moved into place; a target to remove is
//      renamed to its reserved second name, where its old content waits like a replaced one's;
//   4. writes the folders to the disk, checks that the journal folder's copy and every target are still as
//      the switch left them (ChangedUnder: else it stops there), removes the journals (the commit is done
//      once the first is gone; one found gone was taken by another process, and the commit stops there too)
//      and writes their folders to the disk, removes the old contents, and checks the targets once more.
// A step that fails puts back what was switched, last first: each old content renamed over its target (a
// removed one too), a new target removed. A put-back that fails leaves that target new and its old content
// under its temporary name, and keeps the journals; NotPutBack says which targets and where. A write that
// fails before Commit, a check that fails before the switch, and a group ended without Commit leave every
// target as it was, no temporary file behind, and no folder the group created.
//
// A process that ends before the journals are gone leaves them behind. The next process that holds the
// folders calls RecoverJournal for a journal before it does anything else in the folders it names. A journal
// is evidence, never authority: the recovery acts only in the folders its caller writes (recovery_scope);
// never undoes a commit whose writer may still run (seen running on this machine, or not proven ended where
// a folder cannot be locked); lets no copy whose folder cannot be opened decide whether its commit ended;
// reaches targets only from its roots without following a link, and decides every target by what it holds,
// never by a name or an inode number alone:
// what matches the new content is the commit's (unless the commit's new content still waits under its
// temporary name), what matches the old one is the earlier content, anything else is someone else's file and
// is left alone. It puts back every target that holds the commit's new content, so that the targets are
// wholly one commit's. A commit whose journal folder's copy is gone has ended (that copy is written last and
// goes first) when every target holds its new content, or every one its earlier content, and one found
// switched whole with its old contents gone had begun to end: the recovery finishes it, every target left as
// it is, and removes only the earlier contents beside targets that hold its new content. Part switched
// without that copy (deleted by hand), it is put back only where the files prove all of it. A journal whose
// commit left files beside someone else's, or whose earlier contents cannot all be put back, stays, with its
// files, which no sweep may remove (the recovery's kept identities), until a recovery can finish it or
// SettleJournal keeps the files as they are (or, for a journal refused only because its writer could not
// be seen to have ended, takes the writer for ended as the user says and undoes the commit first).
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
// left, an old one, a copied one, one another user put there, one unpacked with links beside it): one that
// another user owns is refused, and every field is checked; one that fails any check is not acted on. It
// changes nothing in a root that holds no copy of it (its bytes under its name): one copied into a folder is
// refused for the others it names. Journals of the earlier form, which name no writer, are read too.
//
// Each step of the protocol is a file of its own that opens with the states it goes through and what a
// process killed between them leaves: the journal's form (tmsysfile_journal_form.h), its writer and reader
// in tmsysfile_journal_form.cpp, the commit in tmsysfile_write_group_commit.cpp, the recovery in
// tmsysfile_recover_journal.cpp, the settling in tmsysfile_settle_journal.cpp; this header and
// tmsysfile_write_group.cpp keep the staging.
//
// Used by one thread at a time (callers on several threads serialise their calls); the targets' folders are
// expected to stay as they are while it lives, written by no other process.

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmfunction.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_content.h"
#include "storage/tmsysfile_folder.h"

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
    // fails; its parent goes to the disk before the journal. False (the thread's last error set) when it
    // cannot be created.
    bool CreateFolder(const tmfilename& folder);
    // Reserves a temporary file beside target and has write fill it; then the test seam (SetWriteFault) is
    // asked about target. False, nothing kept, when the target names a folder, the temporary file cannot be
    // made, write fails or the seam fails it; the thread's last error then holds the system's reason, or 0
    // when the writer failed for a reason of its own. A later write of one target replaces an earlier one.
    bool Write(const tmfilename& target, const writer& write);
    // A new, empty temporary file beside target for a writer to fill (its path leads into the target's folder
    // as the group opened it); it joins the group's files once Close confirms it. Empty (the thread's last
    // error set) when the target names a folder, its folder cannot be opened or the file cannot be made.
    tmfilename Reserve(const tmfilename& target);
    // Ends the write of a reserved temporary file: with written, the test seam is asked about its target and
    // the file holds the target's new content (replacing what an earlier write of the target staged), whose
    // content identity is taken now (StagedContent). False, the file removed and its target left out, when
    // written is false, the seam fails it, the file cannot be read back, or it is no open reservation of the
    // group.
    bool Close(const tmfilename& temporary, bool written);
    // Stages the removal of target as part of the commit: at the switch it goes with the other targets
    // (its old content parked and journaled like a replaced one, put back with them when the commit fails
    // or a recovery undoes it). A target that does not exist (nor its folder) is left out. False (the last
    // error set) when target names a folder or its folder cannot be opened. A later Write of the target
    // replaces the removal, a later Remove a write.
    bool Remove(const tmfilename& target);
    // Has the commit switch target, once written, also where it holds its new content already, when the
    // file there belongs to another user than this process's and root: stored state that a later run trusts
    // only as this user's own file (a conversion record) becomes this user's. False (EINVAL) when the group
    // stages no content for target.
    bool OwnTarget(const tmfilename& target);
    // The temporary file that holds target's new content; empty when the group has none for it.
    tmfilename Staged(const tmfilename& target) const;
    // The content identity of target's new content as it was written (size and digest for a conversion
    // record, with no second read); null when the group has none for it.
    const tmsysfile_content* StagedContent(const tmfilename& target) const;
    // Calls visit(target, temporary) for every written file (not the removals), in the order reserved.
    void ForEachStaged(
        const tmfunction<void(const tmfilename& target, const tmfilename& temporary)>& visit) const;
    // Commits as above, the targets in the order reserved; a target that holds its new content already is
    // left out (it keeps its inode and time; Unchanged names it), unless OwnTarget asks for it and another
    // user owns it. True when every target holds its new content.
    // False, the thread's last error set, when a reservation was never closed (EINVAL), a target has become
    // a folder (EISDIR) or is a link or another entry that is no file (EINVAL: nothing it holds could be
    // found again), a target's folder path leads to another folder than the one its files were written in
    // (ESTALE), a target's folder or content cannot be read, the journal cannot be written, or a
    // switch fails: every switched target is then put back and the folders the group created go when empty;
    // where a put-back fails, NotPutBack lists it and the journal stays (KeptJournal). Either way the group
    // is empty afterwards.
    bool Commit();
    // Removes every temporary file not committed (from the folder it is in), then the folders the group
    // created, when empty and still where it created them.
    void Abort();

    // A target the last Commit left as it was, as it held its new content already, with that content's
    // identity as the commit read it (its stat data then, its digest, when): it was not written again.
    struct unchanged_file {
        tmfilename target;
        tmsysfile_content content;
    };
    // After a Commit: its targets left as they were; empty before the first.
    const tmlist<unchanged_file>& Unchanged() const { return unchanged_; }

    // After a failed Commit: the targets whose old content could not be put back; empty when every target
    // holds what it held before.
    const tmlist<tmsysfile_unrestored_file>& NotPutBack() const { return not_put_back_; }
    // The journal a failed Commit kept in the journal folder (it names NotPutBack's files for the next
    // recovery; its copies lie in the other roots); empty when none.
    const tmfilename& KeptJournal() const { return kept_journal_; }
    // After a failed Commit: why another process changed what its switch left before its journal went (a
    // run that took the live commit for an ended one and undid or finished it): the commit then changed
    // nothing more, leaving the targets, the journal and its files as they were found; empty otherwise.
    const std::string& ChangedUnder() const { return changed_under_; }

private:
    // Drops what is staged for target (a written content or a removal) but files_[keep].
    void DropStaged(const tmfilename& target, uint64_t keep);

    struct staged_file {
        tmfilename target;
        tmfilename temporary;       // empty for a removal; its path leads into the folder as opened
        uint64_t folder = 0;        // into open_
        bool closed = false;        // written: its content is the target's new one (a removal: always)
        bool removal = false;       // the target goes with the commit
        bool own = false;           // OwnTarget: another user's file of the same content is switched too
        tmsysfile_content content;  // once closed: the new content's identity
    };
    // A folder of the group's targets, open from its first file there until the group ends.
    struct open_folder {
        tmfilename given;  // as the targets name it, '/' last
        tmsysfile_folder folder;
        tmfilename reaching;  // the path its temporary files are named by (ReachingPath)
    };
    // A folder the group created: its path and identity, so that only that very folder is removed again.
    struct created_folder {
        tmfilename path;
        tmsysfile_identity identity;
    };
    // The folder of target as the group opened it (at its first file there); its index into open_, or -1
    // (the thread's last error set) when it cannot be opened.
    int64_t FolderOf(const tmfilename& target);
    // Removes the file's temporary file from its folder (nothing for a removal).
    void RemoveTemporary(const staged_file& file) const;

    tmlist<staged_file> files_;
    tmlist<open_folder> open_;
    tmlist<created_folder> folders_;  // created by the group, in order
    tmlist<unchanged_file> unchanged_;
    tmfilename journal_folder_;  // empty: no journal
    tmstring8 label_;
    tmlist<tmsysfile_unrestored_file> not_put_back_;
    tmfilename kept_journal_;
    std::string changed_under_;
};

// What a recovery found at one target of a journal, and what it did.
struct tmsysfile_recovered_file {
    enum state : uint8_t {
        kPutBack,     // held the commit's new content: the earlier content is back (a new target is gone)
        kAsBefore,    // held its earlier content already (a new target: was not there): left as it is
        kFinished,    // holds the commit's new content, which stays: the commit is finished, or its earlier
                      // content is gone (a new target: it is not the very file the commit moved there) and
                      // nothing of the commit is left to put back
        kOther,       // holds another file, neither the commit's nor the earlier one: left as it is
        kMissing,     // is missing, though it existed before the commit: left so
        kNotPutBack,  // holds the commit's new content, and its earlier content cannot be put back (error)
                      // or is lost (earlier empty)
        kUnknown,     // not looked at (the journal was refused)
    };
    tmfilename target;  // absolute: the root, the folders below it and the name
    state what = kUnknown;
    tmfilename earlier;  // where its earlier content waits when the journal stays; empty when none is left
    int error = 0;       // kNotPutBack: why (errno); 0 when the earlier content is lost
};

// What became of a journal an ended commit left (RecoverJournal, SettleJournal).
struct tmsysfile_journal_recovery {
    enum outcome : uint8_t {
        kPutBack,     // the commit is undone as far as it can be: every target holds its earlier content
                      // again, or, with nothing of the commit kept beside it, someone else's file or the
                      // commit's content whose earlier one is gone (a journal older than a later commit of
                      // the same bytes); the journals and the commit's files are gone. Also a commit that
                      // had ended putting every target back itself (its journal folder's copy gone)
        kCompleted,   // the commit had ended (its journal folder's copy gone) or switched every target and
                      // begun to end, and every target holds its new content: finished, every target left as
                      // it is (files says what each holds)
        kNotPutBack,  // the journals stay with the commit's files: a target is not put back, or holds
                      // someone else's file beside what the commit keeps (files says which)
        kUnreadable,  // the journal cannot be read or fails a check (reason): nothing done, it stays
        kRefused,     // it is another user's, or names a folder outside the caller's scope, or one another
                      // run holds, or one that holds no copy of it, or one reached through a link, or leads
                      // out of its folders, or its writer may still run, or its journal folder's copy is lost
                      // or cannot be looked at while its targets prove nothing, or a folder of its targets
                      // cannot be opened (reason, refused): nothing done, it stays
        kSettled,     // SettleJournal: the journals and the commit's own files are gone, the targets as
                      // they were found (files)
    };
    // Why a journal was refused, for the way out its lines name.
    enum refusal : uint8_t {
        kNotRefused,
        kOtherUser,     // another user owns it
        kOutside,       // it names a folder that is not among those the recovery may act in (folder)
        kHeld,          // it names a folder another run holds, or one that cannot be locked (folder)
        kWriterRuns,    // its writer still runs (writer)
        kWriterUnseen,  // its writer cannot be seen to have ended, and a folder cannot be locked (writer)
        kUnproven,      // what it says cannot be proved (a folder without its copy, a link, its journal
                        // folder's copy lost or not to be looked at while its files prove nothing)
    };
    outcome result = kUnreadable;
    refusal refused = kNotRefused;
    tmfilename folder;  // kOutside, kHeld: the folder it names
    tmstring8 writer;   // its writer where it names one: "process 4711 on host 'build1'"
    tmfilename journal;
    tmstring8 label;                         // the group's label; empty when unreadable
    tmlist<tmfilename> targets;              // every target it names, absolute
    tmlist<tmsysfile_recovered_file> files;  // each target's state, in the journal's order; empty when
                                             // it was not looked at
    // The targets left as found that are neither as before nor finished: another file (EEXIST), missing
    // (ENOENT), not put back (its error; ENOENT where the earlier content is lost).
    tmlist<tmsysfile_unrestored_file> not_put_back;
    tmlist<tmfilename> copies;        // the journal's path in each of its roots that holds a copy
    tmlist<tmsysfile_identity> kept;  // the files of a journal that stays, which no sweep removes
    tmlist<tmfilename> removed;       // SettleJournal: the commit's own files it removed
    bool undone = false;  // SettleJournal: its writer, not seen to have ended, taken for ended as the user
                          // says: the commit undone or finished as a recovery would (files says which)
    tmstring8 reason;     // why unreadable or refused
    bool other_user = false;  // refused because another user owns it
};

namespace tmsysfile {

// How much of a commit goes to the disk before its switch and before its journal is removed:
// kEverything: every new file (and old content copied), the journal and every folder of the commit, so
// that no target is ever found empty or half written after a power cut; kJournal: the journal and its
// folder only, trusting the file system to write a renamed file's data before the rename (the journal
// then still undoes what a power cut left half written, but a committed file may be lost with its data).
// The parents of the folders a group creates, and the journal's folders after its removal, go to the disk
// either way.
enum class commit_sync : uint8_t { kEverything, kJournal };
void SetCommitSync(commit_sync sync);

// The paths of the journals in the folder (".tm-<process>-<n>.journal"), sorted; empty when there are none
// or the folder cannot be read (the thread's last error set).
tmlist<tmfilename> ListJournals(const tmfilename& folder);

// The folders a recovery may change: every root of a journal that is there must be one of them, or be
// taken for the recovery (a folder lock, tmsysfile_folder_lock.h: one another run holds is refused).
// Without take_others, only a folder reached through a link below those (reached), or the folder a commit
// reached through a link below its journal folder (a root of the journal, which says how it was reached,
// once the link is seen to lead there still), is taken.
struct recovery_scope {
    tmlist<tmsysfile_identity> held;      // the folders this process holds by a lock
    bool take_others = false;             // any root not held is locked for the recovery; false: refused
    tmlist<tmsysfile_identity> unlocked;  // the folders this process writes without a lock (their file
                                          // systems do not lock)
    tmlist<tmsysfile_identity> reached;   // folders reached through a link below those it writes (an
                                          // airport folder kept on another disk), taken for the recovery
};

// Undoes the commit of the journal (see above): refuses a journal another user owns, reads and checks it,
// refuses it when one of its roots that is there is outside the scope (not held, not written unlocked, and
// not to be taken), is held by another run, or holds no copy of it (while the journal folder's copy is
// there), when a target's folder is reached from its root through a link, when its writer is seen running
// (this process's own commits while they run) or is not proven ended (of another machine, boot or PID
// namespace, or named without them by an earlier version) while a root is written without a lock
// (scope.unlocked, or a root taken whose file system does not lock), or when a root that cannot be opened
// leaves it unknown whether or how far its commit ended; then decides every target by its content and puts
// back every target that holds the commit's new content, writes the folders to the disk, removes the
// journals and then the files of the commit that are left. Logs nothing; the result says what was done.
// Call it only while this process holds the journal's folder.
tmsysfile_journal_recovery RecoverJournal(const tmfilename& journal, const recovery_scope& scope);

// The files of the journal's commit that stand beside its targets (new contents under their temporary
// names, earlier contents under their second names), by identity, whoever's journal it is: it is read only
// for what no sweep of temporary files may remove while it is there, nothing of it acted on, its folders
// reached from its roots following no link below them. False (why set) when it cannot be read or fails a
// check of its form: its files are unknown.
bool FilesOfJournal(const tmfilename& journal, tmlist<tmsysfile_identity>& files, tmstring8& why);

// Settles a journal that stays as the user asks: the targets are kept as they are (files says what each
// holds), the commit's own files (new contents never switched, earlier contents it kept) and every copy of
// the journal are removed (removed names the files). A journal refused only because its writer cannot be
// seen to have ended is first undone (or finished) as an ended commit's (undone): the user's word is that
// the writer has ended. A journal that cannot be read, or another user's, goes alone, where this process
// may remove it; one refused for a link or a folder without its copy goes with its copies and its commit's
// files where it may change them, nothing behind the link touched; one that names a folder outside the
// scope, or one another run holds, cannot be settled from here, nor one whose writer still runs. kSettled,
// or the reason it was not (kUnreadable, kRefused).
tmsysfile_journal_recovery SettleJournal(const tmfilename& journal, const recovery_scope& scope);

// Creates the folder with every missing folder above it (tmsysfile::MakeFolderPath, the folder given with
// its final '/'), and writes the parent of each folder it created to the disk, so that a folder the run made
// is still there after a power cut. made, when given, gets each level it created, parents first. False (the
// last error set: the system's reason, ENOTDIR for a level that is no folder or lies below a file) when a
// level cannot be made or is no folder, or a parent cannot be written to the disk; failed, when given, is
// that level.
bool CreateFolderPathDurably(const tmfilename& folder, tmlist<tmfilename>* made = nullptr,
                             tmfilename* failed = nullptr);
// Writes the bytes to the file as a whole-file write (a temporary file renamed over it) that is on the disk,
// its folder too, when it returns. False (the last error set) when it cannot be written, or the write-fault
// seam (tmsysfile::SetWriteFault) fails it: the file is then as it was, no temporary file left.
bool WriteFileDurably(const tmfilename& path, std::span<const uint8_t> bytes);

// The steps of a commit and of a recovery that a test can fail or stop (SetCommitStepFault).
enum class commit_step_kind : uint8_t {
    kExchange,  // an existing target exchanged with its new content
    kMove,      // a new target moved into place
    kLink,      // an existing target's old content given its second name (no exchange)
    kCopy,      // the same by a copy (no hard links)
    kReplace,   // the new content renamed over the target (after kLink or kCopy)
    kRemove,    // a target to remove renamed to its old content's second name
    kForget,    // a copy of the journal removed (target: the copy), after the switch
    kDiscard,   // an old content removed, once the journals are gone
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

// What the storage layer writes to the disk, and when its journals come and go, in order.
struct sync_event {
    enum kind : uint8_t {
        kFile,            // a file's content synced
        kFolder,          // a folder's entries synced
        kJournalWritten,  // a journal (a copy) is on the disk under its name
        kJournalRemoved,  // a journal (a copy) removed
    };
    kind what;
    const tmfilename& path;  // the file, folder or journal
};
// Test seam: while set, observe is told of every such event (on the thread that makes it). Null: nothing.
using sync_observer = tmfunction<void(const sync_event& event)>;
void SetSyncObserver(sync_observer observe);

}  // namespace tmsysfile
