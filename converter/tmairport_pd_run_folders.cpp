#include "converter/tmairport_pd_run_folders.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>

#include "converter/tm_airport_pd_batch_convert.h"
#include "converter/tmairport_pd_export.h"
#include "converter/tmairport_pd_export_batch.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsysfile_platform.h"
#include "foundation/tmsyslog.h"
#include "storage/tmsysfile_folder_lock.h"
#include "storage/tmsysfile_write_group.h"

namespace {

constexpr tmhashname kRunFoldersChannel = "zuz_oz";
// How far below a folder its search reaches: placement files (ListPairAirports, kTmPlacementSearchDepth),
// or scene folders at any depth.
constexpr uint64_t kAnyDepth = kTmNotFound;
// An intermediate folder's airports lie in "<entry>/<icao>/" below it.
constexpr uint64_t kIntermediateAirportLevels = 2;
// A scene tree's scene folders lie below its entries, two levels below its top or deeper.
constexpr uint64_t kFirstSceneLevel = 2;

constexpr tmhashname kFlatOverlap =
    "(%s lies where %s is searched for %s: a run of config '%s' would read what it writes)\n";
constexpr tmhashname kAirportFolderOverlap =
    "(%s puts airport folders where %s keeps its inputs: the airport folder '%s' holds '%s'; a run of config "
    "'%s' would read what it writes)\n";

// The folders a pair's settings name, by the key that configures each.
enum class folder_key : uint8_t {
    kInput,
    kIntermediate,
    kOutput,
    kBundles,
    kBundlesFlat,
    kAirportsDb,
    kAirportsDbFlat
};

struct key_info {
    const char* name;
    bool of_pair;  // false: a folder of the job
    tmstring16 tmairport_pd_settings_origin::*text;
    tmfilename tmairport_pd_export_settings::*folder;
};

// In the order of folder_key.
constexpr key_info kKeys[] = {
    {"input_folder", true, &tmairport_pd_settings_origin::input_folder,
     &tmairport_pd_export_settings::input_folder},
    {"intermediate_folder", true, &tmairport_pd_settings_origin::intermediate_folder,
     &tmairport_pd_export_settings::intermediate_folder},
    {"output_folder", true, &tmairport_pd_settings_origin::output_folder,
     &tmairport_pd_export_settings::output_folder},
    {"folder_output_file_bundles", false, &tmairport_pd_settings_origin::bundles,
     &tmairport_pd_export_settings::bundles},
    {"folder_output_file_bundles_flat", false, &tmairport_pd_settings_origin::bundles_flat,
     &tmairport_pd_export_settings::bundles_flat},
    {"folder_output_airports_db", false, &tmairport_pd_settings_origin::airports_db,
     &tmairport_pd_export_settings::airports_db},
    {"folder_output_airports_db_flat", false, &tmairport_pd_settings_origin::airports_db_flat,
     &tmairport_pd_export_settings::airports_db_flat},
};

// A configured folder: the pair whose settings name it (its place in the run, counted over all jobs) and
// its key.
struct folder_ref {
    uint64_t pair = 0;
    folder_key key = folder_key::kInput;

    bool operator==(const folder_ref&) const = default;
    const key_info& Key() const { return kKeys[static_cast<size_t>(key)]; }
    const tmfilename& Folder(const tmlist<tmairport_pd_export_settings>& pairs) const {
        return pairs[pair].*Key().folder;
    }
    // "<key> '<text>' of <place>", the text as configured, for the lines.
    tmstring16 Words(const tmlist<tmairport_pd_export_settings>& pairs) const {
        const tmairport_pd_settings_origin& origin = pairs[pair].origin;
        tmstring16 words = tmstring16::InitConcat8And16(Key().name, u" '");
        words.AppendString16((origin.*Key().text).View());
        words.AppendString8("' of ");
        words.AppendString8(origin.Place(Key().of_pair).View());
        return words;
    }
};

// The folder as it resolves; empty for an empty path.
tmfilename Resolved(const tmfilename& folder) {
    return folder.IsEmpty() ? tmfilename() : tmsysfile::ResolveFolder(folder);
}

// Folders resolved as tmsysfile::ResolveFolder resolves them, for the many airports of a run that share
// their folders' parents: each parent is resolved once, and a name below it that is no link joins it as
// it stands (only a link, or a name that is no plain one, is resolved on its own).
class folder_resolver {
public:
    tmfilename Resolve(const tmfilename& folder) {
        if (folder.IsEmpty()) return {};
        std::u16string key(folder.View());
        if (const auto known = known_.find(key); known != known_.end()) return known->second;
        tmfilename resolved = ResolveFresh(folder);
        known_.try_emplace(std::move(key), resolved);
        return resolved;
    }

private:
    static bool IsSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }
    static bool PlainName(std::u16string_view name) {
        return !tmsysfile::UnsafeNameReason(name) &&
               std::none_of(name.begin(), name.end(), [](char16_t u) { return u >= 0xd800 && u <= 0xdfff; });
    }

    tmfilename ResolveFresh(const tmfilename& folder) {
        std::u16string_view path = folder.View();
        while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
        uint64_t cut = path.size();
        while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
        const std::u16string_view name = path.substr(cut);
        std::u16string_view parent = path.substr(0, cut);
        while (!parent.empty() && IsSeparator(parent.back())) parent.remove_suffix(1);
        if (parent.empty() || !PlainName(name)) return tmsysfile::ResolveFolder(folder);
        const tmfilename above = Resolve(tmfilename::FromView(parent));
        if (above.IsEmpty()) return tmsysfile::ResolveFolder(folder);
        tmfilename joined = above;
        joined.AppendString16(name);
        uint64_t owner = 0;
        if (joined.Length() + 1 > tmsysfile::kMaxPathUnits || tmsysfile_platform::LinkOwner(joined, owner))
            return tmsysfile::ResolveFolder(folder);
        joined.AppendChar(u'/');
        return joined;
    }

    std::map<std::u16string, tmfilename> known_;
};

// The folder that holds a folder (both ending with "/").
tmfilename ParentOfFolder(tmfilename folder) {
    if (folder.EndsWithName("/")) folder.DropLast(1);
    return folder.GetFolder();
}

// A folder below which the run searches its inputs, reach levels deep.
struct search_area {
    tmfilename folder;
    uint64_t reach = 0;
    const char* searched_for = "";  // "placement files" or "scene folders"
    folder_ref from;
};

// A folder the run reads inputs from: a placement file's, or a scene folder; file is what makes it one.
struct input_place {
    uint64_t area = 0;  // in run_folders::areas
    tmfilename file;
};

// Airport folders whose names are known (one folder) or not yet (any folder one level below base: the
// airports a "tsc" pair makes are named after the codes its scene files hold).
struct airport_place {
    tmfilename base;  // resolved, ending with "/"
    bool any_child = false;

    tmfilename Text() const { return any_child ? base.ConcatLiteral("*/") : base; }
    bool Holds(const tmfilename& folder) const {
        return any_child ? FolderLevelsBelow(folder, base) == 1 : folder == base;
    }
    bool Meets(const airport_place& other) const {
        if (any_child == other.any_child) return base == other.base;
        return any_child ? FolderLevelsBelow(other.base, base) == 1
                         : FolderLevelsBelow(base, other.base) == 1;
    }
    // How many levels the airport folders lie below area; kTmNotFound when not inside it, or when a folder
    // between them is one a scene walk never enters (hidden, or named with a leading "__").
    uint64_t LevelsIn(const tmfilename& area) const {
        const uint64_t levels = FolderLevelsBelow(base, area);
        if (levels == kTmNotFound) return levels;
        tmfilename below = tmfilename::FromView(u"/");
        below.AppendString16(base.View().substr(area.Length()));
        if (below.FindName("/__") != kTmNotFound || below.FindName("/.") != kTmNotFound) return kTmNotFound;
        return any_child ? levels + 1 : levels;
    }
};

// An output folder and the airport folders its pair will write below it.
struct output_place {
    folder_ref from;
    tmlist<airport_place> airports;
};

// A folder the run writes into (a bundle or database folder, an intermediate folder), resolved. An
// intermediate folder's scenes each write an airport folder "<entry>/<icao>/" below it (airports), which
// its pair then exports.
struct written_folder {
    tmfilename folder;
    folder_ref from;
    tmlist<airport_place> airports;
};

struct run_folders {
    tmlist<search_area> areas;
    tmlist<written_folder> flat;
    tmlist<written_folder> intermediates;
    tmlist<output_place> outputs;
    std::map<std::u16string, input_place> inputs;  // by resolved folder, in order
};

// The airport folder the export gives a placement file below the output folder; false for a name the
// export refuses.
bool AirportPlaceOf(const tmfilename& output_folder, const tmfilename& tap, folder_resolver& resolver,
                    airport_place& place) {
    tmfilename folder;
    if (!AirportFolderOf(output_folder, AirportCountryOf(tap), AirportNameOf(tap), folder, false))
        return false;
    place = {resolver.Resolve(folder), false};
    return true;
}

// The folders of every pair of every job, as the run will use them (pairs: their settings, in run order);
// inputs gets what was listed of each pair's inputs.
run_folders GatherRunFolders(const tmlist<tmairport_pd_export_settings>& pairs,
                             tmlist<tmairport_pd_pair_inputs>& inputs) {
    run_folders run;
    folder_resolver resolver;
    // An area searched, by its place in the list.
    const auto add_area = [&run](search_area area) {
        run.areas.Add(std::move(area));
        return run.areas.Count() - 1;
    };
    // The folders of the files found in an area.
    const auto add_inputs = [&run, &resolver](uint64_t area, const tmlist<tmfilename>& files) {
        for (const tmfilename& file : files) {
            run.inputs.try_emplace(std::u16string(resolver.Resolve(file.GetFolder()).View()),
                                   input_place{area, file});
        }
    };
    inputs.Clear();
    inputs.Resize(pairs.Count());
    for (uint64_t i = 0; i < pairs.Count(); ++i) {
        const tmairport_pd_export_settings& settings = pairs[i];
        const bool exporting = !settings.force_tap_ground_from_c4d;
        const bool tsc = settings.convert.from_scene_folder;
        const auto ref = [i](folder_key key) { return folder_ref{i, key}; };
        // The placement files the export will read; for a "tsc" pair the airports its scene conversion
        // will write as "<intermediate><entry>/<icao>/<icao>.tap" (the codes unknown yet), one place per
        // entry: the tasks come entry by entry.
        const tmlist<tmfilename>* airports = nullptr;
        tmlist<tmfilename> future_airports;
        if (tsc && !settings.input_folder.IsEmpty()) {
            const uint64_t area = add_area(
                {Resolved(settings.input_folder), kAnyDepth, "scene folders", ref(folder_key::kInput)});
            tmairport_pd_tsc_listing& listing = inputs[i].scenes;
            listing = FindTSCTasks(settings);
            tmlist<tmfilename> scene_files;
            for (const tmairport_pd_tsc_task& task : listing.tasks) {
                scene_files.Add(task.scene_file);
                tmfilename future = settings.intermediate_folder.ConcatFilename(task.entry);
                future.AppendString8("/*/*.tap");
                if (future_airports.IsEmpty() || future_airports.Last() != future)
                    future_airports.Add(std::move(future));
            }
            add_inputs(area, scene_files);
        }
        if (tsc && !settings.intermediate_folder.IsEmpty()) {
            written_folder& intermediate = run.intermediates.Add(
                {Resolved(settings.intermediate_folder), ref(folder_key::kIntermediate), {}});
            for (const tmfilename& future : future_airports) {
                intermediate.airports.Add(
                    {ParentOfFolder(tmsysfile::ResolveFolder(future.GetFolder())), true});
            }
            // Placement files are searched there like in any input folder, though the pair exports only
            // those its scenes give: a bundle or database folder there would lie beside them.
            if (exporting) {
                add_area({intermediate.folder, kTmPlacementSearchDepth, "placement files",
                          ref(folder_key::kIntermediate)});
            }
        }
        if (!tsc && exporting && !settings.input_folder.IsEmpty()) {
            const uint64_t area = add_area({Resolved(settings.input_folder), kTmPlacementSearchDepth,
                                            "placement files", ref(folder_key::kInput)});
            tmairport_pd_pair_listing& listing = inputs[i].airports;
            listing = ListPairAirports(settings.input_folder, settings);
            airports = &listing.paths;
            add_inputs(area, listing.paths);
        }
        if (!exporting) continue;
        // A job's bundle and database folders, once: with its first pair.
        if (settings.origin.pair == 1 && settings.BundleStep()) {
            for (const folder_key key : {folder_key::kBundles, folder_key::kBundlesFlat,
                                         folder_key::kAirportsDb, folder_key::kAirportsDbFlat}) {
                const tmfilename& folder = ref(key).Folder(pairs);
                if (!folder.IsEmpty()) run.flat.Add({Resolved(folder), ref(key), {}});
            }
        }
        if (settings.output_folder.IsEmpty()) continue;
        output_place& output = run.outputs.Add({ref(folder_key::kOutput), {}});
        airport_place place;
        if (airports) {
            for (const tmfilename& tap : *airports) {
                if (AirportPlaceOf(settings.output_folder, tap, resolver, place)) output.airports.Add(place);
            }
        }
        // A future airport's folder: the output folder, its country (from the path, which the code does
        // not change), then its code.
        for (const tmfilename& future : future_airports) {
            if (!AirportPlaceOf(settings.output_folder, future, resolver, place)) continue;
            place.base = ParentOfFolder(place.base);
            place.any_child = true;
            output.airports.Add(place);
        }
    }
    return run;
}

}  // namespace

uint64_t FolderLevelsBelow(const tmfilename& folder, const tmfilename& area) {
    if (area.IsEmpty() || folder.Length() < area.Length() || !folder.StartsWith(area.View()))
        return kTmNotFound;
    uint64_t levels = 0;
    for (uint64_t i = area.Length(); i < folder.Length(); ++i) levels += folder[i] == u'/' ? 1 : 0;
    return levels;
}

bool CheckRunFolders(const tmlist<tmairport_pd_export_settings>& pairs, const tmstring8& config_path,
                     tmlist<tmairport_pd_pair_inputs>* inputs) {
    tmlist<tmairport_pd_pair_inputs> own_inputs;
    const run_folders run = GatherRunFolders(pairs, inputs ? *inputs : own_inputs);
    bool clean = true;
    const auto flat_overlap = [&](const folder_ref& written, const search_area& area) {
        tmsyslog::Error(kRunFoldersChannel, kFlatOverlap, written.Words(pairs), area.from.Words(pairs),
                        area.searched_for, config_path);
        clean = false;
    };

    // Bundle and database folders: their "<name>.wad" would lie beside a placement file of that name.
    for (const written_folder& written : run.flat) {
        for (const search_area& area : run.areas) {
            const uint64_t levels = FolderLevelsBelow(written.folder, area.folder);
            if (levels != kTmNotFound && (area.reach == kAnyDepth || levels <= area.reach))
                flat_overlap(written.from, area);
        }
    }
    // Intermediate folders: their placement files would be exported by another pair as well.
    for (const written_folder& written : run.intermediates) {
        for (const search_area& area : run.areas) {
            if (area.from.pair == written.from.pair) continue;
            const uint64_t levels = FolderLevelsBelow(written.folder, area.folder);
            if (levels != kTmNotFound &&
                (area.reach == kAnyDepth || levels + kIntermediateAirportLevels <= area.reach))
                flat_overlap(written.from, area);
        }
    }
    // Airport folders: their ".tsc", ".wad", models and textures would lie beside a placement file, in a
    // scene folder or in an airport folder of an intermediate folder. One line per pair of folders, for the
    // first airport folder found.
    for (const output_place& output : run.outputs) {
        tmlist<folder_ref> reported;
        const auto report_once = [&reported](const folder_ref& input) {
            if (std::find(reported.begin(), reported.end(), input) != reported.end()) return false;
            reported.Add(input);
            return true;
        };
        const auto airport_overlap = [&](const folder_ref& input, const tmfilename& folder,
                                         const tmfilename& file) {
            if (!report_once(input)) return;
            tmsyslog::Error(kRunFoldersChannel, kAirportFolderOverlap, output.from.Words(pairs),
                            input.Words(pairs), folder, file, config_path);
            clean = false;
        };
        for (const airport_place& airport : output.airports) {
            if (airport.any_child) {
                for (const auto& [folder, input] : run.inputs) {
                    const tmfilename found = tmfilename::FromView(folder);
                    if (airport.Holds(found)) airport_overlap(run.areas[input.area].from, found, input.file);
                }
            } else if (const auto found = run.inputs.find(std::u16string(airport.base.View()));
                       found != run.inputs.end()) {
                airport_overlap(run.areas[found->second.area].from, airport.base, found->second.file);
            }
            for (const written_folder& intermediate : run.intermediates) {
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
            if (area.reach != kAnyDepth) continue;
            const bool meets = std::any_of(output.airports.begin(), output.airports.end(),
                                           [&](const airport_place& airport) {
                                               const uint64_t levels = airport.LevelsIn(area.folder);
                                               return levels != kTmNotFound && levels >= kFirstSceneLevel;
                                           });
            if (meets && report_once(area.from)) flat_overlap(output.from, area);
        }
    }
    return clean;
}

namespace {

// A folder the run writes, to be locked: resolved (the key of one folder, whatever its spellings), as the
// settings give it, what the lines call it, and whether the run makes it when it is missing.
struct lock_target {
    tmfilename resolved;
    tmfilename folder;
    tmstring16 words;
    bool create = false;
};

// The folders the run writes, each once (its first mention names it), in the order of their resolved paths.
tmlist<lock_target> RunLockTargets(const tmairport_pd_run_settings& run) {
    tmlist<lock_target> targets;
    const auto add = [&targets](const tmfilename& folder, tmstring16 words, bool create) {
        if (folder.IsEmpty()) return;
        tmfilename resolved = tmsysfile::ResolveFolder(folder);
        if (resolved.IsEmpty()) return;  // no folder at all: its writes fail on their own
        for (const lock_target& target : targets) {
            if (target.resolved == resolved) return;
        }
        targets.Add({std::move(resolved), folder, std::move(words), create});
    };
    for (uint64_t i = 0; i < run.pairs.Count(); ++i) {
        const tmairport_pd_export_settings& settings = run.pairs[i];
        // A pair whose input folder is no folder writes nothing (RunFolderPair).
        if (!tmsysfile::IsFolder(settings.input_folder)) continue;
        const auto add_key = [&](folder_key key) {
            const folder_ref ref{i, key};
            add(ref.Folder(run.pairs), ref.Words(run.pairs), true);
        };
        if (settings.convert.from_scene_folder) add_key(folder_key::kIntermediate);
        if (settings.force_tap_ground_from_c4d) continue;
        add_key(folder_key::kOutput);
        if (!settings.BundleStep()) continue;
        for (const folder_key key : {folder_key::kBundles, folder_key::kBundlesFlat, folder_key::kAirportsDb,
                                     folder_key::kAirportsDbFlat})
            add_key(key);
    }
    // The base list step writes beside the list and the KML overview into the working folder, both there
    // already or not at all.
    if (run.BaseListStep()) {
        const tmfilename list_folder = run.base_list_output.GetFolder();
        tmstring16 words = tmstring16::InitConcat8And16("the folder of world_airports_base_db_output '",
                                                        run.base_list_output.View());
        words.AppendString8("'");
        add(list_folder.IsEmpty() ? tmfilename::FromView(u"./") : list_folder, std::move(words), false);
        add(tmfilename::FromView(u"./"), tmstring16::InitFromCString("the working folder (airports_all.kml)"),
            false);
    }
    std::sort(targets.begin(), targets.end(), [](const lock_target& a, const lock_target& b) {
        return tmsysfile::CompareFilenames(a.resolved, b.resolved) < 0;
    });
    return targets;
}

// Removes the lock file an earlier version left in the target's folder when it is idle (it holds no output);
// true, with an error line naming it, when a live run of that version holds it: that run writes the folder.
bool EarlierVersionHolds(const lock_target& target, const tmstring8& config_path) {
    tmstring8 holder;
    if (tmsysfile_folder_lock::RemoveIdleLockFile(target.resolved, kTarmackerLockName, &holder) !=
        tmsysfile_folder_lock::kHeldByARun)
        return false;
    tmstring8 who;
    if (!holder.IsEmpty()) {
        who.AppendString8(" (");
        who.AppendString8(holder.View());
        who.AppendString8(")");
    }
    tmsyslog::Error(
        kRunFoldersChannel,
        "(this run does not start: a folder it writes is in use by a run of an earlier version%s, "
        "which holds its lock file '%s%s': '%s', %s in config '%s')\n",
        who, target.resolved, tmfilename::FromView(kTarmackerLockName), target.resolved, target.words,
        config_path);
    return true;
}

}  // namespace

bool CheckBaseListFiles(const tmairport_pd_run_settings& run, const tmfilename& kml,
                        const tmstring8& config_path) {
    if (!run.BaseListStep()) return true;
    bool clean = true;
    // The list read: none at all starts an empty list; anything else is read as a file, without waiting on a
    // pipe or device.
    tmbytes probe;
    if (tmsysfile::ReadFile(run.base_list_input, probe, 0, 1) == tmsysfile::kCannotOpen &&
        tmsysfile::LastError() != ENOENT) {
        const tmstring8 reason = tmsysfile::LastError() == EINVAL
                                     ? tmstring8::InitFromCString("it is no regular file")
                                     : tmsysfile::LastErrorText();
        // What happened comes before the paths, which may fill a line.
        tmsyslog::Error(kRunFoldersChannel,
                        "(this run does not start: the base list it reads cannot be read: %s: "
                        "world_airports_base_db_input '%s' in config '%s')\n",
                        reason, run.base_list_input, config_path);
        clean = false;
    }
    // The list's folder, which the run does not make unless it is one of the pairs' folders: where it is
    // missing, or a file, the step could write none of its files there.
    const tmfilename list_folder = run.base_list_output.GetFolder();
    if (!list_folder.IsEmpty() && !tmsysfile::IsFolder(list_folder)) {
        const bool file = tmsysfile::Exists(list_folder);
        const tmfilename resolved = tmsysfile::ResolveFolder(list_folder);
        const tmlist<lock_target> targets = RunLockTargets(run);
        const bool made =
            !file && std::any_of(targets.begin(), targets.end(), [&](const lock_target& target) {
                return target.create && target.resolved == resolved;
            });
        if (!made) {
            tmsyslog::Error(kRunFoldersChannel,
                            "(this run does not start: the folder of the base list it writes %s: '%s', "
                            "world_airports_base_db_output '%s' in config '%s')\n",
                            file ? "is a file" : "does not exist",
                            resolved.IsEmpty() ? list_folder : resolved, run.base_list_output, config_path);
            clean = false;
        }
    }
    // The files written: each is renamed to its name, which a folder there refuses.
    const auto refuse_folder = [&](const tmfilename& path, const char* what, const tmstring8& where) {
        if (!tmsysfile::IsFolder(path)) return;
        tmsyslog::Error(kRunFoldersChannel,
                        "(this run does not start: %s it writes is a folder: '%s', %s in config '%s')\n",
                        what, path, where, config_path);
        clean = false;
    };
    const tmstring8 output = run.base_list_output.ToUtf8();
    tmstring8 key = tmstring8::InitFromCString("world_airports_base_db_output '");
    key.AppendString8(output.View());
    key.AppendString8("'");
    tmstring8 beside = tmstring8::InitFromCString("beside ");
    beside.AppendString8(key.View());
    refuse_folder(run.base_list_output, "the base list", key);
    refuse_folder(run.base_list_output.ConcatLiteral(".txt"), "the text twin of the base list", beside);
    refuse_folder(kml, "the overview", tmstring8::InitFromCString("in the working folder"));
    return clean;
}

bool LockRunFolders(const tmairport_pd_run_settings& run, const tmstring8& config_path,
                    tmlist<tmsysfile_folder_lock>& locks, bool create) {
    const tmlist<lock_target> targets = RunLockTargets(run);
    tmlist<uint8_t> existed;
    for (const lock_target& target : targets) existed.Add(tmsysfile::IsFolder(target.resolved) ? 1 : 0);
    // The levels of folders this run created, parents first: a run that does not start removes them again.
    tmlist<tmfilename> made;
    const auto refuse = [&] {
        locks.Clear();
        for (uint64_t i = made.Count(); i-- > 0;) tmsysfile::RemoveEmptyFolder(made[i]);
        return false;
    };
    // The folders there already first: a run turned away at one of them has made nothing.
    for (const uint8_t existing : {1, 0}) {
        for (uint64_t i = 0; i < targets.Count(); ++i) {
            const lock_target& target = targets[i];
            if (existed[i] != existing) continue;
            if (!existing) {
                if (!target.create || !create) continue;
                // A folder the run needs and cannot make would fail every airport that writes there. Each
                // level made is on the disk in its parent before any journal needs it.
                tmfilename failed;
                if (!tmsysfile::CreateFolderPathDurably(target.folder, &made, &failed)) {
                    const tmstring8 reason = tmsysfile::LastErrorText();
                    const tmfilename resolved = tmsysfile::ResolveFolder(failed);
                    tmsyslog::Error(
                        kRunFoldersChannel,
                        "(this run does not start: a folder it writes cannot be created: %s: '%s', "
                        "%s in config '%s')\n",
                        reason, resolved.IsEmpty() ? failed : resolved, target.words, config_path);
                    return refuse();
                }
            }
            tmsysfile_folder_lock lock;
            switch (lock.Acquire(target.resolved)) {
                case tmsysfile_folder_lock::kHeld:
                    if (EarlierVersionHolds(target, config_path)) return refuse();
                    locks.Add(std::move(lock));
                    break;
                case tmsysfile_folder_lock::kBusy: {
                    tmstring8 holder;
                    if (!lock.Holder().IsEmpty()) {
                        holder.AppendString8(" (");
                        holder.AppendString8(lock.Holder().View());
                        holder.AppendString8(")");
                    }
                    // What happened comes before the paths, which may fill a line.
                    tmsyslog::Error(
                        kRunFoldersChannel,
                        "(this run does not start: a folder it writes is in use by another run%s: "
                        "'%s', %s in config '%s')\n",
                        holder, target.resolved, target.words, config_path);
                    return refuse();
                }
                case tmsysfile_folder_lock::kUnsupported:
                    tmsyslog::Warning(kRunFoldersChannel,
                                      "(a folder is written unlocked, as its file system does not lock: "
                                      "another run may write it meanwhile, and temporary files of ended runs "
                                      "stay in it: '%s', %s)\n",
                                      target.resolved, target.words);
                    if (EarlierVersionHolds(target, config_path)) return refuse();
                    // Not held, but written: its journals are undone all the same.
                    locks.Add(std::move(lock));
                    break;
                case tmsysfile_folder_lock::kFailed:
                    // No folder there any more (removed or replaced since it was made or looked at): left
                    // to the pair to report.
                    if (const int error = tmsysfile::LastError();
                        error == ENOTDIR || error == ENOENT || error == ELOOP)
                        break;
                    tmsyslog::Error(
                        kRunFoldersChannel,
                        "(this run does not start: a folder it writes cannot be locked: %s: '%s', "
                        "%s in config '%s')\n",
                        tmsysfile::LastErrorText(), target.resolved, target.words, config_path);
                    return refuse();
            }
        }
    }
    return true;
}

uint64_t RemoveStaleRunTemporaries(const tmlist<tmsysfile_folder_lock>& locks,
                                   const tmairport_pd_run_journals& journals) {
    uint64_t removed = 0;
    if (journals.unreadable) return removed;  // its files are unknown: any temporary file may be one
    for (const tmsysfile_folder_lock& lock : locks) {
        if (!lock.IsHeld()) continue;
        const uint64_t n = tmsysfile::RemoveStaleTemporaries(lock.Folder(), journals.kept_files.Span());
        if (n > 0)
            tmsyslog::Info(kRunFoldersChannel, "(removed %s of ended runs from '%s')\n",
                           TmCounted(n, "temporary file", "temporary files"), lock.Folder());
        removed += n;
    }
    return removed;
}
