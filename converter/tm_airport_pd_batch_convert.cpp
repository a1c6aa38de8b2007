#include "converter/tm_airport_pd_batch_convert.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "airportdata/tm_airport_pd_file.h"
#include "airportdata/tmsimulator_scenery_place_file.h"
#include "converter/tmairport_pd_export_batch.h"
#include "converter/tmairport_pd_tsc_convert.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "worlddb/tmworld_airport_detailed_file.h"
#include "xgl/tmxglscene_impexp.h"

namespace {

constexpr tmhashname kBatchConvertChannel = "application";
constexpr uint32_t kFolderLevels = 1024;

// The files of a scene folder that the export needs beside the placement file, in copy order.
constexpr std::u16string_view kCopiedPatterns[] = {u"*.png", u"*.tif",          u"*.bmp",           u"*.jpg",
                                                   u"*.tma", u"*_addendum.tap", u"light_config.tmc"};

// The folder's own name: the path without its trailing separators, from after the last separator.
tmfilename LastComponent(const tmfilename& folder) {
    std::u16string_view view = folder.View();
    while (!view.empty() && (view.back() == u'/' || view.back() == u'\\')) view.remove_suffix(1);
    const size_t separator = view.find_last_of(u"/\\");
    return tmfilename::FromView(separator == std::u16string_view::npos ? view : view.substr(separator + 1));
}

// The name a scene's ICAO code gives its folder and files: 8-bit text of the file read back as the stored
// form of names, so that a code written from a name beyond Latin-1 (its UTF-8) names that folder again and
// any other code is one character per byte. Different codes never give one name.
tmstring16 SceneNameOf(const tmstring8& icao) {
    return tmstring16::InitFromStoredName(icao.View());
}

// The output folder of a scene, ending with "/"; false (logged by the join) when the code cannot name one.
bool OutputFolderOf(const tmairport_pd_tsc_task& task, const tmstring8& icao, tmfilename& folder) {
    tmfilename entry_folder = task.intermediate_folder.ConcatFilename(task.entry);
    entry_folder.AppendChar(u'/');
    if (!tmsysfile::JoinSafe(entry_folder, SceneNameOf(icao).View(), folder)) return false;
    folder.AppendChar(u'/');
    return true;
}

// The placement file of a scene that was converted, so its code named a folder (OutputFolderOf).
tmfilename ScenePlacementFile(const tmairport_pd_tsc_task& task, const tmstring8& icao) {
    tmfilename folder;
    OutputFolderOf(task, icao, folder);
    return folder.ConcatString16(SceneNameOf(icao).View()).ConcatLiteral(".tap");
}

bool WriteGeometries(tmlist<tmairport_pd_tsc_geometry>& geometries, const tmfilename& folder,
                     bool debug_write) {
    bool written = true;
    for (tmairport_pd_tsc_geometry& geometry : geometries) {
        tmfilename path;
        if (!tmsysfile::JoinSafe(folder, geometry.name.View(), path)) {
            written = false;
            continue;
        }
        // A model kept in a sub-folder of the scene folder keeps it in the output folder.
        if (geometry.name.View().find_first_of(u"/\\") != std::u16string_view::npos) {
            written &= tmsysfile::CreateFolderPath(path.GetFolder());
        }
        const tmfilename text_path = debug_write ? path.ConcatLiteral(".txt") : tmfilename();
        written &= SaveGeometryImpexp(geometry.scene, path, text_path);
    }
    return written;
}

// Copies the scene folder's own images, animations, addendum files and light configuration; a copy that
// fails is named with the system's reason.
bool CopySceneFiles(const tmfilename& scene_folder, const tmfilename& folder) {
    bool copied = true;
    for (const std::u16string_view pattern : kCopiedPatterns) {
        for (const tmfilename& name : tmsysfile::ListFiles(scene_folder, pattern)) {
            const tmfilename source = scene_folder.ConcatFilename(name);
            const tmfilename target = folder.ConcatFilename(name);
            if (tmsysfile::CopyFile(source, target)) continue;
            tmsyslog::Error(kBatchConvertChannel, "(cannot copy '%s' to '%s': %s)\n", source, target,
                            tmsysfile::LastErrorText());
            copied = false;
        }
    }
    return copied;
}

// A scene of the batch once its place has been read.
struct read_scene {
    tmsimulator_scenery_place place;
    tmstring8 icao;
    bool loaded = false;
    bool converted = false;
};

}  // namespace

bool FindSceneFolderFile(const tmfilename& folder, tmfilename& scene_file) {
    // A folder whose path holds "/__" (one named with a leading "__", or any folder below one) is never a
    // scene folder, even with a scene file of its own. Texture folders ("tex/", "airport_tex/") hold no
    // scene file of their own and so stay out, while a scene folder whose name merely ends in "tex" (an
    // airport such as KTEX) is found like any other.
    if (folder.FindName("/__") != kTmNotFound) return false;
    tmfilename name = LastComponent(folder);
    name.AppendString8(".tsc");
    return tmsysfile::ResolveNoCase(folder, name.View(), scene_file) &&
           tmsysfile::GetFileSize(scene_file) > 0;
}

tmairport_pd_tsc_listing FindTSCTasks(const tmairport_pd_export_settings& settings) {
    tmairport_pd_tsc_listing listing;
    tmlist<tmairport_pd_tsc_task>& tasks = listing.tasks;
    tmsysfile_listing_report* report = &listing.report;
    for (const tmfilename& entry_folder : tmsysfile::ListFoldersRecursive(settings.input_folder, 1, report)) {
        const tmfilename entry = LastComponent(entry_folder);
        for (const tmfilename& folder :
             tmsysfile::ListFoldersRecursive(entry_folder, kFolderLevels, report)) {
            tmfilename scene_file;
            if (!FindSceneFolderFile(folder, scene_file)) continue;
            tmairport_pd_tsc_task& task = tasks.Add(tmairport_pd_tsc_task{});
            task.input_folder = settings.input_folder;
            task.intermediate_folder = settings.intermediate_folder;
            task.scene_file = std::move(scene_file);
            task.entry = entry;
            task.scene_folder = folder;
            task.force_tap_ground_from_c4d = settings.force_tap_ground_from_c4d;
            task.debug_write = settings.debug_write;
        }
    }
    return listing;
}

bool LoadTSCScene(const tmairport_pd_tsc_task& task, tmsimulator_scenery_place& place, tmstring8& icao) {
    if (!LoadSceneryPlace(task.scene_file, place)) {
        tmsyslog::Error(kBatchConvertChannel, "(scene '%s' skipped: its scene file does not load)\n",
                        task.scene_file);
        return false;
    }
    icao = place.icao;
    icao.ToLowerAscii();
    if (icao.IsEmpty()) {
        tmsyslog::Error(kBatchConvertChannel, "(scene '%s' skipped: it has no icao code)\n", task.scene_file);
        return false;
    }
    // The code names one folder and the files in it: a separator would put them in different folders.
    const tmstring16 name = SceneNameOf(icao);
    const char* reason = tmsysfile::UnsafeNameReason(name.View());
    if (!reason && (icao.FindChar('/') != kTmNotFound || icao.FindChar('\\') != kTmNotFound)) {
        reason = "separator";
    }
    if (reason) {
        tmsyslog::Error(kBatchConvertChannel,
                        "(scene '%s' skipped: its icao code '%s' cannot name a folder (%s))\n",
                        task.scene_file, place.icao, reason);
        return false;
    }
    return true;
}

bool ConvertTSCScene(const tmairport_pd_tsc_task& task, tmsimulator_scenery_place& place,
                     const tmstring8& icao) {
    tmsyslog::Info(kBatchConvertChannel, "\nairport '%s'...\n", icao);
    place.ToRadians();
    const tmstring16 stem = task.scene_file.GetFileStem().ToString16();
    // Held on the heap: the records are large beside a worker's stack.
    const auto result = std::make_unique<tmairport_pd_tsc_result>();
    ConvertTSC(*result, task.scene_folder, stem, place, kTscDeprecatedModelNames,
               task.force_tap_ground_from_c4d);

    tmfilename folder;
    if (!OutputFolderOf(task, icao, folder)) return false;
    bool written = tmsysfile::CreateFolderPath(folder);
    const tmfilename stem_path = folder.ConcatString16(SceneNameOf(icao).View());
    written &= SaveAirportPd(result->airport, stem_path.ConcatLiteral(".tap"), true);
    written &= SaveAirportDetailed(result->detailed, stem_path.ConcatLiteral(".wad"), true);
    written &= WriteGeometries(result->geometries, folder, task.debug_write);
    written &= CopySceneFiles(task.scene_folder, folder);
    return written;
}

bool ConvertTSCFolder(const tmairport_pd_tsc_task& task) {
    tmsimulator_scenery_place place;
    tmstring8 icao;
    if (!LoadTSCScene(task, place, icao)) return false;
    return ConvertTSCScene(task, place, icao);
}

namespace tm_airport_pd_batch_convert {

bool BatchConvertTSC(const tmairport_pd_tsc_listing& listing, uint32_t workers,
                     tmairport_pd_export_counts* counts, tmlist<tmfilename>* written) {
    const tmlist<tmairport_pd_tsc_task>& tasks = listing.tasks;
    const tmsysfile_listing_report& report = listing.report;
    const uint64_t folders_failed = LogUnlistedFolders(report, "scene folders are not converted");
    tmlist<read_scene> scenes;
    scenes.Resize(tasks.Count());

    // Every place first, so that the checks below see them all.
    RunExportJobs(tasks.Count(), workers, [&](uint64_t i) -> tmsysthread_job::work {
        return [&tasks, &scenes, i](uint64_t) {
            read_scene& scene = scenes[i];
            scene.loaded = LoadTSCScene(tasks[i], scene.place, scene.icao);
        };
    });

    // The first scene of each (entry, code). Only the job maker reads and writes it: RunExportJobs calls
    // that one index at a time, in index order, on the calling thread or on the worker that ended a job.
    std::unordered_map<std::u16string_view, std::unordered_map<std::string_view, uint64_t>> first_of_code;
    RunExportJobs(tasks.Count(), workers, [&](uint64_t i) -> tmsysthread_job::work {
        read_scene& scene = scenes[i];
        if (!scene.loaded) return {};
        const auto [first, fresh] = first_of_code[tasks[i].entry.View()].try_emplace(scene.icao.View(), i);
        if (!fresh) {
            tmsyslog::Error(kBatchConvertChannel,
                            "(scene '%s' skipped: its icao code '%s' is that of '%s' in entry '%s')\n",
                            tasks[i].scene_file, scene.place.icao, tasks[first->second].scene_file,
                            tasks[i].entry);
            return {};
        }
        return [&tasks, &scene, i](uint64_t) {
            scene.converted = ConvertTSCScene(tasks[i], scene.place, scene.icao);
            scene.place = tmsimulator_scenery_place();
        };
    });
    uint64_t failed = 0;
    tmlist<uint64_t> converted;
    for (uint64_t i = 0; i < scenes.Count(); ++i) {
        if (scenes[i].converted) {
            converted.Add(i);
        } else {
            ++failed;
        }
    }
    if (written) {
        // As the intermediate folder lists: entries in order, then the codes in each entry.
        const auto code = [&](uint64_t i) { return tmfilename::InitFromUtf8(scenes[i].icao.View()); };
        std::stable_sort(converted.begin(), converted.end(), [&](uint64_t a, uint64_t b) {
            const int entries = tmsysfile::CompareFilenames(tasks[a].entry, tasks[b].entry);
            return entries != 0 ? entries < 0 : tmsysfile::CompareFilenames(code(a), code(b)) < 0;
        });
        for (const uint64_t i : converted) written->Add(ScenePlacementFile(tasks[i], scenes[i].icao));
    }
    if (counts) {
        counts->failed += failed;
        counts->folders_failed += folders_failed;
    }
    return failed == 0 && folders_failed == 0;
}

}  // namespace tm_airport_pd_batch_convert
