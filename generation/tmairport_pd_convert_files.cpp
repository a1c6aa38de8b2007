// ConvertAirport: the files of one airport (placement file, addendum, scene file, detailed airport file,
// resource meshes) read into records, then the record stages (tmairport_pd_convert.cpp).
#include <string_view>

#include "airportdata/tm_airport_pd_file.h"
#include "airportdata/tmsimulator_scenery_place_file.h"
#include "foundation/tmsysclock.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_merge.h"
#include "generation/tmairport_pd_resources.h"
#include "reflection/tm2file.h"

namespace {

constexpr tmhashname kChannel = "application";

double SecondsSince(int64_t start) {
    return static_cast<double>(tmsysclock::ReadCounter() - start) /
           static_cast<double>(tmsysclock::CounterFrequency());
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
    if (!LoadAirportPd(state.airport, tap_path, true, &state.load_failure)) {
        tmsyslog::Error(kChannel, "(error loading tap '%s': %s)\n", tap_path, state.load_failure);
        return false;
    }

    // A placement file that fails to load may leave what it read behind: the addendum stays empty then, as
    // it is also the source of the detailed record's extra glider launches.
    tm_airport_pd addendum;
    tmfilename path;
    if (FindBesideTap(tap_path, "_addendum.tap", path)) {
        if (LoadAirportPd(addendum, path, true)) {
            tmsyslog::Info(kChannel, "merging airport tap addendum '%s'\n", path);
            // The entries merged in are the addendum's: its problems name them there.
            state.origins.MarkPlacementEntries(state.airport);
            state.addendum_path = path;
            MergeAddendum(state.airport, addendum);
        } else {
            addendum = tm_airport_pd();
        }
    }

    if (FindBesideTap(tap_path, ".tsc", path)) {
        tmsimulator_scenery_place place;
        if (LoadSceneryPlace(path, place)) UpdateFromSceneFile(state.airport, place, airport_name, path);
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
