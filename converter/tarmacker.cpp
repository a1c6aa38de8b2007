#include "converter/tarmacker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "converter/tm_airport_pd_batch_convert.h"
#include "converter/tmairport_base_update.h"
#include "converter/tmairport_pd_export_batch.h"
#include "converter/tmairport_pd_input_survey.h"
#include "converter/tmairport_pd_problems_map.h"
#include "converter/tmairport_pd_problems_report.h"
#include "converter/tmairport_pd_record.h"
#include "converter/tmairport_pd_run_folders.h"
#include "converter/tmairport_pd_run_journals.h"
#include "converter/tmairport_pd_settings.h"
#include "converter/tmsysprocess.h"
#include "foundation/tmmodule.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_format.h"
#include "generation/tmairport_pd_resources.h"
#include "storage/tmsysfile_file_system.h"
#include "storage/tmsysfile_folder.h"
#include "storage/tmsysfile_folder_lock.h"
#include "storage/tmsysfile_read_log.h"
#include "storage/tmsysfile_stat_cache.h"
#include "storage/tmsysfile_write_group.h"

namespace {

constexpr tmhashname kTarmackerChannel = "zuz_oz";
// The usage: how the program is called and its options, after a mistake in the arguments and without any.
constexpr tmhashname kUsage =
    "usage: tarmacker [--convert-all] <configuration file>\n"
    "       tarmacker --settle-journals <configuration file>\n"
    "       tarmacker --version | -h | --help\n"
    "  --convert-all   converts every airport again, also those whose conversion record says they are\n"
    "                  up to date: after changing a file the conversion does not read (a premodelled\n"
    "                  mesh outside the program's folder), or to make every output anew\n"
    "  --settle-journals  keeps the files of stopped commits that a run could not undo as they are now,\n"
    "                  naming each, and removes their journals (a commit whose writer could not be seen\n"
    "                  to have ended is undone first); converts nothing (see README, Journals)\n"
    "  --version       prints the version line alone\n"
    "  -h, --help      prints this usage\n";
// Every file a run reads and writes, for the usage that was asked for (in three messages: a message is kept
// up to tmsyslog's kMaxLine characters).
constexpr tmhashname kUsageReads =
    "a run reads (relative folders are taken from the working folder, where the program is started):\n"
    "  the configuration file        nothing else tells the program what to do\n"
    "  in each input_folder          the placement files, 5 folders deep, and the files beside each that\n"
    "                                it names (models, images, animations, addendum, light\n"
    "                                configuration); for a \"tsc\" pair the scene folders\n"
    "  world_airports_base_db_input  the base list to extend, from the detailed airports (\".wad\") of\n"
    "                                cdnorigin/ios/airports_db/ in the working folder\n"
    "  beside the program's folder   tarmacker_objects/, the premodelled meshes\n"
    "  what earlier runs wrote       the conversion records, tm.stat_cache and the journals below\n";
constexpr tmhashname kUsageWrites =
    "a run writes:\n"
    "  in each output_folder         <airport>/ with the airport's files and "
    "\"<airport>.conversion_record\",\n"
    "                                what it was made from: the next run converts only what changed\n"
    "  in each intermediate_folder   the placement files a \"tsc\" pair makes from its scene folders\n"
    "  in each bundle folder         \"<airport>.tbf\" and a copy of \"<airport>.wad\"\n"
    "  in each database folder       a copy of \"<airport>.wad\"\n"
    "  world_airports_base_db_output the base list, and its text twin (that path + \".txt\")\n";
constexpr tmhashname kUsageWritesAround =
    "  in the working folder         airports_all.kml (the overview), airports_problems.geojson (the\n"
    "                                problems map), airports_problems.html (the report), tm.log,\n"
    "                                tm.stat_cache (what this machine knows of the files the records\n"
    "                                name) and, with a base list, tm.base_list_record (what the base\n"
    "                                list step was made from) and tm.base_list_files (what it took\n"
    "                                from each airport file); all three may be deleted at any time\n"
    "  in each folder it writes      while an airport's files move into place, the journal\n"
    "                                \".tm-<n>-<n>.journal\" (removed when they are in place) and\n"
    "                                temporary files \".tm-<n>-<n>.tmp\"\n";
// The options the program knows, for the line about an unknown one.
constexpr std::string_view kOptions[] = {"--convert-all", "--settle-journals", "--version", "-h", "--help"};
// The options that come before the configuration file.
constexpr std::string_view kRunOptions[] = {"--convert-all", "--settle-journals"};
constexpr tmhashname kRunOutcome =
    "run:  %s converted%s, %u converted with problems%s, %u failed, %s failed%s:  exit code %d\n";

tmfilename PathFromText(const tmstring16& text) {
    return tmfilename::FromView(text.View());
}

// The folder beside the program's own folder: <program folder>/../, separators normalised.
tmfilename ResourceFolder() {
    const tmfilename program = tmsysprocess::GetProgramPath();
    tmfilename folder = tmfilename::InitNormalized(program.GetFolder().View());
    folder.AppendString8("../");
    return folder;
}

// The folder is created with its parents, each on the disk in its parent; its line is logged first.
void CreateLoggedFolder(tmhashname format, const tmfilename& folder) {
    tmsyslog::Info(kTarmackerChannel, format, folder);
    tmsysfile::CreateFolderPathDurably(folder);
}

// The intermediate airports of a "tsc" pair that its scenes did not write in this run (written: the
// placement files they did write), named in one warning: they are not exported.
void WarnUnwrittenIntermediateAirports(const tmairport_pd_export_settings& settings,
                                       const tmlist<tmfilename>& written) {
    constexpr uint64_t kNamed = 20;
    const tmairport_pd_pair_listing listing = ListPairAirports(settings.intermediate_folder, settings);
    std::unordered_set<std::u16string_view> converted;
    for (const tmfilename& path : written) converted.insert(path.View());
    tmstring16 names;
    uint64_t count = 0;
    for (const tmfilename& path : listing.paths) {
        if (converted.contains(path.View())) continue;
        if (count++ < kNamed) {
            names.AppendString8(count > 1 ? ", '" : "'");
            names.AppendString16(path.View());
            names.AppendString8("'");
        }
    }
    if (count == 0) return;
    if (count > kNamed) {
        names.AppendString8(" and ");
        names.AppendString8(tmstring8::InitFromUint64(count - kNamed).View());
        names.AppendString8(" more");
    }
    const bool one = count == 1;
    tmsyslog::Warning(
        kTarmackerChannel,
        "(%s of intermediate folder '%s' %s from no scene converted in this run (%s): not exported: "
        "%s)\n",
        TmCounted(count, "airport", "airports"), settings.intermediate_folder, one ? "comes" : "come",
        one ? "its scene folder is gone or was skipped" : "their scene folders are gone or were skipped",
        names);
}

// True when the pair looks for airports: scene folders for a "tsc" pair, placement files for a pair of a job
// that exports. A pair of a job that exports nothing and converts no scenes has nothing to look for.
bool LooksForAirports(const tmairport_pd_export_settings& settings) {
    return settings.convert.from_scene_folder || !settings.force_tap_ground_from_c4d;
}

// True when the listing at the start of the run found an airport where the pair looks: a scene folder of a
// "tsc" pair, a placement file of another (also one whose name holds '\', a failed airport).
bool FoundAirports(const tmairport_pd_export_settings& settings, const tmairport_pd_pair_inputs& inputs) {
    if (settings.convert.from_scene_folder) return !inputs.scenes.tasks.IsEmpty();
    if (!inputs.airports.paths.IsEmpty()) return true;
    const tmlist<tmsysfile_listing_report::separator_name>& names = inputs.airports.report.separator_names;
    return std::any_of(names.begin(), names.end(), [](const tmsysfile_listing_report::separator_name& entry) {
        return !entry.is_folder;
    });
}

// What the pair's input folder holds instead of what it looks for (tmairport_pd_input_survey.h): one
// warning, which names the nearest folder that holds placement files where there is one.
void WarnWhatInputHolds(const tmairport_pd_export_settings& settings) {
    const tmairport_pd_settings_origin& origin = settings.origin;
    if (settings.convert.from_scene_folder) {
        tmsyslog::Warning(kTarmackerChannel,
                          "(input folder '%s' of %s holds no scene folder where a \"tsc\" pair looks for "
                          "them: %s)\n",
                          origin.input_folder, origin.Place(), SurveyInputFolder(settings));
        return;
    }
    tmsyslog::Warning(kTarmackerChannel, "(input folder '%s' of %s holds no placement file to convert: %s)\n",
                      origin.input_folder, origin.Place(), SurveyInputFolder(settings));
}

// A pair whose listing at the start of the run found nothing to convert, and could take in all it met, says
// what its input folder holds instead.
void WarnNothingToConvert(const tmairport_pd_export_settings& settings,
                          const tmairport_pd_pair_inputs& inputs) {
    const tmsysfile_listing_report& report =
        settings.convert.from_scene_folder ? inputs.scenes.report : inputs.airports.report;
    const bool clean =
        report.unreadable.IsEmpty() && report.below_depth.IsEmpty() && report.separator_names.IsEmpty();
    if (LooksForAirports(settings) && !FoundAirports(settings, inputs) && clean) WarnWhatInputHolds(settings);
}

// True when the pair's input folder is a folder; else one error line says what it is instead (it does not
// exist, is a file, or cannot be searched, with the system's reason) and, for a pair that looks for placement
// files, where the nearest lie and the input_folder that finds them (SurveyNoInputFolder).
bool TellIfInputIsNoFolder(const tmairport_pd_export_settings& settings) {
    const tmstring8 problem = tmsysfile::WhyNotAFolder(settings.input_folder);
    if (problem.IsEmpty()) return true;
    // A folder that cannot be searched hides what lies around it as well.
    const int error = tmsysfile::LastError();
    const bool seen = error == ENOENT || error == ENOTDIR;
    const tmstring16 nearest =
        seen && LooksForAirports(settings) ? SurveyNoInputFolder(settings) : tmstring16();
    tmsyslog::Error(kTarmackerChannel, "(input folder '%s' of %s %s: nothing of it is converted%s)\n",
                    settings.origin.input_folder, settings.origin.Place(), problem, nearest);
    return false;
}

// A run none of whose pairs found an airport where it looks converts nothing: rather than write an empty
// base list, overview, problems map and report over the last ones, it ends before anything is converted or
// written (the commits of ended runs undone first, as every run does). Each pair that looks says why it
// found nothing: its input folder is no folder, a folder below it cannot be read or is not searched, or what
// it holds instead, with the nearest folder that holds placement files. Returns how many pairs looked (each
// counts as a folder failed).
uint64_t TellNothingFound(const tmairport_pd_run_settings& run,
                          const tmlist<tmairport_pd_pair_inputs>& inputs) {
    uint64_t looked = 0;
    for (uint64_t i = 0; i < run.pairs.Count(); ++i) {
        const tmairport_pd_export_settings& settings = run.pairs[i];
        if (!LooksForAirports(settings)) continue;
        ++looked;
        if (!TellIfInputIsNoFolder(settings)) continue;
        // A folder that cannot be read, or is not searched, is its own reason: what the survey sees past it
        // is no more than the listing saw.
        const bool scenes = settings.convert.from_scene_folder;
        const uint64_t unlisted =
            scenes ? LogUnlistedFolders(inputs[i].scenes.report, "scene folders are not converted")
                   : LogUnlistedFolders(inputs[i].airports.report, "placement files are not converted");
        if (unlisted == 0) WarnWhatInputHolds(settings);
    }
    tmsyslog::Error(kTarmackerChannel,
                    "(this run finds no airport to convert %s (see the %s above): it converts nothing and "
                    "writes nothing)\n",
                    looked == 1 ? "in its input folder" : "in any of its input folders",
                    looked == 1 ? "line" : "lines");
    return looked;
}

// ", <n> ended runs' commits not undone" for the journals that stay, for the run's last line; empty for none.
tmstring8 KeptJournalsText(const tmairport_pd_run_journals& journals) {
    tmstring8 text;
    if (journals.kept.IsEmpty()) return text;
    text.AppendString8(", ");
    text.AppendString8(TmCounted(journals.kept.Count(), "ended run's commit", "ended runs' commits").View());
    text.AppendString8(" not undone");
    return text;
}

// After a configuration that gives the program nothing to do: the smallest one that works, its lines without
// the log's time column, so that they can be pasted into a file as they stand.
void ShowSmallestConfig() {
    tmsyslog::Info(
        kTarmackerChannel,
        "the smallest configuration that works, with one job and one folder pair (write the folder "
        "of your placement files as its input_folder; README's \"Configuration\" lists every "
        "key):\n");
    std::string_view config = kAirportPdSmallestConfig;
    while (!config.empty()) {
        const size_t end = config.find('\n');
        const size_t line = end == std::string_view::npos ? config.size() : end + 1;
        tmsyslog::Verbatim(kTarmackerChannel, config.substr(0, line));
        config.remove_prefix(line);
    }
}

// One folder pair of a job, as its settings say: its scene folders converted first when the pair is set to
// "tsc", then its airports exported: the placement files the run-folder check listed in its input folder
// (inputs), or for a "tsc" pair those its scenes gave in this run. False when the pair failed: its input
// folder is missing or no folder, a folder could not be read, a scene folder was skipped or an airport
// failed. Its numbers are added to counts, its airports' results to run_results.
bool RunFolderPair(const tmairport_pd_export_settings& settings, tmairport_pd_pair_inputs& inputs,
                   uint32_t workers, tmairport_pd_name_register& names,
                   const tmairport_pd_run_journals& journals, tmairport_pd_export_counts& counts,
                   tmlist<tmairport_pd_export_result>& run_results) {
    if (!TellIfInputIsNoFolder(settings)) {
        ++counts.folders_failed;
        return false;
    }
    WarnNothingToConvert(settings, inputs);
    // What the pair meets: its scene folders, then its export, on one last line.
    tmairport_pd_export_counts pair_counts;
    // A "tsc" pair's scene folders become placement files of the intermediate folder; the pair then
    // exports those, and only those: a scene skipped now or gone since leaves its earlier airport there,
    // not exported.
    bool scenes_converted = true;
    tmfilename input_folder = settings.input_folder;
    tmairport_pd_pair_listing& airports = inputs.airports;
    if (settings.convert.from_scene_folder) {
        tmsysfile::CreateFolderPath(settings.intermediate_folder);
        airports = {};
        scenes_converted = tm_airport_pd_batch_convert::BatchConvertTSC(inputs.scenes, workers, &pair_counts,
                                                                        &airports.paths);
        if (!scenes_converted) {
            tmsyslog::Error(kTarmackerChannel, "(scene folders of '%s' with errors: see the lines above)\n",
                            settings.input_folder);
        }
        airports.paths.RemoveIf(IsAddendumTap);  // as a listing of the folder drops them
        input_folder = settings.intermediate_folder;
    }
    if (settings.force_tap_ground_from_c4d) {
        counts.Add(pair_counts);
        return scenes_converted;
    }

    tmsyslog::Info(kTarmackerChannel, "=============================================\n");
    tmsyslog::Info(kTarmackerChannel, "processing '%s'\n", input_folder);
    if (settings.convert.from_scene_folder) WarnUnwrittenIntermediateAirports(settings, airports.paths);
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
        ExportAirports(results, airports, settings, workers, &names, &pair_counts, &journals);
    counts.Add(pair_counts);
    for (tmairport_pd_export_result& result : results) run_results.Add(std::move(result));
    if (!exported) tmsyslog::Error(kTarmackerChannel, "error converting\n");
    return exported && scenes_converted;
}

// The folder of a path ("./" for a bare name).
tmfilename AsWorkingFolder(const tmfilename& path) {
    return path.GetFolder().IsEmpty() ? tmfilename::FromView(u"./") : path.GetFolder();
}

// The problems map and the report of the run's results into the working folder; a file that cannot be
// written is told in its error line, and an earlier run's file of its name is removed, so that none is
// taken for this run's (where it cannot be, the line says it is stale). Returns the words for the run's
// last line: ", problems map not written", ", problems report not written", both, or empty when both were.
tmstring8 WriteProblemFiles(const tmlist<tmairport_pd_export_result>& results,
                            const tmairport_pd_export_counts& counts, const tmstring8& config_path) {
    const tmfilename map = tmfilename::InitFromString8(kTarmackerProblemsMapFile);
    const tmfilename report = tmfilename::InitFromString8(kTarmackerProblemsReportFile);
    bool map_kept = false;
    bool report_kept = false;
    const bool map_written = WriteProblemsMap(map, results.Span(), &map_kept);
    const bool report_written =
        WriteProblemsReport(report, results.Span(), counts, config_path.View(), &report_kept);
    tmstring8 not_written;
    for (const auto& [written, path, what] : {std::tuple{map_written, &map, "problems map"},
                                              std::tuple{report_written, &report, "problems report"}}) {
        if (written) continue;
        not_written.AppendString8(", ");
        not_written.AppendString8(what);
        not_written.AppendString8(" not written");
        tmsysfile_folder here;
        const tmfilename name = path->GetFileName();
        if (here.Open(AsWorkingFolder(*path)) && here.KindOf(name) != tmsysfile_folder::kMissing &&
            !here.Remove(name)) {
            tmsyslog::Error(kTarmackerChannel,
                            "(%s '%s' is an earlier run's and cannot be removed: %s; it is stale)\n", what,
                            *path, tmsysfile::LastErrorText());
        }
    }
    const tmstring8 words = counts.places.Words();
    const std::string_view told =
        words.IsEmpty() ? std::string_view("no problem with a place") : words.View();
    // A file that held what this run would write was kept as it is, and is told so.
    const char* map_done = map_kept ? "kept" : "written";
    const char* report_done = report_kept ? "kept" : "written";
    if (map_written && report_written && map_kept == report_kept) {
        tmsyslog::Info(kTarmackerChannel, "problems map '%s' and report '%s' %s:  %s\n", map, report,
                       map_done, told);
    } else if (map_written && report_written) {
        tmsyslog::Info(kTarmackerChannel, "problems map '%s' %s and report '%s' %s:  %s\n", map, map_done,
                       report, report_done, told);
    } else if (map_written || report_written) {
        tmsyslog::Info(kTarmackerChannel, "problems %s '%s' %s:  %s\n", map_written ? "map" : "report",
                       map_written ? map : report, map_written ? map_done : report_done, told);
    }
    return not_written;
}

// Options that would do nothing of what they say, silently, or that the program cannot read: a base list
// output without an input, a pair without its input folder, a pair that exports without its output
// folder, a filter setting none of include, exclude and tsc, a filter list without a filter setting, a
// filter setting without a filter list, a "tsc" pair without an intermediate folder and an intermediate
// folder on a pair that is not "tsc". Each is refused as a mistake (-13), with one line naming its key; 0
// when none is there. A folder key given as an empty text is a key not given.
int CheckHalfConfiguredOptions(const tmairport_pd_configs& configs, const tmstring8& config_path) {
    int code = 0;
    if (configs.world_airports_base_db_input.IsEmpty() && !configs.world_airports_base_db_output.IsEmpty()) {
        tmsyslog::Error(kTarmackerChannel,
                        "(world_airports_base_db_output '%s' in config '%s' is set but "
                        "world_airports_base_db_input is empty: no list would be updated)\n",
                        configs.world_airports_base_db_output, config_path);
        code = kTarmackerConfigFailed;
    }
    for (uint64_t j = 0; j < configs.configs.Count(); ++j) {
        const tmairport_pd_config& job = configs.configs[j];
        for (uint64_t p = 0; p < job.folder_pairs.Count(); ++p) {
            const tmairport_pd_config_folder_pair& pair = job.folder_pairs[p];
            // Every pair reads its input folder; one that exports writes below its output folder (a job
            // forced to take the tarmac from premade ground exports nothing).
            if (pair.input_folder.IsEmpty()) {
                tmsyslog::Error(kTarmackerChannel,
                                "(input_folder of folder pair %u of job %u in config '%s' is empty: the pair "
                                "would have nothing to convert)\n",
                                p + 1, j + 1, config_path);
                code = kTarmackerConfigFailed;
            }
            if (pair.output_folder.IsEmpty() && !job.force_tap_ground_from_c4d) {
                tmsyslog::Error(kTarmackerChannel,
                                "(output_folder of folder pair %u of job %u in config '%s' is empty: its "
                                "airports would have no folder to go to)\n",
                                p + 1, j + 1, config_path);
                code = kTarmackerConfigFailed;
            }
            const std::optional<tmairport_pd_filter_setting> setting =
                AirportsFilterSettingOf(pair.airports_filter_setting.View());
            if (!setting) {
                tmsyslog::Error(kTarmackerChannel,
                                "(airports_filter_setting '%s' of folder pair %u of job %u in config '%s' is "
                                "none of include, exclude, tsc)\n",
                                pair.airports_filter_setting, p + 1, j + 1, config_path);
                code = kTarmackerConfigFailed;
                continue;
            }
            const bool filters = *setting == tmairport_pd_filter_setting::kInclude ||
                                 *setting == tmairport_pd_filter_setting::kExclude;
            const bool tsc = *setting == tmairport_pd_filter_setting::kTsc;
            // A "tsc" pair exports what its scenes give: it has no filter to apply.
            if (!job.airports_filter.IsEmpty() && *setting == tmairport_pd_filter_setting::kNone) {
                tmsyslog::Error(kTarmackerChannel,
                                "(airports_filter of job %u in config '%s' holds %u texts but "
                                "airports_filter_setting of its folder pair %u is '%s', neither include nor "
                                "exclude: the filter would not be applied)\n",
                                j + 1, config_path, job.airports_filter.Count(), p + 1,
                                pair.airports_filter_setting);
                code = kTarmackerConfigFailed;
            } else if (job.airports_filter.IsEmpty() && filters) {
                tmsyslog::Error(
                    kTarmackerChannel,
                    "(airports_filter_setting '%s' of folder pair %u of job %u in config '%s' asks "
                    "for a filter but airports_filter is empty: nothing would be filtered)\n",
                    pair.airports_filter_setting, p + 1, j + 1, config_path);
                code = kTarmackerConfigFailed;
            }
            if (tsc && pair.intermediate_folder.IsEmpty()) {
                tmsyslog::Error(
                    kTarmackerChannel,
                    "(intermediate_folder of folder pair %u of job %u in config '%s' is empty but "
                    "airports_filter_setting '%s' converts scene folders: their placement files "
                    "would have no folder to go to)\n",
                    p + 1, j + 1, config_path, pair.airports_filter_setting);
                code = kTarmackerConfigFailed;
            } else if (!tsc && !pair.intermediate_folder.IsEmpty()) {
                tmsyslog::Error(kTarmackerChannel,
                                "(intermediate_folder '%s' of folder pair %u of job %u in config '%s' is set "
                                "but airports_filter_setting '%s' is not tsc: nothing would be written "
                                "there)\n",
                                pair.intermediate_folder, p + 1, j + 1, config_path,
                                pair.airports_filter_setting);
                code = kTarmackerConfigFailed;
            }
        }
    }
    return code;
}

// File and folder keys whose text no path can be: one that holds a zero character or is longer than the file
// layer takes (tmsysfile::kMaxPathUnits), which every use would refuse, line after line. The base list's
// files, then job by job its bundle and database folders and each pair's input, intermediate and output
// folders. Each is refused as a mistake (-13), with one line naming its key and place; 0 when none is there.
int CheckPathTexts(const tmairport_pd_configs& configs, const tmstring8& config_path) {
    constexpr uint64_t kShown = 64;  // a text this long is shown whole; of a longer one its start
    int code = 0;
    // place: "of job 1 ", "of folder pair 2 of job 1 " or empty (a key of the configuration itself).
    const auto check = [&](const char* key, const tmstring16& text, const tmstring8& place) {
        const bool zero = text.View().find(u'\0') != std::u16string_view::npos;
        if (!zero && text.Length() <= tmsysfile::kMaxPathUnits) return;
        tmstring8 reason = tmstring8::InitFromCString("it holds a zero character");
        if (!zero) {
            reason = tmstring8::InitFromCString("it is ");
            reason.AppendString8(tmstring8::InitFromUint64(text.Length()).View());
            reason.AppendString8(" characters long, more than ");
            reason.AppendString8(tmstring8::InitFromUint64(tmsysfile::kMaxPathUnits).View());
        }
        tmsyslog::Error(kTarmackerChannel, "(%s '%s%s' %sin config '%s' can name no file or folder: %s)\n",
                        key, text.View().substr(0, kShown), text.Length() > kShown ? "..." : "", place,
                        config_path, reason);
        code = kTarmackerConfigFailed;
    };
    // "of <place> " of the job's (pair 0) or a pair's keys, both numbered from 1.
    const auto place_of = [](uint64_t job, uint64_t pair) {
        tmstring8 place = tmstring8::InitFromCString("of ");
        place.AppendString8(tmairport_pd_settings_origin{.job = job, .pair = pair}.Place(pair != 0).View());
        place.AppendChar(' ');
        return place;
    };
    check("world_airports_base_db_input", configs.world_airports_base_db_input, {});
    check("world_airports_base_db_output", configs.world_airports_base_db_output, {});
    for (uint64_t j = 0; j < configs.configs.Count(); ++j) {
        const tmairport_pd_config& job = configs.configs[j];
        const tmstring8 job_place = place_of(j + 1, 0);
        check("folder_output_file_bundles", job.folder_output_file_bundles, job_place);
        check("folder_output_file_bundles_flat", job.folder_output_file_bundles_flat, job_place);
        check("folder_output_airports_db", job.folder_output_airports_db, job_place);
        check("folder_output_airports_db_flat", job.folder_output_airports_db_flat, job_place);
        for (uint64_t p = 0; p < job.folder_pairs.Count(); ++p) {
            const tmairport_pd_config_folder_pair& pair = job.folder_pairs[p];
            const tmstring8 pair_place = place_of(j + 1, p + 1);
            check("input_folder", pair.input_folder, pair_place);
            check("intermediate_folder", pair.intermediate_folder, pair_place);
            check("output_folder", pair.output_folder, pair_place);
        }
    }
    return code;
}

// True for an option the program knows.
bool IsOption(std::string_view argument) {
    return std::find(std::begin(kOptions), std::end(kOptions), argument) != std::end(kOptions);
}

// What is wrong with the arguments of a run (argc > 1; --version, -h and --help alone are no run), in words
// that say what to write instead: "[--convert-all | --settle-journals] <configuration file>" is the only
// form. Empty when they are right.
tmstring8 ArgumentsMistake(int argc, char** argv) {
    tmstring8 mistake;
    const std::string_view first = argv[1];
    const bool run_option =
        std::find(std::begin(kRunOptions), std::end(kRunOptions), first) != std::end(kRunOptions);
    if (first.starts_with('-') && !run_option) {
        if (IsOption(first)) {
            tmsyslog::ConvertMessage("the option '%s' takes no other argument: tarmacker %s",
                                     tmsyslog::MakeArgs(first, first), mistake);
            return mistake;
        }
        const std::string_view nearest = TmNearestName(first, kOptions);
        tmstring8 guess;
        if (!nearest.empty())
            tmsyslog::ConvertMessage(" did you mean '%s'?", tmsyslog::MakeArgs(nearest), guess);
        tmsyslog::ConvertMessage(
            "unknown option '%s':%s tarmacker knows --convert-all, --settle-journals, --version, -h and "
            "--help",
            tmsyslog::MakeArgs(first, guess), mistake);
        return mistake;
    }
    const int files = argc - (run_option ? 2 : 1);
    if (files == 1) {
        const std::string_view only = argv[argc - 1];
        if (!only.starts_with('-')) return mistake;
        tmsyslog::ConvertMessage(
            "'%s' is no configuration file: tarmacker %s <configuration file>",
            tmsyslog::MakeArgs(only, run_option ? first : std::string_view("--convert-all")), mistake);
        return mistake;
    }
    if (files == 0) {
        tmsyslog::ConvertMessage("tarmacker takes the configuration file after '%s'",
                                 tmsyslog::MakeArgs(first), mistake);
        return mistake;
    }
    // An option after the file: the run options go before it, the others are given alone.
    const int file = run_option ? 2 : 1;
    for (int i = file + 1; i < argc; ++i) {
        const std::string_view later = argv[i];
        if (!IsOption(later)) continue;
        if (std::find(std::begin(kRunOptions), std::end(kRunOptions), later) != std::end(kRunOptions)) {
            tmsyslog::ConvertMessage("the option '%s' goes before the configuration file: tarmacker %s %s",
                                     tmsyslog::MakeArgs(later, later, std::string_view(argv[file])), mistake);
        } else {
            tmsyslog::ConvertMessage("the option '%s' takes no other argument: tarmacker %s",
                                     tmsyslog::MakeArgs(later, later), mistake);
        }
        return mistake;
    }
    tmsyslog::ConvertMessage("tarmacker takes one configuration file: %u given", tmsyslog::MakeArgs(files),
                             mistake);
    return mistake;
}

}  // namespace

tmstring8 TarmackerVersionLine() {
    tmstring8 line = tmstring8::InitFromCString("Halvora tarmacker version ");
    line.AppendString8(kTarmackerVersion);
    return line;
}

void LogTarmackerBanner() {
    tmsyslog::Info(kTarmackerChannel, "\n");
    tmsyslog::Info(kTarmackerChannel,
                   "// ----------------------------------------------------------------------------\n");
    tmsyslog::Info(kTarmackerChannel, "//                %s\n", TarmackerVersionLine());
    tmsyslog::Info(kTarmackerChannel,
                   "//                                                                             \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//              airport placement files (.tap) to Halvora scenery              \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//                      tarmacker project - see README.md                      \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//                                                                             \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//   usage:      tarmacker [--convert-all | --settle-journals] <config file>   \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//               tarmacker --version | -h | --help                             \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//                                                                             \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//   writes:     airport folders, conversion records, bundles, the base list,  \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//               tm.base_list_record, tm.base_list_files, airports_all.kml,    \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//               tm.stat_cache, tm.log, airports_problems.geojson,             \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//               airports_problems.html (problems)                             \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//   exit codes: 0     every airport was converted (problems: see the summary) \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//               -13   the configuration is missing, not loaded or cannot run  \n");
    tmsyslog::Info(kTarmackerChannel,
                   "//               -14   a job names a platform other than desktop, mobile or ios\n");
    tmsyslog::Info(kTarmackerChannel,
                   "//               -104  an airport or input folder failed, or the base list step\n");
    tmsyslog::Info(kTarmackerChannel,
                   "// ----------------------------------------------------------------------------\n\n");
}

int CheckAirportPdConfigs(const tmairport_pd_configs& configs, const tmstring8& config_path) {
    const bool base_list = !configs.world_airports_base_db_input.IsEmpty();
    if (base_list && configs.world_airports_base_db_output.IsEmpty()) {
        tmsyslog::Error(kTarmackerChannel,
                        "(world_airports_base_db_input '%s' in config '%s' is set but "
                        "world_airports_base_db_output is empty: the updated list would go nowhere)\n",
                        configs.world_airports_base_db_input, config_path);
        return kTarmackerConfigFailed;
    }
    // Every refusal of the two is told before the run ends.
    const int half_configured = CheckHalfConfiguredOptions(configs, config_path);
    if (const int code = CheckPathTexts(configs, config_path); code != 0 || half_configured != 0)
        return kTarmackerConfigFailed;
    // A configuration that would run to its end and do nothing is most likely one begun and not finished. It
    // is still a valid one (it runs, doing nothing), so the line is a warning and the smallest configuration
    // that works follows it.
    const bool pairs =
        std::any_of(configs.configs.begin(), configs.configs.end(),
                    [](const tmairport_pd_config& job) { return !job.folder_pairs.IsEmpty(); });
    if (!pairs && !base_list) {
        const uint64_t jobs = configs.configs.Count();
        tmstring8 what = tmstring8::InitFromCString("it lists no job");
        if (jobs > 0) {
            what = tmstring8::InitFromCString(jobs == 1 ? "its job has" : "its ");
            if (jobs > 1) {
                what.AppendString8(tmstring8::InitFromUint64(jobs).View());
                what.AppendString8(" jobs have");
            }
            what.AppendString8(" no folder pair");
        }
        tmsyslog::Warning(kTarmackerChannel,
                          "(config '%s' gives nothing to do: %s, and no world_airports_base_db_input)\n",
                          config_path, what);
        ShowSmallestConfig();
    }
    const tmfilename base_list_folder = tmfilename::InitFromString8(kTarmackerAirportsDbFolder);
    for (uint64_t j = 0; j < configs.configs.Count(); ++j) {
        const tmairport_pd_config& job = configs.configs[j];
        const uint64_t job_number = j + 1;
        if (!AirportPdPlatformOf(job.platform.View())) {
            tmsyslog::Error(
                kTarmackerChannel,
                "(platform '%s' of job %u in config '%s' is invalid. must be desktop, mobile or ios)\n",
                job.platform, job_number, config_path);
            return kTarmackerInvalidPlatform;
        }
        const bool bundles =
            !job.folder_output_file_bundles.IsEmpty() || !job.folder_output_file_bundles_flat.IsEmpty();
        const std::pair<const char*, const tmstring16*> databases[] = {
            {"folder_output_airports_db", &job.folder_output_airports_db},
            {"folder_output_airports_db_flat", &job.folder_output_airports_db_flat},
        };
        for (const auto& [key, folder] : databases) {
            if (bundles || folder->IsEmpty()) continue;
            tmsyslog::Warning(kTarmackerChannel,
                              "%s '%s' of job %u in config '%s' gets nothing: the database copies "
                              "are made from the bundle step, and folder_output_file_bundles is empty\n",
                              key, *folder, job_number, config_path);
        }
        // Compared as the folders the two paths resolve to, whatever their spelling (relative or absolute,
        // "./" steps, doubled or backward separators, links).
        if (base_list && !job.folder_output_airports_db.IsEmpty() &&
            !tmsysfile::IsSameFolder(PathFromText(job.folder_output_airports_db), base_list_folder)) {
            tmsyslog::Warning(
                kTarmackerChannel,
                "folder_output_airports_db '%s' of job %u in config '%s' is not '%s', the "
                "folder world_airports_base_db_input is updated from: its airports are not added\n",
                job.folder_output_airports_db, job_number, config_path, kTarmackerAirportsDbFolder);
        }
    }
    return 0;
}

int RunTarmacker(const tmstring8& config_path, uint32_t workers, const tarmacker_options& options) {
    tmairport_pd_configs configs;
    if (config_path.IsEmpty()) {
        tmsyslog::Error(kTarmackerChannel, "(failed to load config file '': no file is named)\n");
        tmsyslog::Info(kTarmackerChannel, kUsage);
        return kTarmackerConfigFailed;
    }
    // A configuration refused is told in one line (LoadAirportPdConfigs); one that gives nothing at all is
    // most likely a first try, which the smallest one that works helps on.
    if (bool blank = false;
        !LoadAirportPdConfigs(configs, tmfilename::InitFromUtf8(config_path.View()), nullptr, &blank)) {
        if (blank) ShowSmallestConfig();
        return kTarmackerConfigFailed;
    }
    const tmfilename resource_folder = ResourceFolder();
    tmsyslog::Info(kTarmackerChannel, "resource folder = '%s'\n", resource_folder);
    // Once per run; a conversion without some premodelled meshes still runs, without those objects.
    CheckResourceMeshes(resource_folder);

    if (const int code = CheckAirportPdConfigs(configs, config_path)) return code;
    // What a re-run judges airports by: the program (every object loaded, the resources' content), whether
    // every airport converts regardless, and what this machine knows of the files' stat data. The program
    // is taken before the user's name is looked up: for an account the password file does not list, the C
    // library loads the name services' modules for the lookup (libnss_systemd, an LDAP client's), which
    // would make the program's identity depend on the account that runs it. A run that only settles
    // journals converts nothing and takes none.
    const tmstring8 program_build = options.settle_journals           ? tmstring8()
                                    : options.program_build.IsEmpty() ? ProgramIdentity(resource_folder)
                                                                      : options.program_build;
    const tmstring16 user_name = tmsysprocess::GetUserName();
    // Every pair's settings, once, with the folders as the run will use them: a run never reads what it
    // writes, no other run writes where it does, and what ended runs left in the folders it writes goes
    // before anything is written there.
    tmairport_pd_run_settings run = MakeRunSettings(configs, resource_folder, user_name);
    tmsysfile_stat_cache stat_cache;
    const tmfilename stat_cache_path = tmfilename::InitFromString8(kTarmackerStatCacheFile);
    tmlist<tmfilename> bundle_folders;
    for (const tmairport_pd_export_settings& pair : run.pairs) {
        for (const tmfilename& folder : pair.ExportFolders()) {
            if (!(folder == pair.output_folder)) bundle_folders.Add(folder);
        }
    }
    for (tmairport_pd_export_settings& pair : run.pairs) {
        pair.program_build = program_build;
        pair.convert_all = options.convert_all;
        pair.stat_cache = &stat_cache;
        pair.run_bundle_folders = bundle_folders;
    }
    tmlist<tmairport_pd_pair_inputs> inputs;
    if (!CheckRunFolders(run.pairs, config_path, &inputs)) return kTarmackerConfigFailed;
    // A base list step that could not read or write its files would fail only after every airport was
    // converted: such a run does not start, as one whose folders cannot be made does not.
    if (!options.settle_journals &&
        !CheckBaseListFiles(run, tmfilename::InitFromString8(kTarmackerKmlFile), config_path))
        return kTarmackerConfigFailed;
    // Found nothing to convert anywhere: the run makes no folder and writes nothing, but undoes the commits
    // ended runs left in the folders it would write, as every run does before anything else (a run that
    // settles journals converts nothing anyway).
    const bool looks = std::any_of(run.pairs.begin(), run.pairs.end(), LooksForAirports);
    bool found = false;
    for (uint64_t i = 0; i < run.pairs.Count(); ++i) found = found || FoundAirports(run.pairs[i], inputs[i]);
    const bool nothing_found = looks && !found && !options.settle_journals;
    tmlist<tmsysfile_folder_lock> locks;  // held until the run returns
    if (!LockRunFolders(run, config_path, locks, !nothing_found)) return kTarmackerConfigFailed;
    // The commits that ended runs left unfinished are undone before anything else, also before the sweep,
    // which keeps what a journal that stays still names.
    tmlist<tmfilename> output_folders;
    for (const tmairport_pd_export_settings& pair : run.pairs) output_folders.Add(pair.output_folder);
    const tmairport_pd_run_journals journals =
        RecoverRunJournals(locks, output_folders, options.settle_journals);
    if (options.settle_journals) {
        // Only the journals: what stays of them is settled as the user asked, and nothing is converted.
        const uint64_t failed = SettleRunJournals(locks, journals);
        const int code = failed > 0 ? kTarmackerExportFailed : kTarmackerSuccess;
        tmsyslog::Info(kTarmackerChannel, "settle:  %s settled, %u not:  exit code %d\n",
                       TmCounted(journals.kept.Count() - failed, "journal", "journals"), failed, code);
        return code;
    }
    if (nothing_found) {
        const uint64_t looked = TellNothingFound(run, inputs);
        tmsyslog::Info(kTarmackerChannel, kRunOutcome, TmCounted(0, "airport", "airports"), "", uint64_t{0},
                       "", uint64_t{0}, TmCounted(looked, "folder", "folders"), KeptJournalsText(journals),
                       kTarmackerExportFailed);
        return kTarmackerExportFailed;
    }
    RemoveStaleRunTemporaries(locks, journals);
    // The log, just written in the working folder, tells that file system's clock, which the stat cache
    // judges the files there by (as git takes its index file's time).
    if (const std::string log = tmsyslog::FilePath(); !log.empty())
        tmsysfile_file_system::LearnClock(tmfilename::InitFromUtf8(log));
    // A cache that is missing costs a digest of each file the records name; a damaged one the same.
    if (tmstring8 damage; !stat_cache.Load(stat_cache_path, &damage) && !damage.IsEmpty()) {
        tmsyslog::Info(kTarmackerChannel, "(stat cache '%s' %s: the files it kept are digested again)\n",
                       stat_cache_path, damage);
    }

    // Every pair of every job runs whatever an earlier one met; a failure shows in the exit code. An
    // airport name taken by an earlier pair that writes to the same folders is not exported again.
    tmairport_pd_name_register names;
    tmairport_pd_export_counts counts;
    tmlist<tmairport_pd_export_result> results;  // every pair's, for the problems map and report
    bool failed = false;
    for (uint64_t i = 0; i < run.pairs.Count(); ++i) {
        if (!RunFolderPair(run.pairs[i], inputs[i], workers, names, journals, counts, results)) failed = true;
        inputs[i] = {};  // what the pair listed is done with
    }

    // The base list step, when configured, tells on the last line what became of the list and the overview,
    // so that the line accounts for every failure the exit code carries.
    tmstring8 line_end;
    if (run.BaseListStep()) {
        const tmfilename kml = tmfilename::InitFromString8(kTarmackerKmlFile);
        const tmairport_pd_kept_journal* kept = nullptr;
        for (const tmfilename& file :
             {run.base_list_output, run.base_list_output.ConcatLiteral(".txt"), kml}) {
            if (!kept) kept = journals.Binding(file);
        }
        tmairport_base_update_outcome outcome;
        if (kept) {
            // Files of an ended run's commit that could not be put back, or a journal not undone: nothing
            // replaces them before they are.
            tmsyslog::Error(kTarmackerChannel, "(the base list step is not done: %s)\n", kept->Why());
            outcome.list_read = true;
        } else {
            // The airports converted in this run, whose files the list's entries are compared with, and
            // those whose problems the run told (converted or up to date).
            tmlist<tmstring8> converted;
            tmlist<tmstring8> told;
            for (const tmairport_pd_export_result& result : results) {
                if (!result.up_to_date && !result.Failed()) converted.Add(result.name);
                if (!result.Failed()) told.Add(result.name);
            }
            // Done only when it has to be: its record beside the stat cache says what it was made from.
            tmsysfile_read_check check(&stat_cache);
            const tmairport_base_update_memory memory{
                tmfilename::InitFromString8(kTarmackerBaseListRecordFile), program_build, &check,
                tmfilename::InitFromString8(kTarmackerBaseListFilesFile)};
            outcome = UpdateAirportBaseList(run.base_list_input, run.base_list_output,
                                            tmfilename::InitFromString8(kTarmackerAirportsDbFolder), kml,
                                            &converted, &told, &memory);
        }
        if (!outcome.Succeeded()) failed = true;
        if (outcome.folders_not_read > 0) {
            line_end.AppendString8(", ");
            line_end.AppendString8(
                TmCounted(outcome.folders_not_read, "database folder", "database folders").View());
            line_end.AppendString8(" not read");
        }
        line_end.AppendString8(!outcome.list_read      ? ", base list not read"
                               : !outcome.list_written ? ", base list not written"
                               : outcome.list_changed  ? ", base list updated"
                                                       : ", base list unchanged");
        // What the step read, so that a database folder configured elsewhere shows as "(0 airports)".
        if (outcome.kml_written) {
            line_end.AppendString8(outcome.kml_changed ? ", KML written (" : ", KML unchanged (");
            line_end.AppendString8(TmCounted(outcome.kml_airports, "airport", "airports").View());
            line_end.AppendString8(")");
        } else {
            line_end.AppendString8(", KML not written");
        }
    }
    // A journal that stays keeps files of an ended run's commit as they are: the run did not finish what
    // it found.
    if (!journals.kept.IsEmpty()) failed = true;
    line_end.AppendString8(KeptJournalsText(journals).View());
    // What aged enough since it was written is digested again, so that the next run trusts its stat data.
    stat_cache.ConfirmRacy();
    if (!stat_cache.Save(stat_cache_path)) {
        tmsyslog::Warning(kTarmackerChannel,
                          "(stat cache '%s' cannot be written: %s: the next run digests its files)\n",
                          stat_cache_path, tmsysfile::LastErrorText());
    }
    // A run without folder pairs (one that only updates the base list) has no airports to report: the map
    // and report of the last run that had some stay.
    if (!run.pairs.IsEmpty()) {
        // A map or report that is not this run's would tell another run's problems as its own.
        const tmstring8 not_written = WriteProblemFiles(results, counts, config_path);
        if (!not_written.IsEmpty()) failed = true;
        line_end.AppendString8(not_written.View());
    }
    const int code = failed ? kTarmackerExportFailed : kTarmackerSuccess;
    tmsyslog::Info(kTarmackerChannel, kRunOutcome, TmCounted(counts.converted, "airport", "airports"),
                   UpToDateText(counts.up_to_date), counts.with_problems,
                   UpToDateText(counts.up_to_date_with_problems), counts.failed,
                   TmCounted(counts.folders_failed, "folder", "folders"), line_end, code);
    return code;
}

int TarmackerMain(int argc, char** argv) {
    // Before anything opens a file: a closed standard stream would hand its number to the first file opened.
    // One that cannot be opened stays closed, and what the log echoes there goes nowhere.
    tmsysprocess::OpenClosedStandardStreams();
    tmsysprocess::LimitRetainedHeap();
    const tmstring8 argument = argc > 1 ? tmstring8::InitFromCString(argv[1]) : tmstring8();
    // The version alone, for scripts and bug reports: no banner, and the log file is left as it is.
    if (argc == 2 && argument.EqualsName("--version")) {
        const tmstring8 line = TarmackerVersionLine();
        std::printf("%.*s\n", static_cast<int>(line.Length()), line.View().data());
        return std::fflush(stdout) == 0 ? kTarmackerSuccess : kTarmackerConfigFailed;
    }
    // The usage asked for leaves the log file of the last run as it is: nothing is written to it.
    const bool help = argc == 2 && (argument.EqualsName("-h") || argument.EqualsName("--help"));
    if (help) tmsyslog::SetFilePath({});
    tmsyslog::SetChannelPrefix(false);
    tmsyslog::SetColumn(16);
    tmmodule::InitAll();
    tmsyslog::Init(true, false);
    LogTarmackerBanner();
    if (help) {
        tmsyslog::Info(kTarmackerChannel, kUsage);
        tmsyslog::Info(kTarmackerChannel, kUsageReads);
        tmsyslog::Info(kTarmackerChannel, kUsageWrites);
        tmsyslog::Info(kTarmackerChannel, kUsageWritesAround);
        return kTarmackerSuccess;
    }
    // Started without an argument, the program was most likely started to see how it is called.
    if (argc < 2) {
        tmsyslog::Info(kTarmackerChannel, kUsage);
        return kTarmackerConfigFailed;
    }
    const tmstring8 mistake = ArgumentsMistake(argc, argv);
    if (!mistake.IsEmpty()) {
        tmsyslog::Error(kTarmackerChannel, "(%s)\n", mistake);
        tmsyslog::Info(kTarmackerChannel, kUsage);
        return kTarmackerConfigFailed;
    }
    tarmacker_options options;
    const std::string_view first = argv[1];
    options.convert_all = first == "--convert-all";
    options.settle_journals = first == "--settle-journals";
    const bool run_option = options.convert_all || options.settle_journals;
    return RunTarmacker(tmstring8::InitFromCString(argv[run_option ? 2 : 1]), GetHardwareConcurrency(),
                        options);
}
