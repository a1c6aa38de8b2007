#include "converter/tmairport_pd_tsc_convert.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>

#include "converter/tmairport_pd_scene_names.h"
#include "converter/tmairport_pd_scenery_detailed.h"
#include "converter/tmairport_pd_tsc_ground.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "planar/tmconvex_hull.h"
#include "planar/tmmatrix_chain.h"
#include "xgl/tmxglscene_convert.h"

namespace {

constexpr tmhashname kTscConvertChannel = "application";
// The rule lines above and below the warning of a deprecated model.
constexpr tmhashname kDeprecatedRule =
    "================================================================================\n";
constexpr double kMachineEpsilon = 2.220446049250313e-16;

vector2_float64 ToDegrees(const vector2_float64& radians) {
    return {radians.x * kTmDegreesPerRadian, radians.y * kTmDegreesPerRadian};
}

// The file folder + name when it exists (any letter case) with a size above 0.
std::optional<tmfilename> FindSceneFile(const tmfilename& folder, std::u16string_view name) {
    tmfilename path;
    if (!tmsysfile::ResolveNoCase(folder, name, path)) return std::nullopt;
    if (tmsysfile::GetFileSize(path) <= 0) return std::nullopt;
    return path;
}

tmstring16 Concat16(std::string_view name, std::u16string_view suffix) {
    return tmstring16::InitConcat8And16(name, suffix);
}

bool IsObjectType(std::string_view type) {
    return type == "object" || type == "object_transparent_atc" || type == "object_transparent_bac" ||
           type == "object_transparent_banc";
}

bool IsGroundType(std::string_view type) {
    return type == "ground" || type == "ground_mesh" || type == "decal";
}

// The custom model name of a geometry: the part before the first "_" and the part from the last "_" on
// (a_b_c_d -> a_d), when the first "_" stands after the first character; else the name itself.
tmstring8 ShortModelName(std::string_view geometry) {
    const size_t first = geometry.find('_');
    if (first == std::string_view::npos || first == 0) return tmstring8::FromView(geometry);
    tmstring8 name = tmstring8::FromView(geometry.substr(0, first));
    name.AppendString8(geometry.substr(geometry.rfind('_')));
    return name;
}

// Equal without regard to ASCII letter case (file names meet that way on some systems).
bool EqualsNoCase(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return fold(x) == fold(y); });
}

// The two units of the path from start on, narrowed to 8 bits; fewer at the end of the path.
void AppendPathPair(tmstring8& code, const tmfilename& path, uint64_t start) {
    const std::u16string_view view = path.View();
    for (uint64_t i = start; i < start + 2 && i < view.size(); ++i) {
        const char16_t unit = view[i];
        code.AppendChar(unit > 0xff ? '?' : static_cast<char>(unit));
    }
}

// Heading in degrees (clockwise from north) of a virtual geometry's rotation (m as stored).
double HeadingOfMatrix(const matrix4_float64& matrix) {
    const double* m = matrix.m;
    const double s = std::sqrt((m[6] - m[9]) * (m[6] - m[9]) + (m[8] - m[2]) * (m[8] - m[2]) +
                               (m[1] - m[4]) * (m[1] - m[4]));
    double theta = 0;
    if (!(s < kMachineEpsilon)) {
        const double c = (m[0] + m[5] + m[10] - 1) * 0.5;
        const double a = c > 1 ? 0.0 : (c < -1 ? kTmPi : TmAcos(c));
        theta = a * (m[1] - m[4]) / s;
    }
    return 90.0 - theta * kTmDegreesPerRadian;
}

// The earth-centred point of the scene point (x, y).
vector3_float64 SceneToEcef(const tmairport_pd_tsc_frame& frame, float64 x, float64 y) {
    return frame.converter(frame.reference, vector3_float64{x * frame.scale.x, y * frame.scale.y, 0.0});
}

// Leaves out, with an error line naming the file, every geometry whose matrix holds a value that is not
// finite: its points could not be placed.
void KeepFinitePlacements(tmxglscene_impexp& model, const tmfilename& path) {
    tmlist<tmxglgeometry_impexp> kept;
    for (tmxglgeometry_impexp& geometry : model.geometry_list) {
        if (IsFiniteMatrix4(geometry.matrix)) {
            kept.Add(std::move(geometry));
        } else {
            tmsyslog::Error(kTscConvertChannel, "(geometry '%s' in '%s' has a matrix that is not finite)\n",
                            geometry.name, path);
        }
    }
    model.geometry_list = std::move(kept);
}

// One conversion's working state.
struct tsc_converter {
    tmairport_pd_tsc_result& result;
    const tmfilename& folder;
    const tmstring16& stem;
    const tmsimulator_scenery_place& place;
    std::span<const std::string_view> deprecated_names;
    tmairport_pd_tsc_frame frame;
    // The model file names (without ".tgi") given so far with the geometry each comes from, so that a
    // shortened name never makes two different models share one file.
    tmlist<tmstring8> model_names;
    tmlist<tmstring8> model_sources;

    void AddGeometry(tmxglscene_impexp&& scene, tmstring16&& name) {
        tmairport_pd_tsc_geometry& geometry = *result.geometries.AddDefault();
        geometry.scene = std::move(scene);
        geometry.name = std::move(name);
    }

    // The height rule of markers inside a static object: the object's z is added when auto height is on
    // and the object does not override it, or when auto height is off and the object does not switch it on.
    bool AddsObjectHeight(const tmsimulator_scenery_object& object) const {
        return place.autoheight ? object.autoheight_override == 0 : object.autoheight_override <= 0;
    }

    void Runways(const tmxglscene& ground);
    void Helipads();
    void ParkingPositions();
    void AnimatedObjects();
    void StaticObjects(bool ground_objects);
    void ClassifyMarkers(const tmsimulator_scenery_object& object, tmxglscene_impexp& model);
    tmstring8 CustomModelName(const tmstring8& geometry);
    void Boundary(const tmlist<vector2_float64>& ground_points);
    void TowerCheck();
    void BatchCode();
};

void tsc_converter::Runways(const tmxglscene& ground) {
    tm_airport_pd& airport = result.airport;
    for (const tmsimulator_runway& runway : place.runways) {
        tm_airport_pd_rwy_pair& pair = *airport.runway_pairs.AddDefault();
        const struct {
            const vector2_float64& endpoint;
            const vector2_float64& threshold;
            float64 direction;
            const tmstring8& name;
            const tmstring8& appltsys;
            const tmstring8& reil;
            const tmstring8& papi;
        } ends[2] = {
            {runway.endpoint1, runway.threshold1, runway.GetDirection1(), runway.name1, runway.appltsys1,
             runway.reil1, runway.papi1},
            {runway.endpoint2, runway.threshold2, runway.GetDirection2(), runway.name2, runway.appltsys2,
             runway.reil2, runway.papi2},
        };
        for (int i = 0; i < 2; ++i) {
            tm_airport_pd_rwy& end = pair.runway_pair[i];
            end.threshold = ToDegrees(ends[i].threshold);
            end.xtension = Length(LonLatToEcef(ends[i].endpoint) - LonLatToEcef(ends[i].threshold));
            end.direction = 90.0 - ends[i].direction * kTmDegreesPerRadian;
            end.identifier = ends[i].name;
            end.appltsys = ends[i].appltsys;
            end.reil = ends[i].reil;
            end.papi = ends[i].papi;
            end.elevation = place.height;
            end.approach = end.takeoff = true;
            end.marking_piano = end.marking_touchdown = end.marking_threshold = true;
            end.marking_aimingpoint = end.marking_skidmark = true;
            end.marking_nonumbers = false;
        }
        pair.width = runway.width;
        pair.marking_sidelines = pair.marking_centreline = true;
        pair.material = tmstring8::InitFromCString("asphalt_runway__typestd__brightness6");
        const vector2_float64 middle{(runway.threshold1.x + runway.threshold2.x) * 0.5,
                                     (runway.threshold1.y + runway.threshold2.y) * 0.5};
        if (!ParseSceneMaterialName(LonLatToWebMercator(middle), ground, frame.converter, frame.scale,
                                    frame.reference, pair.material)) {
            tmsyslog::Info(kTscConvertChannel, "airport '%s':  no runway material found\n", stem);
        }
    }
}

void tsc_converter::Helipads() {
    for (const tmsimulator_helipad& helipad : place.helipads) {
        tm_airport_pd_helipad& pad = *result.airport.helipads.AddDefault();
        pad.position = ToDegrees(helipad.position);
        pad.radius = helipad.radius;
        pad.direction = helipad.heading;  // degrees, as the place keeps it
        pad.height = helipad.height;
        pad.name = helipad.name.ToString8();
        pad.type_name = helipad.type_name;
    }
}

void tsc_converter::ParkingPositions() {
    for (const tmsimulator_parking_position& parking : place.parking_positions) {
        tm_airport_pd_parking_position& position = *result.airport.parking_positions.AddDefault();
        position.position = ToDegrees(parking.position);
        position.direction = parking.heading;  // degrees, as the place keeps it
        position.radius = parking.size;
        position.type = parking.tags;
        position.name = parking.name.ToString8();
    }
}

void tsc_converter::AnimatedObjects() {
    for (const tmsimulator_scenery_object_animated& object : place.objects_animated) {
        const std::optional<tmfilename> model =
            FindSceneFile(folder, Concat16(object.geometry.View(), u".tgi"));
        const std::optional<tmfilename> animation =
            FindSceneFile(folder, Concat16(object.geometry.View(), u".tma"));
        if (!model || !animation) {
            tmsyslog::Error(kTscConvertChannel, "%s:  animated object '%s' has no tgi\n", stem,
                            object.geometry);
            continue;
        }
        tm_airport_pd_animated_object& animated = *result.airport.animated_objects.AddDefault();
        animated.geometry = object.geometry;
        animated.animation = object.animation;
        animated.position = {object.position.x * kTmDegreesPerRadian, object.position.y * kTmDegreesPerRadian,
                             object.position.z};
        animated.rotation_in_degree = object.rot_in_degree;
        animated.duration = object.duration;
        animated.time_scale = object.time_scale;
        animated.autoheight_override = object.autoheight ? -1 : 0;
        AddGeometry(LoadGeometryImpexp(*model), Concat16(object.geometry.View(), u".tgi"));
        model_names.Add(object.geometry);  // its file name is taken
        model_sources.Add(object.geometry);
    }
}

void tsc_converter::ClassifyMarkers(const tmsimulator_scenery_object& object, tmxglscene_impexp& model) {
    tm_airport_pd& airport = result.airport;
    tmlist<tmxglgeometry_virtual_impexp> markers = std::move(model.virtual_geometry_list);
    model.virtual_geometry_list = {};
    const float64 object_height = AddsObjectHeight(object) ? object.position.z : 0.0;
    for (tmxglgeometry_virtual_impexp& marker : markers) {
        tmstring8 lowered = marker.name.ToString8();
        for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
        std::string_view n = lowered.View();
        if (n.size() >= 8 && n.ends_with("_virtual")) n.remove_suffix(8);

        if (std::find(deprecated_names.begin(), deprecated_names.end(), n) != deprecated_names.end()) {
            // The warning between two rule lines, which are information of their own: the mark the log
            // gives the warning starts its own line.
            tmsyslog::Info(kTscConvertChannel, kDeprecatedRule);
            tmsyslog::Warning(kTscConvertChannel, "Airport '%s' used deprecated XREF model '%s'\n", stem, n);
            tmsyslog::Info(kTscConvertChannel, kDeprecatedRule);
            continue;
        }
        const double* m = marker.matrix.m;
        const vector2_float64 position = SceneToLonLat(frame, m[12], m[13]);
        const float64 z = m[14];
        const float64 heading = HeadingOfMatrix(marker.matrix);
        // The geodesy maps points that are not finite to some finite place: check what goes in.
        const vector3_float64 ecef = SceneToEcef(frame, m[12], m[13]);
        if (!IsFiniteMatrix4(marker.matrix) || !std::isfinite(ecef.x + ecef.y + ecef.z) ||
            !std::isfinite(z + object_height) || !std::isfinite(heading)) {
            tmsyslog::Error(kTscConvertChannel,
                            "%s:  virtual geometry '%s' of '%s' has no finite placement\n", stem, marker.name,
                            object.geometry);
            continue;
        }

        const tmairport_pd_plant_dummy plant = ParsePlantDummyName(n, position, z);
        if (plant.valid) {
            tm_airport_pd_plant& added = *airport.plants.AddDefault();
            added.position = position;
            added.altitude = z + object_height;
            added.height = (plant.min_height + plant.max_height) / 2;
            added.type = tmstring8::FromView(plant.type.View());
            added.species = tmstring8::FromView(plant.species.View());
            continue;
        }
        if (n.starts_with("light_") && n.ends_with("_dummy")) {
            const tmairport_pd_light_dummy light = ParseLightDummyName(n, position, z);
            if (marker.name.EqualsString8("light_blue_dummy_virtual")) {
                tmsyslog::Info(kTscConvertChannel,
                               "ignoring virtual name = '%s' -> color=%.2f  intensity=%.2f  group=%u  "
                               "flashing=%.2f  pos=%.2f\n",
                               marker.name, light.light.color, light.light.intensity, 0u,
                               light.light.flashing, Origin(marker.matrix));
            } else {
                airport.lights.Add(light.light);
            }
            continue;
        }
        const bool taxiway = IsSceneTaxiwayLightName(n);
        if (taxiway || IsSceneAirportLightName(n)) {
            tm_airport_pd_airportlight& added = *airport.airport_lights.AddDefault();
            added.position = position;
            added.altitude = AddsObjectHeight(object) ? z + object.position.z : 0.0;
            added.direction = taxiway ? 0.0 : heading;
            added.name =
                taxiway ? tmstring8::InitFromCString("taxiway_light") : tmstring8::FromView(n.substr(3));
            added.group = tmstring8::InitFromCString("0");
            continue;
        }
        model.virtual_geometry_list.Add(std::move(marker));
    }
}

tmstring8 tsc_converter::CustomModelName(const tmstring8& geometry) {
    // The short name, else the full name, else the full name numbered from 2: the first that no other model
    // of the scene holds (ignoring case), so that no model's file replaces another's. The same model again
    // gets its earlier name and shares its file.
    tmstring8 name = ShortModelName(geometry.View());
    for (uint32_t n = 1;; ++n) {
        uint64_t hit = 0;
        while (hit < model_names.count && !EqualsNoCase(name.View(), model_names[hit].View())) ++hit;
        if (hit == model_names.count) break;
        if (model_sources[hit] == geometry) return name;
        name = geometry;
        if (n > 1) {
            name.AppendString8("_");
            name.AppendString8(std::to_string(n));
        }
    }
    model_names.Add(name);
    model_sources.Add(geometry);
    return name;
}

void tsc_converter::StaticObjects(bool ground_objects) {
    for (const tmsimulator_scenery_object& object : place.objects) {
        const std::string_view type = object.type.View();
        const bool object_type = IsObjectType(type);
        if (!object_type && !(ground_objects && IsGroundType(type))) continue;
        const std::optional<tmfilename> path =
            FindSceneFile(folder, Concat16(object.geometry.View(), u".tgi"));
        if (!path) continue;
        tmxglscene_impexp model = LoadGeometryImpexp(*path);
        if (object_type) ClassifyMarkers(object, model);
        if (model.geometry_list.count == 0 && model.virtual_geometry_list.count == 0) continue;

        tm_airport_pd_custom_model& custom = result.airport.AddCustomModel();
        custom.coordinate_system =
            object.coordinate_system.IsEmpty() ? place.coordinate_system : object.coordinate_system;
        const bool lonlat = custom.coordinate_system.View() == "lonlat";
        custom.position = {object.position.x * (lonlat ? kTmDegreesPerRadian : 1.0),
                           object.position.y * (lonlat ? kTmDegreesPerRadian : 1.0)};
        custom.elevation = object.position.z;
        custom.type = object.type;
        custom.autoheight_override = object.autoheight_override;
        custom.name = CustomModelName(object.geometry);
        tmsyslog::Info(kTscConvertChannel, "adding '%s' as custom geometry.  geom=%u  vgeom=%u\n",
                       custom.name, model.geometry_list.count, model.virtual_geometry_list.count);
        AddGeometry(std::move(model), Concat16(custom.name.View(), u".tgi"));
    }
}

void tsc_converter::Boundary(const tmlist<vector2_float64>& ground_points) {
    tm_airport_pd& airport = result.airport;
    if (airport.boundaries.count == 0 && ground_points.count > 0) {
        tm_airport_pd_boundary& boundary = *airport.boundaries.AddDefault();
        ConvexHull(ground_points, boundary.points);
    }
    if (airport.boundaries.count == 0 || airport.boundaries[0].points.count == 0) return;
    vector2_float64 low = airport.boundaries[0].points[0];
    vector2_float64 high = low;
    for (const vector2_float64& p : airport.boundaries[0].points) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    airport.model_center = {(low.x + high.x) / 2, (low.y + high.y) / 2};
}

// The tower taken from the place is only reported when it lies far from the model centre; the export's
// tower search corrects the tower later.
void tsc_converter::TowerCheck() {
    const tm_airport_pd& airport = result.airport;
    if (airport.boundaries.count == 0) return;  // no model centre to compare with
    const vector2_float64 d = airport.tower_position - airport.model_center;
    if (d.x * d.x + d.y * d.y > 1.0) {
        tmsyslog::Info(kTscConvertChannel,
                       "invalid tower position. attempting to set tower position through xref/custom model "
                       "heuristics...\n");
    }
}

void tsc_converter::BatchCode() {
    tmstring8 code = tmstring8::InitFromCString("korvel_c4d_");
    const uint64_t country = folder.Find(u"country_");
    if (country != kTmNotFound) {
        tmsyslog::Info(kTscConvertChannel, "airport_folder=%s  %u\n", folder, country);
        AppendPathPair(code, folder, country + 8);
        const uint64_t state = folder.Find(u"state_");
        if (state != kTmNotFound) {
            tmsyslog::Info(kTscConvertChannel, "airport_folder=%s  %u\n", folder, state);
            code.AppendChar('_');
            AppendPathPair(code, folder, state + 6);
        }
    }
    result.airport.batch_code = std::move(code);
}

}  // namespace

tmairport_pd_tsc_frame MakeSceneFrame(const tmsimulator_scenery_place& place) {
    tmairport_pd_tsc_frame frame;
    if (place.objects.count > 0) frame.reference = place.objects.Last().position;
    bool swiss = false;
    SelectCoordinateConverter(place.GetCoordinateSystem(), frame.reference, frame.converter, frame.scale,
                              swiss);
    return frame;
}

vector2_float64 SceneToLonLat(const tmairport_pd_tsc_frame& frame, float64 x, float64 y) {
    const vector2_float64 lon_lat = ToDegrees(EcefToLonLat(SceneToEcef(frame, x, y)));
    return {WrapToRange(lon_lat.x, -180.0, 180.0), lon_lat.y};
}

void ConvertTSC(tmairport_pd_tsc_result& result, const tmfilename& scene_folder, const tmstring16& stem,
                const tmsimulator_scenery_place& place, std::span<const std::string_view> deprecated_names,
                bool force_tap_ground_from_c4d) {
    // The premade ground "<stem>_rwy.tgi", when the folder has one, without its geometries whose matrix
    // is not finite.
    tmxglscene ground;
    if (const std::optional<tmfilename> path = FindSceneFile(scene_folder, stem.Concat(u"_rwy.tgi").View())) {
        tmxglscene_impexp model = LoadGeometryImpexp(*path);
        KeepFinitePlacements(model, *path);
        ground = ConvertImpexpToScene(model);
    }

    tsc_converter run{result, scene_folder, stem, place, deprecated_names, MakeSceneFrame(place), {}, {}};

    // The airport's header (code, names, elevation, tower in degrees) from the scene's detailed airport.
    result.airport = tm_airport_pd{};
    result.geometries = {};
    result.detailed = BuildAirportDetailedFromScenery(place);
    // The elevation passes through the base entry's 32-bit float: a height beyond its range comes back as
    // infinity.
    if (!std::isfinite(result.detailed.elevation)) {
        tmsyslog::Error(kTscConvertChannel,
                        "%s:  height does not fit the airport's 32-bit elevation, set to 0\n", stem);
        result.detailed.elevation = 0;
    }
    tm_airport_pd& airport = result.airport;
    airport.icao = result.detailed.icao;
    airport.name = tmstring16::InitFromString8(result.detailed.name.View());
    airport.name_short = airport.name;
    airport.elevation = result.detailed.elevation;
    airport.tower_position = ToDegrees(WebMercatorToLonLat(result.detailed.tower_position));

    run.Runways(ground);
    run.Helipads();
    run.ParkingPositions();
    run.AnimatedObjects();

    // Auto height decides whether the premade ground stays a model or becomes tarmacs.
    airport.auto_height = place.autoheight;
    if (!place.autoheight) {
        tmsyslog::Warning(kTscConvertChannel,
                          "airport '%s' uses auto height false. using premade ground mesh\n", stem);
    }
    const bool ground_objects = !force_tap_ground_from_c4d || !place.autoheight;
    tmlist<vector2_float64> ground_points;
    if (!ground_objects) {
        const tmairport_pd_tsc_frame& frame = run.frame;
        AddTarmacsFromGround(airport, ground_points, ground,
                             [&frame](float64 x, float64 y) { return SceneToLonLat(frame, x, y); });
    }

    run.StaticObjects(ground_objects);
    run.Boundary(ground_points);
    run.TowerCheck();
    run.BatchCode();
}
