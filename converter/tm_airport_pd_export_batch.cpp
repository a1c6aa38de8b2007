/*
 * Runs one export job per placement file found under an input folder and logs a summary of their
 * results. ExportAirports lists the .tap files, drops addenda and, unless the run is from a scene
 * folder, the files the airports filter rejects. It then builds one job closure per path from a
 * shared base. RunExportJobs hands each job to a thread pool, and job_counter holds the calling
 * thread back while as many jobs as there are workers are outstanding. Airports whose name repeats
 * an earlier path's are failed on the calling thread instead of exported.
 */
#include "converter/tm_airport_pd_export_batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"

namespace {

constexpr tmhashname kChannel = "application";
constexpr uint64_t kDefaultQueueCapacity = 256;
constexpr int32_t kSearchDepth = 5;

// Removes element i by moving the last one into its place.
template <class T>
void RemoveSwappingLast(tmlist<T>& list, uint64_t i) {
    // Order is not kept: removing index 0 of [a, b, c] leaves [c, b]. Callers leave i unchanged
    // after a removal, so the moved element is tested too.
    if (i + 1 != list.Count()) list[i] = std::move(list.Last());
    list.RemoveAt(list.Count() - 1);
}

// How many works are posted (by the calling thread alone) and how many have ended; the calling thread
// waits here for room.
struct job_counter {
    std::mutex mutex;
    std::condition_variable ended_one;
    uint64_t posted = 0;
    std::atomic<uint64_t> ended{0};

    // Any thread. The lock between the count and the signal keeps a waiter from missing it.
    void End() {
        ended.fetch_add(1, std::memory_order_release);
        const std::lock_guard lock(mutex);
        ended_one.notify_all();
    }
    // posted is written only by the posting thread, so the difference is the number of jobs posted
    // and not yet ended.
    bool HasRoom(uint64_t limit) const { return posted - ended.load(std::memory_order_acquire) < limit; }
    // A job that ends within a few microseconds is seen without putting this thread to sleep (and waking
    // it again); longer waits sleep on the condition variable.
    void WaitForRoom(uint64_t limit) {
        // Spins for up to kPollMicroseconds (20 µs) before falling back to the condition variable.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kPollMicroseconds);
        while (!HasRoom(limit) && std::chrono::steady_clock::now() < until) {
        }
        // Checked once more after the spin, so the lock is taken only when a sleep is needed.
        if (HasRoom(limit)) return;
        std::unique_lock lock(mutex);
        ended_one.wait(lock, [&] { return HasRoom(limit); });
    }

    static constexpr int kPollMicroseconds = 20;
};

// Releases the handles of jobs that are idle, each replaced by the last handle.
void ReleaseIdleJobs(tmlist<tmsysthread_job_handle>& handles) {
    for (uint64_t i = 0; i < handles.Count();) {
        // Only busy handles advance the index, because a removal moves an unchecked handle into
        // slot i.
        if (tmsysthread_job::IsBusy(handles[i])) {
            ++i;
            continue;
        }
        tmsysthread_job::WaitAndRelease(handles[i]);
        RemoveSwappingLast(handles, i);
    }
}

// Three lines of 92 "=", or three that begin with "= ERRORS ".
void LogRules() {
    for (int i = 0; i < 3; ++i) {
        tmsyslog::Info(
            kChannel,
            "============================================================================================\n");
    }
}
void LogErrorRules() {
    for (int i = 0; i < 3; ++i) {
        tmsyslog::Info(
            kChannel,
            "= ERRORS ===================================================================================\n");
    }
}

}  // namespace

bool IsAddendumTap(const tmfilename& path) {
    // A match at position 0 does not count, so only names with text before "_addendum.tap" are
    // taken for addenda.
    const uint64_t at = path.FindName("_addendum.tap");
    return at != kTmNotFound && at >= 1;
}

bool AirportsFilterRejects(const tmlist<tmstring8>& filter, const tmstring8& setting,
                           const tmfilename& path) {
    const bool include = setting.EqualsName("include");
    // Only "include" and "exclude" filter anything; any other setting, such as "tsc" or an empty
    // one, and an empty filter reject nothing.
    if (filter.IsEmpty() || (!include && !setting.EqualsName("exclude"))) return false;
    const tmstring16 text = path.ToString16();
    bool matches = false;
    for (const tmstring8& entry : filter) {
        // Empty entries are skipped and never count as a match.
        if (entry.IsEmpty()) continue;
        const tmstring16 needle = tmstring16::InitFromString8(entry.View());
        // Entries match case-insensitively anywhere in the full path. With filter {"eddf"} and
        // "include", ".../EDDF/eddf.tap" is kept and ".../egll.tap" is rejected; with "exclude" it
        // is the reverse.
        if (text.FindNoCase(needle.View()) != kTmNotFound) {
            matches = true;
            break;
        }
    }
    return include ? !matches : matches;
}

uint64_t FilterAirports(tmlist<tmfilename>& paths, const tmlist<tmstring8>& filter,
                        const tmstring8& setting) {
    uint64_t removed = 0;
    for (uint64_t i = 0; i < paths.Count();) {
        if (AirportsFilterRejects(filter, setting, paths[i])) {
            RemoveSwappingLast(paths, i);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

void RunExportJobs(uint64_t count, uint32_t workers,
                   const tmfunction<tmsysthread_job::work(uint64_t)>& make_work) {
    // Zero workers counts as one; this value is both the pool's worker count and the number of
    // jobs allowed outstanding.
    const uint32_t limit = std::max(1u, workers);
    // Room for every job that may be outstanding, so that a post never finds the queue full.
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(
        0, 0, limit, static_cast<uint32_t>(std::max<uint64_t>(kDefaultQueueCapacity, limit + 1ull)), limit);
    job_counter counter;
    tmlist<tmsysthread_job_handle> handles;
    for (uint64_t i = 0; i < count; ++i) {
        // Finished handles are released both before and after the wait, so the list stays close to
        // the jobs still running.
        ReleaseIdleJobs(handles);
        counter.WaitForRoom(limit);
        ReleaseIdleJobs(handles);
        tmsysthread_job::work made = make_work(i);
        // An empty work (a duplicate name already reported) is skipped without being counted, so
        // it takes no room.
        if (!made) continue;
        // Shared, so that the copy handed to the pool costs no copy of the closure and the work can still
        // run here when the pool refuses it.
        const auto work = std::make_shared<const tmsysthread_job::work>(std::move(made));
        const tmsysthread_job::work counted = [work, &counter](uint64_t argument) {
            (*work)(argument);
            counter.End();
        };
        // Counted before posting, because the work's End may run on a worker before Post returns.
        ++counter.posted;
        tmsysthread_job_handle& job = handles.Add(tmsysthread_job::Create());
        if (!pool ||
            !tmsysthread_pool::Post(pool.get(), tmsysthread_pool::kBackgroundLow, job.get(), counted)) {
            // With no pool, or a refused post, the job runs here; it still ends through
            // counter.End, so posted and ended stay matched.
            counted(0);
        }
    }
    // Each job has ended once its handle has been waited on, so the pool is destroyed only after
    // every job.
    for (tmsysthread_job_handle& job : handles) tmsysthread_job::WaitAndRelease(job);
    handles.Destroy();
    tmsysthread_pool::DestroyHandle(pool);
}

// Successful airports are listed first, between rule lines. Failed ones follow between error
// rules, each with its error texts. A closing rule line is written even when results is empty.
void LogExportSummary(const tmlist<tmairport_pd_export_result>& results) {
    bool any_errors = false;
    if (!results.IsEmpty()) {
        LogRules();
        tmsyslog::Info(kChannel, "  %u airports exported\n", results.Count());
        for (const tmairport_pd_export_result& r : results) {
            if (!r.errors.IsEmpty()) {
                any_errors = true;
                continue;
            }
            tmsyslog::Info(
                kChannel,
                "  airport '%s':  input_shapes=(ns=%03u  np=%05u)  ground_mesh=%06u  cust_models=%u  "
                "auto_height=%u  input_folder='%s'  error=%u\n",
                r.name, r.input_shapes, r.input_points, r.ground_mesh_faces, r.custom_models, r.auto_height,
                r.input_folder, r.error);
        }
        LogRules();
    }
    if (any_errors) {
        LogErrorRules();
        for (const tmairport_pd_export_result& r : results) {
            if (r.errors.IsEmpty()) continue;
            tmsyslog::Info(
                kChannel,
                "  ERROR airport '%s':  input_shapes=(ns=%u  np=%u)  ground_mesh=%u  input_folder='%s'  "
                "error=%u\n",
                r.name, r.input_shapes, r.input_points, r.ground_mesh_faces, r.input_folder, r.error);
            for (const tmstring16& text : r.errors) tmsyslog::Info(kChannel, "    ERROR = '%s'\n", text);
        }
        LogErrorRules();
    }
    LogRules();
}

bool ExportAirports(tmlist<tmairport_pd_export_result>& results, const tmfilename& input_folder,
                    const tmfilename& output_folder, const tmfilename& resource_folder,
                    const tmstring8& filter_setting, bool from_scene_folder,
                    const tmairport_pd_config& config, const tmstring8& platform, const tmfilename& bundles,
                    const tmfilename& bundles_flat, const tmfilename& airports_db,
                    const tmfilename& airports_db_flat, bool smooth_lines_and_areas,
                    double triangulate_min_angle, bool fuse_close_ground_mesh_points, bool debug_write,
                    bool debug_write_tgi, bool debug_verbose, uint32_t workers) {
    // Placement files are searched at most kSearchDepth (5) folder levels deep.
    tmlist<tmfilename> paths = tmsysfile::ListFilesRecursive(input_folder, u"*.tap", kSearchDepth);
    for (uint64_t i = 0; i < paths.Count();) {
        if (IsAddendumTap(paths[i])) {
            RemoveSwappingLast(paths, i);
        } else {
            ++i;
        }
    }
    // Airports taken from a scene folder are all exported; the filter applies only to other runs.
    if (!from_scene_folder) FilterAirports(paths, config.airports_filter, filter_setting);
    // The numbers are indexes into paths after the swapping removals, not positions in the
    // listing's order.
    for (uint64_t i = 0; i < paths.Count(); ++i) tmsyslog::Info(kChannel, "airport %u:  '%s'\n", i, paths[i]);

    std::mutex results_lock;
    std::atomic<uint64_t> progress{0};
    std::atomic<uint64_t> failed{0};
    // Each job starts as a copy of base, and only tap_path differs between jobs.
    tmairport_pd_export_job base;
    base.results = &results;
    base.results_lock = &results_lock;
    base.progress = &progress;
    base.failed = &failed;
    base.airport_count = paths.Count();
    base.output_folder = &output_folder;
    base.platform = &platform;
    base.bundles = bundles;
    base.bundles_flat = bundles_flat;
    base.airports_db = airports_db;
    base.from_scene_folder = from_scene_folder;
    base.airports_db_flat = airports_db_flat;
    base.smooth_lines_and_areas = smooth_lines_and_areas;
    base.triangulate_min_angle = triangulate_min_angle;
    base.fuse_close_ground_mesh_points = fuse_close_ground_mesh_points;
    base.resource_folder = resource_folder;
    base.debug_write = debug_write;
    base.debug_write_tgi = debug_write_tgi;
    base.debug_verbose = debug_verbose;

    // The first placement file of each airport name; the main thread alone reads and writes it.
    std::unordered_map<std::string_view, uint64_t> first_of_name;
    tmlist<tmstring8> names;
    names.Reserve(paths.Count());
    // One name per path, in the same order, so names[i] belongs to paths[i]; first_of_name keys on
    // views of these strings.
    for (const tmfilename& path : paths) names.Add(AirportNameOf(path));

    RunExportJobs(paths.Count(), workers, [&](uint64_t i) -> tmsysthread_job::work {
        tmairport_pd_export_job job = base;
        job.tap_path = paths[i];
        // The first path in paths order with a given name wins. With "a/EDDF.tap" before
        // "b/eddf.tap", both named "eddf", the second gets a failed result naming the first.
        const auto [first, fresh] = first_of_name.try_emplace(names[i].View(), i);
        if (!fresh) {
            tmsyslog::Error(kChannel, "(airport '%s' of '%s' is not exported: '%s' has the same name)\n",
                            names[i], paths[i], paths[first->second]);
            tmstring16 text = tmstring16::InitConcat8And16("not exported: '", paths[i].View());
            text.AppendString8("' has the airport name of '");
            text.AppendString16(paths[first->second].View());
            text.AppendString8("'");
            // The failed result is finished here on the calling thread, so it still counts in
            // progress and failed and appears in the summary.
            FinishExportJob(job, MakeFailedExportResult(names[i], paths[i], text));
            return {};
        }
        return [job = std::move(job)](uint64_t) { tmairport_pd_export_job::Run(job); };
    });

    LogExportSummary(results);
    // True only when no result has errors; an input folder with no placement files also gives
    // true.
    return std::none_of(results.begin(), results.end(),
                        [](const tmairport_pd_export_result& r) { return !r.errors.IsEmpty(); });
}
