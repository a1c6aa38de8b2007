// tmsysfile::RecoverJournal, and the checks a journal passes before a recovery or a settle acts on it
// (OpenJournal) and the judgement of its targets by what they hold (StateOf). A recovery goes through
// these states, in order; a process killed between any two of them, or between two targets of one, leaves
// a journal that the next recovery takes up from what it finds (each state reads the targets afresh):
//
//   OPENING      No file is changed. The journal is read from its folder (a regular file, at most
//                kMaxJournalBytes) and refused when another user owns it; its form is read
//                (tmsysfile_journal_form.cpp), unreadable at the first field that fails. Each root is opened
//                and looked for a copy (its name and its bytes). The journal folder's, the first, lost means
//                the commit has ended (or that copy was deleted); while it is there, a root without one
//                refuses the journal. A root that cannot be opened (moved away, a disk not mounted) decides
//                nothing: where it is the journal folder, another root without a copy tells an ended commit,
//                else only the files can (JUDGED), and its targets are not seen. Each root that is open is
//                held by this process, written by it without a lock, or taken for the recovery
//                (recovery_scope: any root, or only a folder reached through a link below those it writes,
//                or the one the commit reached through a link below the journal folder, checked to lead
//                there still): one outside them refuses the journal, as
//                does one another run holds; and the journal lies in one of them. Each folder is reached
//                from its root level by level following no link: a link below a root refuses the journal.
//                Its writer must be proven ended (JudgeWriter): a lock it held is free (every root locked),
//                or its identity shows it gone from this machine; one seen running (this process's own
//                commits while they run) refuses it whatever the locks say. Unreadable or refused: the
//                journal stays as it is, and a refused one keeps its commit's files from the sweep (kept).
//   JUDGED       No file is changed. Each target is found holding its earlier content, the commit's new one,
//                another file, missing, or not seen (in a root that cannot be opened: `found`), and the
//                commit's files beside it are found by their content: where the earlier content waits,
//                whether the new one was never switched, whether a new target is the very file the commit
//                moved there. Refused, nothing changed: a commit not known to have ended with a target not
//                seen (it is undone only whole), one whose journal folder cannot be opened unless its files
//                tell it ended (every target seen holding its new content, its earlier contents going),
//                and one with no target seen.
//   ENDING       When the commit had ended (the journal folder's copy gone) with every target holding its new
//                content or every one its earlier content, or had switched every target and begun to discard
//                the earlier contents: the copies are removed, the journal folder's first, each folder on the
//                disk; then the earlier contents beside targets that hold the new content. Every target
//                stays as it is (kCompleted, or kPutBack when none holds the new content). Killed between:
//                no copy is left or the rest tell the same; an earlier content left lies under a temporary
//                name and goes with the sweep. Ended with its targets part switched (the journal folder's
//                copy deleted by hand): PUTTING BACK where the files prove all of it (each target not as
//                before holds the new content beside its earlier one), else refused, nothing changed.
//   PUTTING BACK Else, last target first: each that holds the commit's new content gets its earlier content
//                back (renamed over it, or into its place where it is missing); a new target is removed
//                (one of the same bytes that is not the file the commit moved, only while something else of
//                the commit is left). Each put-back is a step the test seam (SetCommitStepFault) can fail or
//                stop; a stop ends the recovery as a kill would (kNotPutBack, everything kept). Killed
//                between two targets: those put back hold their earlier content again, and the next recovery
//                puts back the rest.
//   SYNCED       The folders written to the disk.
//   KEPT         A target that is not as before (another file, missing, not put back) beside files of the
//                commit that could still undo it: the journal and those files stay (kNotPutBack), kept from
//                the sweep, until a recovery can finish it or SettleJournal settles it.
//   FORGETTING   Else the copies are removed, the journal folder's first, each folder on the disk; then the
//                commit's files that are left (new contents never switched, second names of old contents)
//                and the folders on the disk again (kPutBack). Killed between: no journal is left, and those
//                files lie under temporary names and go with the sweep.
#include "storage/tmsysfile_recover_journal.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "foundation/tmsysfile_platform.h"
#include "storage/tmsysfile_commit_steps.h"
#include "storage/tmsysfile_storage_platform.h"

namespace platform = tmsysfile_platform;

using namespace tmsysfile_commit_steps;
using namespace tmsysfile_journal_form;
using tmsysfile::commit_step_action;
using tmsysfile::commit_step_kind;
using tmsysfile::sync_event;

namespace tmsysfile_recover_journal {

namespace {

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

// Whether the writer named is this process as it runs now (its machine, boot and PID namespace, its process
// and start).
bool IsThisProcess(const journal_writer& w, const platform::process_writer& me) {
    return w.seen && w.host == me.host.View() && w.machine == me.machine.View() && !w.boot.empty() &&
           w.boot == me.boot.View() && w.space == me.space && w.process == me.process && w.start == me.start;
}

// Why the writer cannot be looked up from this process (its process ids mean something else here, or none
// at all), or "" when it can: it ran on this machine, in this boot and in this PID namespace, and this
// process reads its own namespace's process list.
std::string WhyUnseen(const journal_writer& w, const platform::process_writer& me) {
    if (!w.known) return "its writer is not named (a journal of an earlier version)";
    if (!w.seen) return "a journal of an earlier version names neither its PID namespace nor its program";
    if (w.host != me.host.View() || w.machine != me.machine.View()) return "it ran on another machine";
    if (w.boot.empty() || w.boot != me.boot.View())
        return "it ran on another boot of a machine of this name and id (an earlier boot, or a copy of this "
               "machine that runs now)";
    if (w.space.inode == 0 || !(w.space == me.space)) return "it ran in another PID namespace (a container)";
    if (!me.lists_own) return "the process list this run reads is another PID namespace's";
    return {};
}

// Judges the journal's writer (o.writer, o.writer_reason): a live commit is never undone. A writer is ended
// only on proof. This process's own commits are live while they run (by the journals they have open). A
// writer that ran on this machine, in this boot and in this PID namespace is looked up by its process id,
// its start time and its program: gone, its id handed on, or running another program, it has ended; running
// the program, it still runs, whatever the locks say. Any other writer (on another machine or boot, in
// another PID namespace, or one a journal of an earlier version does not name so) cannot be seen from here:
// its commit is taken for ended only where every root is locked (unlocked: the first root written without
// a lock), as a writer that still ran would hold the lock.
void JudgeWriter(opened_journal& o, const std::string& unlocked) {
    const journal_writer& w = o.j.writer;
    const platform::process_writer& me = platform::ThisProcessWriter();
    const std::string who =
        w.known ? "process " + std::to_string(w.process) + " on host '" + std::string(w.host) + "'"
                : std::string();
    const auto runs = [&]() {
        o.writer = tmsysfile_journal_recovery::kWriterRuns;
        o.writer_reason = "its writer, " + who + ", still runs: a live commit is never undone";
    };
    if (IsThisProcess(w, me)) {
        if (IsLiveJournal(o.name)) runs();
        return;
    }
    std::string unseen = WhyUnseen(w, me);
    if (unseen.empty()) {
        switch (platform::ProcessState(w.process, w.start, w.program, w.command)) {
            case platform::process_state::kEnded:
                return;
            case platform::process_state::kRunning:
                runs();
                return;
            case platform::process_state::kUnknown:
                unseen = "its program cannot be told from here";
                break;
        }
    }
    if (unlocked.empty()) return;
    o.writer = tmsysfile_journal_recovery::kWriterUnseen;
    o.writer_reason =
        (w.known ? "its writer, " + who + ", cannot be seen to have ended (" + unseen + ")" : unseen) +
        ", and '" + unlocked +
        "' cannot be locked: the commit may still run, and a live commit is never undone";
}

}  // namespace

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
        r.refused = tmsysfile_journal_recovery::kOtherUser;
        return stop(tmsysfile_journal_recovery::kRefused,
                    "it belongs to another user (user id " + std::to_string(owner) +
                        ") than the one of this run (" + std::to_string(tmsysfile_folder::ProcessUser()) +
                        "): it is not acted on");
    }
    const char* unreadable = nullptr;
    if (!ReadJournal(o.bytes, o.j, unreadable))
        return stop(tmsysfile_journal_recovery::kUnreadable, unreadable);
    r.label = tmstring8::FromView(o.j.label);
    const journal_writer& w = o.j.writer;
    if (w.known)
        r.writer = tmstring8::FromView("process " + std::to_string(w.process) + " on host '" +
                                       std::string(w.host) + "'");
    for (const journal_file& f : o.j.files) {
        const journal_folder& folder = o.j.folders[f.folder];
        r.targets.Add(FromUtf8(o.j.roots[folder.root])
                          .ConcatFilename(FromUtf8(folder.below))
                          .ConcatFilename(FromUtf8(f.name)));
    }

    // Its roots, and which of them hold a copy. A commit writes a copy into each (the journal folder's,
    // roots[0], last) and removes that one first: a root that is open and holds none tells a commit that has
    // ended, unless the journal folder's copy is there (the copy was put where the commit never wrote). A
    // root that cannot be opened (moved away, a disk not mounted) tells nothing, and its targets are not
    // seen.
    tmsysfile_identity home_id;
    home.Identity(home_id);
    bool in_a_root = false;
    bool without_copy = false;  // an open root holds none
    std::vector<tmsysfile_identity> ids;
    for (const std::string_view text : o.j.roots) {
        const tmfilename root_path = FromUtf8(text);
        tmsysfile_folder& root = *o.roots.AddDefault();
        o.has_copy.push_back(false);
        ids.emplace_back();
        if (!root.Open(root_path) || !root.Identity(ids.back())) {
            if (o.unseen.empty())
                o.unseen =
                    "'" + std::string(text) + "' (" + std::string(tmsysfile::LastErrorText().View()) + ")";
            root.Close();
            continue;
        }
        in_a_root = in_a_root || ids.back() == home_id;
        o.has_copy.back() = ids.back() == home_id || HoldsCopy(root, o.name, o.bytes);
        if (o.has_copy.back()) r.copies.Add(root_path.ConcatFilename(o.name));
        without_copy = without_copy || !o.has_copy.back();
    }
    if (o.roots[0].IsOpen()) {
        o.ended = !o.has_copy[0];
        o.first_taken = o.ended && o.roots[0].KindOf(o.name) != tmsysfile_folder::kMissing;
    } else {
        o.ended = without_copy;
        o.ended_unknown = !without_copy;
    }

    // Each root is one the recovery may act in: held by this process, written by it without a lock, taken
    // for the recovery (every root where scope.take_others; else only a folder reached through a link below
    // those, or a root the commit reached through a link below the journal folder, which leads there still);
    // the journal lies in one of them. A root
    // outside them, or one another run holds, refuses the journal before anything else does.
    std::string refusal;
    std::string no_copy;   // the refusal for a root without a copy
    std::string unlocked;  // a root written without a lock
    const auto among = [](const tmlist<tmsysfile_identity>& folders, const tmsysfile_identity& id) {
        return std::find(folders.begin(), folders.end(), id) != folders.end();
    };
    o.in_scope.assign(o.roots.Count(), false);
    for (size_t i = 0; i < o.roots.Count(); ++i) {
        const std::string_view text = o.j.roots[i];
        if (!o.roots[i].IsOpen()) continue;  // nothing there is acted on
        if (!o.ended && !o.has_copy[i]) {
            if (no_copy.empty()) {
                no_copy = "it names files in '" + std::string(text) +
                          "', which holds no copy of it under its name (a commit writes one into every "
                          "folder it names): nothing there is its commit's";
            }
            continue;
        }
        if (among(scope.held, ids[i]) || among(scope.unlocked, ids[i])) {
            if (among(scope.unlocked, ids[i]) && unlocked.empty()) unlocked = text;
            o.in_scope[i] = true;
            continue;
        }
        if (!refusal.empty()) continue;
        // The folder the commit reached through a link below the journal folder, if that link leads there
        // still: the journal's word on the way is checked against the folder itself.
        tmsysfile_folder through;
        tmsysfile_identity through_id;
        const bool reached = among(scope.reached, ids[i]) ||
                             (i > 0 && o.in_scope[0] && !o.j.through[i].empty() &&
                              through.OpenBelow(o.roots[0], FromUtf8(o.j.through[i]).View(), true) &&
                              through.Identity(through_id) && through_id == ids[i]);
        if (!scope.take_others && !reached) {
            refusal = "it names files in '" + std::string(text) +
                      "', a folder outside those this run writes: a recovery acts only in those";
            r.refused = tmsysfile_journal_recovery::kOutside;
            r.folder = FromUtf8(text);
            continue;
        }
        tmsysfile_folder_lock lock;
        const tmsysfile_folder_lock::outcome taken = lock.Acquire(FromUtf8(text));
        if (taken == tmsysfile_folder_lock::kHeld || taken == tmsysfile_folder_lock::kUnsupported) {
            if (taken == tmsysfile_folder_lock::kUnsupported && unlocked.empty()) unlocked = text;
            o.in_scope[i] = true;
            o.taken.Add(std::move(lock));
            continue;
        }
        refusal = "it names files in '" + std::string(text) + "', a folder this run does not hold";
        if (taken == tmsysfile_folder_lock::kBusy) {
            refusal += " and another run holds";
            if (!lock.Holder().IsEmpty()) refusal += " (" + std::string(lock.Holder().View()) + ")";
        } else {
            refusal += " and cannot lock (" + std::string(tmsysfile::LastErrorText().View()) + ")";
        }
        r.refused = tmsysfile_journal_recovery::kHeld;
        r.folder = FromUtf8(text);
    }
    if (refusal.empty() && !no_copy.empty()) {
        refusal = no_copy;
        r.refused = tmsysfile_journal_recovery::kUnproven;
    }
    if (refusal.empty() && !in_a_root) {
        refusal = "it lies in none of the folders it names";
        r.refused = tmsysfile_journal_recovery::kUnproven;
    }

    // Its folders, reached from their roots by descriptor, one level at a time, following no link: a link
    // below a root leads where the journal cannot vouch for (a commit makes a folder it reaches through a
    // link a root of its own, with a copy). A folder that is not there holds none of its targets.
    for (const journal_folder& f : o.j.folders) {
        const tmfilename path = FromUtf8(o.j.roots[f.root]).ConcatFilename(FromUtf8(f.below));
        tmsysfile_folder& folder = *o.folders.AddDefault();
        o.folder_paths.Add(path);
        const tmsysfile_folder& root = o.roots[f.root];
        if (!root.IsOpen()) continue;
        if (folder.OpenBelow(root, FromUtf8(f.below).View(), false)) continue;
        if (tmsysfile::LastError() != ELOOP || !refusal.empty()) continue;
        refusal = "it names '" + Utf8(path) + "', which is reached through a symbolic link below '" +
                  std::string(o.j.roots[f.root]) +
                  "': a recovery follows no link, so nothing there is its commit's to change";
        r.refused = tmsysfile_journal_recovery::kUnproven;
    }
    if (!refusal.empty()) {
        // What it names in the folders reached without a link stays from the sweep.
        KeepFilesOf(o, r.kept);
        return stop(tmsysfile_journal_recovery::kRefused, refusal);
    }
    JudgeWriter(o, unlocked);
    return true;
}

void RefuseForWriter(const opened_journal& o, tmsysfile_journal_recovery& r) {
    r.result = tmsysfile_journal_recovery::kRefused;
    r.refused = o.writer;
    r.reason = tmstring8::FromView(o.writer_reason);
    KeepFilesOf(o, r.kept);
}

bool Holds(const tmsysfile_folder& folder, std::string_view name, const tmsysfile_content& content) {
    if (!folder.IsOpen() || name.empty()) return false;
    const tmsysfile_content_match m = TmContentMatch(folder, FromUtf8(name), content);
    return m == tmsysfile_content_match::kSame || m == tmsysfile_content_match::kSameContent;
}

target_state StateOf(const opened_journal& o, const journal_file& f) {
    target_state s;
    if (!o.roots[o.j.folders[f.folder].root].IsOpen()) {
        s.where = found::kUnseen;
        return s;
    }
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

tmsysfile_recovered_file::state AsFound(found where) {
    switch (where) {
        case found::kOld:
            return tmsysfile_recovered_file::kAsBefore;
        case found::kNew:
            return tmsysfile_recovered_file::kFinished;
        case found::kOther:
            return tmsysfile_recovered_file::kOther;
        case found::kGone:
            return tmsysfile_recovered_file::kMissing;
        case found::kUnseen:
            break;
    }
    return tmsysfile_recovered_file::kUnknown;
}

bool MayChange(const opened_journal& o, uint32_t folder) {
    const uint32_t root = o.j.folders[folder].root;
    return o.folders[folder].IsOpen() && o.has_copy[root] && o.in_scope[root];
}

void RemoveCopies(const opened_journal& o) {
    for (uint64_t i = 0; i < o.roots.Count(); ++i) {
        const tmsysfile_folder& root = o.roots[i];
        if (!o.has_copy[i] || !o.in_scope[i] || !root.Remove(o.name)) continue;
        Observe(sync_event::kJournalRemoved, root.PathOf(o.name));
        SyncFolder(root);
    }
}

void SyncFoldersOf(const opened_journal& o) {
    for (const tmsysfile_folder& folder : o.folders) {
        if (folder.IsOpen()) SyncFolder(folder);
    }
}

void Recover(opened_journal& o, tmsysfile_journal_recovery& r) {
    const std::vector<journal_file>& files = o.j.files;

    // What every target holds; those in a root that cannot be opened are not seen, and count for nothing.
    std::vector<target_state> states;
    states.reserve(files.size());
    bool all_new = true;
    bool all_old = true;
    bool old_missing = false;
    size_t unseen = 0;
    for (const journal_file& f : files) {
        states.push_back(StateOf(o, f));
        if (states.back().where == found::kUnseen) {
            ++unseen;
            continue;
        }
        all_new = all_new && states.back().where == found::kNew;
        all_old = all_old && states.back().where == found::kOld;
        old_missing = old_missing || (HasOld(f.what) && states.back().earlier.IsEmpty());
    }
    r.files.Reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        r.files.Add({r.targets[i], tmsysfile_recovered_file::kUnknown, {}, 0});
    // Something of the commit is left beside its targets: a new content never switched, an earlier content.
    const bool commit_left = std::any_of(
        states.begin(), states.end(), [](const target_state& s) { return s.fresh || !s.earlier.IsEmpty(); });

    // A root that cannot be opened decides nothing on its own: where the journal folder's copy cannot be
    // looked at, the other copies or the files must tell that the commit has ended (every target seen and
    // holding its new content, its earlier contents going); a commit not ended is undone only whole; and
    // an ended one needs a target to judge it by. Else nothing is changed.
    const bool files_tell_ended = all_new && old_missing && unseen == 0;
    std::string unproven;
    if (o.ended_unknown && !files_tell_ended) {
        unproven = "its copy in " + o.unseen +
                   " cannot be looked at, and neither its other copies nor its files tell whether its commit "
                   "has ended: nothing is changed";
    } else if (unseen > 0 && (!o.ended || unseen == files.size())) {
        unproven = "it names files in " + o.unseen +
                   ", which cannot be opened: its commit cannot be judged whole, and nothing is changed";
    }
    if (!unproven.empty()) {
        for (size_t i = 0; i < files.size(); ++i) r.files[i].what = AsFound(states[i].where);
        KeepFilesOf(o, r.kept);
        r.result = tmsysfile_journal_recovery::kRefused;
        r.refused = tmsysfile_journal_recovery::kUnproven;
        r.reason = tmstring8::FromView(unproven);
        return;
    }

    if ((o.ended && (all_new || all_old)) || (all_new && old_missing)) {
        // The commit has ended: its journal folder's copy is gone (it goes first, once every target holds
        // its new content; a commit killed before that copy was written had switched nothing), or it had
        // switched everything and begun to remove its old contents. Every target stays as it is; an earlier
        // content left beside a target that holds the commit's new content goes.
        RemoveCopies(o);
        for (size_t i = 0; i < files.size(); ++i) {
            const target_state& s = states[i];
            r.files[i].what = AsFound(s.where);
            if (s.where != found::kNew) continue;
            if (!s.earlier.IsEmpty() && MayChange(o, files[i].folder))
                o.folders[files[i].folder].Remove(s.earlier);
        }
        // With none of its new contents in place, it had put its targets back itself, or switched nothing.
        r.result = all_new ? tmsysfile_journal_recovery::kCompleted : tmsysfile_journal_recovery::kPutBack;
        return;
    }
    if (o.ended) {
        // The journal folder's copy is lost while the targets are part switched: no state of the commit's
        // own leaves them so (a copy deleted by hand, a tree copied without it). They are put back only
        // where the files themselves prove all of it: every target that is not as before holds the commit's
        // new content, with its earlier content beside it (a new target: the very file the commit moved
        // there, or its bytes beside the rest of the commit). Else nothing is changed: the journal stays.
        bool provable = true;
        for (size_t i = 0; i < files.size() && provable; ++i) {
            const target_state& s = states[i];
            provable = s.where == found::kOld || (s.where == found::kGone && !s.earlier.IsEmpty()) ||
                       (s.where == found::kNew &&
                        (HasOld(files[i].what) ? !s.earlier.IsEmpty() : s.moved || commit_left));
        }
        if (!provable) {
            for (size_t i = 0; i < files.size(); ++i) r.files[i].what = AsFound(states[i].where);
            KeepFilesOf(o, r.kept);
            r.result = tmsysfile_journal_recovery::kRefused;
            r.refused = tmsysfile_journal_recovery::kUnproven;
            r.reason = tmstring8::FromView(
                "its copy in '" + std::string(o.j.roots[0]) +
                (o.first_taken ? "' is another file" : "' is missing") +
                ", and its files hold neither all of its commit's new contents nor all of their "
                "earlier ones, nor can they all be put back from what the commit left beside them: "
                "nothing is changed");
            return;
        }
    }

    // Every target that holds the commit's new content is put back, last first. A new target holds it by its
    // bytes alone where it is not the file the commit moved (a tree copied away and back, or a later commit
    // of the same bytes): it goes only while something else of the commit is left beside it.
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
            case found::kUnseen:
                continue;  // a commit not ended is refused before (Recover's first check)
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
            return;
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
        out.error = tmsysfile::LastError();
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
        return;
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
}

}  // namespace tmsysfile_recover_journal

using namespace tmsysfile_recover_journal;

namespace tmsysfile {

tmsysfile_journal_recovery RecoverJournal(const tmfilename& journal_path, const recovery_scope& scope) {
    tmsysfile_journal_recovery r;
    opened_journal o;
    if (!OpenJournal(journal_path, scope, o, r)) return r;
    if (o.writer != tmsysfile_journal_recovery::kNotRefused) {
        RefuseForWriter(o, r);
        return r;
    }
    Recover(o, r);
    return r;
}

bool FilesOfJournal(const tmfilename& journal_path, tmlist<tmsysfile_identity>& files, tmstring8& why) {
    opened_journal o;
    o.name = journal_path.GetFileName();
    tmsysfile_folder home;
    if (!home.Open(AsFolder(journal_path.GetFolder())) ||
        !home.ReadWhole(o.name, kMaxJournalBytes, o.bytes)) {
        why = tmstring8::InitFromCString("it cannot be read: ");
        why.AppendString8(LastErrorText().View());
        return false;
    }
    const char* unreadable = nullptr;
    if (!ReadJournal(o.bytes, o.j, unreadable)) {
        why = tmstring8::InitFromCString(unreadable);
        return false;
    }
    for (const journal_folder& f : o.j.folders) {
        tmsysfile_folder root;
        tmsysfile_folder& folder = *o.folders.AddDefault();
        if (root.Open(FromUtf8(o.j.roots[f.root]))) folder.OpenBelow(root, FromUtf8(f.below).View(), false);
    }
    KeepFilesOf(o, files);
    return true;
}

}  // namespace tmsysfile
