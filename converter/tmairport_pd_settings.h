#pragma once
// What a program run is set to do, read from its configuration once, before any work, and handed whole to
// every stage that reads it: for each folder pair (tmairport_pd_export_settings) its folders, filter,
// switches, platform and bundle and database folders, and where it is configured; for the run
// (tmairport_pd_run_settings) every pair's settings in run order and the base list step's files.
//
//   if (CheckAirportPdConfigs(configs, config_path) != 0) return ...;  // tarmacker.h: checked as a whole
//   const tmairport_pd_run_settings run = MakeRunSettings(configs, resource_folder, user_name);
//   for (const tmairport_pd_export_settings& pair : run.pairs) ...
//
// The folders are taken as the run uses them: "%USERNAME%" (exactly) in a pair's output folder and in the
// job's two bundle folders becomes the user's name, and every folder but the input folder ends with "/"
// (names are appended to it as to a prefix). The configuration itself is left as it was loaded; each
// pair's settings keep its texts (tmairport_pd_settings_origin) for the lines that name a folder as the
// configuration writes it. Nothing changes the settings while the run lasts; any thread may read them.

#include <cstdint>

#include "converter/tmairport_pd_config.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "generation/tmairport_pd_convert.h"

class tmsysfile_stat_cache;

// Where a folder pair's settings come from: its job and its place in the job, both numbered from 1, and
// the texts of its folders and setting as the configuration writes them.
struct tmairport_pd_settings_origin {
    uint64_t job = 0;
    uint64_t pair = 0;
    tmstring16 input_folder{};
    tmstring16 intermediate_folder{};
    tmstring16 output_folder{};
    tmstring16 bundles{};  // the job's folder_output_file_bundles, and so on
    tmstring16 bundles_flat{};
    tmstring16 airports_db{};
    tmstring16 airports_db_flat{};
    tmstring8 filter_setting{};  // airports_filter_setting

    // "folder pair <pair> of job <job>", or with of_pair false "job <job>" (for a folder of the job).
    tmstring8 Place(bool of_pair = true) const;
};

// What one folder pair of a run is set to do, made once per pair (MakeExportSettings) and handed whole to
// every stage that reads it: the run's folder checks and locks, the scene-folder conversion of a "tsc"
// pair (its folders and switches), the batch (which placement files), ConvertAirport (convert), the file
// export (platform and switches) and the bundle step (its folders). Every member has an initialiser, so
// that a designated initialiser names only what it sets: {.output_folder = out, .debug_write = true}.
struct tmairport_pd_export_settings {
    // Searched for placement files, or for a "tsc" pair for scene folders, whose placement files go to the
    // intermediate folder, from where the airports its scenes gave are exported.
    tmfilename input_folder{};
    tmfilename intermediate_folder{};  // ending with "/"
    tmfilename output_folder{};        // root of the airport folders, ending with "/"
    tmfilename resource_folder{};      // where ConvertAirport finds the premodelled meshes, ending with "/"
    // The pair's airports_filter_setting and the job's airports_filter: include keeps the placement files
    // whose path holds one of the texts, exclude drops them, none and tsc keep all.
    tmairport_pd_filter_setting filter_setting = tmairport_pd_filter_setting::kNone;
    tmlist<tmstring8> airports_filter{};
    tmairport_pd_convert_settings convert{};  // from_scene_folder: the pair is "tsc"
    tmairport_pd_platform platform = tmairport_pd_platform::kDesktop;
    tmfilename bundles{};           // each airport's bundle and ".wad" go here; empty: no bundle step
    tmfilename bundles_flat{};      // a second bundle folder; empty: none
    tmfilename airports_db{};       // a copy of each ".wad" of the bundle step; empty: none
    tmfilename airports_db_flat{};  // a second database folder; empty: none
    // The scene-folder conversion takes the tarmac of scenes with auto height from their premade ground,
    // and no airport of the pair is exported, whatever its setting.
    bool force_tap_ground_from_c4d = false;
    bool debug_write = false;      // the ".txt" twins of the airport's files (and the scenes' models) too
    bool debug_write_tgi = false;  // the output scene as "<name>.tgi" too
    bool debug_verbose = false;    // the custom-model import says more
    // A re-run converts only the airports whose conversion record (tmairport_pd_record.h) no longer
    // matches: program_build is the program's identity a record must name to count (ProgramIdentity; empty:
    // none counts, every airport is converted), and convert_all converts every airport whatever its record
    // says. stat_cache: where this machine keeps the stat data of the files records name, between runs
    // (storage/tmsysfile_stat_cache.h; null: the pair's export keeps its own, for its life).
    tmstring8 program_build{};
    bool convert_all = false;
    tmsysfile_stat_cache* stat_cache = nullptr;
    // The bundle and database folders of every pair of the run, which the run holds: an earlier
    // conversion's bundle or database copy that an airport no longer gets (it moved to a job without a
    // bundle step) is removed there. Empty: the pair's own export folders.
    tmlist<tmfilename> run_bundle_folders{};
    tmairport_pd_settings_origin origin{};

    // A bundle folder is set: the airports get a bundle step, which also fills the database folders.
    bool BundleStep() const { return !bundles.IsEmpty() || !bundles_flat.IsEmpty(); }
    // The folders the pair's export writes files into, those that are set, as given: the output folder,
    // and with a bundle step the bundle, flat bundle, database and flat database folders (without one the
    // database folders get nothing).
    tmlist<tmfilename> ExportFolders() const;
};

// The settings of one program run.
struct tmairport_pd_run_settings {
    tmlist<tmairport_pd_export_settings> pairs{};  // the jobs in order, each job's pairs in order
    tmfilename base_list_input{};                  // world_airports_base_db_input; empty: no base list step
    tmfilename base_list_output{};                 // world_airports_base_db_output

    bool BaseListStep() const { return !base_list_input.IsEmpty(); }
};

// The settings of the pair (pair_number from 1) under the job (job_number from 1): the pair's folders and
// setting, the job's filter, switches, platform and bundle and database folders, with the user's name and
// the final "/" put in (above); convert.from_scene_folder when the setting is tsc. A setting or platform
// the checks would refuse counts as none or "desktop".
tmairport_pd_export_settings MakeExportSettings(const tmairport_pd_config& job, uint64_t job_number,
                                                const tmairport_pd_config_folder_pair& pair,
                                                uint64_t pair_number, const tmfilename& resource_folder,
                                                const tmstring16& user_name);
// The settings of the whole configuration: every folder pair's in the order a run takes them, and the
// base list step's files.
tmairport_pd_run_settings MakeRunSettings(const tmairport_pd_configs& configs,
                                          const tmfilename& resource_folder, const tmstring16& user_name);
