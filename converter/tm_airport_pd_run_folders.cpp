#include "converter/tm_airport_pd_run_folders.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>

#include "converter/tm_airport_pd_batch_convert.h"
#include "converter/tm_airport_pd_export.h"
#include "converter/tm_airport_pd_export_batch.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"

namespace {

constexpr tmhashname kChannel = "zuz_oz";
// How far below a folder its search reaches: placement files (ListPairAirports), or scene folders at any
// depth.
constexpr uint64_t kPlacementReach = 5;
constexpr uint64_t kAnyDepth = kTmNotFound;
// An intermediate folder's airports lie in "<entry>/<icao>/" below it.
constexpr uint64_t kIntermediateAirportLevels = 2;
// A scene tree's scene folders lie below its entries, two levels below its top or deeper.
constexpr uint64_t kFirstSceneLevel = 2;

constexpr tmhashname kFlatOverlap =
    "(%s '%s' of %s lies where %s '%s' of %s is searched for %s: a run of config '%s' would read what it "
    "writes)\n";
constexpr tmhashname kAirportFolderOverlap =
    "(%s '%s' of %s puts airport folders where %s '%s' of %s keeps its inputs: the airport folder '%s' holds "
    "'%s'; a run of config '%s' would read what it writes)\n";

tmfilename Path(const tmstring16& text) {
    return tmfilename::FromView(text.View());
}

// The folder as it resolves; empty for an empty text.
tmfilename Resolved(const tmstring16& text) {
    return text.IsEmpty() ? tmfilename() : tmsysfile::ResolveFolder(Path(text));
}

// How many levels folder lies below area (0: the same folder); kTmNotFound when it is not inside it. Both
// resolved, ending with "/".
uint64_t LevelsBelow(const tmfilename& folder, const tmfilename& area) {
    if (area.IsEmpty() || folder.Length() < area.Length() || !folder.StartsWith(area.View()))
        return kTmNotFound;
    uint64_t levels = 0;
    for (uint64_t i = area.Length(); i < folder.Length(); ++i) levels += folder[i] == u'/' ? 1 : 0;
    return levels;
}

// The folder that holds a folder (both ending with "/").
tmfilename ParentFolder(tmfilename folder) {
    if (folder.EndsWithName("/")) folder.DropLast(1);
    return folder.GetFolder();
}

// Where a folder is configured, for the lines: its key, its text and its job (and pair), numbered from 1.
struct origin {
    const char* key = "";
    tmstring16 text;
    uint64_t job = 0;
    uint64_t pair = 0;  // 0: a folder of the job

    tmstring8 Place() const {
        tmstring8 place;
        if (pair != 0) {
            place.AppendString8("folder pair ");
            place.AppendString8(tmstring8::InitFromUint64(pair).View());
            place.AppendString8(" of ");
        }
        place.AppendString8("job ");
        place.AppendString8(tmstring8::InitFromUint64(job).View());
        return place;
    }
};

// A folder below which the run searches its inputs, reach levels deep.
struct search_area {
    tmfilename folder;
    uint64_t reach = 0;
    const char* searched_for = "";  // "placement files" or "scene folders"
    origin from;
    uint64_t pair_index = 0;  // the pair's place in the run, counted over all jobs
};

// A folder the run reads inputs from: a placement file's, or a scene folder; file is what makes it one.
struct input_place {
    const search_area* area = nullptr;
    tmfilename file;
};

// Airport folders whose names are known (one folder) or not yet (any folder one level below base: the
// airports a "tsc" pair makes are named after the codes its scene files hold).
struct airport_place {
    tmfilename base;  // resolved, ending with "/"
    bool any_child = false;

    tmfilename Text() const { return any_child ? base.ConcatLiteral("*/") : base; }
    bool Holds(const tmfilename& folder) const {
        return any_child ? LevelsBelow(folder, base) == 1 : folder == base;
    }
    bool Meets(const airport_place& other) const {
        if (any_child == other.any_child) return base == other.base;
        return any_child ? LevelsBelow(other.base, base) == 1 : LevelsBelow(base, other.base) == 1;
    }
    // How many levels the airport folders lie below area; kTmNotFound when not inside it, or when a folder
    // between them is one a scene walk never enters (hidden, or named with a leading "__").
    uint64_t LevelsIn(const tmfilename& area) const {
        const uint64_t levels = LevelsBelow(base, area);
        if (levels == kTmNotFound) return levels;
        tmfilename below = tmfilename::FromView(u"/");
        below.AppendString16(base.View().substr(area.Length()));
        if (below.FindName("/__") != kTmNotFound || below.FindName("/.") != kTmNotFound) return kTmNotFound;
        return any_child ? levels + 1 : levels;
    }
};

// An output folder and the airport folders its pair will write below it.
struct output_place {
    origin from;
    tmlist<airport_place> airports;
};

// A folder that receives files directly: a bundle or database folder.
struct written_folder {
    tmfilename folder;
    origin from;
};

// An intermediate folder: the scene conversion writes an airport folder "<entry>/<icao>/" below it for each
// scene (airports), which its pair then exports.
struct intermediate_folder {
    tmfilename folder;
    origin from;
    uint64_t pair_index = 0;
    tmlist<airport_place> airports;
};

struct run_folders {
    tmlist<search_area> areas;
    tmlist<written_folder> flat;
    tmlist<intermediate_folder> intermediates;
    tmlist<output_place> outputs;
    std::map<std::u16string, input_place> inputs;  // by resolved folder, in order
};

// The airport folder the export gives a placement file below the output folder; false for a name the
// export refuses.
bool AirportPlaceOf(const tmfilename& output_folder, const tmfilename& tap, airport_place& place) {
    tmfilename folder;
    if (!AirportFolderOf(output_folder, AirportCountryOf(tap), AirportNameOf(tap), folder, false))
        return false;
    place = {tmsysfile::ResolveFolder(folder), false};
    return true;
}

// The folders of every pair of every job, as the run will use them (pairs: their settings, in run order);
// inputs gets what was listed of each pair's inputs.
run_folders GatherRunFolders(const tmairport_pd_configs& configs,
                             const tmlist<tmairport_pd_export_settings>& pairs,
                             tmlist<tmairport_pd_pair_inputs>& inputs) {
    run_folders run;
    // The areas first, so that input places can point at them (the list is not grown afterwards).
    run.areas.Reserve(2 * pairs.Count());

    const auto add_inputs = [&run](const search_area& area, const tmlist<tmfilename>& files) {
        for (const tmfilename& file : files) {
            run.inputs.try_emplace(std::u16string(tmsysfile::ResolveFolder(file.GetFolder()).View()),
                                   input_place{&area, file});
        }
    };
    inputs.Clear();
    inputs.Resize(pairs.Count());
    // What the listing of an intermediate folder cannot take in is the export's to report, once, when it
    // lists the folder again after the scene conversion: here it is taken and dropped.
    tmsysfile_listing_report reported_later;
    uint64_t pair_index = 0;
    for (uint64_t j = 0; j < configs.configs.Count(); ++j) {
        const tmairport_pd_config& job = configs.configs[j];
        const bool exporting = !job.force_tap_ground_from_c4d;
        for (uint64_t p = 0; p < job.folder_pairs.Count(); ++p, ++pair_index) {
            const tmairport_pd_config_folder_pair& pair = job.folder_pairs[p];
            const tmairport_pd_export_settings& settings = pairs[pair_index];
            const origin input{"input_folder", pair.input_folder, j + 1, p + 1};
            const bool tsc = settings.convert.from_scene_folder;
            // The placement files the export will read, and for a "tsc" pair the airports the scene
            // conversion will write as "<intermediate><entry>/<icao>/<icao>.tap" (the codes unknown yet),
            // one place per entry: the tasks come entry by entry.
            tmlist<tmfilename> intermediate_airports;
            const tmlist<tmfilename>* airports = &intermediate_airports;
            tmlist<tmfilename> future_airports;
            if (tsc && !pair.input_folder.IsEmpty()) {
                const search_area& scenes = run.areas.Add(
                    {Resolved(pair.input_folder), kAnyDepth, "scene folders", input, pair_index});
                tmairport_pd_tsc_listing& listing = inputs[pair_index].scenes.emplace();
                listing.tasks = FindTSCTasks(settings, &listing.report);
                tmlist<tmfilename> scene_files;
                for (const tmairport_pd_tsc_task& task : listing.tasks) {
                    scene_files.Add(task.scene_file);
                    tmfilename future = settings.intermediate_folder.ConcatFilename(task.entry);
                    future.AppendString8("/*/*.tap");
                    if (future_airports.IsEmpty() || future_airports.Last() != future)
                        future_airports.Add(std::move(future));
                }
                add_inputs(scenes, scene_files);
            }
            if (tsc && !pair.intermediate_folder.IsEmpty()) {
                const origin from{"intermediate_folder", pair.intermediate_folder, j + 1, p + 1};
                intermediate_folder& intermediate =
                    run.intermediates.Add({Resolved(pair.intermediate_folder), from, pair_index, {}});
                for (const tmfilename& future : future_airports) {
                    intermediate.airports.Add(
                        {ParentFolder(tmsysfile::ResolveFolder(future.GetFolder())), true});
                }
                if (exporting) {
                    const search_area& area = run.areas.Add(
                        {intermediate.folder, kPlacementReach, "placement files", from, pair_index});
                    intermediate_airports =
                        ListPairAirports(settings.intermediate_folder, settings, &reported_later);
                    add_inputs(area, intermediate_airports);
                }
            }
            if (!tsc && exporting && !pair.input_folder.IsEmpty()) {
                const search_area& area = run.areas.Add(
                    {Resolved(pair.input_folder), kPlacementReach, "placement files", input, pair_index});
                tmairport_pd_pair_listing& listing = inputs[pair_index].airports.emplace();
                listing.paths = ListPairAirports(settings.input_folder, settings, &listing.report);
                airports = &listing.paths;
                add_inputs(area, listing.paths);
            }
            if (!exporting || settings.output_folder.IsEmpty()) continue;
            output_place& output = run.outputs.Add({{"output_folder", pair.output_folder, j + 1, p + 1}, {}});
            airport_place place;
            for (const tmfilename& tap : *airports) {
                if (AirportPlaceOf(settings.output_folder, tap, place)) output.airports.Add(place);
            }
            // A future airport's folder: the output folder, its country (from the path, which the code does
            // not change), then its code.
            for (const tmfilename& future : future_airports) {
                if (!AirportPlaceOf(settings.output_folder, future, place)) continue;
                place.base = ParentFolder(place.base);
                place.any_child = true;
                output.airports.Add(place);
            }
        }
        if (!exporting ||
            (job.folder_output_file_bundles.IsEmpty() && job.folder_output_file_bundles_flat.IsEmpty()))
            continue;
        const std::pair<const char*, const tmstring16*> flat[] = {
            {"folder_output_file_bundles", &job.folder_output_file_bundles},
            {"folder_output_file_bundles_flat", &job.folder_output_file_bundles_flat},
            {"folder_output_airports_db", &job.folder_output_airports_db},
            {"folder_output_airports_db_flat", &job.folder_output_airports_db_flat},
        };
        for (const auto& [key, text] : flat) {
            if (!text->IsEmpty()) run.flat.Add({Resolved(*text), {key, *text, j + 1, 0}});
        }
    }
    return run;
}

}  // namespace

bool CheckRunFolders(const tmairport_pd_configs& configs, const tmlist<tmairport_pd_export_settings>& pairs,
                     const tmstring8& config_path, tmlist<tmairport_pd_pair_inputs>* inputs) {
    tmlist<tmairport_pd_pair_inputs> own_inputs;
    const run_folders run = GatherRunFolders(configs, pairs, inputs ? *inputs : own_inputs);
    bool clean = true;
    const auto flat_overlap = [&](const origin& written, const search_area& area) {
        tmsyslog::Error(kChannel, kFlatOverlap, written.key, written.text, written.Place(), area.from.key,
                        area.from.text, area.from.Place(), area.searched_for, config_path);
        clean = false;
    };

    // Bundle and database folders: their "<name>.wad" would lie beside a placement file of that name.
    for (const written_folder& written : run.flat) {
        for (const search_area& area : run.areas) {
            const uint64_t levels = LevelsBelow(written.folder, area.folder);
            if (levels != kTmNotFound && (area.reach == kAnyDepth || levels <= area.reach))
                flat_overlap(written.from, area);
        }
    }
    // Intermediate folders: their placement files would be exported by another pair as well.
    for (const intermediate_folder& written : run.intermediates) {
        for (const search_area& area : run.areas) {
            if (area.pair_index == written.pair_index) continue;
            const uint64_t levels = LevelsBelow(written.folder, area.folder);
            if (levels != kTmNotFound &&
                (area.reach == kAnyDepth || levels + kIntermediateAirportLevels <= area.reach))
                flat_overlap(written.from, area);
        }
    }
    // Airport folders: their ".tsc", ".wad", models and textures would lie beside a placement file, in a
    // scene folder or in an airport folder of an intermediate folder. One line per pair of folders, for the
    // first airport folder found.
    for (const output_place& output : run.outputs) {
        std::unordered_set<const void*> reported;
        const auto airport_overlap = [&](const origin& input, const tmfilename& folder,
                                         const tmfilename& file) {
            if (!reported.insert(&input).second) return;
            tmsyslog::Error(kChannel, kAirportFolderOverlap, output.from.key, output.from.text,
                            output.from.Place(), input.key, input.text, input.Place(), folder, file,
                            config_path);
            clean = false;
        };
        for (const airport_place& airport : output.airports) {
            if (airport.any_child) {
                for (const auto& [folder, input] : run.inputs) {
                    const tmfilename found = tmfilename::FromView(folder);
                    if (airport.Holds(found)) airport_overlap(input.area->from, found, input.file);
                }
            } else if (const auto found = run.inputs.find(std::u16string(airport.base.View()));
                       found != run.inputs.end()) {
                airport_overlap(found->second.area->from, airport.base, found->second.file);
            }
            for (const intermediate_folder& intermediate : run.intermediates) {
                for (const airport_place& made : intermediate.airports) {
                    if (airport.Meets(made))
                        airport_overlap(intermediate.from, airport.Text(),
                                        made.Text().ConcatLiteral("*.tap"));
                }
            }
        }
        // An airport folder below an entry of a scene tree gets its "<name>.tsc" and so becomes a scene
        // folder of the tree: refused from the first run on, before any such folder is there.
        for (const search_area& area : run.areas) {
            if (area.reach != kAnyDepth || reported.contains(&area.from)) continue;
            const bool meets = std::any_of(output.airports.begin(), output.airports.end(),
                                           [&](const airport_place& airport) {
                                               const uint64_t levels = airport.LevelsIn(area.folder);
                                               return levels != kTmNotFound && levels >= kFirstSceneLevel;
                                           });
            if (!meets) continue;
            reported.insert(&area.from);
            flat_overlap(output.from, area);
        }
    }
    return clean;
}

uint64_t RemoveStaleRunTemporaries(const tmairport_pd_configs& configs,
                                   const tmlist<tmairport_pd_export_settings>& pairs) {
    tmlist<tmfilename> folders;
    const auto add = [&folders](const tmfilename& folder) {
        if (folder.IsEmpty()) return;
        const tmfilename resolved = tmsysfile::ResolveFolder(folder);
        if (std::find(folders.begin(), folders.end(), resolved) == folders.end()) folders.Add(resolved);
    };
    for (const tmairport_pd_export_settings& settings : pairs) {
        if (settings.force_tap_ground_from_c4d) continue;
        for (const tmfilename& folder : settings.ExportFolders()) add(folder);
    }
    if (!configs.world_airports_base_db_input.IsEmpty()) {
        const tmfilename list_folder = Path(configs.world_airports_base_db_output).GetFolder();
        add(list_folder.IsEmpty() ? tmfilename::FromView(u"./") : list_folder);
        add(tmfilename::FromView(u"./"));  // the KML overview's
    }
    uint64_t removed = 0;
    for (const tmfilename& folder : folders) {
        const uint64_t n = tmsysfile::RemoveStaleTemporaries(folder);
        if (n > 0)
            tmsyslog::Info(kChannel, "(removed %u temporary files of ended runs from '%s')\n", n, folder);
        removed += n;
    }
    return removed;
}
