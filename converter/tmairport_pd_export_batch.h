#pragma once
// The batch export of one folder pair: every placement file below the input folder (addendum files
// aside, the job's include or exclude filter applied) is exported by one job on a thread pool, at most
// one job per worker outstanding; afterwards a summary lists every airport and the errors of each, and a
// last line counts them.
//
// Placement files the listing finds but the export does not convert are named and counted too: a folder
// that cannot be read (an error line with the system's reason; the pair fails, its readable airports still
// convert), a placement file whose name holds '\' (which the file layer reads as a separator: one error
// line each, a failed airport) and the placement files below the search depth (one warning per folder
// left out, naming it and the depth).
//
//   const tmairport_pd_export_settings& settings = run.pairs[i];  // tmairport_pd_settings.h
//   tmlist<tmairport_pd_export_result> results;
//   const bool clean = ExportAirports(results, ListPairAirports(input_folder, settings), settings);
//
// The run's list is the placement files in the order listed (the "airport <i>:" lines). The jobs start in
// another order, the largest placement file first (ExportStartOrder): a large airport takes longest, and
// started last it would leave the other workers idle at the end. Results, the summary and every file
// written still follow the list order, and so does the rule for two placement files that give one airport
// name (they would write one airport folder, bundle and database copy): the later one in list order is not
// exported, and its result's error names both files. The same rule holds across the folder pairs and jobs
// of a program run that share an output, bundle or database folder (tmairport_pd_name_register): a pair
// exported later does not export an airport whose name an earlier pair has taken there.
//
// Threads: the calling thread lists, posts and prints, and waits on a condition variable that every pool
// job signals when it ends. A pool job that has staged its airport's files hands their commit to the run's
// committing threads (tmairport_pd_commit_queue.h, up to as many as workers), which hand in its result, and
// takes the next airport itself, so an airport starts without a round trip through the calling thread and
// no worker waits on the disk; the call waits for every commit before its summary, and nothing of a run
// outlives it.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "converter/tmairport_pd_export.h"
#include "foundation/tmfilename.h"
#include "foundation/tmfunction.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsysthread_pool.h"

// True when "_addendum.tap" occurs in the path (case matters) at position 1 or later.
bool IsAddendumTap(const tmfilename& path);
// True when the filter drops the path: with setting include, when none of the filter texts occurs in it;
// with exclude, when one does (ASCII case ignored; an empty text never occurs). Other settings and an
// empty filter drop nothing.
bool AirportsFilterRejects(const tmlist<tmstring8>& filter, tmairport_pd_filter_setting setting,
                           const tmfilename& path);
// Drops the paths AirportsFilterRejects, each replaced by the last path; returns how many.
uint64_t FilterAirports(tmlist<tmfilename>& paths, const tmlist<tmstring8>& filter,
                        tmairport_pd_filter_setting setting);

// The order in which a run starts the placement files, as indices into paths: the largest file on disk
// first, files of one size (and files that cannot be sized, which count as smallest) in list order.
tmlist<uint64_t> ExportStartOrder(const tmlist<tmfilename>& paths);

// The airport names given out so far, for a single folder pair or for a whole program run. An airport writes
// its airport folder below its pair's output folder and its bundle and database copies into its pair's
// bundle and database folders, all named after it; two airports of one name therefore clash when their
// pairs share one of these folders (as the folders resolve: tmsysfile::ResolveFolder). Names compare as the
// file layer compares names (tmsysfile::FoldedName). The first claim of a name wins; claims are made in the
// run's order: jobs, their pairs, then each pair's placement files in list order. Calling thread only.
class tmairport_pd_name_register {
public:
    // Registers the folders a pair's airports write into (the settings' ExportFolders); returns the number
    // the pair's claims give.
    uint64_t AddFolders(const tmairport_pd_export_settings& settings);
    // Claims the name for the placement file of a pair whose folders are `folders` (from AddFolders).
    // Returns the placement file that holds the name in a shared folder already; empty when the claim is
    // granted.
    tmfilename Claim(const tmstring8& name, const tmfilename& tap_path, uint64_t folders);

private:
    struct claim {
        tmfilename tap_path;
        uint64_t folders = 0;
    };
    bool Share(uint64_t a, uint64_t b) const;

    tmlist<tmlist<tmfilename>> folder_sets_;                    // resolved folders of each AddFolders
    std::unordered_map<std::u16string, tmlist<claim>> claims_;  // by folded name
};

// Runs make_work(i)'s work for every i in [0, count) on a pool of max(1, workers) background workers,
// with at most max(1, workers) works made and not yet ended. make_work is called one index at a time, in
// index order, just before its work runs: by the calling thread for the first works, then by the worker
// that has just ended a work (which runs the new work next); it may return an empty work to skip the
// index. The works run with their worker's share of the calling thread's cores as spare cores
// (tmsysthread_spare_cores): none while there are as many workers as cores, so that an airport's image
// loop and compressions stay on its worker; a worker that finds no index left hands its core to those
// still working, the next of their loops and compressions take it. Returns when every work has ended.
// Where the pool cannot start or take a work, the calling thread runs it (and the works it claims after
// it) instead.
void RunExportJobs(uint64_t count, uint32_t workers,
                   const tmfunction<tmsysthread_job::work(uint64_t)>& make_work);

// The problems told with their places (tm_airport_pd_export_result::located_problems that have a place), by
// kind: rings that cross themselves are told apart from rings that only touch themselves.
struct tmairport_pd_place_counts {
    uint64_t crossing = 0;      // kind "crossing"
    uint64_t touch = 0;         // kind "touch"
    uint64_t short_line = 0;    // kind "short_line"
    uint64_t out_of_reach = 0;  // kind "out_of_reach"
    uint64_t left_out = 0;      // kind "left_out"

    void Add(const tmairport_pd_place_counts& other);
    // Counts the problems of the result.
    void Add(const tmairport_pd_export_result& result);
    uint64_t Total() const { return crossing + touch + short_line + out_of_reach + left_out; }
    // The counts in words, the kinds without any left out: "2 rings cross themselves, 1 ring touches itself
    // without crossing, 1 line too short, 2 entries out of reach, 1 entry left out"; empty when there is
    // none.
    tmstring8 Words() const;
};

// The numbers of a folder pair's last line, and, summed over its pairs, of a program run's.
struct tmairport_pd_export_counts {
    uint64_t converted = 0;      // airports converted without problems
    uint64_t with_problems = 0;  // airports converted with error or warning lines of their own
    // Airports that failed, placement files not converted for a '\' in their names, and scene folders
    // skipped or not written whole.
    uint64_t failed = 0;
    uint64_t below_depth = 0;     // placement files below the search depth, not searched
    uint64_t folders_failed = 0;  // input folders and folders below them that could not be read or searched
    // Of the converted airports (with and without problems), those found up to date by their conversion
    // records and not converted again.
    uint64_t up_to_date = 0;
    uint64_t up_to_date_with_problems = 0;
    tmairport_pd_place_counts places;  // the problems of the airports told with their places

    uint64_t Airports() const { return converted + with_problems + failed + below_depth; }
    void Add(const tmairport_pd_export_counts& other);
};

// " (<count> up to date)", or empty for none: how many of the airports a count of the last lines names were
// found up to date.
tmstring8 UpToDateText(uint64_t count);

// The summary on the channel "application", between lines of "=": the airports that were converted; the
// "= ERRORS" block of those that failed, each with its error texts and caught lines; the "= PROBLEMS" block
// of those converted with caught lines (at most 20 lines each, in the order its problems are shown, file
// order (ProblemComesBefore, tm_airport_pd_problem.h), then how many more; an airport with
// problems told with their places counts them on its first line, "  places:  " and the words of
// tmairport_pd_place_counts); and a last line with the numbers of airports (placement files found, scene
// folders) converted, converted with problems and failed, each of the first two followed by how many of them
// were up to date ("(2 up to date)") when there are any, then those below the search depth and the folders
// failed when there are any, followed, when any airport has problems told with their places, by the line
// "  problems with places:  " and their counts in words. An airport found up to date is listed and counted
// as its conversion record keeps it, its problems and their places included. The numbers are those of the
// results plus what counts already holds (scene folders, folders, files the listing left out), which they
// are added to.
void LogExportSummary(const tmlist<tmairport_pd_export_result>& results,
                      tmairport_pd_export_counts* counts = nullptr);

// The placement files a pair exports, in list order, and what their listing could not take in.
struct tmairport_pd_pair_listing {
    tmlist<tmfilename> paths;
    tmsysfile_listing_report report;
};

// How many folder levels below a pair's input folder its placement files are looked for.
constexpr uint32_t kTmPlacementSearchDepth = 5;

// The placement files of a folder pair in list order: every "*.tap" below input_folder down to
// kTmPlacementSearchDepth folders deep, addendum files dropped, the settings' filter applied; what the
// listing could not take in goes to its report, its files filtered the same way.
tmairport_pd_pair_listing ListPairAirports(const tmfilename& input_folder,
                                           const tmairport_pd_export_settings& settings);

// Logs the folders a listing could not take in (tmsysfile_listing_report): an error line for each folder
// that cannot be read, with the system's reason, and for each folder that is not searched for a '\' in its
// name; left_out ends each line with what becomes of what they hold ("placement files are not
// converted"). Returns how many folders failed.
uint64_t LogUnlistedFolders(const tmsysfile_listing_report& report, const char* left_out);

// Exports every airport of the listing (a pair's placement files: ListPairAirports of its input folder,
// or those its scenes gave) as the settings say: logs the listing's lines and what it could not take in,
// then appends one result per placement file to results (which starts empty), in list order, then one
// failed result per placement file whose name holds '\'. True when no airport failed and every folder
// could be read (also when there was no airport); airports converted with problems and files below the
// search depth do not count. names: the run's register (null: one for this pair alone). workers: the most
// jobs at once (0 counts as 1). counts: what the pair met before (scene folders), which the export's
// numbers are added to and which the summary's last line shows (null: the export's alone). journals: what
// the run's start found of ended runs' commits (tmairport_pd_run_journals.h; null: nothing).
bool ExportAirports(tmlist<tmairport_pd_export_result>& results, const tmairport_pd_pair_listing& listing,
                    const tmairport_pd_export_settings& settings, uint32_t workers = GetHardwareConcurrency(),
                    tmairport_pd_name_register* names = nullptr, tmairport_pd_export_counts* counts = nullptr,
                    const tmairport_pd_run_journals* journals = nullptr);
