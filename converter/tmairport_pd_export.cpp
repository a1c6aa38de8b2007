#include "converter/tmairport_pd_export.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

#include "converter/tmairport_pd_bundle.h"
#include "converter/tmairport_pd_commit_queue.h"
#include "converter/tmairport_pd_export_files.h"
#include "converter/tmairport_pd_record.h"
#include "converter/tmairport_pd_run_journals.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_problems.h"
#include "storage/tmdigest.h"
#include "storage/tmsysfile_folder.h"
#include "storage/tmsysfile_read_log.h"
#include "storage/tmsysfile_stat_cache.h"
#include "storage/tmsysfile_write_group.h"

namespace {

constexpr tmhashname kExportChannel = "application";

tmstring16 Text16(std::string_view a, std::u16string_view b = {}, std::string_view c = {}) {
    tmstring16 text = tmstring16::InitConcat8And16(a, b);
    text.AppendString8(c);
    return text;
}

}  // namespace

void tmairport_pd_export_job::Run(const tmairport_pd_export_job& job) {
    ExportAirport(job);
}

tmstring8 AirportNameOf(const tmfilename& tap_path) {
    tmstring8 name = tap_path.GetFileStem().ToUtf8();
    name.ToLowerAscii();
    return name;
}

tmstring8 AirportCountryOf(const tmfilename& tap_path) {
    tmstring8 folder = tap_path.GetFolder().ToUtf8();
    if (folder.EndsWithName("/")) folder.DropLast(1);
    const uint64_t at = folder.FindLast("country_");
    if (at == kTmNotFound || at == 0) return {};
    tmstring8 country = folder.Tail(at + 8);
    const uint64_t slash = country.FindChar('/', 1);
    if (slash != kTmNotFound) country.Truncate(slash);
    return country;
}

tmstring8 ShownProblemLine(const tmairport_pd_export_result& result, uint64_t i) {
    if (result.located_problems.Count() == result.problems.Count())
        return ProblemLine(result.name.View(), result.located_problems[i]);
    return result.problems[i];
}

bool AirportFolderOf(const tmfilename& output_folder, const tmstring8& country, const tmstring8& name,
                     tmfilename& folder, bool report) {
    const tmstring16 name16 = tmstring16::InitFromUtf8(name.View());
    if (const char* reason = tmsysfile::UnsafeNameReason(name16.View())) {
        if (report) {
            tmsyslog::Error(kExportChannel, "(airport name '%s' cannot name a folder in '%s': %s)\n", name,
                            output_folder, reason);
        }
        return false;
    }
    tmfilename base = output_folder;
    if (!country.IsEmpty()) {
        const tmstring16 country16 = tmstring16::InitFromUtf8(country.View());
        if (const char* reason = tmsysfile::UnsafeNameReason(country16.View())) {
            if (report) {
                tmsyslog::Warning(kExportChannel,
                                  "country '%s' of airport '%s' cannot name a folder (%s): left out\n",
                                  country, name, reason);
            }
        } else if (tmsysfile::JoinSafe(output_folder, country16.View(), base)) {
            base.AppendChar(u'/');
        } else {
            base = output_folder;
        }
    }
    if (!tmsysfile::JoinSafe(base, name16.View(), folder)) return false;
    folder.AppendChar(u'/');
    return true;
}

bool CreateAirportFolder(const tmfilename& output_folder, const tmfilename& folder,
                         tmsysfile_write_group& group) {
    // The folder is output_folder followed by one or two levels, each ending with "/". Another airport of
    // the country that fails may remove the country level it created between the two levels made here: the
    // levels are then made again.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        bool created = true;
        tmfilename level;
        for (uint64_t end = output_folder.Length(); created && end < folder.Length(); ++end) {
            if (folder[end] != u'/' || end == 0) continue;
            level = folder.Left(end + 1);
            created = group.CreateFolder(level);
        }
        if (created) return true;
        if (tmsysfile::LastError() != ENOENT || attempt == kAttempts) {
            tmsyslog::Error(kExportChannel, "(cannot create the airport folder '%s': %s)\n", level,
                            tmsysfile::LastErrorText());
            return false;
        }
    }
}

tmfilename AirportFilePath(const tmfilename& folder, const tmstring8& name, std::string_view suffix) {
    tmfilename path = folder;
    path.AppendString16(tmstring16::InitFromUtf8(name.View()));
    path.AppendString8(suffix);
    return path;
}

void AddFileError(tmairport_pd_export_result& result, std::string_view what, const tmfilename& path,
                  std::string_view how) {
    tmstring16 text = Text16(what, u" '");
    text.AppendString16(path.View());
    text.AppendString8("' ");
    text.AppendString8(how);
    result.errors.Add(std::move(text));
}

void ReportFileNotWritten(tmairport_pd_export_result& result, std::string_view what, const tmfilename& path,
                          const tmstring8& airport) {
    if (tmsysfile::LastError() != 0) {
        tmsyslog::Error(kExportChannel, "(%s '%s' of airport '%s' cannot be written: %s)\n", what, path,
                        airport, tmsysfile::LastErrorText());
    } else {
        tmsyslog::Error(kExportChannel, "(%s '%s' of airport '%s' cannot be written)\n", what, path, airport);
    }
    AddFileError(result, what, path, "not written");
}

tmairport_pd_export_result MakeFailedExportResult(const tmstring8& name, const tmfilename& tap_path,
                                                  const tmstring16& text) {
    tmairport_pd_export_result result;
    result.name = name;
    result.input_folder = tap_path.GetFolder();
    result.errors.Add(text);
    return result;
}

void FinishExportJob(const tmairport_pd_export_job& job, const tmairport_pd_export_result& result,
                     std::optional<uint64_t> bundle_files) {
    uint64_t finished = 0;
    uint64_t failed = 0;
    tmairport_pd_export_run& run = *job.run;
    {
        const std::lock_guard lock(run.results_lock);
        run.results[job.slot] = result;
        finished = run.progress.fetch_add(1) + 1;
        failed = result.Failed() ? run.failed.fetch_add(1) + 1 : run.failed.load();
    }
    if (result.up_to_date) {
        tmsyslog::Info(kExportChannel, "airport %u/%u:  name='%s'  up to date\n", finished, run.airport_count,
                       result.name);
        return;
    }
    if (bundle_files) {
        tmsyslog::Info(kExportChannel,
                       "airport %u/%u:  name='%s'  files=%u  custom_models=%u  geometries=%u  patches=%u  "
                       "faces=%u\n",
                       finished, run.airport_count, result.name, *bundle_files, result.custom_models,
                       result.geometries, result.patches, result.faces);
        return;
    }
    tmsyslog::Info(kExportChannel, "airport %u/%u:  name='%s'  errors=%u  failed_so_far=%u\n", finished,
                   run.airport_count, result.name, result.errors.Count(), failed);
}

namespace {

// The result an airport found up to date gets: what its record keeps of the conversion that wrote it.
tmairport_pd_export_result UpToDateResult(const tmairport_pd_record& record, const tmstring8& name,
                                          const tmfilename& tap_path) {
    tmairport_pd_export_result result;
    result.name = name;
    result.input_folder = tap_path.GetFolder();
    result.input_shapes = record.input_shapes;
    result.input_points = record.input_points;
    result.ground_mesh_faces = record.ground_mesh_faces;
    result.custom_models = record.custom_models;
    result.geometries = record.geometries;
    result.patches = record.patches;
    result.faces = record.faces;
    result.auto_height = record.auto_height;
    result.problems = record.problems;
    result.located_problems = record.located_problems;
    result.icao = record.icao;
    result.drawing = record.drawing;
    result.up_to_date = true;
    return result;
}

// The problem lines of an airport found up to date, again on the log (and so on standard error), each marked
// as its earlier conversion's, as a compiler cache repeats the warnings of a compile it does not run again.
void RepeatProblemLines(const tmairport_pd_export_result& result) {
    const auto repeat = [](const tmstring8& line) {
        tmsyslog_level level;
        const tmstring8 rest = tmstring8::FromView(tmsyslog_capture::MessageOf(line.View(), level));
        if (level == tmsyslog_level::kWarning) {
            tmsyslog::Warning(kExportChannel, "(earlier conversion) %s\n", rest);
        } else {
            tmsyslog::Error(kExportChannel, "(earlier conversion) %s\n", rest);
        }
    };
    for (uint64_t i = 0; i < result.problems.Count(); ++i) repeat(ShownProblemLine(result, i));
}

// True when path lies in folder (which ends with "/") or is one of the files.
bool IsOutput(const tmfilename& path, const tmfilename& folder, const tmlist<tmfilename>& files) {
    return path.View().starts_with(folder.View()) ||
           std::find(files.begin(), files.end(), path) != files.end();
}

// A file a conversion writes, with its content's digest, for the stat cache once it is in place.
struct written_file {
    tmfilename target;
    tmdigest digest;
};

// The new conversion record of a converted airport: what it read (reads, without its own outputs, and what
// the textures it kept were made from), its textures, every file staged in group (as the group will
// commit it, each also in written) and every file kept as it is (kept: names in the airport folder, judged
// by the check's stat cache), its problem lines and counts; what it read goes to the check's stat cache.
// False, with an error line, when an output cannot be read back.
bool MakeAirportRecord(const tmairport_pd_record_identity& identity, const tmairport_pd_record_roots& roots,
                       const tmsysfile_read_log& reads, const tmairport_pd_texture_sources& textures,
                       const tmsysfile_write_group& group, const tmairport_pd_output_files& kept,
                       const tmairport_pd_export_result& result, std::optional<uint64_t> bundled,
                       tmsysfile_read_check& check, tmairport_pd_record& record,
                       tmlist<written_file>& written) {
    record.program = identity.program;
    record.settings = identity.settings;
    tmlist<tmfilename> outputs;
    bool read_back = true;
    const auto add_output = [&](const tmfilename& target, const tmdigest& digest, uint64_t size) {
        record.outputs.Add({RecordOutputPath(target, roots), size, digest.ToText()});
    };
    group.ForEachStaged([&](const tmfilename& target, const tmfilename& temporary) {
        outputs.Add(target);
        tmdigest digest;
        uint64_t size = 0;
        if (const tmsysfile_content* known = group.StagedContent(target)) {
            // The group took the content's digest as it was written.
            digest = known->digest;
            size = static_cast<uint64_t>(known->stat.size);
        } else if (!TmDigestFile(temporary, digest, &size)) {
            read_back = false;
            return;
        }
        add_output(target, digest, size);
        written.Add({target, digest});
    });
    for (const tmstring8& name : kept.names) {
        const tmfilename path = roots.airport_folder.ConcatFilename(tmfilename::InitFromUtf8(name.View()));
        if (std::find(outputs.begin(), outputs.end(), path) != outputs.end()) continue;
        outputs.Add(path);
        tmdigest digest;
        int64_t size = 0;
        if (!check.Cache().ContentOf(path, digest, size)) {
            read_back = false;
            continue;
        }
        add_output(path, digest, static_cast<uint64_t>(size));
    }
    if (!read_back) {
        tmsyslog::Error(kExportChannel,
                        "(files of airport '%s' cannot be read back for its conversion record: %s)\n",
                        result.name, tmsysfile::LastErrorText());
        return false;
    }
    std::sort(record.outputs.begin(), record.outputs.end(),
              [](const tmairport_pd_record_output& a, const tmairport_pd_record_output& b) {
                  return a.path.View() < b.path.View();
              });
    // What was read now (the stat cache learns the stat data of each file read whole), then what the kept
    // textures were made from and was not read again.
    tmlist<tmsysfile_read> read_now = reads.Take();
    read_now.RemoveIf(
        [&](const tmsysfile_read& read) { return IsOutput(read.path, roots.airport_folder, outputs); });
    for (const tmsysfile_read& read : read_now) {
        if (read.what == tmsysfile_read::kind::kFile && read.digest_known)
            check.Cache().Note(read.path, {read.stat, read.digest, read.read_ns});
    }
    for (tmairport_pd_record_read& stored : RecordReads(read_now.Span(), roots))
        record.inputs.Add(std::move(stored));
    for (const tmairport_pd_record_texture& texture : textures.made) {
        for (const tmairport_pd_record_read& stored : texture.reads) record.inputs.Add(stored);
    }
    // One entry per thing: the first (what was read now, where a kept texture's source was read again).
    SortRecordReads(record.inputs);
    record.textures = textures.made;
    record.input_shapes = result.input_shapes;
    record.input_points = result.input_points;
    record.ground_mesh_faces = result.ground_mesh_faces;
    record.custom_models = result.custom_models;
    record.geometries = result.geometries;
    record.patches = result.patches;
    record.faces = result.faces;
    record.auto_height = result.auto_height;
    record.bundled = bundled.has_value();
    record.bundle_files = bundled.value_or(0);
    return true;
}

// The kept journal that binds a file the airport writes: in its folder, its bundles and the .wad beside
// each, its database copies; null when none does.
const tmairport_pd_kept_journal* BindingOf(const tmairport_pd_run_journals& journals,
                                           const tmairport_pd_export_settings& settings,
                                           const tmfilename& airport_folder, const tmstring8& name) {
    if (journals.kept.IsEmpty()) return nullptr;
    if (const tmairport_pd_kept_journal* kept = journals.BindingFolder(airport_folder)) return kept;
    if (!settings.BundleStep()) return nullptr;
    for (const tmfilename* folder : {&settings.bundles, &settings.bundles_flat}) {
        if (folder->IsEmpty()) continue;
        for (const char* extension : {".tbf", ".wad"}) {
            if (const tmairport_pd_kept_journal* kept =
                    journals.Binding(AirportFilePath(*folder, name, extension)))
                return kept;
        }
    }
    for (const tmfilename* folder : {&settings.airports_db, &settings.airports_db_flat}) {
        if (folder->IsEmpty()) continue;
        if (const tmairport_pd_kept_journal* kept = journals.Binding(AirportFilePath(*folder, name, ".wad")))
            return kept;
    }
    return nullptr;
}

// What becomes of an earlier conversion's output that this one no longer writes.
enum class no_longer_written : uint8_t {
    kRemoved,  // it goes with the commit
    kNotOurs,  // no file of the airport's, or one another airport may have written since: left alone
    kChanged,  // a file of the airport's folder that holds something else now (a user's): kept, with a line
};

// What becomes of an earlier conversion's output at path (previous, its entry in that conversion's record:
// outside input). A file directly in the airport folder (not the record, nor a file of the file layer's own)
// goes only while it is a regular file there (no link) that holds what previous says was written; its
// bundle or database copy ("<name>.tbf", "<name>.wad") in a bundle or database folder of the run, which the
// run holds, goes under the same condition. Those folders are shared: another airport of the name, of a pair
// that shares no folder with this one now, may have written its own file of that name there in this run,
// which stays.
no_longer_written NoLongerWritten(const tmfilename& path, const tmstring8& name,
                                  const tmfilename& record_path, const tmairport_pd_record_output& previous,
                                  const tmairport_pd_record_roots& roots,
                                  const tmairport_pd_export_settings& settings, tmsysfile_read_check& check) {
    const tmfilename lexical = tmsysfile::LexicalPath(path);
    const tmfilename folder = lexical.GetFolder();
    const tmstring8 file = lexical.GetFileName().ToUtf8();
    if (file.IsEmpty() || file.StartsWith(".tm-")) return no_longer_written::kNotOurs;
    if (folder == tmsysfile::LexicalPath(roots.airport_folder)) {
        if (lexical == tmsysfile::LexicalPath(record_path)) return no_longer_written::kNotOurs;
        tmsysfile_folder airport;
        if (!airport.Open(roots.airport_folder)) return no_longer_written::kNotOurs;
        const tmsysfile_folder::kind kind = airport.KindOf(lexical.GetFileName());
        if (kind == tmsysfile_folder::kMissing) return no_longer_written::kNotOurs;
        return kind == tmsysfile_folder::kFile && RecordOutputAsWritten(previous, path, check)
                   ? no_longer_written::kRemoved
                   : no_longer_written::kChanged;
    }
    const tmlist<tmfilename> folders =
        settings.run_bundle_folders.IsEmpty() ? settings.ExportFolders() : settings.run_bundle_folders;
    const bool held = std::any_of(folders.begin(), folders.end(),
                                  [&](const tmfilename& f) { return tmsysfile::LexicalPath(f) == folder; });
    if (!held) return no_longer_written::kNotOurs;
    for (const char* suffix : {".tbf", ".wad"}) {
        tmstring8 own = name;
        own.AppendString8(suffix);
        if (file.Equals(own.View()))
            return RecordOutputAsWritten(previous, path, check) ? no_longer_written::kRemoved
                                                                : no_longer_written::kNotOurs;
    }
    return no_longer_written::kNotOurs;
}

// An airport whose files are staged in their group, waiting for the commit.
struct staged_airport {
    tmairport_pd_export_job job;
    tmstring8 name;
    tmlist<tmstring8> early_problems;  // its lines up to its conversion record, which holds them
    tmfilename airport_folder;
    tmairport_pd_export_result result;
    std::optional<uint64_t> bundled;
    tmlist<tm_airport_pd_problem> told;  // what its conversion told with file lines, elements and places
    // Lines that tell a failed load again: the row of the loader's line stands for them (FoldRepeats).
    tmlist<tmstring8> repeats;
    // Lines that count problems not logged one by one (their messages): the rows of those problems stand
    // for them (LocateAirportLines).
    tmlist<tmstring8> count_lines;
    bool files_staged = false;  // its files were written into the group (which holds them when none failed)
    std::unique_ptr<tmsysfile_write_group> group;
    // The files the group writes, with their contents' digests, and when these were taken (before the
    // commit): the stat cache learns them once they are in place.
    tmlist<written_file> written;
    int64_t digested_ns = 0;
};

// The airport's lines (as the capture keeps them) each as a problem (LocateProblemLines), but those that
// count problems not logged one by one: those problems are rows of their own.
tmlist<tm_airport_pd_problem> LocateAirportLines(const tmlist<tmstring8>& lines,
                                                 const staged_airport& staged) {
    if (staged.count_lines.IsEmpty())
        return LocateProblemLines(lines.Span(), staged.told.Span(), staged.name.View());
    std::vector<tmstring8> counts;
    for (const tmstring8& message : staged.count_lines) {
        counts.push_back(tmsyslog_capture::LineOf(tmsyslog_level::kError, message.View()));
        counts.push_back(tmsyslog_capture::LineOf(tmsyslog_level::kWarning, message.View()));
    }
    tmlist<tmstring8> rows;
    for (const tmstring8& line : lines) {
        const bool count = std::any_of(counts.begin(), counts.end(),
                                       [&](const tmstring8& c) { return c.View() == line.View(); });
        if (!count) rows.Add(line);
    }
    return LocateProblemLines(rows.Span(), staged.told.Span(), staged.name.View());
}

// Everything of ExportAirport up to the commit: the airport's result (bundled set to the bundle's file count
// when the bundle step ran) and, when every file was staged, the group that holds them in staged.group (null
// when the airport failed before or was found up to date). capture: the airport's, whose lines so far go
// into its conversion record and then to staged.early_problems.
tmairport_pd_export_result StageAirport(const tmairport_pd_export_job& job, const tmstring8& name,
                                        staged_airport& staged, tmsyslog_capture& capture) {
    const tmairport_pd_export_settings& settings = job.run->settings;
    tmfilename& airport_folder = staged.airport_folder;
    if (!AirportFolderOf(settings.output_folder, AirportCountryOf(job.tap_path), name, airport_folder)) {
        return MakeFailedExportResult(
            name, job.tap_path,
            Text16("airport name '", tmstring16::InitFromUtf8(name.View()).View(), "' cannot name a folder"));
    }

    // A level of the airport folder that is a link another user made (in a shared output folder) leads where
    // that user chose: nothing of the airport is read or written through it.
    for (uint64_t end = settings.output_folder.Length(); end < airport_folder.Length(); ++end) {
        if (airport_folder[end] != u'/' || end == 0) continue;
        const tmfilename level = airport_folder.Left(end + 1);
        uint64_t owner = 0;
        if (!tmsysfile::IsLinkOfAnotherUser(level, &owner)) continue;
        tmsyslog::Error(kExportChannel,
                        "(airport '%s' is not converted: its folder '%s' is a symbolic link of another user "
                        "(user id %u), which this run does not write through)\n",
                        name, level, owner);
        return MakeFailedExportResult(
            name, job.tap_path,
            Text16("airport folder '", level.View(), "' is a symbolic link of another user: not written"));
    }

    // A journal of an ended run's commit that stays binds every file it names: while one names a file the
    // airport writes (in its folder, its bundles, its database copies), nothing of the airport is written.
    const tmairport_pd_run_journals* journals = job.run->journals;
    if (const tmairport_pd_kept_journal* kept =
            journals ? BindingOf(*journals, settings, airport_folder, name) : nullptr) {
        tmsyslog::Error(kExportChannel, "(airport '%s' is not converted: %s)\n", name, kept->Why());
        tmstring16 error = tmstring16::InitFromCString("not converted: ");
        error.AppendString16(kept->WhyInDetail().View());
        return MakeFailedExportResult(name, job.tap_path, error);
    }
    // What killed runs left in its folder goes, up to date or not (the journals' files stay).
    if (!journals || !journals->unreadable) {
        tmsysfile::RemoveStaleTemporaries(
            airport_folder, journals ? journals->kept_files.Span() : std::span<const tmsysfile_identity>());
    }

    // An airport whose record still describes it is not converted again. A record is judged by the program
    // and settings of this run, and by the files its paths name from the placement file's folder now.
    const tmfilename record_path = AirportRecordPath(airport_folder, name);
    tmairport_pd_record previous;
    tmstring8 damage;
    const tmairport_pd_record_load load = LoadAirportRecord(record_path, previous, &damage);
    const bool has_record = load == tmairport_pd_record_load::kLoaded;
    const tmairport_pd_record_roots roots{
        job.tap_path.GetFolder(), settings.resource_folder, airport_folder, {}};
    const tmairport_pd_record_identity identity{settings.program_build,
                                                RecordedSettings(settings, airport_folder)};
    if (!settings.convert_all) {
        if (has_record) {
            const tmstring8 why = RecordMismatch(previous, identity, roots, job.run->check);
            if (why.IsEmpty()) {
                tmairport_pd_export_result result = UpToDateResult(previous, name, job.tap_path);
                RepeatProblemLines(result);
                return result;
            }
            tmsyslog::Info(kExportChannel, "(airport '%s' is converted again: %s)\n", name, why);
        } else if (load == tmairport_pd_record_load::kDamaged) {
            tmsyslog::Info(kExportChannel,
                           "(airport '%s' is converted again: its conversion record '%s' %s)\n", name,
                           record_path, damage);
        }
    }

    // Everything the conversion and the export read is noted, for the new record.
    const tmsysfile_read_log reads;
    // A texture is kept only by a record of this very program, and never when every airport is converted.
    const bool textures_judged =
        has_record && !settings.convert_all && previous.program.Equals(identity.program.View());
    tmairport_pd_texture_sources textures{textures_judged ? &previous : nullptr, roots, &job.run->check, {}};
    tmairport_pd_convert_state state;
    tmairport_pd_scene scene;
    if (!ConvertAirport(state, tmstring16::InitFromUtf8(name.View()), job.tap_path, settings.convert,
                        settings.resource_folder, scene)) {
        tmsyslog::Error(kExportChannel, "BUMMER -> airport_name '%s'\n", name);
        // The loader's line, placed in its file, is the failure's one row; the lines that repeat it are not.
        staged.told = state.placed_lines;
        staged.repeats = std::move(state.load_failure_repeats);
        staged.repeats.Add(ProblemText("BUMMER -> airport_name '%s'\n", name));
        tmstring16 error = Text16("error loading tap '", job.tap_path.View(), "': ");
        error.AppendString16(tmstring16::InitFromUtf8(state.load_failure.View()).View());
        return MakeFailedExportResult(name, job.tap_path, error);
    }
    // What the conversion told with places goes with every result from here on, failed or not, drawn on
    // the airport as converted; each problem line becomes a problem when all of them are in (ExportAirport).
    const tmstring8 icao = tmstring8::FromView(state.airport.icao.View());
    const tmstring8 addendum =
        state.addendum_path.IsEmpty() ? tmstring8() : state.addendum_path.GetFileName().ToUtf8();
    tmairport_pd_problems_drawing drawing = MakeProblemsDrawing(
        state.airport, state.problems.Span(), &state.origins, addendum.View(), &state.reference_point);
    // Taken from the state, which needs them no more: an airport of many problems holds one copy of them.
    staged.told = std::move(state.problems);
    for (tm_airport_pd_problem& placed : state.placed_lines) staged.told.Add(std::move(placed));
    staged.count_lines = std::move(state.problem_count_lines);
    // An addendum that did not load is one row too.
    staged.repeats = std::move(state.load_failure_repeats);
    const auto with_places = [&](tmairport_pd_export_result result) {
        result.icao = icao;
        result.drawing = std::move(drawing);
        return result;
    };
    // Only a converted airport gets its folder. Everything the airport's export writes is staged in one
    // group, which moves into place only when all of it was written: a failed airport leaves its folder,
    // bundles and database copies as they were, and a folder made for it goes again. The group's journal
    // lies in the output folder and in each bundle and database folder, which the run holds.
    tmstring8 label = tmstring8::InitFromCString("airport '");
    label.AppendString8(name.View());
    label.AppendChar('\'');
    auto group = std::make_unique<tmsysfile_write_group>(settings.output_folder, label.View());
    if (!CreateAirportFolder(settings.output_folder, airport_folder, *group)) {
        return with_places(MakeFailedExportResult(
            name, job.tap_path, Text16("airport folder '", airport_folder.View(), "' cannot be created")));
    }

    tmairport_pd_export_result result;
    tmairport_pd_output_files files;
    const tmfilename input_folder = job.tap_path.GetFolder();
    if (!ExportAirportFiles(name, input_folder, airport_folder, settings, state, scene, *group, result,
                            &files, &EncodeSlots(), &textures)) {
        return with_places(MakeFailedExportResult(
            name, job.tap_path, Text16("airport files not written for '", job.tap_path.View(), "'")));
    }
    staged.files_staged = true;
    if (!result.Failed() && settings.BundleStep())
        staged.bundled = BundleAirport(name, airport_folder, files, scene.detailed, settings, *group, result);
    if (!result.Failed()) {
        // The record goes last: it names every file staged before it, with its problems so far.
        tmairport_pd_record record;
        staged.early_problems = capture.Take();
        record.problems = staged.early_problems;
        record.located_problems = LocateAirportLines(staged.early_problems, staged);
        record.icao = icao;
        record.drawing = drawing;
        staged.digested_ns = tmsysfile::NowNs();
        if (!MakeAirportRecord(identity, roots, reads, textures, *group, files, result, staged.bundled,
                               job.run->check, record, staged.written)) {
            AddFileError(result, "conversion record", record_path, "not written");
        } else {
            // What the earlier conversion wrote and this one does not goes with the commit, so that the
            // airport's files are what a conversion into empty folders writes.
            for (const tmairport_pd_record_output& output : previous.outputs) {
                const tmfilename path = OutputOfRecord(output.path, roots);
                const bool still = std::any_of(record.outputs.begin(), record.outputs.end(),
                                               [&](const tmairport_pd_record_output& now) {
                                                   return now.path.Equals(output.path.View());
                                               });
                if (still || path.IsEmpty()) continue;
                const no_longer_written what =
                    NoLongerWritten(path, name, record_path, output, roots, settings, job.run->check);
                if (what == no_longer_written::kChanged) {
                    tmsyslog::Warning(
                        kExportChannel,
                        "(file '%s' of airport '%s' is no longer written, but it is not what the "
                        "earlier conversion wrote there: it is kept as it is)\n",
                        path, name);
                }
                if (what != no_longer_written::kRemoved) continue;
                if (group->Remove(path)) continue;
                tmsyslog::Error(kExportChannel, "(file '%s' of airport '%s' cannot be removed: %s)\n", path,
                                name, tmsysfile::LastErrorText());
                AddFileError(result, "file", path, "not removed");
            }
            if (!group->Write(record_path,
                              [&](const tmfilename& path) { return SaveAirportRecord(record, path); })) {
                ReportFileNotWritten(result, "conversion record", record_path, name);
            } else {
                // A record the next run trusts is this user's file: another user's of the same bytes,
                // which that run would not take, is replaced too.
                group->OwnTarget(record_path);
            }
        }
    }
    if (!result.Failed()) staged.group = std::move(group);
    return with_places(std::move(result));
}

// Leaves out of lines (as the capture keeps them) one line of each message in repeats (error lines).
void FoldRepeats(tmlist<tmstring8>& lines, const tmlist<tmstring8>& repeats) {
    for (const tmstring8& message : repeats) {
        const tmstring8 line = tmsyslog_capture::LineOf(tmsyslog_level::kError, message.View());
        for (uint64_t k = 0; k < lines.Count(); ++k) {
            if (lines[k].View() != line.View()) continue;
            lines.RemoveAt(k);
            break;
        }
    }
}

// The commit of a staged airport and its lines; a failed airport's result ends with what it keeps.
void CommitAirport(staged_airport& staged) {
    tmairport_pd_export_result& result = staged.result;
    const tmstring8& name = staged.name;
    tmsysfile_write_group* group = staged.group.get();
    if (group && group->Commit()) {
        // The files are in place: the stat cache learns their stat data (their contents are known). Only a
        // file the commit moved into place is this run's write, whose times tell the file system's clock;
        // one it left as it was keeps what the commit read of it.
        tmsysfile_stat_cache& cache = staged.job.run->check.Cache();
        const tmlist<tmsysfile_write_group::unchanged_file>& unchanged = group->Unchanged();
        for (const written_file& file : staged.written) {
            const auto* left = std::find_if(
                unchanged.begin(), unchanged.end(),
                [&](const tmsysfile_write_group::unchanged_file& u) { return u.target == file.target; });
            if (left != unchanged.end()) {
                cache.Note(file.target, left->content);
            } else {
                cache.NoteWritten(file.target, file.digest, staged.digested_ns);
            }
        }
    } else if (group && !group->ChangedUnder().empty()) {
        // Another process undid or finished the commit while it ran: what the airport holds is not what this
        // run says it wrote.
        tmsyslog::Error(kExportChannel,
                        "(files of airport '%s' were changed by another process while they were moved into "
                        "place: %s; the airport is not converted)\n",
                        name, tmsysfile::LastErrorText());
        AddFileError(result, "files of", staged.airport_folder, "changed by another process");
    } else if (group) {
        if (group->NotPutBack().IsEmpty()) {
            // The folders changed under the run: the targets keep their old contents.
            tmsyslog::Error(kExportChannel, "(files of airport '%s' cannot be moved into place: %s)\n", name,
                            tmsysfile::LastErrorText());
            AddFileError(result, "files of", staged.airport_folder, "not moved into place");
        } else {
            const tmstring16 left = NotPutBackText(group->NotPutBack(), "this run's");
            tmsyslog::Error(kExportChannel,
                            "(files of airport '%s' cannot be moved into place (%s), and not every file can "
                            "be put back: %s; the journal '%s' stays for the next run)\n",
                            name, tmsysfile::LastErrorText(), left, group->KeptJournal());
            AddFileError(result, "files of", staged.airport_folder, "not moved into place");
            tmstring16 text = tmstring16::InitFromCString("not put back: ");
            text.AppendString16(left.View());
            result.errors.Add(std::move(text));
        }
    }
    if (result.Failed() && staged.files_staged) {
        // Nothing of the run's files moved into place: no progress line counts a bundle.
        staged.bundled.reset();
        result.errors.Add(tmstring16::InitFromCString(
            group && !group->ChangedUnder().empty() ? "the airport holds what the other process left of it"
            : group && !group->NotPutBack().IsEmpty()
                ? "the airport holds files of this run beside those of an earlier one: the next run puts the "
                  "earlier ones back"
                : "the airport keeps what an earlier run wrote: not every file was written"));
    }
    staged.group.reset();
}

}  // namespace

void ExportAirport(const tmairport_pd_export_job& job) {
    auto staged = std::make_shared<staged_airport>();
    staged->job = job;
    {
        tmsyslog_capture capture;
        staged->name = AirportNameOf(job.tap_path);
        staged->result = StageAirport(job, staged->name, *staged, capture);
        if (!staged->result.up_to_date) {
            staged->result.problems = std::move(staged->early_problems);
            for (tmstring8& line : capture.Take()) staged->result.problems.Add(std::move(line));
        } else {
            // Its lines, repeated from its record, are the record's problems already.
            capture.Take();
        }
    }
    // The commit waits on the disk: it is made on the run's committing threads where the run has them, and
    // the worker goes on with the next airport. Its lines join the airport's problems.
    const tmfunction<void()> commit = [staged] {
        tmsyslog_capture capture;
        CommitAirport(*staged);
        for (tmstring8& line : capture.Take()) staged->result.problems.Add(std::move(line));
        tmairport_pd_export_result& result = staged->result;
        FoldRepeats(result.problems, staged->repeats);
        if (!result.up_to_date) result.located_problems = LocateAirportLines(result.problems, *staged);
        FinishExportJob(staged->job, staged->result, staged->bundled);
    };
    if (staged->group && job.run->commits) {
        job.run->commits->Post(commit);
    } else {
        commit();
    }
}
