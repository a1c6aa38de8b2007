#pragma once
// The folders of a whole program run: where each folder pair of each job reads its inputs and where it
// writes, looked at together before any work.
//
//   const tmlist<tmairport_pd_export_settings> pairs = MakeRunSettings(configs, resource_folder);
//   tmlist<tmairport_pd_pair_inputs> inputs;
//   if (!CheckRunFolders(configs, pairs, config_path, &inputs)) return kTarmackerConfigFailed;
//   RemoveStaleRunTemporaries(configs, pairs);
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
//     output folder that is an input folder of per-airport folders), or the folder of an intermediate
//     airport. A "tsc" pair's airports are named only once its scenes are read: any folder one level below
//     its output folder (below "<output><country>/" where its entry's path names a country) counts as one
//     of its airport folders, as any folder one level below "<intermediate><entry>/" counts as an
//     intermediate airport's;
//   - an airport folder would lie below an entry of a "tsc" pair's scene tree (two levels below its input
//     folder or deeper): its "<name>.tsc" makes it a scene folder, so this is refused before any is there;
//   - the airport folders of an intermediate folder lie where another pair searches placement files.
// An output folder inside an input folder whose airport folders meet no placement file or scene folder
// overlaps harmlessly and is accepted; so is a "tsc" pair's output folder that is its intermediate folder.
// The check lists the input folders as the run will (placement files, scene folders), so it sees what is
// there at the start of the run, and keeps those listings for the run (tmairport_pd_pair_inputs), which
// converts and exports what they hold rather than list the folders again; what they cannot take in (a
// folder that cannot be read, a name holding '\\') is left to the export and the scene conversion to
// report, once per run. A "tsc" pair's intermediate folder is listed again once its scenes are converted.
// Folders compare as they resolve (tmsysfile::ResolveFolder): absolute, without "." and "..", links followed,
// so two spellings of one folder are one folder.
//
// Folders are taken from each pair's settings (pairs: MakeRunSettings of the configuration, one per folder
// pair in run order), made after the configuration's folders have been prepared ("%USERNAME%" replaced,
// final "/"); the configuration names them in the lines. Lines go to the channel "zuz_oz".

#include <optional>

#include "converter/tm_airport_pd_batch_convert.h"
#include "converter/tm_airport_pd_config.h"
#include "converter/tm_airport_pd_export.h"
#include "converter/tm_airport_pd_export_batch.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"

// What the check listed of one pair's inputs, for the pair's run: the scene folders of a "tsc" pair, the
// placement files of any other exporting pair; none where the check listed nothing (no input folder).
struct tmairport_pd_pair_inputs {
    std::optional<tmairport_pd_tsc_listing> scenes;
    std::optional<tmairport_pd_pair_listing> airports;
};

// True when no folder the run writes lies where it reads (above); otherwise one error line per overlap,
// naming both folders as configured, their keys, jobs and pairs, and config_path, and false. Lists the
// input folders' placement files and scene folders as the run will find them; inputs, when given, gets
// those listings, one entry per pair in run order.
bool CheckRunFolders(const tmairport_pd_configs& configs, const tmlist<tmairport_pd_export_settings>& pairs,
                     const tmstring8& config_path, tmlist<tmairport_pd_pair_inputs>* inputs = nullptr);

// Removes the temporary files that runs no longer running left (tmsysfile::RemoveStaleTemporaries) from
// every folder the run writes files into: each exporting pair's output folder, the bundle, flat bundle,
// database and flat database folders of jobs with a bundle step, the folder of the base list output and the
// working folder (the KML overview's). Logs "(removed %u temporary files of ended runs from '%s')" for
// each folder that held some; returns how many went.
uint64_t RemoveStaleRunTemporaries(const tmairport_pd_configs& configs,
                                   const tmlist<tmairport_pd_export_settings>& pairs);
