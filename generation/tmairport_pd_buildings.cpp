/*
 * Builds the meshes of an airport's terminal-like buildings from their surveyed outlines.
 * CreateTerminals walks the building records in order and reports and skips any with an unknown
 * type, a value that is not finite, too many points or repeated consecutive points. It converts
 * each remaining outline into local counterclockwise metres. Rectangular hangars become a placed
 * catalogue model. Every other kind is extruded: AnalyseBuildingOutline yields the point normals
 * and corner flags, BuildWallBand lays textured wall quads run by run, BuildRoofRim adds the rim
 * and its inset outline, and BuildRoof ear-clips the roof. Each building's floats and indices
 * become one mesh with its own material in a scene of its own, merged into a working scene that
 * finally replaces the output.
 */
#include "generation/tmairport_pd_buildings.h"

#include <algorithm>
#include <cmath>

#include "foundation/tmgeodesy.h"
#include "foundation/tmrandom.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_hangar_catalogue.h"
#include "generation/tmairport_pd_problems.h"
#include "generation/tmairport_pd_rooftop.h"
#include "generation/tmscene_gather.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmmatrix_chain.h"
#include "planar/tmplanar_predicates.h"
#include "planar/tmpolygon_earclip.h"
#include "planar/tmshape_append.h"
#include "planar/tmvertex_append.h"
#include "texture/tmtexture_cache.h"
#include "xgl/tmtexture_slot.h"

namespace {

constexpr tmhashname kBuildingsChannel = "tap_create_terminals";
// Metres per texture unit of the rim and the parapet, per metre of their width.
constexpr double kRimUnits = 31.74603174603166;

// Halves round towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
double RoundHalfUp(double x) {
    return std::floor(x + 0.5);
}

// The unit vector of v; v itself when it has no length.
vector2_float64 Unit(const vector2_float64& v) {
    const double length = Length(v);
    // A zero vector is returned as is, because scaling it by 1/0 would turn its components into
    // NaN.
    return length > 0 ? v * (1 / length) : v;
}

// Outward normal of an edge direction in a counterclockwise outline.
vector2_float64 Outward(const vector2_float64& d) {
    // Rotates d a quarter turn clockwise, onto the right-hand side, which lies outside a
    // counterclockwise outline: d = (1, 0) gives (0, -1).
    return {d.y, -d.x};
}

// Per-kind settings of the extruded buildings.
struct kind_settings {
    bool ground_band;
    double wall_base;
    double floor_height;
    double rim_width;
    double tile;
    int32_t rows;
    bool parapet;
    bool corner_strips;
};

// The default branch also covers the rectangular hangar and any unlisted code. CreateTerminals
// places rectangular hangars before it ever calls this.
kind_settings SettingsOf(int32_t kind) {
    switch (kind) {
        case kTmBuildingTerminal:
        case kTmBuildingPier:
            return {true, 4, 3.0, 0.5, 0.125, 4, true, true};
        case kTmBuildingGate:
            return {true, 4, 3.0, 0.25, 0.125, 4, false, false};
        case kTmBuildingParking:
            return {false, -2, 3.0, 0.5, 0.0625, 1, false, false};
        case kTmBuildingHotel:
            return {false, -2, 2.5, 0.5, 0.0625, 1, false, false};
        default:  // complex hangar, warehouse
            return {true, 4, 3.0, 0.5, 0.125, 4, false, false};
    }
}

constexpr int32_t kTerminalLayers[] = {15, 16, 17, 18, 19, 20};
constexpr int32_t kPierLayers[] = {9, 10, 11, 12, 13, 14};
constexpr int32_t kRoofLayers[] = {22, 23, 24};
constexpr int32_t kParkingLayers[] = {5, 6, 7, 8};

// Cycles through the set by index: group 7 in the six pier layers picks entry 7 % 6 = 1, that is
// 10.
template <size_t N>
int32_t Pick(const int32_t (&set)[N], uint64_t i) {
    return set[i % N];
}

// Terminals and piers pick by group, and parking picks by building number plus one, so t = 3 gives
// entry 4 % 4 = 0.
int32_t WallLayer(int32_t kind, uint32_t group, uint32_t t) {
    switch (kind) {
        case kTmBuildingTerminal:
            return Pick(kTerminalLayers, group);
        case kTmBuildingPier:
            return Pick(kPierLayers, group);
        case kTmBuildingParking:
            return Pick(kParkingLayers, uint64_t{t} + 1);
        case kTmBuildingHotel:
            return 4;
        default:
            return 3;
    }
}

// A gate's roof follows its group, and other kinds follow the building number plus one: t = 0
// picks the second roof layer.
int32_t RoofLayer(int32_t kind, uint32_t group, uint32_t t) {
    if (kind == kTmBuildingParking) return 0;
    if (kind == kTmBuildingGate) return Pick(kRoofLayers, group);
    return Pick(kRoofLayers, uint64_t{t} + 1);
}

// Builds the mesh and material names: the prefix followed by the value's text from InitFromUint64.
tmstring8 Numbered(std::string_view prefix, uint64_t value) {
    tmstring8 text = tmstring8::InitFromCountedText(prefix.size(), prefix.data());
    text.AppendString8(tmstring8::InitFromUint64(value, 2).View());
    return text;
}

// Where a building is, for its problems (degrees): its first outline point that is finite, or else its
// position.
vector2_float64 BuildingPlace(const tm_airport_pd_building& building) {
    for (const vector2_float64& p : building.outline) {
        if (IsFinite(p)) return ProblemDegrees(p);
    }
    return ProblemDegrees(building.position);
}

// The building is left out for reason: an error naming it.
void SkipBuilding(const tmstring16& airport, const tm_airport_pd_building& building, uint64_t index,
                  std::string_view reason) {
    // index is the building's place in the input list, so the report names the entry the user
    // wrote.
    const vector2_float64 place = BuildingPlace(building);
    TellEntryProblem(nullptr, airport, kTmProblemLeftOut, true, "buildings", static_cast<int64_t>(index),
                     {&place, 1}, reason, "left out");
}

// Checks the height, every outline point and every roof installation parameter. The position is
// not checked, since only BuildingPlace reads it.
bool IsFiniteBuilding(const tm_airport_pd_building& building) {
    if (!std::isfinite(building.height)) return false;
    for (const vector2_float64& p : building.outline) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    for (const tm_airport_pd_roof_installation& installation : building.roof_installations) {
        for (const float64 value : installation.params) {
            if (!std::isfinite(value)) return false;
        }
    }
    return true;
}

// True when two edges that do not share a point (the first and the last edge share one) have a common
// point.
bool EdgesCross(const tmlist<vector2_float64>& outline) {
    // Compares every pair of non-adjacent edges; j starts at i + 2 to skip neighbours. For n = 4
    // only the pairs (0,2) and (1,3) are tested, and a triangle has no pair at all. Touching
    // counts as crossing.
    const uint64_t n = outline.Count();
    for (uint64_t i = 0; i < n; ++i) {
        for (uint64_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const tmsegment_intersection common =
                IntersectSegments(outline[i], outline[(i + 1) % n], outline[j], outline[(j + 1) % n]);
            if (common.count > 0) return true;
        }
    }
    return false;
}

// The outline in local metres after the point checks: false (with the line) when two consecutive points
// coincide. Counterclockwise, the closing repeat of the first point dropped.
bool LocalOutline(const tm_airport_pd_building& building, const vector2_float64& reference,
                  const tmstring16& airport, uint32_t t, tmlist<vector2_float64>& outline) {
    // Converts from geodetic coordinates to metres about the airport's reference point.
    outline = GeodeticListToLocal(building.outline, reference);
    const uint64_t n = outline.Count();
    // Only the pairs i, i+1 are tested, so a closing repeat of the first point is not taken for a
    // repeated point. It is removed below instead.
    for (uint64_t i = 0; i + 1 < n; ++i) {
        const vector2_float64 d = outline[i + 1] - outline[i];
        if (Dot(d, d) < 1e-12) {
            tmsyslog::Error(
                kBuildingsChannel,
                "(terminal number %u hase two sequencial points with a distance of 0.0 in airport "
                "%s\n)",
                t + 1, airport);
            return false;
        }
    }
    // A trapezoid sum that is negative for counterclockwise order. The square
    // (0,0),(1,0),(1,1),(0,1) gives -2, so a positive sum means clockwise and the list is
    // reversed. A closing repeat adds a zero term.
    double orientation = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const vector2_float64& a = outline[i];
        const vector2_float64& b = outline[(i + 1) % n];
        orientation += (b.y + a.y) * (b.x - a.x);
    }
    if (orientation > 0) std::reverse(outline.begin(), outline.end());
    // Reversal keeps a closing repeat at the ends of the list. Dropping it stops the wrap-around
    // loops downstream from seeing a zero-length edge.
    if (n >= 2) {
        const vector2_float64 d = outline[n - 1] - outline[0];
        if (Dot(d, d) < 1e-12) outline.RemoveAt(n - 1);
    }
    return true;
}

// The premodelled hangar for a rectangular outline (at least four points).
void PlaceHangar(const tmlist<vector2_float64>& outline, tmxglscene& scene) {
    // Uses only the first four points: width is the second edge and length the first. The model is
    // centred on the midpoint of the diagonal p0–p2 and turned towards p0 - p3. Only a virtual
    // geometry naming the model is added; no mesh is built. With width 40 and model.width 36, x
    // moves by 2 - offset.x.
    const vector2_float64 p0 = outline[0];
    const vector2_float64 p1 = outline[1];
    const vector2_float64 p2 = outline[2];
    const vector2_float64 p3 = outline[3];
    const double width = Length(p2 - p1);
    const double length = Length(p1 - p0);
    const tmairport_pd_hangar_model& model = HangarCatalogue()[ChooseHangarModel(width, length)];
    const vector2_float64 c = (p0 + p2) * 0.5;
    const vector2_float64 heading = p0 - p3;
    const double theta = PolarAngle(heading.x, heading.y);
    const vector3_float64 o = {(width - model.width) / 2 - model.offset.x, -model.offset.y, -model.offset.z};
    tmxglgeometry_virtual placed;
    placed.name = tmstring8::InitFromCountedText(model.name.size(), model.name.data());
    placed.matrix = ChainMatrix4({TranslationMatrix4({c.x, c.y, 0}), RotationZMatrix4(theta),
                                  TranslationMatrix4(o), RotationZMatrix4(model.rotation)});
    scene.AddVirtualGeometry(placed);
}

// The roof: the polygon's points at height z, triangulated by ear clipping. False when the outline
// cannot be triangulated. A roof with a vertex that is not finite is dropped whole.
bool BuildRoof(const tmlist<vector2_float64>& polygon, double z, int32_t layer,
               const vector2_float64& longest, tmlist<float32>& floats, tmlist<uint32>& indices) {
    // An outline that cannot be ear-clipped returns false; zero triangles returns true with
    // nothing appended.
    tmlist<tmxface> triangles;
    if (!TriangulatePolygonEarClip(std::span<const vector2_float64>(polygon.begin(), polygon.Count()),
                                   triangles)) {
        return false;
    }
    if (triangles.Count() == 0) return true;
    const vector2_float64 cd = Unit(longest);
    const vector3_float64 up = {0, 0, 1};
    const matrix4_float64 identity = matrix4_float64::Identity();
    bool whole = true;
    for (const vector2_float64& p : polygon) {
        // Texture coordinates follow the longest edge's direction at 30 m per unit: with cd = (1,
        // 0), the point (60, 30) maps to (2, 1).
        const vector2_float64 uv = {(p.x * cd.x + p.y * cd.y) / 30, (p.y * cd.x - p.x * cd.y) / 30};
        // Every vertex is checked before any is appended, so a roof with one bad vertex leaves
        // floats and indices untouched. The call inside this branch only writes the vertex's log
        // line.
        if (!IsTransformedVertexAppendable({p.x, p.y, z}, up, uv, identity)) {
            AppendLayeredVertex({p.x, p.y, z}, up, uv, layer, floats,
                                identity);  // its line, nothing appended
            whole = false;
        }
    }
    if (!whole) return true;
    // The number of the next vertex; the ear-clip indices are local to the polygon and are shifted
    // by it.
    const uint32_t first = static_cast<uint32_t>(floats.Count() / kTmLayeredVertexFloats);
    for (const vector2_float64& p : polygon) {
        const vector2_float64 uv = {(p.x * cd.x + p.y * cd.y) / 30, (p.y * cd.x - p.x * cd.y) / 30};
        AppendLayeredVertex({p.x, p.y, z}, up, uv, layer, floats, identity);
    }
    for (const tmxface& f : triangles)
        AppendTriangleIndices(first + f.face[0], first + f.face[1], first + f.face[2], indices);
    return true;
}

bool AllFloatsFinite(const tmlist<float32>& floats) {
    for (const float32 f : floats) {
        if (!std::isfinite(f)) return false;
    }
    return true;
}

// Walls, rim, parapet, roof and rooftop installations of an extruded building into floats and indices and
// the rooftop objects into inputs.
void BuildExtrudedBuilding(const tm_airport_pd_building& building, int32_t kind, uint32_t t,
                           const tmlist<vector2_float64>& outline, const tmairport_pd_rooftop_target& target,
                           tmlist<float32>& floats, tmlist<uint32>& indices) {
    // The floor count rounds the height above base. A terminal of height 20 gives floor(16/3 +
    // 0.5) = 5 floors, then 5 * 3 + 4 = 19 m; a hotel of height 10 gives 4 floors and 14 m. The 4
    // m is added whether or not the kind has a ground band.
    const kind_settings k = SettingsOf(kind);
    const uint32_t group = building.group_id;
    const matrix4_float64 identity = matrix4_float64::Identity();
    const double base = k.ground_band ? 4 : 0;
    const double floors = std::max(0.0, std::floor((building.height - base) / k.floor_height + 0.5));
    double height = floors * k.floor_height + 4.0;
    if (kind == kTmBuildingPier) {
        // With four rows a pier stops at 60/4 + 4 = 19 m. A pier given height 30 computes 9 floors
        // and 31 m, and is cut to 19.
        const double limit = 60.0 / k.rows + 4;
        if (height > limit) {
            tmsyslog::Info(kBuildingsChannel,
                           "MAXIMUM TERMINAL HEIGHT LIMITED on airport - %s, building_type='%s'  "
                           "input_height=%d  calculated_height=%d  maximum_height=%d\n",
                           target.airport_name, building.type, building.height, height, limit);
            height = limit;
        }
    }
    const double top = k.parapet ? height + 0.5 : height;
    // The roof lies rim_width below the top, where the rim's inner wall ends: a terminal 19 m high
    // has its top at 19.5 and its roof at 19.
    const double roof_z = top - k.rim_width;
    // Fewer than three points make neither walls nor a roof; installations still stand at the roof's height.
    if (outline.Count() >= 3) {
        tmairport_pd_wall_outline shape;
        tmairport_pd_wall_outline wall;
        vector2_float64 longest;
        AnalyseBuildingOutline(outline, shape, wall, k.corner_strips, longest, 60.0, k.tile);
        const tmairport_pd_facade_rows facade =
            tmairport_pd_facade_rows::Init(kind, group, floors, k.rows, 2);

        if (k.ground_band) {
            // The ground band runs from -2 to 4 m, at 60 m per unit, with ten rows from the ground
            // row list.
            BuildWallBand(wall, {60, -2, 4, 0, 0.125, 10, 2}, facade, true, identity, indices, floats);
        }
        const bool plain_v = kind == kTmBuildingTerminal || kind == kTmBuildingPier;
        // For the other kinds the v offset puts the band's top on a row boundary. A hotel 14 m
        // high has c = 1 - 16/60 = 0.733, so row 0 spans v from 0.733 to 1.0.
        const double c = plain_v ? 0 : 1.0 / k.rows - (height - k.wall_base) / 60;
        BuildWallBand(wall, {60, k.wall_base, height, c, k.tile, k.rows, WallLayer(kind, group, t)}, facade,
                      false, identity, indices, floats);
        if (k.parapet) {
            // The parapet wraps the plain building outline, not the wall outline with its corner
            // strips.
            BuildWallBand(shape, {0.5 * kRimUnits, height, height + 0.5, 0.946, k.tile, 1, 1}, facade, false,
                          identity, indices, floats);
        }
        const double w = k.rim_width;
        tmlist<vector2_float64> inset;
        BuildRoofRim(shape, w, top, w * kRimUnits, 1, 0.946, 0.9775, identity, indices, floats, inset);
        tmairport_pd_wall_outline inner;
        const uint64_t n = inset.Count();
        // Walks the inset points backwards with negated normals and their flags alongside. The
        // reversed, clockwise order makes each edge's outward side face the roof, so this band is
        // the rim's inner face, from top - w down to the roof.
        for (uint64_t i = n; i-- > 0;) {
            inner.points.Add(inset[i]);
            inner.flags.Add(shape.flags[i]);
            inner.normals.Add(shape.normals[i] * -1.0);
        }
        BuildWallBand(inner, {w * kRimUnits, top - w, top, 0.946, k.tile, 1, 1}, facade, false, identity,
                      indices, floats);

        // A narrow or concave outline can make the inset fold over itself. The roof then falls
        // back to the outer outline.
        const tmlist<vector2_float64>& roof = EdgesCross(inset) ? outline : inset;
        // A roof that fails is reported, but the building keeps its walls.
        if (!BuildRoof(roof, roof_z, RoofLayer(kind, group, t), longest, floats, indices))
            TellBuildingProblem(target, kTmProblemLeftOut, false, nullptr,
                                "its roof outline cannot be triangulated", "no roof");
    }
    // Installations stand at roof_z even when the outline was too short for walls.
    if (kind != kTmBuildingParking) {
        AddRoofInstallations(target, building.roof_installations, roof_z, t, 2,
                             Pick(kRoofLayers, uint64_t{t} + 2), floats, indices);
    }
}

}  // namespace

// The code is the name's position in kTypes. Matching is exact and case-sensitive, and an
// unmatched name returns the default-constructed kind.
tmairport_pd_building_kind ParseBuildingType(std::string_view type) {
    static constexpr std::string_view kTypes[] = {"terminal",       "pier",    "gate",  "hangar_rectangular",
                                                  "hangar_complex", "parking", "hotel", "warehouse"};
    for (int32_t i = 0; i < 8; ++i) {
        if (type == kTypes[i]) return {i, true};
    }
    return {};
}

// For terminals and piers, low buildings drop their lowest upper rows but always keep one: rows 4
// with floors 1 go from {0,1,2,3} to {1,2,3} to {2,3}. The ground pair starts at 2 * (group % 3)
// for them, so group 5 gives 4, 5, and terminals also add 6. The fixed seed gives complex hangars
// and warehouses the same pair on every run.
tmairport_pd_facade_rows tmairport_pd_facade_rows::Init(int32_t kind, uint32_t group, double floors,
                                                        int32_t rows, int32_t short_run_row) {
    tmairport_pd_facade_rows facade;
    facade.kind = kind;
    facade.group = group;
    facade.floors = floors;
    facade.rows = rows;
    facade.short_run_row = short_run_row;
    for (int32_t i = 0; i < rows; ++i) facade.upper_rows.Add(i);
    const bool terminal_like = kind == kTmBuildingTerminal || kind == kTmBuildingPier;
    if (terminal_like) {
        if (floors < 4 && facade.upper_rows.Count() > 1) facade.upper_rows.RemoveAt(0);
        if (floors < 2 && facade.upper_rows.Count() > 1) facade.upper_rows.RemoveAt(0);
    }
    int32_t first = 8;
    if (terminal_like) {
        first = static_cast<int32_t>(group % 3) * 2;
    } else if (kind == kTmBuildingGate) {
        first = 4;
    } else if (kind == kTmBuildingHangarComplex || kind == kTmBuildingWarehouse) {
        tmrandom random;
        random.Seed(19);
        first = 2 * random.UniformInt(0, 2);
    }
    facade.ground_rows.Add(first);
    facade.ground_rows.Add(first + 1);
    if (kind == kTmBuildingTerminal) facade.ground_rows.Add(6);
    return facade;
}

// Each point's normal bisects its two edges' outward normals. A point is sharp when this normal is
// off the previous edge's normal by dot < 0.95: a square corner gives 0.707 and a straight point
// 1. Ties for the longest edge keep the first. With 60 m per unit and tile 0.125, corner strips
// need edges over 3.75 m, and their 0.5 m points are flagged to start new runs. An empty outline
// leaves all outputs empty.
void AnalyseBuildingOutline(const tmlist<vector2_float64>& outline, tmairport_pd_wall_outline& building,
                            tmairport_pd_wall_outline& wall, bool corner_strips,
                            vector2_float64& longest_edge, double metres_per_unit, double tile) {
    building = {};
    wall = {};
    longest_edge = {};
    const uint64_t n = outline.Count();
    if (n == 0) return;
    const double strip_edge = metres_per_unit * tile * 0.5;
    double longest = -1;
    for (uint64_t i = 0; i < n; ++i) {
        const vector2_float64& prev = outline[(i + n - 1) % n];
        const vector2_float64& point = outline[i];
        const vector2_float64& next = outline[(i + 1) % n];
        const vector2_float64 before = point - prev;
        const vector2_float64 after = next - point;
        const vector2_float64 dp = Unit(before);
        const vector2_float64 dn = Unit(after);
        const vector2_float64 sum = {dp.y + dn.y, -(dp.x + dn.x)};
        // Where the two edges run back on each other their normals cancel: the previous edge's stands.
        const vector2_float64 normal = Length(sum) > 1e-12 ? Unit(sum) : Outward(dp);
        const bool sharp = Dot(normal, Outward(dp)) < 0.95;
        building.points.Add(point);
        building.normals.Add(normal);
        building.flags.Add(sharp ? 1 : 0);
        const double edge = Length(after);
        if (edge > longest) {
            longest = edge;
            longest_edge = after;
        }
        const bool strips = sharp && corner_strips;
        if (strips && Length(before) > strip_edge) {
            wall.points.Add(point - dp * 0.5);
            wall.normals.Add(normal);
            wall.flags.Add(1);
        }
        wall.points.Add(point);
        wall.normals.Add(normal);
        wall.flags.Add(sharp ? 1 : 0);
        if (strips && edge > strip_edge) {
            wall.points.Add(point + dn * 0.5);
            wall.normals.Add(normal);
            wall.flags.Add(1);
        }
    }
}

// Splits the closed outline into runs that start at flagged points, beginning at the first flagged
// point. With none flagged, the whole loop is a single run from point 0. Each run takes its row
// from the row list by run number, and the last edge wraps back to start to close the loop.
void BuildWallBand(const tmairport_pd_wall_outline& outline, const tmairport_pd_wall_band& band,
                   const tmairport_pd_facade_rows& facade, bool use_ground_rows,
                   const matrix4_float64& matrix, tmlist<uint32>& indices, tmlist<float32>& floats) {
    const uint64_t n = outline.points.Count();
    if (n < 2) return;
    const tmlist<int32>& rows = use_ground_rows ? facade.ground_rows : facade.upper_rows;
    const double x = band.metres_per_unit;
    const double d = band.tile;
    const double long_run = 2.1 * d;
    // At least 1, so the modulo below stays defined when a tile is wider than a unit.
    const int64_t tiles_per_unit = std::max<int64_t>(1, static_cast<int64_t>(std::floor(1 / d)));
    uint64_t start = 0;
    while (start < n && !outline.flags[start]) ++start;
    if (start == n) start = 0;
    const auto index = [&](uint64_t k) { return (start + k) % n; };

    double previous_r = HUGE_VAL;  // the first run counts as preceded by a long one
    int32_t previous_row = 0;
    uint64_t k0 = 0;
    for (uint64_t r = 0; k0 < n; ++r) {
        uint64_t k1 = k0 + 1;
        while (k1 < n && !outline.flags[index(k1)]) ++k1;
        double length = 0;
        for (uint64_t k = k0; k < k1; ++k)
            length += Length(outline.points[index(k + 1)] - outline.points[index(k)]);
        const double units = length / x;
        // A run's length is snapped to whole tiles and its u is stretched to match. 30 m at 60 m
        // per unit is 0.5 units, exactly 4 tiles of 0.125; 20 m is 0.333 units, which becomes 3
        // tiles, 0.375, so scale = 1.125.
        const double spanned = RoundHalfUp(units / d) * d;
        int32_t row = rows.Count() ? rows[r % rows.Count()] : 0;
        // Two runs in a row that are both shorter than 2.1 tiles share one row, so short
        // neighbours do not switch pattern.
        if (spanned < long_run && previous_r < long_run) row = previous_row;
        // A run that snaps to zero tiles, such as 3 m (0.4 tiles), uses the first ground row or
        // short_run_row. Each of its edges spans u from 0 to units.
        const bool short_run = spanned < d;
        if (short_run) row = use_ground_rows && rows.Count() ? rows[0] : facade.short_run_row;
        previous_r = spanned;
        previous_row = row;
        double shift_u = 0;
        double shift_v = 0;
        if (!short_run) {
            // Offsets the texture by run number: with tile 0.125 and r = 5, shift_u = 1 + 5 *
            // 0.125 = 1.625 and shift_v = floor(1.25) = 1.
            shift_u = static_cast<double>(r % 4) + static_cast<double>(r % tiles_per_unit) * d;
            shift_v = std::floor(static_cast<double>(r % 16) * 0.25);
        }
        const double scale = short_run ? 0 : spanned / units;
        const double v0 = static_cast<double>(row) / band.rows + band.v_offset + shift_v;
        const double v1 = v0 + (band.top - band.bottom) / x;
        double run = 0;
        for (uint64_t k = k0; k < k1; ++k) {
            const uint64_t ip = index(k);
            const uint64_t iq = index(k + 1);
            const vector2_float64& p = outline.points[ip];
            const vector2_float64& q = outline.points[iq];
            const vector2_float64 e = q - p;
            const double edge = Length(e);
            // Flagged corners take the edge's own normal, so they shade hard. Other points take
            // the smoothed point normal, and a zero-length edge also falls back to it.
            const vector2_float64 own = edge > 0 ? Outward(e) * (1 / edge) : outline.normals[ip];
            const vector2_float64 np = outline.flags[ip] ? own : outline.normals[ip];
            const vector2_float64 nq = outline.flags[iq] ? own : outline.normals[iq];
            double up = 0;
            double uq = units;
            if (!short_run) {
                up = run / x * scale + shift_u;
                uq = (run + edge) / x * scale + shift_u;
            }
            run += edge;
            const vector3_float64 normal_p = {np.x, np.y, 0};
            const vector3_float64 normal_q = {nq.x, nq.y, 0};
            const tmshape_vertex quad[4] = {{{p.x, p.y, band.bottom}, normal_p, {up, v0}},
                                            {{q.x, q.y, band.bottom}, normal_q, {uq, v0}},
                                            {{q.x, q.y, band.top}, normal_q, {uq, v1}},
                                            {{p.x, p.y, band.top}, normal_p, {up, v1}}};
            AppendLayeredQuad(quad, band.layer, matrix, floats, indices);
        }
        k0 = k1;
    }
}

void BuildRoofRim(const tmairport_pd_wall_outline& outline, double inset, double top, double metres_per_unit,
                  int32_t layer, double outer_v, double inner_v, const matrix4_float64& matrix,
                  tmlist<uint32>& indices, tmlist<float32>& floats, tmlist<vector2_float64>& inset_outline) {
    inset_outline.Clear();
    const uint64_t n = outline.points.Count();
    if (n < 2) return;
    for (uint64_t i = 0; i < n; ++i) {
        const vector2_float64& point = outline.points[i];
        const vector2_float64 dp = Unit(point - outline.points[(i + n - 1) % n]);
        const vector2_float64 dn = Unit(outline.points[(i + 1) % n] - point);
        // m and k are the left, inward normals of the edges before and after the point. Dividing
        // by 1 + m·k puts the new point at distance inset from both edges: a right angle gives
        // point + (m + k) * inset, and a straight point gives point + m * inset.
        const vector2_float64 m = {-dp.y, dp.x};
        const vector2_float64 k = {-dn.y, dn.x};
        const double denominator = 1 + Dot(m, k);
        // Edges running back on each other have no mitre: the point moves along the previous edge's normal.
        inset_outline.Add(denominator > 1e-12 ? point + (m + k) * (inset / denominator) : point + m * inset);
    }
    const vector3_float64 up = {0, 0, 1};
    double run = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t j = (i + 1) % n;
        const vector2_float64& p = outline.points[i];
        const vector2_float64& q = outline.points[j];
        const vector2_float64& pi = inset_outline[i];
        const vector2_float64& qi = inset_outline[j];
        const double edge = Length(q - p);
        const vector2_float64 dir = Unit(q - p);
        const double up_u = run / metres_per_unit;
        const double uq = (run + edge) / metres_per_unit;
        // The inner corners' u is their projection onto the outer edge, so the texture lines up
        // across the rim's width.
        const double upi = (run + Dot(pi - p, dir)) / metres_per_unit;
        const double uqi = (run + Dot(qi - p, dir)) / metres_per_unit;
        run += edge;
        const tmshape_vertex quad[4] = {{{p.x, p.y, top}, up, {up_u, outer_v}},
                                        {{q.x, q.y, top}, up, {uq, outer_v}},
                                        {{qi.x, qi.y, top}, up, {uqi, inner_v}},
                                        {{pi.x, pi.y, top}, up, {upi, inner_v}}};
        AppendLayeredQuad(quad, layer, matrix, floats, indices);
    }
}

tmxglscene& CreateTerminals(tmxglscene& out, const tmstring16& airport_name,
                            const tmlist<tm_airport_pd_building>& buildings, const vector2_float64& reference,
                            const tmxglscene& resources) {
    // Every building brings a material of its own (its texture is its own) and a geometry: MergeGrowing
    // keeps merging from regrowing the lists building by building.
    tmxglscene working;
    // Counts every recognised building, including ones skipped afterwards and placed hangars.
    // Names, material numbers and layers therefore depend on a building's place among the
    // recognised ones.
    uint32_t t = 0;  // buildings of a recognised kind so far
    for (uint64_t bi = 0; bi < buildings.Count(); ++bi) {
        const tm_airport_pd_building& building = buildings[bi];
        const tmairport_pd_building_kind kind = ParseBuildingType(building.type.View());
        if (!kind.recognised) {
            SkipBuilding(airport_name, building, bi,
                         ProblemText("its type '%s' is unknown", building.type).View());
            continue;
        }
        const uint32_t number = t++;
        if (!IsFiniteBuilding(building)) {
            SkipBuilding(airport_name, building, bi,
                         "a point, the height or a roof installation parameter is not finite");
            continue;
        }
        // One extra point is allowed here for a closing repeat; the count is checked again once
        // LocalOutline has dropped it.
        if (building.outline.Count() > kTmBuildingMaxPoints + 1) {
            SkipBuilding(airport_name, building, bi, "more than 4096 outline points");
            continue;
        }
        tmlist<vector2_float64> outline;
        // LocalOutline logs its own error, so no left-out problem is raised here.
        if (!LocalOutline(building, reference, airport_name, number, outline)) continue;
        if (outline.Count() > kTmBuildingMaxPoints) {
            SkipBuilding(airport_name, building, bi, "more than 4096 outline points");
            continue;
        }
        if (kind.code == kTmBuildingHangarRectangular) {
            if (outline.Count() < 4) {
                SkipBuilding(airport_name, building, bi, "a rectangular hangar needs four outline points");
                continue;
            }
            PlaceHangar(outline, working);
            continue;
        }

        // Names the mesh in the form terminal_<number>_type_<code>_group_<group>.
        tmstring8 mesh_name = Numbered("terminal_", number);
        mesh_name.AppendString8(Numbered("_type_", static_cast<uint64_t>(kind.code)).View());
        mesh_name.AppendString8(Numbered("_group_", building.group_id).View());
        tmlist<tmxglmesh_data> inputs;
        tmlist<float32> floats;
        tmlist<uint32> indices;
        // The rooftop code receives inputs by reference and may add mesh inputs of its own for
        // rooftop objects.
        const tmairport_pd_rooftop_target target{
            airport_name,           mesh_name, reference, resources, inputs, static_cast<int64_t>(bi),
            BuildingPlace(building)};
        BuildExtrudedBuilding(building, kind.code, number, outline, target, floats, indices);

        const uint64_t float_count = floats.Count();
        const uint64_t index_count = indices.Count();
        // The building's own mesh is added only when it has both vertices and indices. Its
        // material is numbered from 1.
        if (float_count > 0 && index_count > 0) {
            tmxglmesh_data& input = inputs.Emplace();
            input.name.CopyAssign(mesh_name);
            input.material_name = Numbered("terminal_mat_", uint64_t{number} + 1);
            input.shader_hint = tmstring8::InitFromCString("terrain_bldgag");
            input.format = LayeredVertexFormat();
            input.vertices = std::move(floats);
            input.indices = std::move(indices);
            tmstring16 texture_name = tmstring16::InitFromString8("corners_concrete_00_color.bmp");
            input.textures.Add(tm_tmtexture_index_pair::InitWithTexture(
                tmtexture_slot::FindByNumber(14),
                tmtexture_cache::FindOrCreate(texture_name, kTmTextureTypeRgba, kTmTextureTarget2d, 2048,
                                              2048, 1, nullptr, true, 0, 0, true)));
        }
        bool finite = true;
        // A non-finite float in any input, rooftop ones included, drops the whole building.
        for (const tmxglmesh_data& input : inputs) finite = finite && AllFloatsFinite(input.vertices);
        if (!finite) {
            tmsyslog::Error(kBuildingsChannel, "airport '%s':  bogus vertices.  nv=%u  ni=%u\n", mesh_name,
                            float_count, index_count);
            continue;
        }
        // Each building gets its own scene, so MergeMaterials acts on that building's inputs alone
        // before it is merged into working.
        tmxglscene scene;
        scene.AddGeometry(mesh_name, matrix4_float64::Identity(), inputs, false);
        scene.MergeMaterials(false);
        MergeGrowing(working, scene);
    }
    // Whatever out held before is replaced. The reference is returned so calls can be chained.
    out = std::move(working);
    return out;
}
