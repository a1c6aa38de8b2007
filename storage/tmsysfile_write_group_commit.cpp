// tmsysfile_write_group::Commit: the switch of a group's staged files with their targets, under a journal
// (tmsysfile_write_group.h says what it promises). A commit goes through these states, in order; the
// process may be killed between any two of them, and between any two targets of one, and the next process
// that holds the folders finds what the list says (tmsysfile_recover_journal.cpp decides it):
//
//   STAGED       Every new content under its temporary name beside its target, no journal anywhere. The
//                identities of the old and new contents are taken; a target that holds its new content
//                already leaves the group (its temporary file removed). Killed here: every target as it
//                was; the temporary files, which no journal names, go with the next sweep of the folder.
//   SYNCED       kEverything: every new content on the disk; either way the parent of each folder the group
//                made, so that no journal names a file in a folder a power cut could take. Killed: as
//                STAGED.
//   WRITING      The journal's copies, one whole-file write each (a kill leaves a temporary file, never a
//                part journal): the root of every target folder outside the journal folder (or reached from
//                it only through a link: a recovery follows none) first, each on the disk with its folder,
//                then the journal folder's copy. The journal names this process as its writer (its machine,
//                boot, PID namespace, process, start and program) and, for a root reached through a link,
//                the way the commit reached it: while the commit runs, a recovery that meets it refuses it
//                (or, where it cannot see the writer, one that cannot lock the folders). Killed before that
//                last copy has its name: the copies found have none beside them in the journal folder and
//                tell a commit that has ended; nothing was switched, so their recovery removes them and
//                leaves every target as it was.
//   JOURNALED    The journal folder's copy under its name, and on the disk with its folder: the commit is
//                live; kEverything writes the targets' folders to the disk too. Killed from here until the
//                journal folder's copy is gone: the recovery puts back every target that holds its new
//                content.
//   SWITCHING    Target by target, in the order reserved (its `switched` state): an existing target
//                exchanged with its new content (kExchanged: the old content under the temporary name), or,
//                where the file system cannot exchange, its old content given the second name (kBackedUp:
//                a hard link, else a copy) and the new content renamed over it (kReplaced); a new target
//                moved into place (kMoved); a target to remove renamed to its second name (kRemoved). Killed
//                between two targets or two steps of one: the targets switched are put back by the
//                recovery, the others are as before; a second name made without its rename is removed.
//   SWITCHED     Every target holds its new content; kEverything writes their folders to the disk. Killed
//                here the commit is still undone: it is done only once the journal folder's copy is gone.
//                The journal folder's copy and every target are checked to be as the switch left them: where
//                another process changed them (a run that took the commit for an ended one), the commit stops
//                there, changing nothing more, and fails (ChangedUnder).
//   FORGETTING   The journal folder's copy removed and its folder on the disk (the commit is done), then the
//                other copies, then their folders. Killed after the first: the copies left tell an ended
//                commit; their recovery removes them and the old contents beside the new ones, every target
//                left as it is. The journal folder's copy found gone was taken by another process since the
//                check: the commit stops there and fails (ChangedUnder).
//   DISCARDING   The old contents removed, target by target, and every target checked once more to be as
//                the switch left it (one put back meanwhile by another process fails the commit:
//                ChangedUnder). Killed: no journal is left; the old contents left lie under temporary names
//                and go with the next sweep.
//
// A step that fails (not a kill) in SWITCHING to FORGETTING puts back the switched targets, last first
// (PutBack); killed during that, the recovery finishes it. Where a put-back fails, the journal stays for the
// next recovery and NotPutBack names the targets; else the journal's copies go (FORGETTING's order) and the
// group ends as after Abort. A group without a journal folder goes from STAGED to SWITCHING and DISCARDING:
// killed in between, its targets are part switched. The test seam (SetCommitStepFault) can fail or stop
// each step of SWITCHING, FORGETTING, DISCARDING and of a put-back.
#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/tmsysfile_platform.h"
#include "storage/tmsysfile_commit_steps.h"
#include "storage/tmsysfile_content.h"
#include "storage/tmsysfile_folder.h"
#include "storage/tmsysfile_journal_form.h"
#include "storage/tmsysfile_storage_platform.h"
#include "storage/tmsysfile_write_group.h"

namespace platform = tmsysfile_platform;

using namespace tmsysfile_commit_steps;
using namespace tmsysfile_journal_form;
using tmsysfile::commit_step_action;
using tmsysfile::commit_step_kind;
using tmsysfile::sync_event;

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

// What a commit's switch (or the removal of its journal) ended with. kTaken: the journal folder's copy was
// gone when the commit came to remove it (another process took the commit for an ended one).
enum class switch_end : uint8_t { kDone, kFailed, kStopped, kTaken };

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
        // Where the file system has no hard links, a copy has to do.
        if (!platform::NoHardLinks(tmsysfile::LastError())) return switch_end::kFailed;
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
    // Each with the folders below the journal folder through which the commit reached it ("" for none).
    std::vector<std::string> roots;
    std::vector<std::string> throughs;
    std::vector<std::string> belows;
    std::vector<std::string> reached;
    std::vector<std::string> names;
    std::vector<std::string> staged;
    std::vector<std::string> parked;
    journal j;
};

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

// The writer the journal names: this process.
journal_writer WriterOfJournal(const platform::process_writer& me) {
    journal_writer w;
    w.known = true;
    w.seen = true;
    w.process = me.process;
    w.start = me.start;
    w.host = me.host.View();
    w.machine = me.machine.View();
    w.boot = me.boot.View();
    w.space = me.space;
    w.program = me.program;
    w.command = me.command.View();
    return w;
}

// Whether the folder below the root is reached from it without a link: it opens level by level following
// none, as the very folder the commit opened.
bool ReachedWithoutLink(const tmsysfile_folder& root, const tmfilename& below,
                        const tmsysfile_folder& folder) {
    tmsysfile_folder reached;
    tmsysfile_identity reached_id;
    tmsysfile_identity folder_id;
    return reached.OpenBelow(root, below.View(), false) && reached.Identity(reached_id) &&
           folder.Identity(folder_id) && reached_id == folder_id;
}

// Notes a commit's journal as live (NoteLiveJournal) for as long as it lives; nothing for an empty name.
class live_journal_scope {
public:
    explicit live_journal_scope(const tmfilename& name) : name_(name) {}
    live_journal_scope(const live_journal_scope&) = delete;
    live_journal_scope& operator=(const live_journal_scope&) = delete;
    ~live_journal_scope() {
        if (!name_.IsEmpty()) ForgetLiveJournal(name_);
    }

private:
    tmfilename name_;
};

// Whether what the switch left is still as it left it, before the journal goes: the journal folder's copy
// holds the journal's bytes, every target is the very file the commit put there (device, inode, size and
// modification time of its new content), every removed one is gone. False, with why naming what is not.
bool StillOwnSwitch(const tmlist<tmsysfile_folder>& roots, const tmfilename& journal_name,
                    const std::string& bytes, const tmlist<switch_entry>& entries,
                    const tmlist<commit_folder>& folders, std::string& why) {
    if (!journal_name.IsEmpty()) {
        std::string found;
        if (!roots[0].ReadWhole(journal_name, bytes.size(), found) || found != bytes) {
            why = "its journal '" + Utf8(roots[0].PathOf(journal_name)) +
                  "' is gone or changed: another run took its commit for an ended one";
            return false;
        }
    }
    for (const switch_entry& e : entries) {
        tmsysfile_stat now;
        const tmsysfile_folder::kind kind = folders[e.folder].folder.KindOf(e.name, &now);
        const tmsysfile_stat& put = e.new_content.stat;
        const bool own = e.what == change::kRemoved
                             ? kind == tmsysfile_folder::kMissing
                             : kind == tmsysfile_folder::kFile && now.device == put.device &&
                                   now.inode == put.inode && now.size == put.size &&
                                   now.modified_ns == put.modified_ns;
        if (!own) {
            why = "'" + Utf8(e.target) + "' is no longer the file this commit put there";
            return false;
        }
    }
    return true;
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
// that cannot be finds its commit ended when it is read again. In a commit (ask), each removal is a step:
// kStop ends everything there; and the journal folder's copy must be there to be removed: kTaken, nothing
// more removed, when it is gone (another process removed it, taking the commit for an ended one).
switch_end RemoveJournalCopies(const tmlist<tmsysfile_folder>& roots, const tmfilename& name, bool ask) {
    for (uint64_t i = 0; i < roots.Count(); ++i) {
        const tmsysfile_folder& root = roots[i];
        const tmfilename path = root.PathOf(name);
        const commit_step_action action =
            ask ? AskStep(commit_step_kind::kForget, path) : commit_step_action::kGo;
        if (action == commit_step_action::kStop) return switch_end::kStopped;
        if (action == commit_step_action::kFail || !root.Remove(name, ask && i == 0)) {
            if (i == 0 && action == commit_step_action::kGo && tmsysfile::LastError() == ENOENT)
                return switch_end::kTaken;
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
    changed_under_.clear();
    unchanged_.Clear();
    if (!std::all_of(files_.begin(), files_.end(), [](const staged_file& f) { return f.closed; })) {
        tmsysfile::SetLastError(EINVAL);  // a writer never handed its file back
        Abort();
        return false;
    }
    const auto refuse = [this]() {
        Abort();
        return false;
    };
    // Every target's folder as the group opened it, for the whole commit: every step meets the folder the
    // files were written in. Its path must still lead there: a folder moved away, or a link or another
    // folder put in its place, is not where the targets are looked for.
    tmlist<commit_folder> folders;
    const auto folder_of = [&](const staged_file& file, uint32_t& index) {
        const open_folder& held = open_[file.folder];
        for (uint64_t i = 0; i < folders.Count(); ++i) {
            if (folders[i].given == held.given) {
                index = static_cast<uint32_t>(i);
                return true;
            }
        }
        commit_folder& f = *folders.AddDefault();
        f.given = held.given;
        index = static_cast<uint32_t>(folders.Count() - 1);
        tmsysfile_folder now;
        tmsysfile_identity now_id;
        tmsysfile_identity held_id;
        if (!f.folder.OpenBelow(held.folder, u"", false) || !f.folder.Identity(held_id) ||
            !now.Open(held.given) || !now.Identity(now_id))
            return false;
        if (!(now_id == held_id)) {
            tmsysfile::SetLastErrorText(ESTALE, "'" + Utf8(held.given) +
                                                    "' leads to another folder now than the one its files "
                                                    "were written in (moved, or a link put in its place)");
            return false;
        }
        return true;
    };
    // Each target as it is now, the identities of its old and new contents, and the files of the commit; a
    // target that holds its new content already stays as it is (its inode and time too).
    tmlist<switch_entry> entries;
    entries.Reserve(files_.Count());
    for (uint64_t i = 0; i < files_.Count(); ++i) {
        const staged_file& file = files_[i];
        uint32_t index = 0;
        if (!folder_of(file, index)) return refuse();
        const tmsysfile_folder& folder = folders[index].folder;
        const tmfilename name = file.target.GetFileName();
        int missing = 0;
        uint64_t owner = 0;
        const tmsysfile_folder::kind kind = folder.KindOf(name, nullptr, &missing, &owner);
        if (kind == tmsysfile_folder::kFolder) {
            tmsysfile::SetLastError(EISDIR);
            return refuse();
        }
        if (kind == tmsysfile_folder::kOther) {
            // A link (or a device, a pipe) has no content a journal could name and a recovery find again.
            tmsysfile::SetLastErrorText(
                EINVAL, "'" + Utf8(file.target) + "' is a link or another entry that is no file");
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
            e.old_content.digest == e.new_content.digest && (!file.own || tmsysfile::IsTrustedOwner(owner))) {
            unchanged_.Add({file.target, e.old_content});
            RemoveTemporary(file);
            files_.RemoveAt(i--);
            continue;
        }
        if (HasOld(e.what)) e.parked = folder.FreeTemporaryName();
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
    std::string journal_bytes;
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
        cj.throughs.emplace_back();
        cj.belows.reserve(folders.Count());
        cj.reached.reserve(folders.Count());
        for (const commit_folder& f : folders) {
            tmfilename root;
            tmfilename below;
            RootOf(journal_folder_, f.given, root, below);
            tmfilename through;
            if (!below.IsEmpty() && !ReachedWithoutLink(roots[0], below, f.folder)) {
                // A recovery follows no link below a root: a folder the commit reaches through one (an
                // airport folder kept on another disk) is a root of its own, with a copy of the journal,
                // which says how the commit reached it from the journal folder.
                root = AsFolder(f.given);
                through = below;
                below = {};
            }
            const int64_t r = add_root(root);
            if (r >= 0 && cj.throughs.size() < cj.roots.size()) cj.throughs.push_back(Utf8(through));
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
        for (const std::string& through : cj.throughs) cj.j.through.push_back(through);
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
        cj.j.writer = WriterOfJournal(platform::ThisProcessWriter());
        // The journal keeps one time for its identities: the earliest of their reads (a new content was
        // read when its writer closed it), so that a recovery finds none of them less racy than it is.
        cj.j.taken = INT64_MAX;
        for (const switch_entry& e : entries) {
            if (HasOld(e.what)) cj.j.taken = std::min(cj.j.taken, e.old_content.read_ns);
            if (HasNew(e.what)) cj.j.taken = std::min(cj.j.taken, e.new_content.read_ns);
        }
        journal_bytes = EncodeJournal(cj.j);
        const std::string& bytes = journal_bytes;
        if (SyncEverything()) {
            for (const switch_entry& e : entries) {
                if (HasNew(e.what) && !SyncFileIn(folders[e.folder].folder, e.staged)) return refuse();
            }
        }
        // A folder the group made is in its parent once the parent is on the disk: before the journal that
        // names files in it, or a power cut could take the folder and leave the journal.
        for (const created_folder& created : folders_) {
            if (!SyncFolderAt(ParentOf(created.path))) return refuse();
        }
        if (!WriteJournalCopies(roots, bytes, journal_name)) return refuse();
        NoteLiveJournal(journal_name);
        if (SyncEverything() && !std::all_of(folders.begin(), folders.end(),
                                             [](const commit_folder& f) { return SyncFolder(f.folder); })) {
            const tmsysfile::last_error_scope error;
            RemoveJournalCopies(roots, journal_name, false);
            return refuse();
        }
    }

    // From here the journal is live until the commit returns, however it ends.
    const live_journal_scope live(journal_name);

    // The switch, target by target.
    switch_end end = switch_end::kDone;
    for (switch_entry& e : entries) {
        end = Switch(e, folders[e.folder].folder);
        if (end != switch_end::kDone) break;
    }
    const auto abandon = [this]() {
        // As if the process had ended here: nothing more happens, nothing is cleaned up.
        files_.Clear();
        open_.Clear();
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
            if (done &&
                !StillOwnSwitch(roots, journal_name, journal_bytes, entries, folders, changed_under_)) {
                // Another process changed what the switch left (a run that took the journal for an ended
                // commit's): nothing more of the commit is made, and what it left stays for the next
                // recovery to judge.
                tmsysfile::SetLastErrorText(EBUSY, changed_under_);
                return abandon();
            }
            if (done) {
                // The commit is done once the journal folder's copy is gone, which this commit removes: one
                // found gone was taken by another process between the check and now.
                const switch_end forgot = RemoveJournalCopies(roots, journal_name, true);
                if (forgot == switch_end::kStopped) return abandon();
                if (forgot == switch_end::kTaken) {
                    changed_under_ = "its journal '" + Utf8(roots[0].PathOf(journal_name)) +
                                     "' is gone: another run took its commit for an ended one";
                    tmsysfile::SetLastErrorText(EBUSY, changed_under_);
                    return abandon();
                }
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
            // A process that took the commit for an ended one before its journal went may have put a target
            // back meanwhile: the commit says what it holds rather than that it is done.
            if (!journal_name.IsEmpty() &&
                !StillOwnSwitch(roots, tmfilename(), journal_bytes, entries, folders, changed_under_)) {
                tmsysfile::SetLastErrorText(EBUSY, changed_under_);
                return abandon();
            }
            files_.Clear();
            open_.Clear();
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
        open_.Clear();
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
