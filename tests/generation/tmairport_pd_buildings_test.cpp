// Buildings: kinds and names, outline handling, heights, wall bands and their texture runs, rims, roofs,
// rectangular hangars, and the buildings that are left out.

#include <gtest/gtest.h>

// Boost.Geometry's validity check reaches Boost's R-tree, which still includes a header Boost itself marks
// deprecated; the note it prints is about Boost's internals, not about this file.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/is_valid.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "generation/tmairport_pd_buildings.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmvertex_append.h"
#include "tests/common/tmtest_resource_scenes.h"
#include "tests/foundation/log_capture.h"
#include "xgl/tmxglmesh_check.h"

namespace tmairport_pd_buildings_test {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// On the equator the local frame is metres of longitude and latitude without second-order terms.
const vector2_float64 kReference = {0, 0};

vector2_float64 Geo(const vector2_float64& local) {
    return {local.x / 6378137.0, local.y / 6335439.0};
}

std::vector<vector2_float64> Square(double size, double x = 0, double y = 0) {
    return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

tm_airport_pd_building Building(const char* type, uint32_t group, double height,
                                const std::vector<vector2_float64>& local, bool closed = true) {
    tm_airport_pd_building b;
    b.type = tmstring8::InitFromCString(type);
    b.group_id = group;
    b.height = height;
    for (const vector2_float64& p : local) b.outline.Add(Geo(p));
    if (closed && !local.empty()) b.outline.Add(Geo(local.front()));
    return b;
}

tm_airport_pd_roof_installation Installation(const char* type, std::vector<double> params) {
    tm_airport_pd_roof_installation installation;
    installation.type = tmstring8::InitFromCString(type);
    for (const double p : params) installation.params.Add(p);
    return installation;
}

struct built {
    tmxglscene scene;
    std::vector<std::string> log;
};

built Create(const std::vector<tm_airport_pd_building>& list) {
    static const tmxglscene resources = TmTestRooftopResources();
    tmlist<tm_airport_pd_building> buildings;
    for (const auto& b : list) buildings.Add(b);
    built result;
    log_capture log;
    CreateTerminals(result.scene, tmstring16::InitFromString8("test"), buildings, kReference, resources);
    result.log = log.Messages();
    return result;
}

struct layered_vertex {
    double x, y, z;
    int layer;
    double nx, ny, nz, u, v;
};

// The building's own patch of a geometry (the layered one).
const tmxglpatch* BuildingPatch(const tmxglgeometry& geometry) {
    for (const tmxglpatch& patch : geometry.patch_list) {
        if (patch.vf_size == static_cast<int32>(kTmLayeredVertexFloats)) return &patch;
    }
    return nullptr;
}

std::vector<layered_vertex> Vertices(const tmxglpatch& patch) {
    std::vector<layered_vertex> out;
    for (uint64_t i = 0; i + kTmLayeredVertexFloats <= patch.vertices.Count(); i += kTmLayeredVertexFloats) {
        const float* f = patch.vertices.begin() + i;
        out.push_back({f[0], f[1], f[2], static_cast<int>(f[3]), f[4], f[5], f[6], f[7], f[8]});
    }
    return out;
}

double MaxZ(const tmxglpatch& patch) {
    double z = -1e9;
    for (const layered_vertex& v : Vertices(patch)) z = std::max(z, v.z);
    return z;
}

// The roof: the triangles whose three vertices face up at the lowest upward height of the building's top.
struct roof_part {
    std::vector<layered_vertex> vertices;
    double twice_area = 0;  // signed, from the triangles
    int triangles = 0;
};

roof_part Roof(const tmxglpatch& patch, double z) {
    const std::vector<layered_vertex> v = Vertices(patch);
    roof_part roof;
    for (uint64_t t = 0; t + 2 < patch.index_list.Count(); t += 3) {
        const layered_vertex& a = v[patch.index_list[t]];
        const layered_vertex& b = v[patch.index_list[t + 1]];
        const layered_vertex& c = v[patch.index_list[t + 2]];
        if (std::fabs(a.z - z) > 1e-4 || std::fabs(b.z - z) > 1e-4 || std::fabs(c.z - z) > 1e-4) continue;
        if (a.nz < 0.5) continue;
        roof.twice_area += (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        ++roof.triangles;
    }
    for (const layered_vertex& p : v) {
        if (std::fabs(p.z - z) < 1e-4 && p.nz > 0.5) roof.vertices.push_back(p);
    }
    return roof;
}

std::string Name(const tmxglgeometry& g) {
    return std::string(g.name.View());
}

TEST(Buildings, KindsAreExactTypeTexts) {
    struct Case {
        const char* type;
        int32_t code;
        bool recognised;
    };
    const Case cases[] = {
        {"terminal", kTmBuildingTerminal, true},
        {"pier", kTmBuildingPier, true},
        {"gate", kTmBuildingGate, true},
        {"hangar_rectangular", kTmBuildingHangarRectangular, true},
        {"hangar_complex", kTmBuildingHangarComplex, true},
        {"parking", kTmBuildingParking, true},
        {"hotel", kTmBuildingHotel, true},
        {"warehouse", kTmBuildingWarehouse, true},
        {"Terminal", -1, false},
        {"terminal ", -1, false},
        {"", -1, false},
    };
    for (const Case& c : cases) {
        const tmairport_pd_building_kind kind = ParseBuildingType(c.type);
        EXPECT_EQ(kind.recognised, c.recognised) << c.type;
        if (c.recognised) {
            EXPECT_EQ(kind.code, c.code) << c.type;
        }
    }
}

TEST(Buildings, FacadeRowsByKindGroupAndFloors) {
    struct Case {
        int32_t kind;
        uint32_t group;
        double floors;
        int32_t rows;
        std::vector<int32_t> ground, upper;
    };
    // The generator seeded with 19 first draws 1 of 0..2 (tests/data/random_seed19.py): rows (2, 3).
    const Case cases[] = {
        {kTmBuildingTerminal, 0, 5, 4, {0, 1, 6}, {0, 1, 2, 3}},
        {kTmBuildingTerminal, 4, 3, 4, {2, 3, 6}, {1, 2, 3}},
        {kTmBuildingPier, 5, 1, 4, {4, 5}, {2, 3}},
        {kTmBuildingPier, 2, 0, 1, {4, 5}, {0}},  // one row always stays
        {kTmBuildingGate, 7, 0, 4, {4, 5}, {0, 1, 2, 3}},
        {kTmBuildingWarehouse, 0, 2, 4, {2, 3}, {0, 1, 2, 3}},
        {kTmBuildingHangarComplex, 9, 2, 4, {2, 3}, {0, 1, 2, 3}},
        {kTmBuildingHotel, 0, 8, 1, {8, 9}, {0}},
        {kTmBuildingParking, 0, 3, 1, {8, 9}, {0}},
    };
    for (const Case& c : cases) {
        const tmairport_pd_facade_rows rows =
            tmairport_pd_facade_rows::Init(c.kind, c.group, c.floors, c.rows, 2);
        EXPECT_EQ(std::vector<int32_t>(rows.ground_rows.begin(), rows.ground_rows.end()), c.ground) << c.kind;
        EXPECT_EQ(std::vector<int32_t>(rows.upper_rows.begin(), rows.upper_rows.end()), c.upper) << c.kind;
        EXPECT_EQ(rows.short_run_row, 2);
    }
}

tmairport_pd_wall_outline FlaggedSquare(double size) {
    tmairport_pd_wall_outline outline;
    const double h = std::sqrt(0.5);
    const vector2_float64 normals[4] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    int i = 0;
    for (const vector2_float64& p : Square(size)) {
        outline.points.Add(p);
        outline.normals.Add(normals[i++]);
        outline.flags.Add(1);
    }
    return outline;
}

TEST(Buildings, UpperBandRunsSnapToTilesAndTakeTheirRows) {
    // The upper band of a terminal of 5 floors (base 4, H 19, rows 0..3) on a square: one run per edge.
    const tmairport_pd_facade_rows facade = tmairport_pd_facade_rows::Init(kTmBuildingTerminal, 0, 5, 4, 2);
    const tmairport_pd_wall_band band = {60, 4, 19, 0, 0.125, 4, 17};
    struct Case {
        double size;
        double span;                // u of each run: 20/60 rounds to 3 tiles, 10/60 to 1
        bool rows_follow_the_runs;  // a 10 m square's runs are all short: row 0 stays
    };
    for (const Case c : {Case{20, 0.375, true}, Case{10, 0.125, false}}) {
        tmlist<float32> floats;
        tmlist<uint32> indices;
        BuildWallBand(FlaggedSquare(c.size), band, facade, false, matrix4_float64::Identity(), indices,
                      floats);
        ASSERT_EQ(floats.Count(), 16u * kTmLayeredVertexFloats) << c.size;
        EXPECT_EQ(indices.Count(), 24u);
        for (int r = 0; r < 4; ++r) {
            const float* q = floats.begin() + r * 4 * kTmLayeredVertexFloats;
            const auto f = [&](int vertex, int k) { return q[vertex * kTmLayeredVertexFloats + k]; };
            const double u0 = r + r * 0.125;
            const double v0 = c.rows_follow_the_runs ? r / 4.0 : 0.0;
            EXPECT_NEAR(f(0, 7), u0, 1e-6) << c.size << " run " << r;
            EXPECT_NEAR(f(1, 7), u0 + c.span, 1e-6) << c.size << " run " << r;
            EXPECT_NEAR(f(0, 8), v0, 1e-6) << c.size << " run " << r;
            EXPECT_NEAR(f(3, 8), v0 + 0.25, 1e-6) << c.size << " run " << r;
            EXPECT_NEAR(f(0, 2), 4, 1e-6);
            EXPECT_NEAR(f(2, 2), 19, 1e-6);
            EXPECT_NEAR(f(0, 3), 17, 0);
            // Flagged corners take the edge's own outward normal.
            const vector2_float64 outward[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
            EXPECT_NEAR(f(0, 4), outward[r].x, 1e-6);
            EXPECT_NEAR(f(1, 5), outward[r].y, 1e-6);
        }
    }
}

TEST(Buildings, CornerStripsAreShortRunsOfTheShortRunRow) {
    tmlist<vector2_float64> square;
    for (const vector2_float64& p : Square(20)) square.Add(p);
    tmairport_pd_wall_outline building;
    tmairport_pd_wall_outline wall;
    vector2_float64 longest;
    AnalyseBuildingOutline(square, building, wall, true, longest, 60, 0.125);
    ASSERT_EQ(wall.points.Count(), 12u);  // a strip point either side of every corner
    EXPECT_NEAR(wall.points[0].x, 0, 1e-12);
    EXPECT_NEAR(wall.points[0].y, 0.5, 1e-12);  // 0.5 m before corner 0, on the closing edge
    EXPECT_NEAR(wall.points[2].x, 0.5, 1e-12);
    const tmairport_pd_facade_rows facade = tmairport_pd_facade_rows::Init(kTmBuildingTerminal, 0, 5, 4, 2);
    tmlist<float32> floats;
    tmlist<uint32> indices;
    BuildWallBand(wall, {60, 4, 19, 0, 0.125, 4, 17}, facade, false, matrix4_float64::Identity(), indices,
                  floats);
    ASSERT_EQ(floats.Count(), 48u * kTmLayeredVertexFloats);
    // Run 0 (0.5 m): R = 0, the short-run row 2, unshifted, u 0 .. 0.5/60. Run 2 (19 m): 3 tiles.
    const auto f = [&](int quad, int vertex, int k) {
        return floats[(quad * 4 + vertex) * kTmLayeredVertexFloats + k];
    };
    EXPECT_NEAR(f(0, 0, 7), 0, 1e-7);
    EXPECT_NEAR(f(0, 1, 7), 0.5 / 60, 1e-7);
    EXPECT_NEAR(f(0, 0, 8), 0.5, 1e-7);
    EXPECT_NEAR(f(2, 1, 7) - f(2, 0, 7), 0.375, 1e-6);
    EXPECT_NEAR(f(2, 0, 7), 2 + 2 * 0.125, 1e-6);
}

TEST(Buildings, OutlineAnalysisFlagsSharpCornersAndFindsTheLongestEdge) {
    // A 30 x 3 rectangle with a shallow bend on its long top side.
    tmlist<vector2_float64> outline;
    for (const vector2_float64& p : std::vector<vector2_float64>{{0, 0}, {30, 0}, {30, 3}, {15, 3.5}, {0, 3}})
        outline.Add(p);
    tmairport_pd_wall_outline building;
    tmairport_pd_wall_outline wall;
    vector2_float64 longest;
    AnalyseBuildingOutline(outline, building, wall, true, longest, 60, 0.125);
    EXPECT_EQ(std::vector<uint8>(building.flags.begin(), building.flags.end()),
              (std::vector<uint8>{1, 1, 1, 0, 1}));
    EXPECT_EQ(longest.x, 30);
    EXPECT_EQ(longest.y, 0);
    EXPECT_NEAR(building.normals[0].x, -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(building.normals[0].y, -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(building.normals[3].x, 0, 1e-12);  // the bend's smoothed normal points straight up the page
    EXPECT_NEAR(building.normals[3].y, 1, 1e-12);
    // Strips only on edges longer than 3.75 m: none on the 3 m ends. Corners 0, 1 and 4 have one long edge
    // each, and corner 2 one (the 15 m slope).
    EXPECT_EQ(wall.points.Count(), 5u + 4u);
    // Without corner strips the wall outline is the outline.
    AnalyseBuildingOutline(outline, building, wall, false, longest, 60, 0.125);
    EXPECT_EQ(wall.points.Count(), 5u);
}

TEST(Buildings, HeightsByKindAndThePierLimit) {
    struct Case {
        const char* type;
        double height;
        double top;  // H, plus the parapet for terminals and piers
        const char* line;
    };
    const Case cases[] = {
        {"terminal", 20, 19.5, nullptr},  // 5 floors: 5 * 3 + 4
        {"hotel", 20, 24, nullptr},       // 8 floors of 2.5 m
        {"pier", 40, 19.5,
         "MAXIMUM TERMINAL HEIGHT LIMITED on airport - test, building_type='pier'  input_height=40.000000  "
         "calculated_height=40.000000  maximum_height=19.000000"},
        {"warehouse", 2, 4, nullptr},  // no floors
        {"parking", 9, 13, nullptr},
    };
    for (const Case& c : cases) {
        const built b = Create({Building(c.type, 0, c.height, Square(30))});
        ASSERT_EQ(b.scene.geometry_list.Count(), 1u) << c.type;
        const tmxglpatch* patch = BuildingPatch(b.scene.geometry_list[0]);
        ASSERT_NE(patch, nullptr);
        EXPECT_NEAR(MaxZ(*patch), c.top, 1e-5) << c.type;
        if (c.line) {
            ASSERT_EQ(b.log.size(), 1u) << c.type;
            EXPECT_EQ(b.log[0], c.line);
        } else {
            EXPECT_TRUE(b.log.empty()) << c.type << ": " << b.log[0];
        }
    }
}

TEST(Buildings, NamesNumberRecognisedBuildingsAndLayersFollowTheNumbers) {
    const built b =
        Create({Building("terminal", 3, 10, Square(20)), Building("Terminal", 0, 10, Square(20, 50)),
                Building("gate", 4, 10, Square(20, 100)), Building("warehouse", 0, 10, Square(20, 150))});
    ASSERT_EQ(b.log.size(), 1u);
    EXPECT_EQ(b.log[0].rfind(
                  "ERROR:  airport 'test':  buildings[1]:  its type 'Terminal' is unknown, at latitude ", 0),
              0u)
        << b.log[0];
    EXPECT_TRUE(b.log[0].ends_with(": left out")) << b.log[0];
    ASSERT_EQ(b.scene.geometry_list.Count(), 3u);
    EXPECT_EQ(Name(b.scene.geometry_list[0]), "terminal_00_type_00_group_03");
    EXPECT_EQ(Name(b.scene.geometry_list[1]), "terminal_01_type_02_group_04");
    EXPECT_EQ(Name(b.scene.geometry_list[2]), "terminal_02_type_07_group_00");
    std::vector<std::string> materials;
    for (const tmxglmaterial& m : b.scene.material_list) materials.push_back(std::string(m.name.View()));
    // All three materials are equal but for their names and textures: each building has a texture of its
    // own, so none merge.
    EXPECT_EQ(materials, (std::vector<std::string>{"terminal_mat_01", "terminal_mat_02", "terminal_mat_03"}));
    struct Case {
        int geometry;
        double roof_z;
        int roof_layer, wall_layer;
    };
    // Terminal (t 0): roof set[1] = 23, wall: terminal set[3] = 18; gate (group 4): roof set[4 mod 3] = 23,
    // wall 3; warehouse (t 2): roof set[3 mod 3] = 22.
    const Case cases[] = {{0, 10 + 0.5 - 0.5, 23, 18}, {1, 10 - 0.25, 23, 3}, {2, 10 - 0.5, 22, 3}};
    for (const Case& c : cases) {
        const tmxglpatch* patch = BuildingPatch(b.scene.geometry_list[c.geometry]);
        ASSERT_NE(patch, nullptr);
        const roof_part roof = Roof(*patch, c.roof_z);
        ASSERT_EQ(roof.triangles, 2) << c.geometry;
        for (const layered_vertex& v : roof.vertices) EXPECT_EQ(v.layer, c.roof_layer) << c.geometry;
        bool wall_seen = false;
        for (const layered_vertex& v : Vertices(*patch)) wall_seen = wall_seen || v.layer == c.wall_layer;
        EXPECT_TRUE(wall_seen) << c.geometry;
    }
}

TEST(Buildings, ClockwiseOutlinesAreReversedAndAnOpenOutlineKeepsItsLastPoint) {
    const std::vector<vector2_float64> ccw = Square(20, 10, 10);
    const std::vector<vector2_float64> cw(ccw.rbegin(), ccw.rend());
    struct Case {
        const char* name;
        std::vector<vector2_float64> points;
        bool closed;
    };
    const Case cases[] = {{"counterclockwise, closed", ccw, true},
                          {"clockwise, closed", cw, true},
                          {"counterclockwise, open", ccw, false},
                          {"clockwise, open", cw, false}};
    for (const Case& c : cases) {
        const built b = Create({Building("warehouse", 0, 10, c.points, c.closed)});
        ASSERT_EQ(b.scene.geometry_list.Count(), 1u) << c.name;
        const tmxglpatch* patch = BuildingPatch(b.scene.geometry_list[0]);
        const roof_part roof = Roof(*patch, 9.5);
        EXPECT_EQ(roof.vertices.size(), 4u) << c.name;
        EXPECT_EQ(roof.triangles, 2) << c.name;
        EXPECT_NEAR(roof.twice_area, 2 * 19 * 19, 1e-3) << c.name;  // counterclockwise seen from above
        // Every wall faces away from the centre (the rim's inner face, layer 1, faces the roof).
        for (const layered_vertex& v : Vertices(*patch)) {
            if (std::fabs(v.nz) > 0.5 || v.layer == 1) continue;
            EXPECT_GT((v.x - 20) * v.nx + (v.y - 20) * v.ny, 0) << c.name;
        }
        EXPECT_TRUE(b.log.empty()) << c.name;
    }
}

TEST(Buildings, BuildingsThatCannotBeBuiltAreLeftOutOneByOne) {
    tm_airport_pd_building nan_point = Building("terminal", 0, 10, Square(20));
    nan_point.outline[2].x = kNaN;
    tm_airport_pd_building nan_height = Building("hotel", 0, kNaN, Square(20));
    tm_airport_pd_building nan_parameter = Building("warehouse", 0, 10, Square(20));
    nan_parameter.roof_installations.Add(Installation("rooftop_hvac_unit", {0, 0, kNaN}));
    const tm_airport_pd_building doubled =
        Building("gate", 0, 10, {{0, 0}, {20, 0}, {20, 0}, {20, 20}, {0, 20}});
    std::vector<vector2_float64> circle;
    for (int i = 0; i < 4097; ++i)
        circle.push_back({100 * TmCos(i * kTmTwoPi / 4097), 100 * TmSin(i * kTmTwoPi / 4097)});
    const tm_airport_pd_building too_long = Building("terminal", 0, 10, circle);
    const tm_airport_pd_building short_hangar =
        Building("hangar_rectangular", 0, 10, {{0, 0}, {20, 0}, {0, 20}});
    const tm_airport_pd_building good = Building("pier", 0, 10, Square(20));
    const built b =
        Create({good, nan_point, nan_height, nan_parameter, doubled, too_long, short_hangar, good});
    // The zero-distance line ends with ")" after its line break, so the next message follows on that line.
    // Each named by its element and placed at its first point (a building whose every point is not finite at
    // its position, here none).
    const std::vector<std::string> expected = {
        "ERROR:  airport 'test':  buildings[1]:  a point, the height or a roof installation parameter is not "
        "finite, at latitude ",
        "ERROR:  airport 'test':  buildings[2]:  a point, the height or a roof installation parameter is not "
        "finite, at latitude ",
        "ERROR:  airport 'test':  buildings[3]:  a point, the height or a roof installation parameter is not "
        "finite, at latitude ",
        "ERROR:  (terminal number 5 hase two sequencial points with a distance of 0.0 in airport test\n)",
        "ERROR:  airport 'test':  buildings[5]:  more than 4096 outline points, at latitude ",
        "ERROR:  airport 'test':  buildings[6]:  a rectangular hangar needs four outline points, at "
        "latitude ",
    };
    std::string text;
    for (const std::string& line : b.log) text += line + "\n";
    size_t at = 0;
    for (const std::string& message : expected) {
        const size_t found = text.find(message, at);
        ASSERT_NE(found, std::string::npos) << message << "\nin\n" << text;
        at = found + message.size();
    }
    EXPECT_EQ(b.log.size(), 6u);
    ASSERT_EQ(b.scene.geometry_list.Count(), 2u);
    EXPECT_EQ(Name(b.scene.geometry_list[0]), "terminal_00_type_01_group_00");
    EXPECT_EQ(Name(b.scene.geometry_list[1]), "terminal_07_type_01_group_00");  // numbering went on
    EXPECT_EQ(b.scene.virtual_geometry_list.Count(), 0u);
}

TEST(Buildings, RectangularHangarsPlaceTheBestFittingModel) {
    struct Case {
        const char* name;
        double length, width;  // first edge, second edge
        const char* model;
        double origin_shift;  // (W - w)/2 - offset x along the first edge's normal direction
    };
    const Case cases[] = {
        {"exact fit of row 1", 46.138, 20.853, "hangar_med_plates_ds_37_20_46", -0.158},
        {"too small for every model", 5, 5, "mh_axis", 2.5},
    };
    for (const Case& c : cases) {
        // First edge along +y from (100, 200), second edge towards -x: a rectangle turned a quarter.
        const std::vector<vector2_float64> outline = {
            {100, 200}, {100, 200 + c.length}, {100 - c.width, 200 + c.length}, {100 - c.width, 200}};
        const built b = Create({Building("hangar_rectangular", 0, 10, outline)});
        EXPECT_EQ(b.scene.geometry_list.Count(), 0u) << c.name;
        ASSERT_EQ(b.scene.virtual_geometry_list.Count(), 1u) << c.name;
        const tmxglgeometry_virtual& v = b.scene.virtual_geometry_list[0];
        EXPECT_EQ(std::string(v.name.View()), c.model) << c.name;
        EXPECT_TRUE(v.tag.IsEmpty());
        // theta: the direction of p0 - p3 = (width, 0): 0. The model's origin lands at the centre moved by
        // o = ((W - w)/2 - offset x, 0, 0).
        const double* m = v.matrix.m;
        EXPECT_NEAR(m[12], 100 - c.width / 2 + c.origin_shift, 1e-5) << c.name;
        EXPECT_NEAR(m[13], 200 + c.length / 2, 1e-5) << c.name;
        EXPECT_NEAR(m[0], 1, 1e-9) << c.name;
        EXPECT_NEAR(m[1], 0, 1e-9) << c.name;
    }
    // A model stored turned a quarter (row 15, 38.696 x 63.574) turns the placement by 1.57079633.
    const built turned =
        Create({Building("hangar_rectangular", 0, 10, {{0, 0}, {63.574, 0}, {63.574, 38.696}, {0, 38.696}})});
    ASSERT_EQ(turned.scene.virtual_geometry_list.Count(), 1u);
    const tmxglgeometry_virtual& v = turned.scene.virtual_geometry_list[0];
    EXPECT_EQ(std::string(v.name.View()), "hangar_big_plates_ds_10_63_40");
    // theta = direction of p0 - p3 = (0, -38.696): 3 pi / 2; with the model's quarter the x axis points +x.
    EXPECT_NEAR(v.matrix.m[0], TmCos(1.5 * kTmPi + 1.57079633), 1e-12);
    EXPECT_NEAR(v.matrix.m[1], TmSin(1.5 * kTmPi + 1.57079633), 1e-12);
}

TEST(Buildings, PatchesAreSoundAndRoofsCoverTheirOutline) {
    using point = boost::geometry::model::d2::point_xy<double>;
    const std::vector<std::vector<vector2_float64>> outlines = {
        Square(20),
        {{0, 0}, {40, 0}, {40, 10}, {12, 10}, {12, 30}, {0, 30}},                               // L
        {{0, 0}, {60, 0}, {60, 40}, {45, 40}, {45, 15}, {15, 15}, {15, 40}, {0, 40}},           // U
        {{0, 0}, {30, 5}, {55, -3}, {70, 20}, {50, 45}, {38, 22}, {20, 40}, {-5, 30}, {3, 12}}  // irregular
    };
    for (size_t i = 0; i < outlines.size(); ++i) {
        const built b = Create({Building("terminal", 1, 14, outlines[i])});
        ASSERT_EQ(b.scene.geometry_list.Count(), 1u) << i;
        EXPECT_TRUE(b.log.empty()) << i << ": " << b.log[0];
        for (const tmxglpatch& patch : b.scene.geometry_list[0].patch_list)
            EXPECT_EQ(ValidatePatch(patch), std::nullopt) << i;
        const tmxglpatch* patch = BuildingPatch(b.scene.geometry_list[0]);
        const double roof_z = 4 + 3 * 3 + 0.5 - 0.5;  // 3 floors, parapet, rim
        const roof_part roof = Roof(*patch, roof_z);
        ASSERT_EQ(roof.vertices.size(), outlines[i].size()) << i;
        EXPECT_EQ(roof.triangles, static_cast<int>(outlines[i].size()) - 2) << i;
        // The roof's points in order are the roof polygon (the inset outline).
        boost::geometry::model::polygon<point, false> polygon;
        for (const layered_vertex& v : roof.vertices) polygon.outer().push_back(point(v.x, v.y));
        polygon.outer().push_back(polygon.outer().front());
        EXPECT_NEAR(roof.twice_area / 2, boost::geometry::area(polygon),
                    1e-9 * boost::geometry::area(polygon))
            << i;
        EXPECT_TRUE(boost::geometry::is_valid(polygon)) << i;
    }
}

TEST(Buildings, SelfCrossingOutlineGetsWallsButNoRoof) {
    const built b = Create({Building("warehouse", 0, 10, {{0, 0}, {20, 20}, {20, 0}, {0, 20}})});
    ASSERT_EQ(b.scene.geometry_list.Count(), 1u);
    ASSERT_EQ(b.log.size(), 1u);
    EXPECT_EQ(b.log[0].rfind(
                  "WARNING:  airport 'test':  buildings[0]:  its roof outline cannot be triangulated, at "
                  "latitude ",
                  0),
              0u)
        << b.log[0];
    EXPECT_TRUE(b.log[0].ends_with(": no roof")) << b.log[0];
}

TEST(Buildings, RoofInstallationsStandOnTheRoofExceptOnParkingBuildings) {
    // An hvac unit at the square's centre: on a terminal of 3 floors its collection_03 stands at the roof.
    const double east = 10 * 180 / (kTmPi * 6378137.0);
    const double north = 10 * 180 / (kTmPi * 6335439.0);
    tm_airport_pd_building terminal = Building("terminal", 0, 14, Square(20));
    terminal.roof_installations.Add(Installation("rooftop_hvac_unit", {east, north, 0}));
    tm_airport_pd_building parking = Building("parking", 0, 14, Square(20, 100));
    parking.roof_installations.Add(Installation("rooftop_hvac_unit", {east, north, 0}));
    const built b = Create({terminal, parking});
    ASSERT_EQ(b.scene.geometry_list.Count(), 2u);
    const tmxglgeometry& t = b.scene.geometry_list[0];
    ASSERT_EQ(t.patch_list.Count(), 2u);
    const tmxglpatch& unit = t.patch_list[0].vf_size == 8 ? t.patch_list[0] : t.patch_list[1];
    EXPECT_EQ(std::string(unit.name.View()), "collection_03");
    const vector3_float32 p = unit.GetPosition(0);
    EXPECT_NEAR(p.x, 10, 1e-4);
    EXPECT_NEAR(p.y, 10, 1e-4);
    EXPECT_NEAR(p.z, 13, 1e-5);                                  // H 13 + parapet 0.5 - rim 0.5
    EXPECT_EQ(b.scene.geometry_list[1].patch_list.Count(), 1u);  // parking: the building alone
}

TEST(Buildings, SampleAirportGivesItsTerminalAndItsHangar) {
    tm_airport_pd airport;
    const std::string path = std::string(TM_SOURCE_DIR) + "/examples/sample_airport/sample.tap";
    ASSERT_TRUE(LoadAirportPd(airport, tmfilename::InitFromString8(path), true));
    static const tmxglscene resources = TmTestRooftopResources();
    tmxglscene out;
    log_capture log;
    CreateTerminals(out, tmstring16::InitFromString8("XSAF"), airport.buildings, airport.model_center,
                    resources);
    EXPECT_TRUE(log.Messages().empty());
    ASSERT_EQ(out.geometry_list.Count(), 1u);
    EXPECT_EQ(Name(out.geometry_list[0]), "terminal_00_type_00_group_01");
    // The terminal's hvac unit (collection_03) and the building itself.
    ASSERT_EQ(out.geometry_list[0].patch_list.Count(), 2u);
    for (const tmxglpatch& patch : out.geometry_list[0].patch_list)
        EXPECT_EQ(ValidatePatch(patch), std::nullopt);
    // The hangar's outline is 60.96 m by 44.47 m: the 31.722 x 55.018 model fits best.
    ASSERT_EQ(out.virtual_geometry_list.Count(), 1u);
    EXPECT_EQ(std::string(out.virtual_geometry_list[0].name.View()), "hangar_big_plates_ds_03_30_54");
}

}  // namespace

}  // namespace tmairport_pd_buildings_test

#undef BOOST_ALLOW_DEPRECATED_HEADERS
