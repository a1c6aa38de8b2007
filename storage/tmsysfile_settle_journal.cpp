// tmsysfile::SettleJournal: a journal that stays (a recovery could not finish its commit) settled as the
// user asks, every target kept as it is found. A settle goes through these states, in order; a process
// killed between any two of them, or between two targets of one, leaves the journal with fewer of its
// commit's files:
//
//   OPENING      The checks of a recovery (OpenJournal, tmsysfile_recover_journal.cpp); nothing is changed.
//                An unreadable journal, or another user's, goes alone: the file found is removed, where this
//                process may, and its folder written to the disk. One that names a folder outside the scope,
//                or one another run holds, is not settled from here, nor one whose writer is seen running.
//                One refused for a link, or for a folder without its copy, is settled as found (CLEARING)
//                where it may change files, nothing behind a link that leads elsewhere touched.
//   UNDOING      A journal refused only because its writer cannot be seen to have ended: the user's word is
//                that it has; its commit is undone (or finished) as a recovery of an ended one does
//                (tmsysfile_recover_journal.cpp's states), and kSettled when that leaves nothing of it.
//                Else (a target is someone else's, an earlier content cannot be put back) CLEARING.
//   CLEARING     Target by target, in the journal's order, each judged as a recovery judges it (StateOf):
//                in a folder whose root holds a copy, the commit's own files beside it go (a new content
//                never switched, the earlier content, the second name of a content the target still holds).
//                Killed between: the journal stays; a later settle goes on, while a later recovery acts on
//                what is left (a target whose earlier content is still there is put back).
//   FORGETTING   The copies removed, the journal folder's first, each folder on the disk; then the targets'
//                folders on the disk (kSettled). Killed between: the copies left tell an ended commit, which
//                a recovery or a settle ends, every target as it is.
#include <cstddef>

#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_commit_steps.h"
#include "storage/tmsysfile_folder.h"
#include "storage/tmsysfile_journal_form.h"
#include "storage/tmsysfile_recover_journal.h"
#include "storage/tmsysfile_write_group.h"

using namespace tmsysfile_commit_steps;
using namespace tmsysfile_journal_form;
using namespace tmsysfile_recover_journal;
using tmsysfile::sync_event;

namespace {

// Settles the journal as its files are now (CLEARING, FORGETTING): in each folder the settle may change, the
// commit's own files beside a target go; then the copies. r.files says what each target holds.
void SettleAsFound(const opened_journal& o, tmsysfile_journal_recovery& r) {
    r.files.Clear();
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
    r.reason = {};
}

}  // namespace

namespace tmsysfile {

tmsysfile_journal_recovery SettleJournal(const tmfilename& journal_path, const recovery_scope& scope) {
    tmsysfile_journal_recovery r;
    opened_journal o;
    if (!OpenJournal(journal_path, scope, o, r)) {
        if (r.result == tmsysfile_journal_recovery::kRefused && !r.other_user) {
            // A folder this run may not act in, or one another run holds: it is settled where that folder
            // is written (another configuration's), or once that run has ended.
            if (r.refused == tmsysfile_journal_recovery::kOutside ||
                r.refused == tmsysfile_journal_recovery::kHeld)
                return r;
            // Refused for what it cannot prove (a folder without its copy, a link that leads elsewhere): it
            // is settled as found where it may change files, nothing behind the link or in a folder without
            // its copy touched; then the journal found goes too, where it is no copy.
            SettleAsFound(o, r);
            r.files.Clear();  // what it names is not its commit's to tell
        }
        // Unread, or another user's: the journal found goes alone, where this process may remove it.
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
    if (o.writer == tmsysfile_journal_recovery::kWriterRuns) {
        RefuseForWriter(o, r);
        return r;
    }
    if (o.writer == tmsysfile_journal_recovery::kWriterUnseen) {
        // Its writer cannot be seen from here; the user's word is that it has ended. Its commit is then
        // what a recovery of an ended one makes of it: undone, or finished; what that leaves is settled as
        // found.
        tmsysfile_journal_recovery recovered = r;
        Recover(o, recovered);
        if (recovered.result == tmsysfile_journal_recovery::kPutBack ||
            recovered.result == tmsysfile_journal_recovery::kCompleted) {
            recovered.undone = true;
            recovered.result = tmsysfile_journal_recovery::kSettled;
            return recovered;
        }
    }
    SettleAsFound(o, r);
    return r;
}

}  // namespace tmsysfile
