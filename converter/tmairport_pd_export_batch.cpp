#include "converter/tmairport_pd_export_batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>

#include "converter/tmairport_pd_commit_queue.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_format.h"

namespace {

constexpr tmhashname kExportBatchChannel = "application";
constexpr uint64_t kDefaultQueueCapacity = 256;
// The lines written once per airport by the calling thread.
constexpr tmhashname kListedAirport = "airport %u:  '%s'\n";
constexpr tmhashname kCleanAirport =
    "  airport '%s':  input_shapes=(ns=%03u  np=%05u)  ground_mesh=%06u  cust_models=%u  auto_height=%u  "
    "input_folder='%s'  error=%u\n";
constexpr tmhashname kFailedAirport =
    "  ERROR airport '%s':  input_shapes=(ns=%u  np=%u)  ground_mesh=%u  input_folder='%s'  error=%u\n";
constexpr tmhashname kFailedAirportError = "    ERROR = '%s'\n";
constexpr tmhashname kProblemAirport = "  PROBLEMS airport '%s':  input_folder='%s'  lines=%u";
constexpr tmhashname kProblemAirportPlaces = "  places:  %s";
constexpr tmhashname kCaughtLine = "    LINE = '%s'\n";
constexpr tmhashname kMoreLines = "    and %u more\n";
constexpr tmhashname kOutcome = "  %s:  %u converted%s, %u converted with problems%s, %u failed";
constexpr tmhashname kOutcomeBelowDepth = ", %u below the search depth";
constexpr tmhashname kOutcomeFoldersFailed = ", %s failed";
constexpr tmhashname kOutcomePlaces = "  problems with places:  %s\n";
constexpr tmhashname kUnreadableFolder = "(folder '%s' cannot be read: %s: its %s)\n";
constexpr tmhashname kSeparatorFolder =
    "(folder '%s' is not searched: its name holds '\\', which separates folders here: its %s)\n";
constexpr tmhashname kSeparatorFile =
    "(placement file '%s' is not converted: its name holds '\\', which separates folders here)\n";
constexpr tmhashname kBelowDepth =
    "(folder '%s' lies below the search depth of %u folders: its %s %s not converted)\n";
// The caught lines shown per airport; the rest are counted.
constexpr uint64_t kShownLines = 20;

// Removes element i by moving the last one into its place.
template <class T>
void RemoveSwappingLast(tmlist<T>& list, uint64_t i) {
    if (i + 1 != list.Count()) list[i] = std::move(list.Last());
    list.RemoveAt(list.Count() - 1);
}

// One run of RunExportJobs. Each pool job is a runner: it runs the work it was posted with, then claims
// the next index itself and runs that work, and so on until no index is left, so that an ended work hands
// over to the next one on the same worker without waking the calling thread. There are at most as many
// runners as the limit, and each runs one work at a time. The runners share the calling thread's cores:
// their works run with the runners' share as spare cores, which a runner that ends hands to those still
// working. The calling thread waits here until every runner has ended.
class export_run {
public:
    using make_work_fn = tmfunction<tmsysthread_job::work(uint64_t)>;

    // cores: what the runners share; runners: as many as will be added (at most).
    export_run(uint64_t count, const make_work_fn& make_work, uint64_t cores, uint64_t runners)
        : count_(count), make_work_(make_work), cores_(cores), planned_(runners) {
        ShareCores();
    }

    // The work of the next index that gives one, or an empty work when none is left. Any thread; the
    // works are made one at a time, in index order.
    tmsysthread_job::work Claim() {
        const std::lock_guard lock(claim_mutex_);
        while (next_ < count_) {
            tmsysthread_job::work work = make_work_(next_++);
            if (work) return work;
        }
        return {};
    }

    // The calling thread, before the runner is posted or run.
    void AddRunner() {
        const std::lock_guard lock(end_mutex_);
        ++runners_;
    }

    // The calling thread, after the last runner was added: fewer than planned share the cores when the
    // works ran out first.
    void RunnersAdded() {
        const std::lock_guard lock(end_mutex_);
        planned_ = runners_;
        ShareCores();
    }

    // Runs the first work, then every work Claim gives, with the runner's share of the cores, and signals
    // the end. Any thread.
    void RunRunner(const tmsysthread_job::work& first, uint64_t argument) {
        {
            const tmsysthread_spare_cores share(spare_);
            first(argument);
            for (;;) {
                const tmsysthread_job::work work = Claim();
                if (!work) break;
                work(argument);
            }
        }
        const std::lock_guard lock(end_mutex_);
        ++ended_;
        ShareCores();
        ended_one_.notify_all();
    }

    // The calling thread: blocks until every runner added has ended.
    void WaitForRunners() {
        std::unique_lock lock(end_mutex_);
        ended_one_.wait(lock, [&] { return ended_ == runners_; });
    }

private:
    // The cores shared among the runners still working (under end_mutex_).
    void ShareCores() {
        const uint64_t working = planned_ > ended_ ? planned_ - ended_ : 1;
        spare_.store(tmsysthread_spare_cores::Share(cores_, working), std::memory_order_relaxed);
    }

    const uint64_t count_;
    const make_work_fn& make_work_;
    const uint64_t cores_;
    std::atomic<uint32_t> spare_{0};  // each working runner's spare cores
    std::mutex claim_mutex_;
    uint64_t next_ = 0;  // under claim_mutex_
    std::mutex end_mutex_;
    std::condition_variable ended_one_;
    uint64_t planned_;      // under end_mutex_
    uint64_t runners_ = 0;  // under end_mutex_
    uint64_t ended_ = 0;    // under end_mutex_
};

// The lines of one block (the listing, the summary) on the channel, gathered into log messages of several
// whole lines: a block of thousands of lines then costs one write per message rather than one per line.
// A message is written as soon as the next line would not fit it, the last one by Flush (or the
// destructor), so every line is in the log before the block's code goes on. The text is the same as
// line by line; the lines of one message share its time.
class log_block {
public:
    log_block() { pending_.Reserve(tmsyslog_lines::kMaxLine); }
    ~log_block() { Flush(); }
    log_block(const log_block&) = delete;
    log_block& operator=(const log_block&) = delete;

    template <class... A>
    void Line(tmhashname format, const A&... args) {
        line_.Clear();
        tmsyslog::ConvertMessage(format.View(), tmsyslog::MakeArgs(args...), line_);
        const std::string_view line = line_.View();
        const uint64_t breaks = static_cast<uint64_t>(std::count(line.begin(), line.end(), '\n'));
        // Each line break starts a line, and so may the message itself.
        const uint64_t prefixes = pending_breaks_ + breaks + 1;
        if (pending_.View().size() + line.size() + prefixes * kPrefixBound > tmsyslog_lines::kMaxLine)
            Flush();
        pending_.AppendString8(line);
        pending_breaks_ += breaks;
    }

    void Flush() {
        if (pending_.IsEmpty()) return;
        tmsyslog::Info(kExportBatchChannel, "%s", pending_);
        pending_.Clear();
        pending_breaks_ = 0;
    }

private:
    // A line's prefix (time, channel, blanks up to the column of at most 80) takes fewer than this many
    // characters; a message's output, prefixes included, must stay within the log's line limit.
    static constexpr uint64_t kPrefixBound = 96;

    tmstring8 line_;
    tmstring8 pending_;
    uint64_t pending_breaks_ = 0;  // line breaks in pending_
};

// The summary's rule lines, 92 characters each: plain, and those that open and close its blocks.
constexpr tmhashname kRule =
    "============================================================================================\n";
constexpr tmhashname kErrorRule =
    "= ERRORS ===================================================================================\n";
constexpr tmhashname kProblemRule =
    "= PROBLEMS =================================================================================\n";

// The rule three times.
void LogRules(log_block& block, tmhashname rule) {
    for (int i = 0; i < 3; ++i) block.Line(rule);
}

// The first kShownLines of an airport's caught lines, in the order its problems are shown (file order,
// tm_airport_pd_problem.h), then how many more there are.
void LogCaughtLines(log_block& block, const tmairport_pd_export_result& r) {
    for (uint64_t i = 0; i < r.problems.Count() && i < kShownLines; ++i)
        block.Line(kCaughtLine, ShownProblemLine(r, i));
    if (r.problems.Count() > kShownLines) block.Line(kMoreLines, r.problems.Count() - kShownLines);
}

}  // namespace

bool IsAddendumTap(const tmfilename& path) {
    const uint64_t at = path.FindName("_addendum.tap");
    return at != kTmNotFound && at >= 1;
}

bool AirportsFilterRejects(const tmlist<tmstring8>& filter, tmairport_pd_filter_setting setting,
                           const tmfilename& path) {
    const bool include = setting == tmairport_pd_filter_setting::kInclude;
    if (filter.IsEmpty() || (!include && setting != tmairport_pd_filter_setting::kExclude)) return false;
    const tmstring16 text = path.ToString16();
    bool matches = false;
    for (const tmstring8& entry : filter) {
        if (entry.IsEmpty()) continue;
        const tmstring16 needle = tmstring16::InitFromString8(entry.View());
        if (text.FindNoCase(needle.View()) != kTmNotFound) {
            matches = true;
            break;
        }
    }
    return include ? !matches : matches;
}

uint64_t FilterAirports(tmlist<tmfilename>& paths, const tmlist<tmstring8>& filter,
                        tmairport_pd_filter_setting setting) {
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
    const uint32_t limit = std::max(1u, workers);
    // Room for every runner, so that a post never finds the queue full.
    tmsysthread_pool_handle pool = tmsysthread_pool::Create(
        0, 0, limit, static_cast<uint32_t>(std::max<uint64_t>(kDefaultQueueCapacity, limit + 1ull)), limit);
    // The runners share the calling thread's cores: with a runner on every core, what a work would run
    // beside itself (an image loop, a compression's helper thread) runs on its runner, until runners end
    // for want of work and leave their cores to the others.
    export_run run(count, make_work, uint64_t{1} + GetSpareCores(), std::min<uint64_t>(limit, count));
    tmlist<tmsysthread_job_handle> handles;
    handles.Reserve(limit);
    for (uint32_t i = 0; i < limit; ++i) {
        tmsysthread_job::work made = run.Claim();
        if (!made) break;
        // Shared, so that the copy handed to the pool costs no copy of the closure and the runner can
        // still run here when the pool refuses it.
        const auto first = std::make_shared<const tmsysthread_job::work>(std::move(made));
        const tmsysthread_job::work runner = [first, &run](uint64_t argument) {
            run.RunRunner(*first, argument);
        };
        run.AddRunner();
        tmsysthread_job_handle& job = handles.Add(tmsysthread_job::Create());
        if (!pool ||
            !tmsysthread_pool::Post(pool.get(), tmsysthread_pool::kBackgroundLow, job.get(), runner)) {
            runner(0);
        }
    }
    run.RunnersAdded();
    run.WaitForRunners();
    for (tmsysthread_job_handle& job : handles) tmsysthread_job::WaitAndRelease(job);
    handles.Destroy();
    tmsysthread_pool::DestroyHandle(pool);
}

void tmairport_pd_place_counts::Add(const tmairport_pd_place_counts& other) {
    crossing += other.crossing;
    touch += other.touch;
    short_line += other.short_line;
    out_of_reach += other.out_of_reach;
    left_out += other.left_out;
}

void tmairport_pd_place_counts::Add(const tmairport_pd_export_result& result) {
    for (const tm_airport_pd_problem& problem : result.located_problems) {
        if (problem.places.IsEmpty()) continue;
        const std::string_view kind = problem.kind.View();
        if (kind == kTmProblemCrossing) {
            ++crossing;
        } else if (kind == kTmProblemTouch) {
            ++touch;
        } else if (kind == kTmProblemShortLine) {
            ++short_line;
        } else if (kind == kTmProblemOutOfReach) {
            ++out_of_reach;
        } else if (kind == kTmProblemLeftOut) {
            ++left_out;
        }
    }
}

tmstring8 tmairport_pd_place_counts::Words() const {
    struct part {
        uint64_t count;
        const char* one;
        const char* more;
    };
    const part parts[] = {
        {crossing, "1 ring crosses itself", "%u rings cross themselves"},
        {touch, "1 ring touches itself without crossing", "%u rings touch themselves without crossing"},
        {short_line, "1 line too short", "%u lines too short"},
        {out_of_reach, "1 entry out of reach", "%u entries out of reach"},
        {left_out, "1 entry left out", "%u entries left out"},
    };
    tmstring8 words;
    for (const part& p : parts) {
        if (p.count == 0) continue;
        if (!words.IsEmpty()) words.AppendString8(", ");
        tmsyslog::ConvertMessage(p.count == 1 ? p.one : p.more, tmsyslog::MakeArgs(p.count), words);
    }
    return words;
}

void tmairport_pd_export_counts::Add(const tmairport_pd_export_counts& other) {
    converted += other.converted;
    with_problems += other.with_problems;
    failed += other.failed;
    below_depth += other.below_depth;
    folders_failed += other.folders_failed;
    up_to_date += other.up_to_date;
    up_to_date_with_problems += other.up_to_date_with_problems;
    places.Add(other.places);
}

tmstring8 UpToDateText(uint64_t count) {
    if (count == 0) return {};
    tmstring8 text = tmstring8::InitFromCString(" (");
    text.AppendString8(tmstring8::InitFromUint64(count).View());
    text.AppendString8(" up to date)");
    return text;
}

void LogExportSummary(const tmlist<tmairport_pd_export_result>& results, tmairport_pd_export_counts* counts) {
    log_block block;
    uint64_t failed = 0;
    uint64_t with_problems = 0;
    uint64_t up_to_date = 0;
    uint64_t up_to_date_with_problems = 0;
    tmairport_pd_place_counts places;
    for (const tmairport_pd_export_result& r : results) {
        if (r.Failed()) {
            ++failed;
        } else if (!r.problems.IsEmpty()) {
            ++with_problems;
            if (r.up_to_date) ++up_to_date_with_problems;
        } else if (r.up_to_date) {
            ++up_to_date;
        }
        places.Add(r);
    }
    tmairport_pd_export_counts own;
    tmairport_pd_export_counts& total = counts ? *counts : own;
    total.places.Add(places);
    total.converted += results.Count() - failed - with_problems;
    total.with_problems += with_problems;
    total.failed += failed;
    total.up_to_date += up_to_date;
    total.up_to_date_with_problems += up_to_date_with_problems;
    if (!results.IsEmpty()) {
        LogRules(block, kRule);
        block.Line("  %s exported\n", TmCounted(results.Count(), "airport", "airports"));
        for (const tmairport_pd_export_result& r : results) {
            if (r.Failed()) continue;
            block.Line(kCleanAirport, r.name, r.input_shapes, r.input_points, r.ground_mesh_faces,
                       r.custom_models, r.auto_height, r.input_folder, r.Failed());
        }
        LogRules(block, kRule);
    }
    if (failed > 0) {
        LogRules(block, kErrorRule);
        for (const tmairport_pd_export_result& r : results) {
            if (!r.Failed()) continue;
            block.Line(kFailedAirport, r.name, r.input_shapes, r.input_points, r.ground_mesh_faces,
                       r.input_folder, r.Failed());
            for (const tmstring16& text : r.errors) block.Line(kFailedAirportError, text);
            LogCaughtLines(block, r);
        }
        LogRules(block, kErrorRule);
    }
    if (with_problems > 0) {
        LogRules(block, kProblemRule);
        for (const tmairport_pd_export_result& r : results) {
            if (r.Failed() || r.problems.IsEmpty()) continue;
            block.Line(kProblemAirport, r.name, r.input_folder, r.problems.Count());
            tmairport_pd_place_counts own_places;
            own_places.Add(r);
            if (own_places.Total() > 0) block.Line(kProblemAirportPlaces, own_places.Words());
            block.Line("\n");
            LogCaughtLines(block, r);
        }
        LogRules(block, kProblemRule);
    }
    LogRules(block, kRule);
    block.Line(kOutcome, TmCounted(total.Airports(), "airport", "airports"), total.converted,
               UpToDateText(total.up_to_date), total.with_problems,
               UpToDateText(total.up_to_date_with_problems), total.failed);
    if (total.below_depth > 0) block.Line(kOutcomeBelowDepth, total.below_depth);
    if (total.folders_failed > 0)
        block.Line(kOutcomeFoldersFailed, TmCounted(total.folders_failed, "folder", "folders"));
    block.Line("\n");
    if (total.places.Total() > 0) block.Line(kOutcomePlaces, total.places.Words());
}

uint64_t LogUnlistedFolders(const tmsysfile_listing_report& report, const char* left_out) {
    uint64_t failed = 0;
    for (const tmsysfile_listing_report::unreadable_folder& unreadable : report.unreadable) {
        tmsyslog::Error(kExportBatchChannel, kUnreadableFolder, unreadable.folder,
                        tmsysfile::ErrorText(unreadable.error), left_out);
        ++failed;
    }
    for (const tmsysfile_listing_report::separator_name& entry : report.separator_names) {
        if (!entry.is_folder) continue;
        tmsyslog::Error(kExportBatchChannel, kSeparatorFolder, entry.folder.ConcatFilename(entry.name),
                        left_out);
        ++failed;
    }
    return failed;
}

tmlist<uint64_t> ExportStartOrder(const tmlist<tmfilename>& paths) {
    tmlist<int64_t> sizes;
    sizes.Reserve(paths.Count());
    tmlist<uint64_t> order;
    order.Reserve(paths.Count());
    for (uint64_t i = 0; i < paths.Count(); ++i) {
        sizes.Add(tmsysfile::GetFileSize(paths[i]));
        order.Add(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) { return sizes[a] > sizes[b]; });
    return order;
}

uint64_t tmairport_pd_name_register::AddFolders(const tmairport_pd_export_settings& settings) {
    tmlist<tmfilename> folders = settings.ExportFolders();
    for (tmfilename& folder : folders) folder = tmsysfile::ResolveFolder(folder);
    folder_sets_.Add(std::move(folders));
    return folder_sets_.Count() - 1;
}

bool tmairport_pd_name_register::Share(uint64_t a, uint64_t b) const {
    if (a == b) return true;
    const tmlist<tmfilename>& set_b = folder_sets_[b];
    return std::any_of(folder_sets_[a].begin(), folder_sets_[a].end(), [&](const tmfilename& folder) {
        return std::find(set_b.begin(), set_b.end(), folder) != set_b.end();
    });
}

tmfilename tmairport_pd_name_register::Claim(const tmstring8& name, const tmfilename& tap_path,
                                             uint64_t folders) {
    const tmfilename key = tmsysfile::FoldedName(tmstring16::InitFromUtf8(name.View()).View());
    tmlist<claim>& same_name = claims_[std::u16string(key.View())];
    for (const claim& earlier : same_name) {
        if (Share(earlier.folders, folders)) return earlier.tap_path;
    }
    same_name.Add({tap_path, folders});
    return {};
}

tmairport_pd_pair_listing ListPairAirports(const tmfilename& input_folder,
                                           const tmairport_pd_export_settings& settings) {
    tmairport_pd_pair_listing listing;
    tmsysfile_listing_report& report = listing.report;
    tmlist<tmfilename>& paths = listing.paths;
    paths = tmsysfile::ListFilesRecursive(input_folder, u"*.tap", kTmPlacementSearchDepth, &report);
    // What the listing left out counts as the listed files do: addendum files and filtered ones aside.
    const auto left_out = [&](const tmfilename& path) {
        return IsAddendumTap(path) ||
               AirportsFilterRejects(settings.airports_filter, settings.filter_setting, path);
    };
    for (tmsysfile_listing_report::deeper_folder& deeper : report.below_depth)
        deeper.files.RemoveIf(left_out);
    report.below_depth.RemoveIf(
        [](const tmsysfile_listing_report::deeper_folder& deeper) { return deeper.files.IsEmpty(); });
    report.separator_names.RemoveIf([&](const tmsysfile_listing_report::separator_name& entry) {
        return !entry.is_folder && left_out(entry.folder.ConcatFilename(entry.name));
    });
    for (uint64_t i = 0; i < paths.Count();) {
        if (IsAddendumTap(paths[i])) {
            RemoveSwappingLast(paths, i);
        } else {
            ++i;
        }
    }
    FilterAirports(paths, settings.airports_filter, settings.filter_setting);
    return listing;
}

bool ExportAirports(tmlist<tmairport_pd_export_result>& results, const tmairport_pd_pair_listing& listing,
                    const tmairport_pd_export_settings& settings, uint32_t workers,
                    tmairport_pd_name_register* names, tmairport_pd_export_counts* counts,
                    const tmairport_pd_run_journals* journals) {
    const tmlist<tmfilename>& paths = listing.paths;
    const tmsysfile_listing_report& report = listing.report;
    {
        log_block lines;
        for (uint64_t i = 0; i < paths.Count(); ++i) lines.Line(kListedAirport, i, paths[i]);
    }
    tmairport_pd_export_counts own_counts;
    tmairport_pd_export_counts& pair_counts = counts ? *counts : own_counts;
    const uint64_t folders_failed = LogUnlistedFolders(report, "placement files are not converted");
    pair_counts.folders_failed += folders_failed;
    for (const tmsysfile_listing_report::deeper_folder& deeper : report.below_depth) {
        const uint64_t files = deeper.files.Count();
        tmsyslog::Warning(kExportBatchChannel, kBelowDepth, deeper.folder, kTmPlacementSearchDepth,
                          TmCounted(files, "placement file", "placement files"), files == 1 ? "is" : "are");
        pair_counts.below_depth += deeper.files.Count();
    }
    for (const tmsysfile_listing_report::separator_name& entry : report.separator_names) {
        if (!entry.is_folder)
            tmsyslog::Error(kExportBatchChannel, kSeparatorFile, entry.folder.ConcatFilename(entry.name));
    }

    // Each placement file claims its airport's name in list order, whatever order the jobs start in; a
    // file whose name is taken already (in this pair or by an earlier pair writing to a shared folder)
    // keeps the path of the one that took it.
    tmairport_pd_name_register own_names;
    tmairport_pd_name_register& run_names = names ? *names : own_names;
    const uint64_t folders = run_names.AddFolders(settings);
    tmlist<tmstring8> airport_names;
    airport_names.Reserve(paths.Count());
    tmlist<tmfilename> taken_by;
    taken_by.Reserve(paths.Count());
    for (const tmfilename& path : paths) {
        const tmstring8& name = airport_names.Add(AirportNameOf(path));
        taken_by.Add(run_names.Claim(name, path, folders));
    }

    // Every placement file leaves its result in its own slot, so the list comes out in list order.
    const uint64_t first_slot = results.Count();
    results.Resize(first_slot + paths.Count());
    // The commits wait on the disk on threads of their own, while the workers go on converting.
    tmairport_pd_commit_queue commits(workers);
    tmairport_pd_export_run run{settings, results, paths.Count(), journals, &commits};
    const auto job_of = [&run, &paths, first_slot](uint64_t i) {
        return tmairport_pd_export_job{&run, paths[i], first_slot + i};
    };

    const tmlist<uint64_t> order = ExportStartOrder(paths);
    RunExportJobs(paths.Count(), workers, [&](uint64_t k) -> tmsysthread_job::work {
        const uint64_t i = order[k];
        if (!taken_by[i].IsEmpty()) {
            tmsyslog::Error(kExportBatchChannel,
                            "(airport '%s' of '%s' is not exported: '%s' has the same name)\n",
                            airport_names[i], paths[i], taken_by[i]);
            tmstring16 text = tmstring16::InitConcat8And16("not exported: '", paths[i].View());
            text.AppendString8("' has the airport name of '");
            text.AppendString16(taken_by[i].View());
            text.AppendString8("'");
            FinishExportJob(job_of(i), MakeFailedExportResult(airport_names[i], paths[i], text));
            return {};
        }
        // The job's closure is made by the worker that runs it; run and paths stay unchanged for the run.
        return [&job_of, i](uint64_t) { tmairport_pd_export_job::Run(job_of(i)); };
    });

    commits.Drain();

    // Placement files whose names hold '\\': found, not converted, each a failed airport.
    for (const tmsysfile_listing_report::separator_name& entry : report.separator_names) {
        if (entry.is_folder) continue;
        const tmfilename path = entry.folder.ConcatFilename(entry.name);
        tmfilename stem = entry.name;
        const uint64_t dot = stem.FindLastChar(u'.');
        if (dot != kTmNotFound && dot > 0) stem.Truncate(dot);
        tmairport_pd_export_result& result = results.Add(tmairport_pd_export_result{});
        result.name = stem.ToUtf8();
        result.name.ToLowerAscii();
        result.input_folder = entry.folder;
        result.errors.Add(
            tmstring16::InitConcat8And16("not converted: its name holds '\\', which separates "
                                         "folders here: '",
                                         path.View()));
        result.errors[0].AppendString8("'");
    }

    LogExportSummary(results, &pair_counts);
    return folders_failed == 0 &&
           std::none_of(results.begin(), results.end(),
                        [](const tmairport_pd_export_result& r) { return r.Failed(); });
}
