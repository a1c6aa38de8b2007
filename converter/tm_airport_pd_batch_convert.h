#pragma once
// Scene folders to placement files: before a folder pair set to "tsc" is exported, every scene folder below
// its input folder (a folder N/ holding N.tsc) becomes an airport of the intermediate folder:
//
//   <intermediate><entry>/<icao>/<icao>.tap      the placement record, text form
//   <intermediate><entry>/<icao>/<icao>.wad      the detailed airport record, text form
//   <intermediate><entry>/<icao>/<model>.tgi     the scene's custom and animated models (".txt" twins with
//                                                debug_write)
//   copies of the folder's own images, animations, addendum files and light configuration
//
// where <entry> is the input folder's sub-folder the scene was found under and <icao> the scene's ICAO code
// in lower case, as the stored form of names reads back (tmstring16::InitFromStoredName: UTF-8 where the code
// holds a character beyond Latin-1, else a character per byte). The pair then exports the airports its
// scenes gave in this run, and only those: what the intermediate folder holds from earlier runs (of a scene
// since deleted, or skipped now) is left there.
//
//   const tmairport_pd_tsc_listing scenes = FindTSCTasks(settings);  // the pair's (tmairport_pd_settings.h)
//   tmlist<tmfilename> written;
//   if (!tm_airport_pd_batch_convert::BatchConvertTSC(scenes, workers, &counts, &written))
//       ...  // some scene was skipped or not written whole; the rest is converted, in written
//
// A scene is skipped, with an error line on "application" naming its file, when its scene file does not
// load, when its ICAO code is empty or cannot name a folder (an absolute name, ".." and the like), or when
// an earlier scene of the same entry has the same code (both files are named; the first in listing order
// is kept). Every place is read before any scene is converted, so which scene is kept does not depend on
// timing.
//
// Threads: the scenes are read, then converted, on a pool of max(1, workers) workers; every call returns
// after all its work has ended. Scenes share only the log and the texture cache (each under its own lock).

#include <cstdint>

#include "airportdata/tmsimulator_scenery_place.h"
#include "converter/tmairport_pd_export_batch.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsysthread_pool.h"

// One scene folder to convert.
struct tmairport_pd_tsc_task {
    tmfilename input_folder;         // the folder pair's input folder
    tmfilename intermediate_folder;  // the folder pair's intermediate folder, written to
    tmfilename scene_file;           // scene_folder + N + ".tsc"
    tmfilename entry;                // name of the input folder's sub-folder the scene was found under
    tmfilename scene_folder;         // ends with "/"
    bool force_tap_ground_from_c4d = false;
    bool debug_write = false;
};

// A pair's scene folders as tasks, and what their listing could not take in.
struct tmairport_pd_tsc_listing {
    tmlist<tmairport_pd_tsc_task> tasks;
    tmsysfile_listing_report report;
};

// True when the folder is a scene folder, wherever it lies: its path holds no "/__" and its own scene file
// N.tsc (N: its last component, ASCII case ignored when the exact spelling is missing) is not empty; that
// file's path goes to scene_file. FindTSCTasks takes such folders below the entries of an input folder.
bool FindSceneFolderFile(const tmfilename& folder, tmfilename& scene_file);

// The scene folders of the settings' input_folder as tasks for its intermediate_folder, with its
// force_tap_ground_from_c4d and debug_write, in listing order: the entries (input_folder's sub-folders,
// sorted, hidden ones left out), and below each entry every folder down to 1024 levels, depth first, each
// level sorted; the folders that cannot be read or searched go to the report. A folder is a scene folder
// when its path holds no "/__" and its N.tsc (N: its own name, ASCII case ignored when the exact spelling
// is missing) is not empty; texture folders ("tex/", "airport_tex/") hold none and so stay out, while a
// folder named like "ktex/" that holds its ktex.tsc is a scene folder. The entry folder itself is never
// one.
tmairport_pd_tsc_listing FindTSCTasks(const tmairport_pd_export_settings& settings);

// Reads the task's scene file into place (degrees, as stored) and sets icao to its ICAO code in lower
// case. False, with an error line naming the scene file, when the file does not load or the code is empty
// or not a name that may be joined to a folder.
bool LoadTSCScene(const tmairport_pd_tsc_task& task, tmsimulator_scenery_place& place, tmstring8& icao);

// Converts a place read by LoadTSCScene (it is turned to radians here) and writes the results into
// intermediate_folder + entry + "/" + icao + "/". Every step runs even when an earlier one failed; false
// when a folder, file or copy could not be written (the layer that failed has logged it).
bool ConvertTSCScene(const tmairport_pd_tsc_task& task, tmsimulator_scenery_place& place,
                     const tmstring8& icao);

// One scene folder on its own: LoadTSCScene, then ConvertTSCScene. False when the scene was skipped or
// not written whole.
bool ConvertTSCFolder(const tmairport_pd_tsc_task& task);

namespace tm_airport_pd_batch_convert {

// Converts the listed scene folders (FindTSCTasks of a pair's settings, with its report) into their
// intermediate folder on a pool of max(1, workers) workers; what the listing could not take in is logged
// (LogUnlistedFolders: each folder with the system's reason) and counted. True when every scene was
// converted and written whole and every folder could be read; false when a scene was skipped or a write
// failed (the others are converted all the same) or a folder could not be read. counts, when given, gets
// the scenes not converted as failed and the folders not read. written, when given, gets the placement
// file of every scene converted and written whole, in the order a listing of the intermediate folder
// gives them (by entry, then by code): the airports the pair exports.
bool BatchConvertTSC(const tmairport_pd_tsc_listing& listing, uint32_t workers = GetHardwareConcurrency(),
                     tmairport_pd_export_counts* counts = nullptr, tmlist<tmfilename>* written = nullptr);

}  // namespace tm_airport_pd_batch_convert
