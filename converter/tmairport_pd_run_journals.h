#pragma once
// The commits that ended runs left unfinished, found and undone at the start of a run, before anything
// else is done in its folders (before the sweep of temporary files, which must never remove a file a
// journal still names).
//
//   tmlist<tmsysfile_folder_lock> locks;
//   if (!LockRunFolders(run, config_path, locks)) return kTarmackerConfigFailed;
//   const tmairport_pd_run_journals journals = RecoverRunJournals(locks, output_folders);
//   RemoveStaleRunTemporaries(locks, journals);
//
// A commit writes its journal into every folder it writes in (storage/tmsysfile_write_group.h): an
// airport's into the pair's output folder and each bundle and database folder, the base list step's into
// the folder of the base list and, for the overview, the working folder. So whichever configuration runs
// next, a run that writes any of those folders finds the journal, and it looks in every folder it writes,
// held or written unlocked. Each journal is undone (tmsysfile::RecoverJournal) when every folder it names is
// one the run writes (or the folder the commit reached through a link from one, taken for the moment), its
// writer is proven to have ended (a lock it held is free, or its identity shows it gone from this machine)
// and no folder it names is reached through a link: every target is decided by its content, its targets are
// wholly the earlier run's again (or the ended commit is finished), and one line says what became of each of
// its files. A journal whose commit left files beside someone else's file, or whose earlier contents cannot
// all be put back, stays with its files, and so does one that cannot be read, names a folder the run does
// not write, or whose writer may still run; each gets an error line that names the way out, and binds every
// file it names: no run writes any of them (an
// airport, the base list step) until a run can undo it or the user settles it (SettleRunJournals,
// "--settle-journals"). A journal that cannot be read binds everything in its folder and in the folders one
// and two levels below it, and no temporary file is removed in that run. A journal another user owns is not
// acted on: a warning names it, and it binds nothing; it is read only for the files its commit keeps beside
// their targets, which no sweep removes (one that cannot be read for them keeps every temporary file in that
// run). Besides the run's folders, the folders one and two levels below its output folders that are reached
// through a link of this user's are looked in: a commit makes such an airport folder a root of its own, and
// one killed between its copies may have left a copy there alone. Lines go to the channel "zuz_oz".

#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_folder_lock.h"
#include "storage/tmsysfile_write_group.h"

// A journal that stays after the start of the run.
struct tmairport_pd_kept_journal {
    tmfilename journal;
    tmlist<tmfilename> targets;             // every target it names, absolute; empty when unread
    tmlist<tmsysfile_recovered_file> left;  // its files that are not as before: empty when not undone
    tmstring8 reason;                       // why it is not undone (refused or unreadable)
    bool unreadable = false;                // its files are unknown: it binds its folders whole
    // Why it was refused, for the way out its lines name (tmsysfile_journal_recovery's).
    tmsysfile_journal_recovery::refusal refused = tmsysfile_journal_recovery::kNotRefused;
    tmfilename folder;  // the folder it names that this run may not act in, or another run holds
    tmstring8 writer;   // its writer, where it was refused for it

    // Why what it binds is not written in this run, for the lines of an airport or the base list: "the
    // commit of an ended run left files of it that are not put back (journal '<journal>')", or "the journal
    // '<journal>' of an ended run's commit is not undone: <reason>".
    tmstring16 Why() const;
    // The same for the airport's error: "files of an ended run's commit are not put back: " and the files
    // (LeftText), or the journal's reason as above.
    tmstring16 WhyInDetail() const;
    // What the start of the run found of it, for the line that settles it: "it could not be read: <reason>",
    // "it was not undone: <reason>" or "not every file of it could be put back: <files>".
    tmstring16 FoundText() const;
    // How a refused journal gets out of the way, for the lines that refuse it: "a run of a configuration
    // that names '<folder>' undoes it, or settles it with --settle-journals" and the like, one for each kind
    // of refusal.
    tmstring16 WayOut() const;
};

// What the start of a run found of ended runs' commits. Read only once the pairs run: any thread.
struct tmairport_pd_run_journals {
    tmlist<tmairport_pd_kept_journal> kept;     // the journals that stay
    tmlist<tmsysfile_identity> kept_files;      // the files they (and other users' journals) name: no sweep
                                                // removes them
    bool unreadable = false;                    // a journal cannot be read: no temporary file may be removed
    tmlist<tmsysfile_identity> linked_folders;  // the airport folders below the output folders reached
                                                // through a link: the recoveries' and settles' own too

    // The kept journal that binds the file at path (a target of it in the same folder, compared as the
    // folders are now: device and inode, or the resolved path of a folder that is gone); null when none does.
    const tmairport_pd_kept_journal* Binding(const tmfilename& path) const;
    // The kept journal that binds anything in the folder (a target in it, or an unreadable journal in it or
    // one or two levels above it); null when none does.
    const tmairport_pd_kept_journal* BindingFolder(const tmfilename& folder) const;

    // Where each kept journal's targets lie (filled by RecoverRunJournals): the folder's identity, or 0 0
    // with its resolved path where it is gone, and the name.
    struct bound_file {
        uint64_t journal = 0;  // into kept
        tmsysfile_identity folder;
        tmfilename resolved;  // the folder's resolved path when its identity is unknown
        tmfilename name;
    };
    tmlist<bound_file> bound;
    // The folders unreadable journals lie in, by identity.
    struct bound_folder {
        uint64_t journal = 0;
        tmsysfile_identity folder;
    };
    tmlist<bound_folder> bound_folders;
};

// Undoes the journals in every folder of locks (held, or written unlocked: a lock object that holds nothing
// names such a folder) and in the folders below those of them that are output folders (output_folders: the
// pairs', as configured) reached through a link (above), logging what became of each, and takes every folder
// a journal names that the run does not write for as long as its recovery lasts. settling: the journals that
// stay get no line here, as SettleRunJournals tells what it finds of each with what it does.
tmairport_pd_run_journals RecoverRunJournals(const tmlist<tmsysfile_folder_lock>& locks,
                                             const tmlist<tmfilename>& output_folders, bool settling = false);

// Settles each journal that stays (tmsysfile::SettleJournal): the files it names stay as they are, one line
// per journal names each and what it holds, and why the run found the journal (FoundText), and the
// commit's own files and the journal go. Returns how many journals could not be removed (each with an
// error line).
uint64_t SettleRunJournals(const tmlist<tmsysfile_folder_lock>& locks,
                           const tmairport_pd_run_journals& journals);

// The text of the files of a commit that stay a run's: "'<target>' is <whose>, its earlier content is in
// '<file>' (<reason>)" for each, joined by "; " ("its earlier content is lost" where none is left; "is
// another file now, neither <whose> nor the earlier one" where another file took the target's place).
// whose: "that run's", "this run's".
tmstring16 NotPutBackText(const tmlist<tmsysfile_unrestored_file>& files, const char* whose);

// The text of the files a recovery left as it found them (not as before, not finished), joined by "; ":
// "'<target>' is that run's, its earlier content is in '<file>' (<reason>)" ("its earlier content is lost"
// where none is left), "'<target>' is another file now, neither that run's nor the earlier one, left as it
// is", "'<target>' is missing, left so"; each with where its earlier content waits.
tmstring16 LeftText(const tmlist<tmsysfile_recovered_file>& files);
