#include "converter/tarmacker.h"

#include <utility>

#include "converter/tm_airport_base_update.h"
#include "converter/tm_airport_pd_batch_convert.h"
#include "converter/tm_airport_pd_export_batch.h"
#include "converter/tm_airport_pd_run_folders.h"
#include "converter/tmsysprocess.h"
#include "foundation/tmmodule.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_resources.h"

namespace {

constexpr tmhashname kChannel = "zuz_oz";
constexpr tmhashname kUsage = "usage: tarmacker <configuration file>\n";
constexpr tmhashname kRunOutcome =
    "run:  %u airports converted, %u converted with problems, %u failed, %u folders failed:  exit code %d\n";

tmfilename Path(const tmstring16& text) {
    return tmfilename::FromView(text.View());
}

// The folder beside the program's own folder: <program folder>/../, separators normalised.
tmfilename ResourceFolder() {
    const tmfilename program = tmsysprocess::GetProgramPath();
    tmfilename folder = tmfilename::InitNormalized(program.GetFolder().View());
    folder.AppendString8("../");
    return folder;
}

bool EndsWithSeparator(const tmstring16& folder) {
    return folder.EndsWithName("/") || folder.EndsWithName("\\");
}

// Names are appended to configured folders without a separator, so each gets its final "/".
void EndWithSeparator(tmstring16& folder) {
    if (!folder.IsEmpty() && !EndsWithSeparator(folder)) folder.AppendString8("/");
}

void ReplaceUserName(tmstring16& folder, const tmstring16& user_name) {
    if (folder.FindName("%USERNAME%") != kTmNotFound) folder.ReplaceAll(u"%USERNAME%", user_name.View());
}

// The folder is created with its parents; its line is logged first.
void CreateLoggedFolder(tmhashname format, const tmfilename& folder) {
    tmsyslog::Info(kChannel, format, folder);
    tmsysfile::CreateFolderPath(folder);
}

// One folder pair of a job, as its settings say: its scene folders converted first when the pair is set to
// "tsc", then its airports exported, from what the run-folder check listed of its inputs (a "tsc" pair's
// intermediate folder is listed once its scenes are converted). False when the pair failed: its input
// folder is missing or no folder, a folder could not be read, a scene folder was skipped or an airport
// failed. Its numbers are added to counts.
bool RunFolderPair(const tmairport_pd_export_settings& settings, const tmairport_pd_pair_inputs& inputs,
                   uint32_t workers, tmairport_pd_name_register& names, tmairport_pd_export_counts& counts) {
    if (const tmstring8 problem = tmsysfile::WhyNotAFolder(settings.input_folder); !problem.IsEmpty()) {
        tmsyslog::Error(kChannel, "(input folder '%s' %s: nothing of it is converted)\n",
                        settings.input_folder, problem);
        ++counts.folders_failed;
        return false;
    }
    // What the pair meets: its scene folders, then its export, on one last line.
    tmairport_pd_export_counts pair_counts;
    // A "tsc" pair's scene folders become placement files of the intermediate folder, which is then
    // exported.
    bool scenes_converted = true;
    tmfilename input_folder = settings.input_folder;
    if (settings.convert.from_scene_folder) {
        tmsysfile::CreateFolderPath(settings.intermediate_folder);
        scenes_converted =
            inputs.scenes
                ? tm_airport_pd_batch_convert::ConvertListedTSC(*inputs.scenes, workers, &pair_counts)
                : tm_airport_pd_batch_convert::BatchConvertTSC(settings, workers, &pair_counts);
        if (!scenes_converted) {
            tmsyslog::Error(kChannel, "(scene folders of '%s' with errors: see the lines above)\n",
                            settings.input_folder);
        }
        input_folder = settings.intermediate_folder;
    }
    if (settings.force_tap_ground_from_c4d) {
        counts.Add(pair_counts);
        return scenes_converted;
    }

    tmsyslog::Info(kChannel, "=============================================\n");
    tmsyslog::Info(kChannel, "processing '%s'\n", input_folder);
    CreateLoggedFolder("output folder = '%s'\n", settings.output_folder);
    if (settings.BundleStep()) {
        const std::pair<tmhashname, const tmfilename*> folders[] = {
            {"output folder airport file bundles = '%s'\n", &settings.bundles},
            {"output folder airport file bundles flat = '%s'\n", &settings.bundles_flat},
            {"output folder airports database = '%s'\n", &settings.airports_db},
            {"output folder airports database flat = '%s'\n", &settings.airports_db_flat},
        };
        for (const auto& [format, folder] : folders) {
            if (!folder->IsEmpty()) CreateLoggedFolder(format, *folder);
        }
    }
    tmlist<tmairport_pd_export_result> results;
    const bool exported =
        inputs.airports
            ? ExportListedAirports(results, *inputs.airports, settings, workers, &names, &pair_counts)
            : ExportAirports(results, input_folder, settings, workers, &names, &pair_counts);
    counts.Add(pair_counts);
    if (!exported) tmsyslog::Error(kChannel, "error converting\n");
    return exported && scenes_converted;
}

// A base list output without an input, a filter list without a filter setting and a filter setting without
// a filter list would each do nothing of what they say, silently: refused as mistakes (-13), each naming
// its key. 0 when none is there.
int CheckHalfConfiguredOptions(const tmairport_pd_configs& configs, const tmstring8& config_path) {
    int code = 0;
    if (configs.world_airports_base_db_input.IsEmpty() && !configs.world_airports_base_db_output.IsEmpty()) {
        tmsyslog::Error(kChannel,
                        "(world_airports_base_db_output '%s' in config '%s' is set but "
                        "world_airports_base_db_input is empty: no list would be updated)\n",
                        configs.world_airports_base_db_output, config_path);
        code = kTarmackerConfigFailed;
    }
    for (uint64_t j = 0; j < configs.configs.Count(); ++j) {
        const tmairport_pd_config& job = configs.configs[j];
        for (uint64_t p = 0; p < job.folder_pairs.Count(); ++p) {
            const tmstring8 setting = AirportsFilterSettingOf(job.folder_pairs[p]);
            const bool filters = setting.EqualsName("include") || setting.EqualsName("exclude");
            // A "tsc" pair exports what its scenes give: it has no filter to apply.
            if (!job.airports_filter.IsEmpty() && !filters && !setting.EqualsName("tsc")) {
                tmsyslog::Error(kChannel,
                                "(airports_filter of job %u in config '%s' holds %u texts but "
                                "airports_filter_setting of its folder pair %u is '%s', neither include nor "
                                "exclude: the filter would not be applied)\n",
                                j + 1, config_path, job.airports_filter.Count(), p + 1,
                                job.folder_pairs[p].airports_filter_setting);
                code = kTarmackerConfigFailed;
            } else if (job.airports_filter.IsEmpty() && filters) {
                tmsyslog::Error(
                    kChannel,
                    "(airports_filter_setting '%s' of folder pair %u of job %u in config '%s' asks "
                    "for a filter but airports_filter is empty: nothing would be filtered)\n",
                    job.folder_pairs[p].airports_filter_setting, p + 1, j + 1, config_path);
                code = kTarmackerConfigFailed;
            }
        }
    }
    return code;
}

}  // namespace

void LogTarmackerBanner() {
    tmsyslog::Info(kChannel, "\n");
    tmsyslog::Info(kChannel,
                   "// ----------------------------------------------------------------------------\n");
    tmsyslog::Info(kChannel, "//                Halvora tarmacker version 4.7.2\n");
    tmsyslog::Info(kChannel,
                   "//                                                                             \n");
    tmsyslog::Info(kChannel,
                   "//              airport placement files (.tap) to Halvora scenery              \n");
    tmsyslog::Info(kChannel,
                   "//                      tarmacker project - see README.md                      \n");
    tmsyslog::Info(kChannel,
                   "//                                                                             \n");
    tmsyslog::Info(kChannel,
                   "//   usage:      tarmacker <configuration file>                                \n");
    tmsyslog::Info(kChannel,
                   "//   writes:     the airport folders, the base list, airports_all.kml, tm.log  \n");
    tmsyslog::Info(kChannel,
                   "//                                                                             \n");
    tmsyslog::Info(kChannel,
                   "//   exit codes:                                                               \n");
    tmsyslog::Info(kChannel,
                   "//     0         every airport was converted (problems: see the summary)       \n");
    tmsyslog::Info(kChannel,
                   "//     -13       the configuration is missing, does not load or cannot run     \n");
    tmsyslog::Info(kChannel,
                   "//     -14       a job names a platform other than desktop, mobile or ios      \n");
    tmsyslog::Info(kChannel,
                   "//     -104      an airport or input folder failed, or the base list step      \n");
    tmsyslog::Info(kChannel,
                   "//                                                                             \n");
    tmsyslog::Info(kChannel,
                   "//   platforms:  desktop, mobile, ios                                          \n");
    tmsyslog::Info(kChannel,
                   "//                                                                             \n");
    tmsyslog::Info(kChannel,
                   "// ----------------------------------------------------------------------------\n\n");
}

int PrepareAirportPdConfigs(tmairport_pd_configs& configs, const tmstring8& config_path,
                            const tmstring16& user_name) {
    const bool base_list = !configs.world_airports_base_db_input.IsEmpty();
    if (base_list && configs.world_airports_base_db_output.IsEmpty()) {
        tmsyslog::Error(kChannel,
                        "(world_airports_base_db_input '%s' in config '%s' is set but "
                        "world_airports_base_db_output is empty: the updated list would go nowhere)\n",
                        configs.world_airports_base_db_input, config_path);
        return kTarmackerConfigFailed;
    }
    if (const int code = CheckHalfConfiguredOptions(configs, config_path)) return code;
    const tmfilename base_list_folder = tmfilename::InitFromString8(kTarmackerAirportsDbFolder);
    for (uint64_t j = 0; j < configs.configs.Count(); ++j) {
        tmairport_pd_config& job = configs.configs[j];
        const uint64_t job_number = j + 1;
        if (!AirportPdPlatformOf(job.platform.View())) {
            tmsyslog::Error(
                kChannel,
                "(platform '%s' of job %u in config '%s' is invalid. must be desktop, mobile or ios)\n",
                job.platform, job_number, config_path);
            return kTarmackerInvalidPlatform;
        }
        for (uint64_t p = 0; p < job.folder_pairs.Count(); ++p) {
            tmairport_pd_config_folder_pair& pair = job.folder_pairs[p];
            const tmstring8 setting = AirportsFilterSettingOf(pair);
            if (!setting.IsEmpty() && !setting.EqualsName("include") && !setting.EqualsName("exclude") &&
                !setting.EqualsName("tsc")) {
                tmsyslog::Warning(
                    kChannel,
                    "WARNING:  airports_filter_setting '%s' of folder pair %u of job %u in config '%s' "
                    "is none of include, exclude, tsc: no filter\n",
                    pair.airports_filter_setting, p + 1, job_number, config_path);
            }
            ReplaceUserName(pair.output_folder, user_name);
            EndWithSeparator(pair.output_folder);
            EndWithSeparator(pair.intermediate_folder);
        }
        ReplaceUserName(job.folder_output_file_bundles, user_name);
        ReplaceUserName(job.folder_output_file_bundles_flat, user_name);
        for (tmstring16* folder : {&job.folder_output_file_bundles, &job.folder_output_file_bundles_flat,
                                   &job.folder_output_airports_db, &job.folder_output_airports_db_flat}) {
            EndWithSeparator(*folder);
        }
        const bool bundles =
            !job.folder_output_file_bundles.IsEmpty() || !job.folder_output_file_bundles_flat.IsEmpty();
        const std::pair<const char*, const tmstring16*> databases[] = {
            {"folder_output_airports_db", &job.folder_output_airports_db},
            {"folder_output_airports_db_flat", &job.folder_output_airports_db_flat},
        };
        for (const auto& [key, folder] : databases) {
            if (bundles || folder->IsEmpty()) continue;
            tmsyslog::Warning(kChannel,
                              "WARNING:  %s '%s' of job %u in config '%s' gets nothing: the database copies "
                              "are made from the bundle step, and folder_output_file_bundles is empty\n",
                              key, *folder, job_number, config_path);
        }
        // Compared as the folders the two paths resolve to, whatever their spelling (relative or absolute,
        // "./" steps, doubled or backward separators, links).
        if (base_list && !job.folder_output_airports_db.IsEmpty() &&
            !tmsysfile::IsSameFolder(Path(job.folder_output_airports_db), base_list_folder)) {
            tmsyslog::Warning(
                kChannel,
                "WARNING:  folder_output_airports_db '%s' of job %u in config '%s' is not '%s', the "
                "folder world_airports_base_db_input is updated from: its airports are not added\n",
                job.folder_output_airports_db, job_number, config_path, kTarmackerAirportsDbFolder);
        }
    }
    return 0;
}

int RunTarmacker(const tmstring8& config_path, uint32_t workers) {
    tmairport_pd_configs configs;
    tmstring8 failure = tmstring8::InitFromCString("no file is named");
    if (config_path.IsEmpty() ||
        !LoadAirportPdConfigs(configs, tmfilename::InitFromUtf8(config_path.View()), &failure)) {
        tmsyslog::Error(kChannel, "(failed to load config file '%s': %s)\n", config_path, failure);
        if (config_path.IsEmpty()) tmsyslog::Info(kChannel, kUsage);
        return kTarmackerConfigFailed;
    }
    const tmstring16 user_name = tmsysprocess::GetUserName();
    const tmfilename resource_folder = ResourceFolder();
    tmsyslog::Info(kChannel, "resource folder = '%s'\n", resource_folder);
    // Once per run; a conversion without some premodelled meshes still runs, without those objects.
    CheckResourceMeshes(resource_folder);

    if (const int code = PrepareAirportPdConfigs(configs, config_path, user_name)) return code;
    // Every pair's settings, once, with the folders as the run will use them: a run never reads what it
    // writes, and what killed runs left in the folders it writes goes before anything is written there.
    const tmlist<tmairport_pd_export_settings> pairs = MakeRunSettings(configs, resource_folder);
    tmlist<tmairport_pd_pair_inputs> inputs;
    if (!CheckRunFolders(configs, pairs, config_path, &inputs)) return kTarmackerConfigFailed;
    RemoveStaleRunTemporaries(configs, pairs);

    // Every pair of every job runs whatever an earlier one met; a failure shows in the exit code. An
    // airport name taken by an earlier pair that writes to the same folders is not exported again.
    tmairport_pd_name_register names;
    tmairport_pd_export_counts counts;
    bool failed = false;
    for (uint64_t i = 0; i < pairs.Count(); ++i) {
        if (!RunFolderPair(pairs[i], inputs[i], workers, names, counts)) failed = true;
        inputs[i] = {};  // what the pair listed is done with
    }

    if (!configs.world_airports_base_db_input.IsEmpty()) {
        const bool updated = UpdateAirportBaseList(Path(configs.world_airports_base_db_input),
                                                   Path(configs.world_airports_base_db_output),
                                                   tmfilename::InitFromString8(kTarmackerAirportsDbFolder),
                                                   tmfilename::InitFromString8(kTarmackerKmlFile));
        if (!updated) failed = true;
    }
    const int code = failed ? kTarmackerExportFailed : kTarmackerSuccess;
    tmsyslog::Info(kChannel, kRunOutcome, counts.converted, counts.with_problems, counts.failed,
                   counts.folders_failed, code);
    return code;
}

int TarmackerMain(int argc, char** argv) {
    tmsysprocess::LimitRetainedHeap();
    const tmstring8 argument = argc > 1 ? tmstring8::InitFromCString(argv[1]) : tmstring8();
    // The usage asked for leaves the log file of the last run as it is: nothing is written to it.
    const bool help = argc == 2 && (argument.EqualsName("-h") || argument.EqualsName("--help"));
    if (help) tmsyslog::SetFilePath({});
    tmsyslog::SetChannelPrefix(false);
    tmsyslog::SetColumn(16);
    tmmodule::InitAll();
    tmsyslog::Init(true, false);
    LogTarmackerBanner();
    if (help) {
        tmsyslog::Info(kChannel, kUsage);
        return kTarmackerSuccess;
    }
    if (argc > 2) {
        tmsyslog::Error(kChannel, "(tarmacker takes one argument, the configuration file: %u given)\n",
                        argc - 1);
        tmsyslog::Info(kChannel, kUsage);
        return kTarmackerConfigFailed;
    }
    if (argument.StartsWith("-")) {
        tmsyslog::Error(kChannel, "(unknown option '%s')\n", argument);
        tmsyslog::Info(kChannel, kUsage);
        return kTarmackerConfigFailed;
    }
    return RunTarmacker(argument);
}
