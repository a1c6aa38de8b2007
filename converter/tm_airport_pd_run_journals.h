#pragma once
// The commits that ended runs left unfinished, found and undone at the start of a run, before anything
// else is done in its folders (before the sweep of temporary files, which must never remove a file a
// journal still names).
//
//   tmlist<tmsysfile_folder_lock> locks;
//   if (!LockRunFolders(run, config_path, locks)) return kTarmackerConfigFailed;
//   const tmairport_pd_run_journals journals = RecoverRunJournals(run, locks);
//   RemoveStaleRunTemporaries(locks, journals);
//
// Every commit of an airport keeps its journal in the pair's output folder, the base list step's in the
// folder of the base list (storage/tmsysfile_write_group.h); so every journal a run may have left lies
// directly in a folder the next run holds, whatever became of the airport's placement file since. Each
// held folder's journals are undone (tmsysfile::RecoverJournal) when every file they name lies in a held
// folder or in an airport folder one or two levels below a held output folder: their targets are wholly
// the earlier run's again, and each such journal gets one line naming its airport (or the base list). A
// journal whose old contents cannot all be put back stays, with its files; its line names each file that
// is the ended run's and where its earlier content is, and its airport (or the base list) is not written
// in this run, so that nothing replaces what the journal would put back. A journal that cannot be read or
// names a file outside those folders stays too, untouched, with an error line; one that cannot be read
// names no files that could be kept, so then no temporary file is removed in this run. Lines go to the
// channel "zuz_oz".

#include <cstdint>

#include "converter/tm_airport_pd_settings.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_lock.h"
#include "storage/tmsysfile_write_group.h"

// A journal that stays after the start of the run.
struct tmairport_pd_kept_journal {
    tmfilename journal;
    tmlist<tmfilename> targets;                      // every target it names, absolute
    tmlist<tmsysfile_unrestored_file> not_put_back;  // empty for a journal not undone
    tmstring8 reason;                                // why it is not undone (refused or unreadable)

    // Why what it touches is not written in this run, for the lines of an airport or the base list: "the
    // commit of an ended run left files of it that are not put back (journal '<journal>')", or "the journal
    // '<journal>' of an ended run's commit is not undone: <reason>".
    tmstring16 Why() const;
    // The same for the airport's error: "files of an ended run's commit are not put back: " and the files
    // (NotPutBackText), or the journal's reason as above.
    tmstring16 WhyInDetail() const;
};

// What the start of a run found of ended runs' commits. Read only once the pairs run: any thread.
struct tmairport_pd_run_journals {
    tmlist<tmairport_pd_kept_journal> kept;  // the journals that stay
    tmlist<tmsysfile_identity> kept_files;   // the files they name: no sweep removes them
    bool unreadable = false;                 // a journal cannot be read: no temporary file may be removed

    // The kept journal with a target directly in the folder (absolute, as ResolveFolder gives it, or a
    // target of that absolute path); null when there is none.
    const tmairport_pd_kept_journal* Touching(const tmfilename& resolved) const;
};

// Undoes the journals of every held folder as above, logging one line per journal.
tmairport_pd_run_journals RecoverRunJournals(const tmairport_pd_run_settings& run,
                                             const tmlist<tmsysfile_folder_lock>& locks);

// The text of the files of a commit that stay a run's: "'<target>' is <whose>, its earlier content is in
// '<file>' (<reason>)" for each, joined by "; " ("its earlier content is lost" where none is left; "is
// another file now, neither <whose> nor the earlier one" where another file took the target's place).
// whose: "that run's", "this run's".
tmstring16 NotPutBackText(const tmlist<tmsysfile_unrestored_file>& files, const char* whose);
