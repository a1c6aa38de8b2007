#include "airportdata/tm_airport_pd_file.h"

#include <cmath>
#include <string_view>

#include "airportdata/tmlonlat_check.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

constexpr tmhashname kChannel = "tm_airport_pd";

// The savers' compressed form: lzham at level 3.
constexpr int32_t kCompressedMode = 1;
constexpr int32_t kCompressedLevel = 3;

// Index of the first point outside the lon/lat range, or the count when all are inside.
uint64_t FirstOutOfRange(const tmlist<vector2_float64>& points) {
    for (uint64_t i = 0; i < points.Count(); ++i) {
        if (!TmIsLonLatInRange(points[i])) return i;
    }
    return points.Count();
}

// The log writes a point as "(x y)", each coordinate by the conversion ("%f").
tmsyslog_arg PointArg(const vector2_float64& p) {
    return {reinterpret_cast<uint64_t>(&p), 0, kTmLogVector2F64};
}

// The outlines of tarmacs and painted lines name their record by its own values, as their lines always
// have; an element's other numbers go through the common check.
void CheckTarmacPoints(uint64_t i, const tm_airport_pd_tarmac& tarmac, tmlonlat_check& check) {
    const uint64_t bad = FirstOutOfRange(tarmac.points);
    if (bad == tarmac.points.Count() || !check.Passed()) return;
    tmsyslog::Error(kChannel, "(ERROR:  tarmac %d:  level=%d  mat='%s'  point=%f)\n", i, tarmac.level,
                    tarmac.material, PointArg(tarmac.points[bad]));
    check.Reported();
}

void CheckLinePoints(uint64_t i, const tm_airport_pd_line& line, tmlonlat_check& check) {
    const uint64_t bad = FirstOutOfRange(line.points);
    if (bad == line.points.Count() || !check.Passed()) return;
    tmsyslog::Error(kChannel, "(ERROR:  line %d:  name='%s'  point=%f)\n", i, line.name,
                    PointArg(line.points[bad]));
    check.Reported();
}

void Scale(double& angle) {
    angle *= kTmAirportPdDegToRad;
}
void Scale(vector2_float64& p) {
    p.x *= kTmAirportPdDegToRad;
    p.y *= kTmAirportPdDegToRad;
}
// x and y only: z is a height.
void ScaleLonLat(vector3_float64& p) {
    p.x *= kTmAirportPdDegToRad;
    p.y *= kTmAirportPdDegToRad;
}
void Scale(vector3_float32& angles) {
    angles.x *= kTmAirportPdDegToRad32;
    angles.y *= kTmAirportPdDegToRad32;
    angles.z *= kTmAirportPdDegToRad32;
}
void Scale(tmlist<vector2_float64>& points) {
    for (vector2_float64& p : points) Scale(p);
}

}  // namespace

bool CheckAirportPdValues(const tm_airport_pd& airport) {
    tmlonlat_check check(kChannel);
    // Each list's elements in order, members in file order; `members` checks one element.
    const auto each = [&check](std::string_view list, const auto& elements, auto members) {
        for (uint64_t i = 0; i < elements.Count() && check.Passed(); ++i) {
            check.Record(list, i);
            members(i, elements[i]);
        }
    };

    check.Root("tm_airport_pd");
    check.Value("elevation", airport.elevation);
    check.LonLat("tower_position", airport.tower_position);
    check.Value("tower_height", airport.tower_height);
    check.Value("tower_view_height", airport.tower_view_height);
    check.LonLat("model_center", airport.model_center);
    each("runway_pairs", airport.runway_pairs, [&](uint64_t, const tm_airport_pd_rwy_pair& pair) {
        static constexpr std::string_view kEnds[2][4] = {
            {"runway_pair[0].threshold", "runway_pair[0].xtension", "runway_pair[0].direction",
             "runway_pair[0].elevation"},
            {"runway_pair[1].threshold", "runway_pair[1].xtension", "runway_pair[1].direction",
             "runway_pair[1].elevation"}};
        for (int e = 0; e < 2; ++e) {
            const tm_airport_pd_rwy& end = pair.runway_pair[e];
            check.LonLat(kEnds[e][0], end.threshold);
            check.Value(kEnds[e][1], end.xtension);
            check.Value(kEnds[e][2], end.direction);
            check.Value(kEnds[e][3], end.elevation);
        }
        check.Value("width", pair.width);
        check.Value("brightness", pair.brightness);
    });
    // Custom models are placed in their own coordinate system: their position is only finite.
    each("custom_models", airport.custom_models, [&](uint64_t, const tm_airport_pd_custom_model& model) {
        check.Value("position", model.position);
        check.Value("elevation", model.elevation);
    });
    each("jetway_extensions", airport.jetway_extensions,
         [&](uint64_t, const tm_airport_pd_jetway_extension& extension) {
             check.LonLat("position", extension.position);
             check.Value("direction", extension.direction);
             check.Value("mounting_elevation", extension.mounting_elevation);
             check.LonLat("end_position", extension.end_position);
             check.Value("end_direction", extension.end_direction);
             check.Value("end_mounting_elevation", extension.end_mounting_elevation);
         });
    each("jetways", airport.jetways, [&](uint64_t, const tm_airport_pd_jetway& jetway) {
        check.LonLat("position", jetway.position);
        check.Value("direction", jetway.direction);
        check.Value("extension_direction", jetway.extension_direction);
        check.Value("extension_pitch", jetway.extension_pitch);
        check.Value("extension_amount", jetway.extension_amount);
        check.Value("exit_direction", jetway.exit_direction);
        check.Value("mounting_elevation", jetway.mounting_elevation);
    });
    each("buildings", airport.buildings, [&](uint64_t, const tm_airport_pd_building& building) {
        check.LonLat("position", building.position);
        check.Value("height", building.height);
        check.LonLats("outline", building.outline);
        for (uint64_t k = 0; k < building.roof_installations.Count() && check.Passed(); ++k) {
            const tmlist_fixed<float64, 6>& params = building.roof_installations[k].params;
            for (uint64_t j = 0; j < params.Count(); ++j) {
                if (std::isfinite(params[j])) continue;
                tmstring8 name = tmstring8::InitFromCString("roof_installations[");
                name.AppendString8(tmstring8::InitFromUint64(k, 0, 10).View());
                name.AppendString8("].params[");
                name.AppendString8(tmstring8::InitFromUint64(j, 0, 10).View());
                name.AppendChar(']');
                check.Fail(name.View(), TmLogArg(params[j]));
                break;
            }
        }
    });
    each("groundtexts", airport.groundtexts, [&](uint64_t, const tm_airport_pd_groundtext& text) {
        check.LonLat("position", text.position);
        check.Value("size", text.size);
        check.Value("direction", text.direction);
    });
    each("taxisigns", airport.taxisigns, [&](uint64_t, const tm_airport_pd_taxisign& sign) {
        check.LonLat("position", sign.position);
        check.Value("direction", sign.direction);
        check.Value("brightness", sign.brightness);
    });
    each("animated_objects", airport.animated_objects,
         [&](uint64_t, const tm_airport_pd_animated_object& object) {
             check.LonLat("position", object.position);
             check.Value("rotation_in_degree", object.rotation_in_degree);
             check.Value("duration", object.duration);
             check.Value("time_scale", object.time_scale);
         });
    each("generic_objects", airport.generic_objects,
         [&](uint64_t, const tm_airport_pd_generic_object& object) {
             check.LonLat("position", object.position);
             check.Value("rotation_in_degree", object.rotation_in_degree);
             check.Value("size", object.size);
         });
    each("tarmacs", airport.tarmacs, [&](uint64_t i, const tm_airport_pd_tarmac& tarmac) {
        CheckTarmacPoints(i, tarmac, check);
        check.Value("brightness", tarmac.brightness);
    });
    each("boundaries", airport.boundaries,
         [&](uint64_t, const tm_airport_pd_boundary& boundary) { check.LonLats("points", boundary.points); });
    each("lines", airport.lines,
         [&](uint64_t i, const tm_airport_pd_line& line) { CheckLinePoints(i, line, check); });
    each("helipads", airport.helipads, [&](uint64_t, const tm_airport_pd_helipad& helipad) {
        check.LonLat("position", helipad.position);
        check.Value("direction", helipad.direction);
        check.Value("radius", helipad.radius);
    });
    each("glider_winches", airport.glider_winches, [&](uint64_t, const tm_airport_pd_glider_winch& winch) {
        check.LonLat("position", winch.position);
        check.LonLat("winch", winch.winch);
        check.Value("spacing", winch.spacing);
    });
    each("glider_aerotows", airport.glider_aerotows,
         [&](uint64_t, const tm_airport_pd_glider_aerotow& aerotow) {
             check.LonLat("position", aerotow.position);
             check.Value("direction", aerotow.direction);
             check.LonLats("waypoints", aerotow.waypoints);
         });
    each("parking_positions", airport.parking_positions,
         [&](uint64_t, const tm_airport_pd_parking_position& parking) {
             check.LonLat("position", parking.position);
             check.Value("direction", parking.direction);
             check.Value("radius", parking.radius);
         });
    each("xrefs", airport.xrefs, [&](uint64_t, const tm_airport_pd_xref& xref) {
        check.LonLat("position", xref.position);
        check.Value("height_offset", xref.height_offset);
        check.Value("direction", xref.direction);
    });
    each("plants", airport.plants, [&](uint64_t, const tm_airport_pd_plant& plant) {
        check.LonLat("position", plant.position);
        check.Value("altitude", plant.altitude);
        check.Value("height", plant.height);
    });
    each("airport_lights", airport.airport_lights, [&](uint64_t, const tm_airport_pd_airportlight& light) {
        check.LonLat("position", light.position);
        check.Value("altitude", light.altitude);
        check.Value("direction", light.direction);
    });
    each("lights", airport.lights, [&](uint64_t, const tm_airport_pd_light& light) {
        check.LonLat("position", light.position);
        check.Value("direction1", light.direction1);
        check.Value("direction1_falloff", light.direction1_falloff);
        check.Value("color", light.color);
        check.Value("intensity", light.intensity);
        check.Value("flashing", light.flashing);
    });
    each("carlots", airport.carlots, [&](uint64_t, const tm_airport_pd_carlot& carlot) {
        check.LonLat("position", carlot.position);
        check.Value("direction", carlot.direction);
    });
    return check.Passed();
}

void ConvertAirportPdToRadians(tm_airport_pd& airport) {
    if (!airport.in_degrees) return;
    airport.in_degrees = false;

    // The records placed by a lon/lat position and a heading.
    const auto position_and_direction = [](auto& list) {
        for (auto& element : list) {
            Scale(element.position);
            Scale(element.direction);
        }
    };
    Scale(airport.tower_position);
    Scale(airport.model_center);
    for (tm_airport_pd_rwy_pair& pair : airport.runway_pairs) {
        for (tm_airport_pd_rwy& end : pair.runway_pair) {
            Scale(end.direction);
            Scale(end.threshold);
        }
    }
    for (tm_airport_pd_tarmac& tarmac : airport.tarmacs) Scale(tarmac.points);
    for (tm_airport_pd_boundary& boundary : airport.boundaries) Scale(boundary.points);
    for (tm_airport_pd_line& line : airport.lines) Scale(line.points);
    position_and_direction(airport.helipads);
    for (tm_airport_pd_glider_winch& winch : airport.glider_winches) {
        Scale(winch.position);
        Scale(winch.winch);
    }
    position_and_direction(airport.glider_aerotows);
    for (tm_airport_pd_glider_aerotow& aerotow : airport.glider_aerotows) Scale(aerotow.waypoints);
    position_and_direction(airport.parking_positions);
    for (tm_airport_pd_animated_object& object : airport.animated_objects) ScaleLonLat(object.position);
    for (tm_airport_pd_generic_object& object : airport.generic_objects) ScaleLonLat(object.position);
    position_and_direction(airport.xrefs);
    for (tm_airport_pd_plant& plant : airport.plants) Scale(plant.position);
    position_and_direction(airport.carlots);
    position_and_direction(airport.airport_lights);
    for (tm_airport_pd_building& building : airport.buildings) {
        Scale(building.position);
        Scale(building.outline);
    }
    for (tm_airport_pd_light& light : airport.lights) {
        ScaleLonLat(light.position);
        Scale(light.direction1);
        Scale(light.direction2);
    }
}

bool FinishAirportPdLoad(tm_airport_pd& airport, bool convert) {
    if (!CheckAirportPdValues(airport)) return false;
    if (convert) ConvertAirportPdToRadians(airport);
    return true;
}

bool LoadAirportPd(tm_airport_pd& airport, const tmfilename& path, bool convert) {
    airport = tm_airport_pd();
    tm2file file;
    file.warn_unknown_keys = true;
    if (!file.LoadFile(path, TmObjectRef(airport))) {
        airport = tm_airport_pd();  // nothing half-read is handed on
        tmsyslog::Error(kChannel, "(error loading airport pd file '%s')\n", path);
        return false;
    }
    if (FinishAirportPdLoad(airport, convert)) return true;
    tmsyslog::Error(kChannel, "(error loading airport pd file '%s')\n", path);
    return false;
}

bool LoadAirportPdFromMemory(tm_airport_pd& airport, std::span<const uint8_t> bytes, const tmstring16& name,
                             bool convert) {
    airport = tm_airport_pd();
    tm2file file;
    file.warn_unknown_keys = true;
    if (!file.LoadFromMemory(bytes, name, TmObjectRef(airport))) {
        airport = tm_airport_pd();
        tmsyslog::Error(kChannel, "(error loading airport pd file '%s')\n", name);
        return false;
    }
    if (FinishAirportPdLoad(airport, convert)) return true;
    tmsyslog::Error(kChannel, "(error loading airport pd file '%s')\n", name);
    return false;
}

bool SaveAirportPd(const tm_airport_pd& airport, const tmfilename& path, bool text) {
    // The writers only read the object; tmobject_ref carries no constness.
    const tmobject_ref source{tm_airport_pd::GetTypeDesc(), const_cast<tm_airport_pd*>(&airport)};
    tm2file file;
    const bool saved = text ? file.SaveFileText(path, source)
                            : file.SaveFile(path, source, kCompressedMode, kCompressedLevel);
    if (!saved) tmsyslog::Error(kChannel, "(error saving airport pd file '%s')\n", path);
    return saved;
}
