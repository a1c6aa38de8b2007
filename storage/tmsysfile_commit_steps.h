#pragma once
// tmsysfile_commit_steps: what every step of a commit, a recovery and a settle goes through (the test seams
// of tmsysfile_write_group.h: a step asked before it is made, each sync and journal event told; the sync
// setting) and the path forms they share. Only the write group's own files include it.

#include <string>
#include <string_view>

#include "foundation/tmfilename.h"
#include "storage/tmsysfile_folder.h"
#include "storage/tmsysfile_write_group.h"

namespace tmsysfile_commit_steps {

// The seam's word on a step; a kFail leaves the seam's error as the thread's last error.
tmsysfile::commit_step_action AskStep(tmsysfile::commit_step_kind kind, const tmfilename& target);
// Tells the sync observer, when one is set.
void Observe(tmsysfile::sync_event::kind what, const tmfilename& path);
// Whether the sync setting is kEverything.
bool SyncEverything();
// The folder's entries, a folder by path, a file of the folder to the disk, told to the observer.
bool SyncFolder(const tmsysfile_folder& folder);
bool SyncFolderAt(const tmfilename& path);
bool SyncFileIn(const tmsysfile_folder& folder, const tmfilename& name);

// The journals whose commits run in this process now, by name (".tm-<process>-<n>.journal", which no other
// commit of the process takes): a commit notes its journal once its copies are written and forgets it when
// it returns, however it ends. A journal whose writer is this process is a live commit's only while noted.
void NoteLiveJournal(const tmfilename& name);
void ForgetLiveJournal(const tmfilename& name);
bool IsLiveJournal(const tmfilename& name);

// A folder path with '/' separators and one '/' last ("./" for the current folder).
tmfilename AsFolder(const tmfilename& path);
// The folder a folder lies in, '/' last ("./" for a folder of the current folder).
tmfilename ParentOf(const tmfilename& folder);
// A path from its UTF-8 bytes (a journal's texts), and a path's UTF-8 bytes.
tmfilename FromUtf8(std::string_view bytes);
std::string Utf8(const tmfilename& path);

}  // namespace tmsysfile_commit_steps
