#include "airportdata/tm_airport_pd_file.h"

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

constexpr tmhashname kChannel = "tm_airport_pd";

// The savers' compressed form: lzham at level 3.
constexpr int32_t kCompressedMode = 1;
constexpr int32_t kCompressedLevel = 3;

// NaN fails both comparisons and so is out of range.
bool IsInRange(const vector2_float64& p) {
    return p.x >= -360.0 && p.x <= 360.0 && p.y >= -180.0 && p.y <= 180.0;
}

// Index of the first point out of range, or the count when all are inside.
uint64_t FirstOutOfRange(const tmlist<vector2_float64>& points) {
    for (uint64_t i = 0; i < points.Count(); ++i) {
        if (!IsInRange(points[i])) return i;
    }
    return points.Count();
}

// The log writes a point as "(x y)", each coordinate by the conversion ("%f").
tmsyslog_arg PointArg(const vector2_float64& p) {
    return {reinterpret_cast<uint64_t>(&p), 0, kTmLogVector2F64};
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

bool CheckAirportPdPoints(const tm_airport_pd& airport) {
    for (uint64_t i = 0; i < airport.tarmacs.Count(); ++i) {
        const tm_airport_pd_tarmac& tarmac = airport.tarmacs[i];
        const uint64_t bad = FirstOutOfRange(tarmac.points);
        if (bad == tarmac.points.Count()) continue;
        tmsyslog::Error(kChannel, "(ERROR:  tarmac %d:  level=%d  mat='%s'  point=%f)\n", i, tarmac.level,
                        tarmac.material, PointArg(tarmac.points[bad]));
        return false;
    }
    for (uint64_t i = 0; i < airport.lines.Count(); ++i) {
        const tm_airport_pd_line& line = airport.lines[i];
        const uint64_t bad = FirstOutOfRange(line.points);
        if (bad == line.points.Count()) continue;
        tmsyslog::Error(kChannel, "(ERROR:  line %d:  name='%s'  point=%f)\n", i, line.name,
                        PointArg(line.points[bad]));
        return false;
    }
    return true;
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
    if (!CheckAirportPdPoints(airport)) return false;
    if (convert) ConvertAirportPdToRadians(airport);
    return true;
}

bool LoadAirportPd(tm_airport_pd& airport, const tmfilename& path, bool convert) {
    airport = tm_airport_pd();
    tm2file file;
    if (!file.LoadFile(path, TmObjectRef(airport))) {
        tmsyslog::Error(kChannel, "(error loading airport pd file '%s')\n", path);
        return false;
    }
    return FinishAirportPdLoad(airport, convert);
}

bool LoadAirportPdFromMemory(tm_airport_pd& airport, std::span<const uint8_t> bytes, const tmstring16& name,
                             bool convert) {
    airport = tm_airport_pd();
    tm2file file;
    if (!file.LoadFromMemory(bytes, name, TmObjectRef(airport))) {
        tmsyslog::Error(kChannel, "(error loading airport pd file '%s')\n", name);
        return false;
    }
    return FinishAirportPdLoad(airport, convert);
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
