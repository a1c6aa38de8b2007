#pragma once
// The program: `tarmacker [--convert-all | --settle-journals] <configuration file>` (`tarmacker -h` or
// `--help`: the usage with every option and what a run writes, tm.log left as it was; `tarmacker --version`:
// the version line alone on standard output, no banner, tm.log left as it was; no argument: the usage and
// -13; an unknown option, more arguments or an option after the file: one error line saying what to write
// instead (an unknown option: the nearest option, "did you mean '--convert-all'?", and every option), the
// usage and -13). It loads the configuration (tmairport_pd_config.h), exports the airports of every folder
// pair of every job in order (tmairport_pd_export_batch.h; a pair set to "tsc" first has its scene folders
// converted into its intermediate folder, tm_airport_pd_batch_convert.h, and exports the airports they gave
// in this run) and, when a base list is configured, extends it from the detailed airports of
// "cdnorigin/ios/airports_db/" and writes "airports_all.kml" (tmairport_base_update.h); both relative to the
// working folder, like "tm.log". Every run that gets to its folder pairs (it has some) then writes the
// problems map "airports_problems.geojson" and the report "airports_problems.html" of all its airports there
// (tmairport_pd_problems_map.h, tmairport_pd_problems_report.h): one that cannot be written is told in an
// error line, as the log is, and changes no exit code. Before any work the configuration is checked as a
// whole (CheckAirportPdConfigs), each folder pair's settings are made from it (tmairport_pd_settings.h), the
// run's folders are checked together (tmairport_pd_run_folders.h), every folder the run writes is locked
// for the run, so that no other run writes it meanwhile, the commits that ended runs left unfinished there
// are undone (tmairport_pd_run_journals.h), and the folders are cleared of what ended runs left; an
// airport name is exported once per run and shared folder (tmairport_pd_name_register). A failing pair or
// airport never stops the run: every pair and job runs and the base list step works on whatever was
// converted; the exit code tells afterwards, and so does the run's last line, after the pairs' own last lines
// and the base list step:
//   run:  <n> airports converted, <n> converted with problems, <n> failed, <n> folders failed:  exit code <c>
// with a base list step ", base list <updated | not read | not written>, KML <written (<n> airports) | not
// written>" before ":  exit code", preceded by ", <n> database folders not read" when some were not; the
// KML's count is what the step read from "cdnorigin/ios/airports_db/" ("(0 airports)" where the jobs put
// their database copies elsewhere); and last ", <n> ended runs' commits not undone" when journals of ended
// runs' commits stay; a count of one is said in the singular ("1 airport converted", "(1 airport)"). Every
// -104 shows there as a failed airport or folder, a database folder not read, a base list or KML not done,
// or a commit not undone. A
// refusal before any work (-13, -14) prints no such line: its last error line says why, followed by the
// usage where the arguments were at fault (without an argument, the usage alone), or by the smallest
// configuration that works where the configuration gives nothing to do (kAirportPdSmallestConfig). A run
// that looks for airports (a pair of a job that exports, or a "tsc" pair) and finds none in any input folder
// converts nothing: each pair says why (its input folder is no folder, or what it holds instead, with the
// nearest folder that holds placement files: tmairport_pd_input_survey.h), one error line says that nothing
// is converted or written, and its last line counts each such pair as a folder failed, with -104; no folder
// is made, and no base list, overview, problems map, report or stat cache is written (the commits ended runs
// left in the folders it would write are undone first, as in every run).
//
// Exit codes (a shell sees the low byte: 0, 243, 242, 152):
//   0     every airport was converted and written (some perhaps with problems the summary lists)
//   -13   the configuration is missing, does not load, is not read strictly (an unknown key, a value its
//         writer never writes, another root type: LoadAirportPdConfigs), gives nothing to do (it is empty,
//         or has no folder pair and no base list), asks for what this program
//         cannot do or holds an option without its partner (CheckAirportPdConfigs: a pair without its
//         input folder, an exporting pair without its output folder, an unknown filter setting, a "tsc"
//         pair without an intermediate folder, an intermediate folder on another pair, a folder that no
//         path can be, ...), would make a run read what it writes (CheckRunFolders), has a base list step
//         that could not read or write its files (CheckBaseListFiles), or needs a folder
//         another live run holds, that it cannot lock for a reason of the system's, "Permission denied",
//         or that it must create and cannot (LockRunFolders); an argument that begins with "-" and is no
//         option, or more than one argument besides the option
//   -14   a job names a platform other than "desktop", "mobile" or "ios"
//   -104  an airport failed (its placement file did not load or an output was not written whole), no input
//         folder holds an airport to convert (nothing is written), an input folder does not exist or is no
//         folder, a folder below it cannot be read, a placement file's name
//         holds "\", a scene folder was skipped, a folder of the database folder cannot be read or is not
//         searched, the base list exists but cannot be read or does not load, the base list or its text
//         twin was not written, the KML overview was not written, or the journal of an ended run's commit
//         stays (its files could not all be put back, it cannot be read, or it names a folder the run does
//         not hold)
// Status lines go to the console and "tm.log" on the channel "zuz_oz"; the export's on "application". On
// the console, error and warning lines go to standard error. The configuration path is the argument's
// bytes, UTF-8 as every path of this system.

#include <cstdint>

#include "converter/tmairport_pd_config.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysthread_pool.h"

// The program's version, as the banner and --version give it.
inline constexpr char kTarmackerVersion[] = "4.7.2";

inline constexpr int kTarmackerSuccess = 0;
inline constexpr int kTarmackerConfigFailed = -13;
inline constexpr int kTarmackerInvalidPlatform = -14;
inline constexpr int kTarmackerExportFailed = -104;

// The folders of the base list step, relative to the working folder.
inline constexpr char kTarmackerAirportsDbFolder[] = "cdnorigin/ios/airports_db/";
inline constexpr char kTarmackerKmlFile[] = "airports_all.kml";
// What this machine knows of the stat data of the files the conversion records name
// (storage/tmsysfile_stat_cache.h), beside "tm.log" in the working folder: machine state, in no delivered
// folder.
inline constexpr char kTarmackerStatCacheFile[] = "tm.stat_cache";
// The base list step's record (tmairport_base_list_record, converter/tmairport_pd_record.h), beside it: what
// the list, its text twin and the overview were made from, so that a run that converts no airport does the
// step only when something it reads has changed.
inline constexpr char kTarmackerBaseListRecordFile[] = "tm.base_list_record";
// What the base list step took from each detailed airport file of the database folder, and the lists it
// wrote (tmairport_base_list_files), beside its record: a step done again loads only the files that changed.
inline constexpr char kTarmackerBaseListFilesFile[] = "tm.base_list_files";
// The run's problems map and report, written each run into the working folder (tmairport_pd_problems_map.h,
// tmairport_pd_problems_report.h).
inline constexpr char kTarmackerProblemsMapFile[] = "airports_problems.geojson";
inline constexpr char kTarmackerProblemsReportFile[] = "airports_problems.html";

// "Halvora tarmacker version <kTarmackerVersion>": the banner's title, and what --version prints.
tmstring8 TarmackerVersionLine();
// The 19 banner lines (frame, title, what the program does, how it is called with every option, what a
// run writes, the exit codes and the platforms).
void LogTarmackerBanner();

// The checks of a loaded configuration before any work, which leave it as it is: a base list input
// without a base list output gives -13 at once; then an output without an input, and for each pair in
// order an empty input_folder, an empty output_folder on a pair that exports (its job is not
// force_tap_ground_from_c4d), a filter setting none of include, exclude and tsc (ASCII case ignored; empty
// is none; the pair's checks below are then left out), a job's airports_filter list with a pair whose
// setting is none, an include or exclude setting of a job without such a list, a "tsc" pair without an
// intermediate_folder and an intermediate_folder on a pair that is not "tsc", then every file or folder key
// whose text no path can be (it holds a zero character or is longer than tmsysfile::kMaxPathUnits) give
// -13, each with a line naming its key (every such line is logged); then a configuration without a folder
// pair in any job and without a base list, which would do nothing, gives -13 with a line that says so and the
// smallest configuration that works (kAirportPdSmallestConfig); then job by job, a platform other than
// the three names gives -14 at once; a database folder without a bundle folder (nothing would be copied into
// it) and, with a base list configured, a folder_output_airports_db other than the one the base list is
// updated from give a warning. A key given as an empty text counts as not given (an empty bundle or database
// folder is none). Messages name config_path and the job (and pair) by their number from 1, and the folders
// as configured. 0 when the configuration may run.
int CheckAirportPdConfigs(const tmairport_pd_configs& configs, const tmstring8& config_path);

// How a run treats the airports its earlier runs converted (tmairport_pd_record.h).
struct tarmacker_options {
    bool convert_all = false;  // "--convert-all": every airport is converted again
    bool settle_journals =
        false;                // "--settle-journals": the journals that stay are settled, nothing converted
    tmstring8 program_build;  // the program identity records are judged by; empty: the running program's
};

// Loads (strictly) and runs the configuration at config_path (empty: the usage) with at most workers airports
// at once per folder pair; returns the exit code. The log is expected to be set up (TarmackerMain).
int RunTarmacker(const tmstring8& config_path, uint32_t workers = GetHardwareConcurrency(),
                 const tarmacker_options& options = {});

// The program's main function: opens "/dev/null" on the standard streams it was started without
// (tmsysprocess::OpenClosedStandardStreams), keeps the heap from holding freed large blocks
// (tmsysprocess::LimitRetainedHeap), sets up the modules and the log ("tm.log" truncated, echoed to the
// console, no channel names, text from column 16), prints the banner and runs the configuration named by
// the first argument.
int TarmackerMain(int argc, char** argv);
