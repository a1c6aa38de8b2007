/*
 * Completes an airport's placement record from two sources: an addendum record whose object lists
 * are appended and whose tower is taken when it has one, and a scenery place whose objects and
 * tower position overwrite the airport's. The two functions share no state, but calling
 * UpdateFromSceneFile after MergeAddendum discards the addendum's custom models and tower position
 * while keeping its tower heights.
 */
#include "generation/tmairport_pd_merge.h"

#include <cmath>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmsyslog.h"

namespace {

constexpr tmhashname kMergeChannel = "application";

}  // namespace

void MergeAddendum(tm_airport_pd& airport, const tm_airport_pd& addendum) {
    AppendRecordList(airport.glider_winches, addendum.glider_winches);
    AppendRecordList(airport.glider_aerotows, addendum.glider_aerotows);
    AppendRecordList(airport.taxisigns, addendum.taxisigns);
    AppendRecordList(airport.helipads, addendum.helipads);
    AppendRecordList(airport.parking_positions, addendum.parking_positions);
    AppendRecordList(airport.xrefs, addendum.xrefs);
    AppendRecordList(airport.plants, addendum.plants);
    AppendRecordList(airport.jetways, addendum.jetways);
    AppendRecordList(airport.custom_models, addendum.custom_models);
    const vector2_float64& tower = addendum.tower_position;
    // A tower position at or near (0, 0), within kTmAddendumTowerMinLength, leaves the airport's
    // tower position and both heights unchanged.
    if (std::sqrt(tower.x * tower.x + tower.y * tower.y) > kTmAddendumTowerMinLength) {
        airport.tower_position = addendum.tower_position;
        airport.tower_height = addendum.tower_height;
        airport.tower_view_height = addendum.tower_view_height;
    }
}

void UpdateFromSceneFile(tm_airport_pd& airport, const tmsimulator_scenery_place& place,
                         const tmstring16& airport_name, const tmfilename& scene_path) {
    tmsyslog::Info(kMergeChannel,
                   "airport '%s':  updating tap file with information from tsc '%s' -> (tower=%.2f)  "
                   "(customs=%u)\n",
                   airport_name, scene_path, place.tower_position, place.objects.Count());
    // Cleared first so the scene's objects replace the models rather than extend them; a place
    // with no objects leaves none.
    airport.custom_models.Clear();
    // The scene gives degrees, and the record holds radians; the tower heights are kept.
    airport.tower_position = {place.tower_position.x * kTmAirportPdDegToRad,
                              place.tower_position.y * kTmAirportPdDegToRad};
    for (const tmsimulator_scenery_object& object : place.objects) {
        tm_airport_pd_custom_model& model = airport.AddCustomModel();
        model.position = {object.position.x, object.position.y};
        model.elevation = 0;
        // An object with an empty coordinate system takes the place's.
        model.coordinate_system =
            object.coordinate_system.IsEmpty() ? place.coordinate_system : object.coordinate_system;
        model.name = object.geometry;
        model.type = object.type;
        // -1 marks that no height override is set.
        model.autoheight_override = -1;
    }
}
