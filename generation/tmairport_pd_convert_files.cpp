// ConvertAirport: the files of one airport (placement file, addendum, scene file, detailed airport file,
// resource meshes) read into records, then the record stages (tmairport_pd_convert.cpp).
#include <string_view>
#include <utility>

#include "airportdata/tm_airport_pd_file.h"
#include "airportdata/tmsimulator_scenery_place_file.h"
#include "foundation/tmsysclock.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_merge.h"
#include "generation/tmairport_pd_problems.h"
#include "generation/tmairport_pd_resources.h"
#include "reflection/tm2file.h"

namespace {

constexpr tmhashname kConvertFilesChannel = "application";

double SecondsSince(int64_t start) {
    return static_cast<double>(tmsysclock::ReadCounter() - start) /
           static_cast<double>(tmsysclock::CounterFrequency());
}

// The problem row of a placement file's failed load (the loader's line, kind "other"): the file, the line
// and the element where the loader names them ("taxisigns[0].position": the element taxisigns[0], the
// member position).
tm_airport_pd_problem LoadFailureProblem(const tmfilename& path, const tmstring8& reason,
                                         const tm_airport_pd_load_place& place) {
    tm_airport_pd_problem problem;
    problem.kind = tmstring8::FromView(kTmProblemOther);
    problem.level = tmstring8::FromView(kTmProblemError);
    problem.file = path.GetFileName().ToUtf8();
    problem.line = place.line;
    const tmstring8 message = ProblemText("(error loading airport pd file '%s': %s)\n", path.View(), reason);
    tmsyslog_level level = tmsyslog_level::kError;
    problem.text = tmstring8::FromView(
        tmsyslog_capture::MessageOf(tmsyslog_capture::LineOf(level, message.View()).View(), level));
    SetProblemElement(problem, place.path.View());
    return problem;
}

// Loads a placement file as options say. Where it does not load, the loader's line is the failure's one row
// (placed with its file, line and element), and every other error line logged beneath the load (the
// property reader's, which names the same reason) is added to repeats: it tells that failure again. The
// lines reach the capture that was current, in their order, as if none had been taken.
bool LoadPlacementFile(tm_airport_pd& airport, const tmfilename& path, tmstring8& failure,
                       tmlist<tm_airport_pd_problem>& placed, tmlist<tmstring8>& repeats,
                       const tm_airport_pd_load_options& options) {
    const tmsyslog_capture::link outer = tmsyslog_capture::Current();
    tmsyslog_capture load;
    tm_airport_pd_load_place place;
    const bool loaded = LoadAirportPd(airport, path, true, &failure, &place, options);
    tmlist<tmstring8> lines = load.Take();
    if (!loaded) {
        const tm_airport_pd_problem& row = placed.Add(LoadFailureProblem(path, failure, place));
        for (const tmstring8& line : lines) {
            tmsyslog_level level = tmsyslog_level::kError;
            const std::string_view message = tmsyslog_capture::MessageOf(line.View(), level);
            if (level == tmsyslog_level::kError && message != row.text.View())
                repeats.Add(tmstring8::FromView(message));
        }
    }
    tmsyslog_capture::Append(outer, std::move(lines));
    return loaded;
}

}  // namespace

bool FindBesideTap(const tmfilename& tap_path, std::string_view suffix, tmfilename& path) {
    tmfilename name = tap_path.GetFileStem();
    name.AppendString8(suffix);
    if (!tmsysfile::ResolveNoCase(tap_path.GetFolder(), name.View(), path)) return false;
    return tmsysfile::GetFileSize(path) >= 1;
}

bool ConvertAirport(tmairport_pd_convert_state& state, const tmstring16& airport_name,
                    const tmfilename& tap_path, const tmairport_pd_convert_settings& settings,
                    const tmfilename& resource_folder, tmairport_pd_scene& scene,
                    tmairport_pd_convert_profile* profile) {
    const int64_t start = profile ? tmsysclock::ReadCounter() : 0;
    state.tap_path = tap_path;
    // The readers' warnings are told at their elements with the airport's problems, and a number that is not
    // finite costs its entry (DropNonFiniteEntries), not the airport.
    tmlist<tm2file_warning> warnings;
    const tm_airport_pd_load_options options{.warnings = &warnings, .keep_non_finite = true};
    using source = tmairport_pd_load_warning::source;
    const auto hold = [&](source from, const tmfilename& file) {
        for (tm2file_warning& warning : warnings) {
            tmairport_pd_load_warning& held = *state.load_warnings.AddDefault();
            held.warning = std::move(warning);
            held.from = from;
            held.file = file;
        }
        warnings.Clear();
    };
    if (!LoadPlacementFile(state.airport, tap_path, state.load_failure, state.placed_lines,
                           state.load_failure_repeats, options)) {
        tmsyslog::Error(kConvertFilesChannel, "(error loading tap '%s': %s)\n", tap_path, state.load_failure);
        state.load_failure_repeats.Add(
            ProblemText("(error loading tap '%s': %s)\n", tap_path, state.load_failure));
        return false;
    }
    hold(source::kPlacement, tap_path);

    // A placement file that fails to load may leave what it read behind: the addendum stays empty then, as
    // it is also the source of the detailed record's extra glider launches.
    tm_airport_pd addendum;
    tmfilename path;
    if (FindBesideTap(tap_path, "_addendum.tap", path)) {
        tmstring8 failure;
        // One that does not load is one row of the airport, which converts without it.
        if (LoadPlacementFile(addendum, path, failure, state.placed_lines, state.load_failure_repeats,
                              options)) {
            hold(source::kAddendum, path);
            tmsyslog::Info(kConvertFilesChannel, "merging airport tap addendum '%s'\n", path);
            // The entries merged in are the addendum's: its problems name them there.
            state.origins.MarkPlacementEntries(state.airport);
            state.addendum_path = path;
            MergeAddendum(state.airport, addendum);
        }
        if (state.addendum_path.IsEmpty()) addendum = tm_airport_pd();
    }

    if (FindBesideTap(tap_path, ".tsc", path)) {
        tmsimulator_scenery_place place;
        const bool loaded = LoadSceneryPlace(path, place, nullptr, &warnings);
        hold(source::kOther, path);
        if (loaded) UpdateFromSceneFile(state.airport, place, airport_name, path);
    }

    tmairport_pd_detailed_file detailed_file = tmairport_pd_detailed_file::kNone;
    if (FindBesideTap(tap_path, ".wad", path)) {
        tm2file file;
        detailed_file = file.LoadFile(path, TmObjectRef(scene.detailed))
                            ? tmairport_pd_detailed_file::kLoaded
                            : tmairport_pd_detailed_file::kUnreadable;
        if (detailed_file == tmairport_pd_detailed_file::kLoaded) state.detailed_path = path;
    }
    if (profile) profile->seconds[kTmStageLoad] += SecondsSince(start);

    const int64_t resources_start = profile ? tmsysclock::ReadCounter() : 0;
    const tmxglscene resources = LoadResourceScene(resource_folder);
    if (profile) profile->seconds[kTmStageResources] += SecondsSince(resources_start);

    ConvertAirportRecords(state, airport_name, settings, addendum, resources, detailed_file, scene, profile);
    return true;
}
