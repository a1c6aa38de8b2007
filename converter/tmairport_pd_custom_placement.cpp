/*
 * Places the parts of one custom model on the earth and moves what they name into the airport's
 * records. InitDummyContext fixes a model's origin, scales and converter once, and every later
 * call reads that context: ModelPointToEcef turns local metres into an earth-centred point,
 * ConvertVirtualDummies turns named virtual geometries into plants and lights of the context's
 * cultivation, RemoveDeprecatedModels drops listed models, and the tower searches set the detailed
 * airport's tower from the first usable geometry or xref. Removals fill the gap with the list's
 * last entry, so list order is not kept.
 */
#include "converter/tmairport_pd_custom_placement.h"

#include <cmath>

#include "converter/tmairport_pd_scene_names.h"
#include "converter/tmairport_pd_tsc_convert.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmstring.h"
#include "foundation/tmsyslog.h"

namespace {

constexpr tmhashname kCustomPlacementChannel = "application";

// Removes entry i of the list: the last entry moves into its place.
void RemoveMovingLast(tmlist<tmxglgeometry_virtual>& list, uint64 i) {
    // Callers pass only i < Count(), so the list is never empty here and Count() - 1 cannot wrap.
    const uint64 last = list.Count() - 1;
    // When i is already the last entry, nothing moves, which avoids moving an entry onto itself.
    if (i != last) list[i] = std::move(list[last]);
    list.RemoveAt(last);
}

}  // namespace

bool CoordinateSystemFromName(std::string_view name, tmcoordinate_system& code) {
    if (name == "swiss") {
        code = tmcoordinate_system::swiss;
    } else if (name == "web_mercator") {
        code = tmcoordinate_system::web_mercator;
    } else if (name == "lonlat" || name == "flat") {
        // "flat" gets the same code as "lonlat"; InitDummyContext tells them apart only by the
        // degree factor.
        code = tmcoordinate_system::lonlat;
    } else {
        return false;
    }
    return true;
}

bool InitDummyContext(tmairport_pd_dummy_context& context, const tm_airport_pd_custom_model& model,
                      ::cultivation& cultivation) {
    tmcoordinate_system code{};
    if (!CoordinateSystemFromName(model.coordinate_system.View(), code)) return false;
    // "lonlat" positions are degrees; "flat" ones are radians already.
    const double factor = model.coordinate_system.View() == "lonlat" ? kTmRadiansPerDegree : 1.0;
    // For example, a "lonlat" position (8, 47) becomes about (0.1396, 0.8203) radians; the
    // elevation is used as written.
    const vector3_float64 origin{model.position.x * factor, model.position.y * factor, model.elevation};
    tmcoordinate_converter converter;
    vector3_float64 scale;
    bool swiss = false;
    if (!SelectCoordinateConverter(code, origin, converter, scale, swiss)) return false;
    // The context is written only after both checks pass, so a failed call leaves it as it was.
    context.cultivation = &cultivation;
    context.model = &model;
    context.scale = scale;
    context.converter = std::move(converter);
    context.origin = origin;
    return true;
}

vector3_float64 ModelPointToEcef(const tmairport_pd_dummy_context& context, const vector3_float64& local) {
    // x and y are scaled offsets from the origin, while z is an absolute height. Local (10, 0, 5)
    // at elevation 400 gives (10*sx, 0, 405).
    const vector3_float64 offset{local.x * context.scale.x, local.y * context.scale.y,
                                 context.origin.z + local.z * context.scale.z};
    return context.converter(context.origin, offset);
}

bool ConvertVirtualDummy(const tmxglgeometry_virtual& virtual_geometry,
                         const tmairport_pd_dummy_context& context) {
    const vector3_float64 local = Origin(virtual_geometry.matrix);
    const vector2_float64 lon_lat = EcefToLonLat(ModelPointToEcef(context, local));
    const vector2_float64 degrees{lon_lat.x * kTmDegreesPerRadian, lon_lat.y * kTmDegreesPerRadian};
    // The height is the elevation plus local z in metres, not run through the converter.
    const double height = context.origin.z + local.z;

    const tmairport_pd_plant_dummy plant_dummy =
        ParsePlantDummyName(virtual_geometry.name.View(), degrees, height);
    // Plants are tried first, so a name that reads as both a plant and a light becomes a plant.
    if (plant_dummy.valid) {
        plant record;
        record.position = plant_dummy.position;
        record.altitude = plant_dummy.altitude;
        record.height_range = {plant_dummy.min_height, plant_dummy.max_height};
        record.group.Assign(plant_dummy.type.View());
        record.species.Assign(plant_dummy.species.View());
        context.cultivation->AppendPlant(record);
        return true;
    }
    const tmairport_pd_light_dummy light_dummy =
        ParseLightDummyName(virtual_geometry.name.View(), degrees, height);
    if (light_dummy.valid) {
        light record;
        // Only the tm_airport_pd_light part of the record is filled; its other fields keep their
        // defaults.
        static_cast<tm_airport_pd_light&>(record) = light_dummy.light;
        context.cultivation->AppendLight(record);
        return true;
    }
    return false;
}

uint64 ConvertVirtualDummies(tmlist<tmxglgeometry_virtual>& virtual_geometries,
                             const tmairport_pd_dummy_context& context) {
    uint64 converted = 0;
    // Each pass either shrinks the list or advances i, so the loop ends.
    for (uint64 i = 0; i < virtual_geometries.Count();) {
        if (ConvertVirtualDummy(virtual_geometries[i], context)) {
            RemoveMovingLast(virtual_geometries, i);
            ++converted;
        } else {
            ++i;
        }
    }
    return converted;
}

bool IsDeprecatedModelName(std::string_view name) {
    for (const std::string_view entry : kTscDeprecatedModelNames) {
        // Only the name is lower-cased, so an entry can match only in the lower-case letters it
        // holds.
        if (name.size() != entry.size()) continue;
        bool equal = true;
        for (size_t i = 0; equal && i < name.size(); ++i) {
            const char c =
                name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + ('a' - 'A')) : name[i];
            equal = c == entry[i];
        }
        if (equal) return true;
    }
    return false;
}

uint64 RemoveDeprecatedModels(tmlist<tmxglgeometry_virtual>& virtual_geometries) {
    uint64 removed = 0;
    for (uint64 i = 0; i < virtual_geometries.Count();) {
        if (IsDeprecatedModelName(virtual_geometries[i].name.View())) {
            RemoveMovingLast(virtual_geometries, i);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

bool IsTowerName(std::string_view name) {
    // For example, "Control_Tower" is a tower and "mobile_LightTower_2" is not.
    return TmFindNoCase(name, "tower") != kTmNotFound &&
           TmFindNoCase(name, "mobile_lighttower") == kTmNotFound;
}

bool TowerPositionUsable(const tmworld_airport_detailed& detailed) {
    const vector3_float64 d = detailed.GetReferencePointEcef() - detailed.tower_ecef;
    // The bound is in squared metres, 10 km squared: d = (6000, 8000, 0) gives exactly 1e8 and
    // still counts as usable.
    return d.x * d.x + d.y * d.y + d.z * d.z <= 1e8;
}

bool TowerFromModelGeometry(const tmxglscene& model, const tmairport_pd_dummy_context& context,
                            tmworld_airport_detailed& detailed, const tmstring8& airport) {
    for (uint64 i = 0; i < model.geometry_list.Count(); ++i) {
        const tmxglgeometry& geometry = model.geometry_list[i];
        if (!IsTowerName(geometry.name.View())) continue;
        // The tower is the geometry's matrix translation, taken through the model's context and
        // given in web-mercator units.
        const vector2_float64 tower = EcefToWebMercator(ModelPointToEcef(context, Origin(geometry.matrix)));
        // A broken matrix must not put a non-finite tower into the detailed airport's file.
        if (!std::isfinite(tower.x) || !std::isfinite(tower.y)) continue;
        // The first finite tower wins, and later tower geometries are not looked at.
        detailed.SetTowerPosition(tower);
        tmsyslog::Info(kCustomPlacementChannel, "airport '%s':  tower position through geometry '%s' found\n",
                       airport, geometry.name);
        return true;
    }
    return false;
}

bool TowerFromXref(const ::cultivation& cultivation, tmworld_airport_detailed& detailed,
                   const tmstring8& airport) {
    for (const xref& entry : cultivation.xref_list) {
        if (!IsTowerName(entry.name.View())) continue;
        // Xref positions hold degrees, x as longitude and y as latitude, and are turned into
        // radians for the conversion.
        const vector2_float64 tower = LonLatToWebMercator(entry.position.x * kTmRadiansPerDegree,
                                                          entry.position.y * kTmRadiansPerDegree);
        if (!std::isfinite(tower.x) || !std::isfinite(tower.y)) continue;
        detailed.SetTowerPosition(tower);
        tmsyslog::Info(kCustomPlacementChannel, "airport '%s':  tower position through xref '%s' found\n",
                       airport, entry.name);
        return true;
    }
    return false;
}
