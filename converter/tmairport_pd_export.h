#pragma once
// One airport's export: the job that runs on a pool worker for one placement file (ExportAirport), its
// closure (tmairport_pd_export_job), what every job of a run shares (tmairport_pd_export_run: the settings
// of its folder pair, tmairport_pd_settings.h, its results and counters) and the result a job leaves
// in its run's list (tmairport_pd_export_result). The batch around it is tmairport_pd_export_batch.h.
//
// An airport is named after its placement file's stem in lower case; a folder "country_<code>" above the
// file (the last one, when several) puts its output one level deeper, under <code>. Names and countries
// are held as UTF-8 (tmstring8), the form of names on this system, so that a name beyond ASCII names its
// folder, files and log lines as the system spells it and two names never become one. They join the output
// folder through the file layer's safe join: a name that could leave the folder fails the airport, such a
// country is dropped with a warning.
//
// An airport is written whole or not at all: everything its export writes (the files of its folder, its
// textures, bundles, the ".wad" beside each bundle and the database copies) is staged under temporary names
// beside the targets in one write group (storage/tmsysfile_write_group.h, its journal in the output
// folder and each bundle and database folder) and moved into place together, by renames, only when every part
// was written; a run that ends during the switch leaves a journal by which the next run puts the earlier
// files back (tmairport_pd_run_journals.h). Files found up to date (textures) are kept as they are.
//
// Every airport that a job takes on leaves exactly one result. Its errors say why the airport failed: its
// placement file did not load, or an output it should have was not written whole. A failed airport then
// changes nothing: its folder, bundles and database copies keep what an earlier run wrote, byte for byte,
// whichever step failed, and over empty folders nothing of it is left (nor its folder, when this run made
// it), so nothing looks complete that is not; only where a file cannot be put back after a failed switch
// does the airport hold files of both runs, and its errors name each of them and where its earlier content
// waits for the next run. Its problems are every error and
// warning line logged while the airport was loaded and exported, on whichever thread (tmsyslog_capture.h), in
// an order that does not depend on the number of threads: an airport without errors but with problems was
// converted, with items the log explains. Each result goes into its placement file's own slot of the run's
// list, so the list keeps the run's list order whatever order the airports start and finish in.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "airportdata/tm_airport_pd_problem.h"
#include "converter/tmairport_pd_problems_drawing.h"
#include "converter/tmairport_pd_settings.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"
#include "generation/tmairport_pd_convert.h"
#include "reflection/tmprimitives.h"
#include "storage/tmsysfile_read_log.h"
#include "storage/tmsysfile_write_group.h"

struct tmairport_pd_run_journals;
class tmairport_pd_commit_queue;

// The outcome of one airport. It failed when errors holds a text (Failed); what the summary prints as
// "error" is that.
struct tmairport_pd_export_result {
    tmstring8 name;           // the airport's name
    tmfilename input_folder;  // the folder of its placement file
    uint64 input_shapes = 0;  // shapes handed to the ground triangulation
    uint64 input_points = 0;  // their outline points
    uint64 ground_mesh_faces = 0;
    uint64 custom_models = 0;
    uint64 geometries = 0;  // of the written scene
    uint64 patches = 0;
    uint64 faces = 0;
    bool auto_height = true;     // the placement file's auto_height once the files are written
    tmlist<tmstring16> errors;   // why the airport failed, one text each
    tmlist<tmstring8> problems;  // the error and warning lines logged for the airport, in order
    // Found up to date by its conversion record (tmairport_pd_record.h): not converted again; its counts
    // and problems are those the record keeps from the conversion that wrote it.
    bool up_to_date = false;
    // Its problem lines each as a problem (LocateProblemLines, tm_airport_pd_problem.h: what the conversion
    // told of it with its file line, element and places), in the order shown; the airport's ICAO code; and
    // the drawing of the airport with them (MakeProblemsDrawing, tmairport_pd_problems_drawing.h; no view
    // without a place). Kept also when the airport failed after it was converted.
    tmlist<tm_airport_pd_problem> located_problems;
    tmstring8 icao;
    tmairport_pd_problems_drawing drawing;

    bool Failed() const { return !errors.IsEmpty(); }
};

// Problem line i (below problems.Count()) of the result as the summary and a repeat show it: made from its
// located problem (ProblemLine, in file order) when every line has one, else as it was caught.
tmstring8 ShownProblemLine(const tmairport_pd_export_result& result, uint64_t i);

// What every job of one run shares: the settings, the result list with its lock and the counters. The run
// (ExportAirports) holds it on its stack from before its first job until its last one has ended. Any
// thread: the settings are read only, results only under results_lock, the counters atomically.
struct tmairport_pd_export_run {
    const tmairport_pd_export_settings& settings;
    tmlist<tmairport_pd_export_result>& results;  // one slot per placement file
    uint64_t airport_count = 0;                   // placement files of the run
    // The journals of ended runs' commits that stay (null: none): an airport they touch is not exported,
    // and no sweep removes their files.
    const tmairport_pd_run_journals* journals = nullptr;
    // Where the airports' commits are made (null: on the job's own worker).
    tmairport_pd_commit_queue* commits = nullptr;
    std::mutex results_lock{};
    std::atomic<uint64_t> progress{0};  // airports finished so far
    std::atomic<uint64_t> failed{0};    // results with errors handed in so far
    // Whether what the airports' conversion records name still reads the same, by the settings' stat cache;
    // shared, so that a file every airport read (a resource mesh) is looked at once per run.
    tmsysfile_read_check check{settings.stat_cache};
};

// The closure of one export job: the placement file of a run and the slot of the run's results its result
// goes to. Built for one placement file, owned by the job's callable; the run outlives it.
struct tmairport_pd_export_job {
    tmairport_pd_export_run* run = nullptr;
    tmfilename tap_path;
    uint64_t slot = 0;

    // The job's callable: ExportAirport with this closure.
    static void Run(const tmairport_pd_export_job& job);
};

// The airport's name: the placement file's name without its last extension, ASCII lower case, as UTF-8.
tmstring8 AirportNameOf(const tmfilename& tap_path);
// The country of a placement file: the text after the last "country_" of its folder (trailing "/"
// dropped) up to the next "/", as UTF-8; empty when there is none or "country_" opens the path.
tmstring8 AirportCountryOf(const tmfilename& tap_path);
// The airport's output folder: output_folder, then the country (when there is one), then the name, each
// joined safely and ending with "/". A country the join refuses is dropped with a warning; false, with an
// error line, when the name is refused (an empty name, ".", or one that could leave the folder). Without
// report the same folder comes out without any line.
bool AirportFolderOf(const tmfilename& output_folder, const tmstring8& country, const tmstring8& name,
                     tmfilename& folder, bool report = true);
// Creates the levels of an airport folder below output_folder (which exists) through the airport's write
// group, which removes the levels it made again when it ends without a commit; false, with an error line,
// when one cannot be created.
bool CreateAirportFolder(const tmfilename& output_folder, const tmfilename& folder,
                         tmsysfile_write_group& group);

// folder + name (UTF-8) + suffix, joined without a separator: the folder ends with "/" and the name is the
// airport's own (checked when its folder was named) or one the folder's listing gave.
tmfilename AirportFilePath(const tmfilename& folder, const tmstring8& name, std::string_view suffix);
// Appends "<what> '<path>' <how>" (for instance "file 'x/a.tmb' not written") to the result's errors.
void AddFileError(tmairport_pd_export_result& result, std::string_view what, const tmfilename& path,
                  std::string_view how);
// A file of the airport that could not be written, right after the failed call: the error line "(<what>
// '<path>' of airport '<airport>' cannot be written: <reason>)" with the file layer's reason (without one
// when the writer failed for a reason of its own), and "<what> '<path>' not written" in the result's errors.
void ReportFileNotWritten(tmairport_pd_export_result& result, std::string_view what, const tmfilename& path,
                          const tmstring8& airport);

// A result for an airport that was not converted: its name and input folder, error set, the one text.
tmairport_pd_export_result MakeFailedExportResult(const tmstring8& name, const tmfilename& tap_path,
                                                  const tmstring16& text);
// Puts the result into the job's slot under the job's lock and counts it (progress, and failed when it
// has errors); then logs "airport <n>/<count>:  name='...'  up to date" for an airport found up to date,
// "airport <n>/<count>:  name='...'  errors=<e>  failed_so_far=<f>", or, after a bundle step that packed
// bundle_files files, "airport <n>/<count>:  name='...'  files=<f>  custom_models=<c>  geometries=<g>
// patches=<p>  faces=<f>" with the result's counts (n counts in finishing order). Any thread.
void FinishExportJob(const tmairport_pd_export_job& job, const tmairport_pd_export_result& result,
                     std::optional<uint64_t> bundle_files = std::nullopt);

// The body of one export job, on a pool worker: derives the airport's name, country and folder (an airport
// a kept journal touches fails here, its error naming the journal's files); an airport whose conversion
// record still describes it (the same program and settings, every input reading the same from its placement
// file's folder now, every output as written, judged by the settings' stat cache; settings.convert_all set:
// none does) is up to date and gets the result its record keeps, nothing written; any other is converted:
// the line "(airport '<name>' is converted again: <why>)" tells why when it had a record (or that its record
// is damaged). It converts the airport (ConvertAirport) with the file layer noting everything it reads,
// creates its folder (removing what killed runs left there), stages its files (ExportAirportFiles,
// tmairport_pd_export_files.h; its textures judged by the earlier record only when the program is the same
// and not every airport is converted) and, with a bundle folder configured and every file written, its
// bundles and database copies (BundleAirport, tmairport_pd_bundle.h), the removal of every file the earlier
// record lists that this conversion no longer writes (in the airport folder, or its bundle and database
// copies in a bundle or database folder of the run), then its new conversion record, and commits them all
// when nothing failed (on the run's committing threads where it has them, tmairport_pd_commit_queue.h,
// while the worker goes on; a file whose bytes stay the same is not replaced; the stat cache then learns the
// files written); then hands in its result with the error lines caught meanwhile, the commit's after the
// others (FinishExportJob). A failed airport's result ends with "the airport keeps what an earlier run wrote:
// not every file was written", or, where a file could not be put back, "the airport holds files of this run
// beside those of an earlier one: the next run puts the earlier ones back"; its progress line counts errors,
// not bundle files.
void ExportAirport(const tmairport_pd_export_job& job);
