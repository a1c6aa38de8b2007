/*
 * Scene-conversion entry points for "tsc" pairs that ignore their arguments as written.
 * MakeSceneFrame and SceneToLonLat return default-built values, and ConvertTSC leaves result as it
 * was given.
 */
#include "converter/tm_airport_pd_tsc_convert.h"

tmairport_pd_tsc_frame MakeSceneFrame(const tmsimulator_scenery_place& place) {
    (void)place;
    return {};
}

vector2_float64 SceneToLonLat(const tmairport_pd_tsc_frame& frame, float64 x, float64 y) {
    (void)frame;
    (void)x;
    (void)y;
    return {};
}

void ConvertTSC(tmairport_pd_tsc_result& result, const tmfilename& scene_folder, const tmstring16& stem,
                const tmsimulator_scenery_place& place, std::span<const std::string_view> deprecated_names,
                bool force_tap_ground_from_c4d) {
    (void)result;
    (void)scene_folder;
    (void)stem;
    (void)place;
    (void)deprecated_names;
    (void)force_tap_ground_from_c4d;
}
