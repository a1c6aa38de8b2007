#pragma once
// The folders of a whole program run: where each folder pair of each job reads its inputs and where it
// writes, looked at together before any work.
//
//   const tmairport_pd_run_settings run = MakeRunSettings(configs, resource_folder, user_name);
//   tmlist<tmairport_pd_pair_inputs> inputs;
//   if (!CheckRunFolders(run.pairs, config_path, &inputs)) return kTarmackerConfigFailed;
//   tmlist<tmsysfile_folder_lock> locks;
//   if (!LockRunFolders(run, config_path, locks)) return kTarmackerConfigFailed;
//   const tmairport_pd_run_journals journals = RecoverRunJournals(locks, outputs);  // ended runs' commits
//   RemoveStaleRunTemporaries(locks, journals);
//
// A run must never read what it writes, on this run or the next. Inputs are read from the folders where
// placement files are searched (a pair's input folder and 5 levels below it; for a "tsc" pair its scene
// tree at any depth, then its intermediate folder as the export's input), and beside each placement file
// (its "<stem>.wad", "<stem>.tsc", addendum, models, animations, images) or in each scene folder. Outputs
// go to the bundle and database folders ("<name>.tbf", "<name>.wad"), to the airport folders one or two
// levels below an output folder ("<output><country>/<name>/"), and for a "tsc" pair to the airport folders
// two levels below its intermediate folder. CheckRunFolders refuses a configuration where
//   - a bundle or database folder lies where placement files or scene folders are searched;
//   - an airport folder would be the folder of a placement file or a scene folder the run converts (an
//     output folder that is an input folder of per-airport folders). A "tsc" pair's airports are named
//     only once its scenes are read: any folder one level below its output folder (below
//     "<output><country>/" where its entry's path names a country) counts as one of its airport folders,
//     as any folder one level below "<intermediate><entry>/" counts as an intermediate airport's;
//   - an airport folder would lie below an entry of a "tsc" pair's scene tree (two levels below its input
//     folder or deeper): its "<name>.tsc" makes it a scene folder, so this is refused before any is there;
//   - an output folder's airport folders would be intermediate airports' folders;
//   - the airport folders of an intermediate folder lie where another pair searches placement files.
// An output folder inside an input folder whose airport folders meet no placement file or scene folder
// overlaps harmlessly and is accepted; so is a "tsc" pair's output folder that is its intermediate folder.
// The check lists the input folders as the run will (placement files, scene folders), so it sees what is
// there at the start of the run, and keeps those listings for the run (tmairport_pd_pair_inputs), which
// converts and exports what they hold rather than list the folders again; what they cannot take in (a
// folder that cannot be read, a name holding '\\') is left to the export and the scene conversion to
// report, once per run. A "tsc" pair exports the airports its scenes gave in this run, so what its
// intermediate folder holds from earlier runs is never read.
// Folders compare as they resolve (tmsysfile::ResolveFolder): absolute, without "." and "..", links followed,
// so two spellings of one folder are one folder.
//
// One run owns the folders it writes (LockRunFolders): each pair's output folder, the bundle, flat bundle,
// database and flat database folders of a job with a bundle step, a "tsc" pair's intermediate folder and,
// with a base list step, the folder of the base list output and the working folder (the KML overview's).
// Each is locked (tmsysfile_folder_lock: on the folder itself, which leaves nothing in it) from before
// anything is written until the run ends; a run that needs a folder another live run holds, or that it
// cannot lock for want of permission, does not start. A folder held needs no process ids to tell what a
// killed run left: no other run writes there, so every temporary file of this user in it is stale
// (RemoveStaleRunTemporaries) but those a journal of an ended commit, or another user's journal, still
// names (tmairport_pd_run_journals.h). The ".tarmacker.lock" files that earlier versions left in these
// folders go when no run holds them; one that a live run of an earlier version holds keeps the run from
// starting.
//
// Folders are taken from each pair's settings (tmairport_pd_settings.h: "%USERNAME%" replaced, final "/"),
// and the lines name them as the configuration writes them (the settings' origin). Lines go to the channel
// "zuz_oz".

#include "converter/tm_airport_pd_batch_convert.h"
#include "converter/tmairport_pd_export_batch.h"
#include "converter/tmairport_pd_run_journals.h"
#include "converter/tmairport_pd_settings.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "storage/tmsysfile_folder_lock.h"

// What the check listed of one pair's inputs, for the pair's run: the scene folders of a "tsc" pair, the
// placement files of any other exporting pair; empty where the check listed nothing (no input folder).
struct tmairport_pd_pair_inputs {
    tmairport_pd_tsc_listing scenes;
    tmairport_pd_pair_listing airports;
};

// The hidden file in which earlier versions locked each folder of a run.
inline constexpr char16_t kTarmackerLockName[] = u".tarmacker.lock";

// How many levels folder lies below area (0: the same folder); kTmNotFound when it is not inside it. Both
// resolved (tmsysfile::ResolveFolder), ending with "/".
uint64_t FolderLevelsBelow(const tmfilename& folder, const tmfilename& area);

// True when no folder the run writes lies where it reads (above); otherwise one error line per overlap,
// naming both folders as configured, their keys, jobs and pairs, and config_path, and false. pairs: the
// run's settings (MakeRunSettings). Lists the input folders' placement files and scene folders as the run
// will find them; inputs, when given, gets those listings, one entry per pair in run order.
bool CheckRunFolders(const tmlist<tmairport_pd_export_settings>& pairs, const tmstring8& config_path,
                     tmlist<tmairport_pd_pair_inputs>* inputs = nullptr);

// The files of the base list step (run.BaseListStep()), looked at before any work, so that a run that
// could not do the step never converts first: the list it reads, where it exists, must open as a regular
// file for reading ("Is a directory", "Permission denied"; a missing one starts an empty list); the list it
// writes, its text twin (that path + ".txt") and the overview kml must be no folder, their folders no file
// ("Not a directory"), and the list's folder, which a run does not make unless it is a pair's folder the run
// makes (LockRunFolders), must exist. False, with one error line for each path refused naming it, its key
// and config_path.
bool CheckBaseListFiles(const tmairport_pd_run_settings& run, const tmfilename& kml,
                        const tmstring8& config_path);

// Locks every folder the run writes (above; those of a pair whose input folder is no folder aside, as the
// pair writes nothing), creating the pairs' folders that are missing: the folders that exist first, each
// in the order of its resolved path, then the others, each level made written to the disk in its parent;
// the lock file an earlier version left in a folder goes when no run holds it. locks gets one lock per
// folder held, and one that holds nothing per folder written unlocked. False, with one error line naming
// the folder, its key and config_path, when another run holds one (with the holder where the system names
// it: "process 4711 on host 'build1'"), when a live run of an earlier version holds its lock file there
// (the line names the file), when it cannot be locked for another reason of the system's (it cannot be
// opened or written: "Permission denied"), or when a folder the run must create cannot be (the first level
// that cannot be made, with the system's reason: "Permission denied" where its parent cannot be written,
// "Not a directory" below a file or where a file has its name); nothing is then held, and the folders this
// call made are removed again. The lines say what happened (and the reason) before the paths, so that a
// line cut at the log's length still says it. A folder whose file system does not lock gets a warning and
// is written unlocked. With create false, the folders that are missing are neither made nor locked (a run
// that converts nothing still undoes the journals in the folders it would write, and makes no folder).
bool LockRunFolders(const tmairport_pd_run_settings& run, const tmstring8& config_path,
                    tmlist<tmsysfile_folder_lock>& locks, bool create = true);

// Removes the temporary files that ended runs of this user left (tmsysfile::RemoveStaleTemporaries) from
// every folder locked for the run, but the files of the journals that stay and of other users' journals, and
// none at all when a journal could not be read. Logs "(removed <n> temporary files of ended runs from
// '<folder>')" ("1 temporary file") for each folder that held some; returns how many went.
uint64_t RemoveStaleRunTemporaries(const tmlist<tmsysfile_folder_lock>& locks,
                                   const tmairport_pd_run_journals& journals);
