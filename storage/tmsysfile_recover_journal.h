#pragma once
// tmsysfile_recover_journal: a journal an ended commit left, read, checked and opened, and what its targets
// hold: the steps RecoverJournal (tmsysfile_write_group.h) takes and SettleJournal shares. Only the write
// group's own files include it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "storage/tmsysfile_content.h"
#include "storage/tmsysfile_folder.h"
#include "storage/tmsysfile_folder_lock.h"
#include "storage/tmsysfile_journal_form.h"
#include "storage/tmsysfile_write_group.h"

namespace tmsysfile_recover_journal {

using tmsysfile_journal_form::journal;
using tmsysfile_journal_form::journal_file;

// Where a journal's target stands.
enum class found : uint8_t {
    kOld,     // its earlier content (a new target: not there; a removed one: still there)
    kNew,     // the commit's new content (a removed target: gone)
    kOther,   // another file than the commit's old or new one
    kGone,    // an existing target that is missing now
    kUnseen,  // in a root that cannot be opened: what it holds cannot be told
};

// A journal read and checked, with its folders reached.
struct opened_journal {
    std::string bytes;
    journal j;
    tmfilename name;                      // the journal's file name, the same in every root
    tmlist<tmsysfile_folder> roots;       // opened, in the journal's order; closed where it cannot be opened
    std::vector<bool> has_copy;           // per root: it holds a copy of the journal (its bytes, its name)
    std::vector<bool> in_scope;           // per root: open, and one the recovery may act in (held, written
                                          // unlocked, or taken)
    bool ended = false;                   // a root that is open holds no copy, nor does roots[0]: the commit
                                          // has ended, or the journal folder's copy is lost (gone, or another
                                          // file has its name)
    bool ended_unknown = false;           // roots[0] cannot be opened, and every root open holds a copy: its
                                          // copies cannot tell whether the commit has ended
    bool first_taken = false;             // roots[0] holds a file of the journal's name that is no copy
    std::string unseen;                   // the first root that cannot be opened, with the system's reason
    tmlist<tmsysfile_folder_lock> taken;  // roots locked for the recovery
    tmlist<tmsysfile_folder> folders;     // reached; closed where the folder is not there
    tmlist<tmfilename> folder_paths;      // each folder's path: root + below
    // Its writer as judged (JudgeWriter): refused (kWriterRuns, kWriterUnseen) with its reason, or ended.
    tmsysfile_journal_recovery::refusal writer = tmsysfile_journal_recovery::kNotRefused;
    std::string writer_reason;
};

// Reads and checks the journal, opens its roots and folders, and judges its writer (see RecoverJournal);
// false with r's result, refusal and reason set when it is not acted on for its roots, its folders or its
// owner. A writer that is not seen to have ended leaves o.writer set, and true: the caller refuses it
// (RefuseForWriter), or acts on the user's word that it has ended (SettleJournal).
bool OpenJournal(const tmfilename& path, const tmsysfile::recovery_scope& scope, opened_journal& o,
                 tmsysfile_journal_recovery& r);
// Refuses the journal for its writer (o.writer): r's result, refusal and reason, its files kept from the
// sweep.
void RefuseForWriter(const opened_journal& o, tmsysfile_journal_recovery& r);
// Undoes or finishes the commit of a journal opened whose writer has ended (RecoverJournal's steps after
// OpenJournal).
void Recover(opened_journal& o, tmsysfile_journal_recovery& r);

// What a target holds, and where the commit's contents of it are.
struct target_state {
    found where = found::kOld;
    tmfilename earlier;  // the name that holds the old content; empty when none does
    bool fresh = false;  // its staged name holds the new content (not switched)
    bool moved = false;  // a new target that is the very file the commit moved there
};

// Whether the name in the folder holds the content (by its identity, else its digest).
bool Holds(const tmsysfile_folder& folder, std::string_view name, const tmsysfile_content& content);
// What the target holds now, and where the commit's contents of it are.
target_state StateOf(const opened_journal& o, const journal_file& f);
// What a target left as it is holds, as a recovery tells it.
tmsysfile_recovered_file::state AsFound(found where);
// Whether the recovery may change files in the folder: it is there, and its root holds a copy of the journal
// and is one the recovery may act in.
bool MayChange(const opened_journal& o, uint32_t folder);
// Removes the copies of the journal in the roots the recovery may act in (a file of its name in a root that
// holds no copy is another's).
void RemoveCopies(const opened_journal& o);
// Writes the journal's folders that are there to the disk.
void SyncFoldersOf(const opened_journal& o);

}  // namespace tmsysfile_recover_journal
