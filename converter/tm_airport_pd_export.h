#pragma once
// One airport's export: the job that runs on a pool worker for one placement file (ExportAirport), its
// closure (tmairport_pd_export_job) and the result it appends to its run's list
// (tmairport_pd_export_result). The batch around it is tm_airport_pd_export_batch.h.
//
// An airport is named after its placement file's stem in lower case; a folder "country_<code>" above the
// file (the last one, when several) puts its output one level deeper, under <code>. Names and countries
// join the output folder through the file layer's safe join: a name that could leave the folder fails the
// airport, such a country is dropped with a warning.
//
// Every airport that a job takes on leaves exactly one result. Its errors say why the airport failed: its
// placement file did not load, or an output it should have was not written whole (the airport then gets
// no bundle and no database copy, so nothing looks complete that is not). Its problems are every error line
// logged while the airport was exported, on whichever thread (tmsyslog_capture.h), in an order that does
// not depend on the number of threads: an airport without errors but with problems was converted, with
// items the log explains. Results are appended under the run's lock, in finishing order.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmprimitives.h"

// The outcome of one airport.
struct tmairport_pd_export_result {
    tmstring8 name;           // the airport's name
    tmfilename input_folder;  // the folder of its placement file
    bool error = false;       // errors is not empty
    uint64 input_shapes = 0;  // shapes handed to the ground triangulation
    uint64 input_points = 0;  // their outline points
    uint64 ground_mesh_faces = 0;
    uint64 custom_models = 0;
    uint64 geometries = 0;  // of the written scene
    uint64 patches = 0;
    uint64 faces = 0;
    bool auto_height = true;     // the placement file's auto_height once the files are written
    tmlist<tmstring16> errors;   // why the airport failed, one text each
    tmlist<tmstring8> problems;  // the error lines logged for the airport, in order

    bool Failed() const { return !errors.IsEmpty(); }

    static void Copy(tmairport_pd_export_result& target, const tmairport_pd_export_result& source) {
        if (&target != &source) target = source;
    }
};

// The closure of one export job: built on the main thread, owned by the job's callable. The pointed-to
// objects belong to the run (ExportAirports) and outlive every job of it.
struct tmairport_pd_export_job {
    tmlist<tmairport_pd_export_result>* results = nullptr;  // guarded by results_lock
    tmfilename tap_path;
    std::mutex* results_lock = nullptr;
    std::atomic<uint64_t>* progress = nullptr;  // airports finished so far
    std::atomic<uint64_t>* failed = nullptr;    // results with errors appended so far
    uint64_t airport_count = 0;                 // placement files of the run
    const tmfilename* output_folder = nullptr;
    const tmstring8* platform = nullptr;
    tmfilename bundles;
    tmfilename bundles_flat;
    tmfilename airports_db;
    bool from_scene_folder = false;
    tmfilename airports_db_flat;
    bool smooth_lines_and_areas = true;
    float64 triangulate_min_angle = 0.1;
    bool fuse_close_ground_mesh_points = false;
    tmfilename resource_folder;
    bool debug_write = false;
    bool debug_write_tgi = false;
    bool debug_verbose = false;

    // The job's callable: ExportAirport with this closure.
    static void Run(const tmairport_pd_export_job& job);
};

// The airport's name: the placement file's name without its last extension, ASCII lower case.
tmstring8 AirportNameOf(const tmfilename& tap_path);
// The country of a placement file: the text after the last "country_" of its folder (trailing "/"
// dropped) up to the next "/"; empty when there is none or "country_" opens the path.
tmstring8 AirportCountryOf(const tmfilename& tap_path);
// The airport's output folder: output_folder, then the country (when there is one), then the name, each
// joined safely and ending with "/". A country the join refuses is dropped with a warning; false, with an
// error line, when the name is refused (an empty name, ".", or one that could leave the folder).
bool AirportFolderOf(const tmfilename& output_folder, const tmstring8& country, const tmstring8& name,
                     tmfilename& folder);
// Creates the levels of an airport folder below output_folder (which exists); false, with an error line,
// when one cannot be created.
bool CreateAirportFolder(const tmfilename& output_folder, const tmfilename& folder);

// folder + name + suffix, joined without a separator: the folder ends with "/" and the name is the
// airport's own (checked when its folder was named) or one the folder's listing gave.
tmfilename AirportFilePath(const tmfilename& folder, const tmstring8& name, std::string_view suffix);
// Appends "<what> '<path>' <how>" (for instance "file 'x/a.tmb' not written") to the result's errors.
void AddFileError(tmairport_pd_export_result& result, std::string_view what, const tmfilename& path,
                  std::string_view how);

// Appends a copy of the result; the caller holds the run's results_lock.
void AppendExportResult(tmlist<tmairport_pd_export_result>& results,
                        const tmairport_pd_export_result& result);
// A result for an airport that was not converted: its name and input folder, error set, the one text.
tmairport_pd_export_result MakeFailedExportResult(const tmstring8& name, const tmfilename& tap_path,
                                                  const tmstring16& text);
// Appends the result under the job's lock and counts it (progress, and failed when it has errors); then
// logs "airport <n>/<count>:  name='...'  errors=<e>  failed_so_far=<f>", or, after a bundle step that
// packed bundle_files files, "airport <n>/<count>:  name='...'  files=<f>  custom_models=<c>
// geometries=<g>  patches=<p>  faces=<f>" with the result's counts. Any thread.
void FinishExportJob(const tmairport_pd_export_job& job, const tmairport_pd_export_result& result,
                     std::optional<uint64_t> bundle_files = std::nullopt);

// The body of one export job, on a pool worker: derives the airport's name, country and folder, converts
// the airport (ConvertAirport), creates its folder (removing what killed runs left there), writes its files
// (ExportAirportFiles, tm_airport_pd_export_files.h) and, with a bundle folder configured and every file
// written, bundles them (BundleAirport, tm_airport_pd_bundle.h); then appends its result with the error
// lines caught meanwhile (FinishExportJob).
void ExportAirport(const tmairport_pd_export_job& job);
