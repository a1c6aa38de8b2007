/*
 * Turns the loaded configuration into run settings. MakeRunSettings walks every job and its folder
 * pairs in order and makes one pair's settings each through MakeExportSettings. RunFolder adjusts
 * each configured folder, except the input folder, the way the run uses it. Beside that, the
 * unchanged texts go into the origin. tmairport_pd_settings_origin::Place and ExportFolders then
 * read those settings back for messages and for the folders an export writes.
 */
#include "converter/tmairport_pd_settings.h"

namespace {

bool EndsWithSeparator(const tmstring16& folder) {
    // Both separators are accepted, so a folder such as "out\\" is not given an extra "/".
    return folder.EndsWithName("/") || folder.EndsWithName("\\");
}

// A configured folder as the run uses it: "%USERNAME%" replaced when asked, then a final "/" (names are
// appended to it without a separator). An empty folder stays empty.
tmfilename RunFolder(const tmstring16& text, const tmstring16* user_name = nullptr) {
    // Example: "D:/%USERNAME%/out" with user name "u" becomes "D:/u/out/". Without a user_name,
    // "%USERNAME%" stays as written, as for the intermediate and database folders.
    tmstring16 folder = text;
    if (user_name && text.FindName("%USERNAME%") != kTmNotFound)
        folder.ReplaceAll(u"%USERNAME%", user_name->View());
    if (!folder.IsEmpty() && !EndsWithSeparator(folder)) folder.AppendString8("/");
    return tmfilename::FromView(folder.View());
}

}  // namespace

// Example: pair 2 of job 1 reads "folder pair 2 of job 1"; with of_pair false it reads "job 1".
tmstring8 tmairport_pd_settings_origin::Place(bool of_pair) const {
    tmstring8 place;
    if (of_pair) {
        place.AppendString8("folder pair ");
        place.AppendString8(tmstring8::InitFromUint64(pair).View());
        place.AppendString8(" of ");
    }
    place.AppendString8("job ");
    place.AppendString8(tmstring8::InitFromUint64(job).View());
    return place;
}

tmlist<tmfilename> tmairport_pd_export_settings::ExportFolders() const {
    tmlist<tmfilename> folders;
    // The order is output, bundles, flat bundles, database and flat database folders, and empty
    // folders are skipped. Without a bundle step, only the output folder is returned, even if
    // database folders are set.
    if (!output_folder.IsEmpty()) folders.Add(output_folder);
    if (!BundleStep()) return folders;
    for (const tmfilename* folder : {&bundles, &bundles_flat, &airports_db, &airports_db_flat}) {
        if (!folder->IsEmpty()) folders.Add(*folder);
    }
    return folders;
}

tmairport_pd_export_settings MakeExportSettings(const tmairport_pd_config& job, uint64_t job_number,
                                                const tmairport_pd_config_folder_pair& pair,
                                                uint64_t pair_number, const tmfilename& resource_folder,
                                                const tmstring16& user_name) {
    // An airports filter setting that cannot be read counts as kNone, which also leaves
    // from_scene_folder false.
    const tmairport_pd_filter_setting filter = AirportsFilterSettingOf(pair.airports_filter_setting.View())
                                                   .value_or(tmairport_pd_filter_setting::kNone);
    // program_build, convert_all, stat_cache and run_bundle_folders are not named here, so they
    // keep their initialisers. The origin gets the raw configuration texts, before any
    // "%USERNAME%" replacement or final "/".
    tmairport_pd_export_settings settings{
        .input_folder = tmfilename::FromView(pair.input_folder.View()),
        .intermediate_folder = RunFolder(pair.intermediate_folder),
        .output_folder = RunFolder(pair.output_folder, &user_name),
        .resource_folder = resource_folder,
        .filter_setting = filter,
        .airports_filter = job.airports_filter,
        .convert = {.from_scene_folder = filter == tmairport_pd_filter_setting::kTsc,
                    .smooth_lines_and_areas = job.smooth_lines_and_areas,
                    .triangulate_min_angle = job.triangulate_min_angle,
                    .fuse_close_ground_mesh_points = job.fuse_close_ground_mesh_points},
        .platform = AirportPdPlatformOf(job.platform.View()).value_or(tmairport_pd_platform::kDesktop),
        .bundles = RunFolder(job.folder_output_file_bundles, &user_name),
        .bundles_flat = RunFolder(job.folder_output_file_bundles_flat, &user_name),
        .airports_db = RunFolder(job.folder_output_airports_db),
        .airports_db_flat = RunFolder(job.folder_output_airports_db_flat),
        .force_tap_ground_from_c4d = job.force_tap_ground_from_c4d,
        .debug_write = job.debug_write,
        .debug_write_tgi = job.debug_write_tgi,
        .debug_verbose = job.debug_verbose,
        .origin = {.job = job_number,
                   .pair = pair_number,
                   .input_folder = pair.input_folder,
                   .intermediate_folder = pair.intermediate_folder,
                   .output_folder = pair.output_folder,
                   .bundles = job.folder_output_file_bundles,
                   .bundles_flat = job.folder_output_file_bundles_flat,
                   .airports_db = job.folder_output_airports_db,
                   .airports_db_flat = job.folder_output_airports_db_flat,
                   .filter_setting = pair.airports_filter_setting},
    };
    return settings;
}

tmairport_pd_run_settings MakeRunSettings(const tmairport_pd_configs& configs,
                                          const tmfilename& resource_folder, const tmstring16& user_name) {
    tmairport_pd_run_settings run{
        .base_list_input = tmfilename::FromView(configs.world_airports_base_db_input.View()),
        .base_list_output = tmfilename::FromView(configs.world_airports_base_db_output.View()),
    };
    // Jobs and pairs are numbered from 1 (j + 1, p + 1), and all pairs go into one list, job after
    // job.
    for (uint64_t j = 0; j < configs.configs.Count(); ++j) {
        const tmairport_pd_config& job = configs.configs[j];
        for (uint64_t p = 0; p < job.folder_pairs.Count(); ++p)
            run.pairs.Add(
                MakeExportSettings(job, j + 1, job.folder_pairs[p], p + 1, resource_folder, user_name));
    }
    return run;
}
