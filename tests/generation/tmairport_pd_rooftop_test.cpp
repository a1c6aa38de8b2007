// Rooftop installations: which collection each takes, where grids place their objects, rooftop buildings,
// and the installations that place nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "generation/tmairport_pd_rooftop.h"
#include "planar/tmvertex_append.h"
#include "tests/common/tmtest_resource_scenes.h"
#include "tests/foundation/log_capture.h"

namespace tmairport_pd_rooftop_test {

namespace {

// On the equator, one metre east or north is an exact number of degrees.
constexpr double kDegreesPerMetreEast = 180.0 / (3.14159265358979323846 * 6378137.0);
constexpr double kDegreesPerMetreNorth = 180.0 / (3.14159265358979323846 * 6335439.0);
// The reference sits at the origin, so At's degrees map back to the same metres in the placed
// vertices.
const vector2_float64 kReference = {0, 0};

struct placement {
    std::string name;
    double x, y, z;
    double angle;  // of the model's x axis, radians in [0, 2 pi)
};

// Reads the vertices in groups of three. Each group's first vertex gives the object's position,
// and the direction from its first vertex to its second gives the object's turn. One placement is
// recorded per three vertices.
std::vector<placement> Placements(const tmlist<tmxglmesh_data>& inputs) {
    std::vector<placement> out;
    for (const tmxglmesh_data& input : inputs) {
        const float* v = input.vertices.begin();
        const uint32_t stride = input.format.vertex_size / 4;
        for (uint64_t i = 0; i + 3 * stride <= input.vertices.Count(); i += 3 * stride) {
            const float* a = v + i;
            const float* b = v + i + stride;
            out.push_back(
                {std::string(input.name.View()), a[0], a[1], a[2], PolarAngle(b[0] - a[0], b[1] - a[1])});
        }
    }
    return out;
}

tm_airport_pd_roof_installation Installation(const char* type, std::vector<double> params) {
    tm_airport_pd_roof_installation installation;
    installation.type = tmstring8::InitFromCString(type);
    for (const double p : params) installation.params.Add(p);
    return installation;
}

// A position in degrees for local metres about kReference.
std::vector<double> At(double east, double north, std::vector<double> rest) {
    // Latitude and longitude come first, followed by the installation's remaining parameters
    // unchanged.
    std::vector<double> params = {east * kDegreesPerMetreEast, north * kDegreesPerMetreNorth};
    params.insert(params.end(), rest.begin(), rest.end());
    return params;
}

struct run_result {
    std::vector<placement> placed;
    uint64_t floats = 0;
    uint64_t indices = 0;
    std::vector<std::string> log;
};

// t is the installation number passed to the generator, and z is the roof height. Only counts of
// the float and index buffers are kept. Messages are captured for the whole run.
run_result RunInstallations(const tmxglscene& resources,
                            const std::vector<tm_airport_pd_roof_installation>& list, uint32_t t,
                            double z = 10) {
    tmlist<tm_airport_pd_roof_installation> installations;
    for (const auto& i : list) installations.Add(i);
    const tmstring16 airport = tmstring16::InitFromString8("test");
    const tmstring8 building = tmstring8::InitFromCString("terminal_00_type_00_group_00");
    tmlist<tmxglmesh_data> inputs;
    tmlist<float32> floats;
    tmlist<uint32> indices;
    log_capture log;
    const tmairport_pd_rooftop_target target{airport, building, kReference, resources, inputs};
    AddRoofInstallations(target, installations, z, t, 2, 24, floats, indices);
    return {Placements(inputs), floats.Count(), indices.Count(), log.Messages()};
}

TEST(Rooftop, InstallationNumberChoosesTheCollectionAndUnitsTakeCollection03) {
    const tmxglscene resources = TmTestRooftopResources();
    // A large rectangle places at least one object of its collection; a unit always one of collection_03.
    const auto rectangle = Installation("rectangle", At(0, 0, {120, 120, 0}));
    const auto unit = Installation("rooftop_hvac_unit", At(5, 6, {0}));
    // A capitalised type is ignored, but it still occupies index 2, so the rectangle after it is
    // installation 3.
    const auto ignored = Installation("Rectangle", At(0, 0, {60, 60, 0}));
    const run_result r = RunInstallations(resources, {rectangle, unit, ignored, rectangle}, 6);
    std::vector<std::string> names;
    for (const placement& p : r.placed) {
        // Collapses runs of equal names, leaving the order in which collections were placed.
        if (names.empty() || names.back() != p.name) names.push_back(p.name);
    }
    // t + 1 = 7: installation 0 -> (7 + 0) mod 5 = 2, installation 3 -> (7 + 3) mod 5 = 0.
    EXPECT_EQ(names, (std::vector<std::string>{"collection_02", "collection_03", "collection_00"}));
    EXPECT_TRUE(r.log.empty());
}

TEST(Rooftop, UnitStandsAtItsPositionTurnedToItsHeading) {
    const tmxglscene resources = TmTestRooftopResources();
    const run_result r =
        RunInstallations(resources, {Installation("rooftop_hvac_unit", At(12, -7, {30}))}, 0, 21.5);
    ASSERT_EQ(r.placed.size(), 1u);
    EXPECT_EQ(r.placed[0].name, "collection_03");
    EXPECT_NEAR(r.placed[0].x, 12, 1e-4);
    EXPECT_NEAR(r.placed[0].y, -7, 1e-4);
    // The object stands at the roof height given to the run.
    EXPECT_NEAR(r.placed[0].z, 21.5, 1e-5);
    EXPECT_NEAR(r.placed[0].angle, kTmPi / 3, 1e-6);  // heading 30: 90 - 30 degrees from east
}

TEST(Rooftop, RectangleGridPlacesFirstAndLastAlongAndTheFirstPositionOnlyAcross) {
    // collection_00 (2.4997887 m square), 40 m along (heading 90: east) and 20 m across. Along: first and
    // last at -/+7.25074 (one step). Across the count formula gives 0 with last above first: the first
    // position only, -3.62537.
    const tmxglscene resources = TmTestRooftopResources();
    const run_result r =
        RunInstallations(resources, {Installation("rectangle", At(100, 200, {40, 20, 90}))}, 4);
    ASSERT_EQ(r.placed.size(), 2u);
    const double expected[2][2] = {{100 - 7.250739550, 200 - 3.625369775},
                                   {100 + 7.250739550, 200 - 3.625369775}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.placed[i].name, "collection_00");
        EXPECT_NEAR(r.placed[i].x, expected[i][0], 1e-4) << i;
        EXPECT_NEAR(r.placed[i].y, expected[i][1], 1e-4) << i;
        // Heading 90 points along east, so the model's x axis is not turned.
        EXPECT_NEAR(r.placed[i].angle, 0, 1e-6) << i;
    }
    // Heading 0 turns the grid to north: along becomes +y, across -x.
    const run_result north =
        RunInstallations(resources, {Installation("rectangle", At(0, 0, {40, 20, 0}))}, 4);
    ASSERT_EQ(north.placed.size(), 2u);
    // Under heading 0 the along offset -7.25 becomes y, and the across offset -3.63 becomes x =
    // +3.63, because across points along -x.
    EXPECT_NEAR(north.placed[0].x, 3.625369775, 1e-4);
    EXPECT_NEAR(north.placed[0].y, -7.250739550, 1e-4);
    EXPECT_NEAR(north.placed[0].angle, kTmHalfPi, 1e-6);
}

TEST(Rooftop, AnnulusSectorPlacesAlongTheInnerRadius) {
    // collection_00, radii 40..60, bearings 90 (east) to 0 (north): the quarter from angle 0 to pi/2. The
    // radial count is 0 (first radius only, r1 = 46.374630225); two angles, 0.382736 and 1.188060 rad.
    const tmxglscene resources = TmTestRooftopResources();
    const run_result r =
        RunInstallations(resources, {Installation("annulus_sector", At(0, 0, {40, 60, 90, 0}))}, 4);
    ASSERT_EQ(r.placed.size(), 2u);
    const double r1 = 46.374630225;
    // Arc length over radius gives an angle. 1.24989435 is half of collection_00's 2.4997887 m
    // width. The sum over r1 gives about 0.382736 rad, moved in from each end of the quarter.
    const double s = (1.24989435 + 16.4993661) / r1;
    const double angles[2] = {s, kTmHalfPi - s};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(r.placed[i].x, r1 * TmCos(angles[i]), 1e-4) << i;
        EXPECT_NEAR(r.placed[i].y, r1 * TmSin(angles[i]), 1e-4) << i;
        // The model's x axis runs a quarter turn behind the placement angle. Adding 2 pi keeps the
        // result in [0, 2 pi).
        EXPECT_NEAR(r.placed[i].angle, angles[i] - kTmHalfPi + kTmTwoPi, 1e-5) << i;
    }
    EXPECT_TRUE(r.log.empty());
}

TEST(Rooftop, InstallationsThatPlaceNothing) {
    const tmxglscene resources = TmTestRooftopResources();
    const tmxglscene none = TmTestOneTriangleResources({"something_else"});
    struct Case {
        const char* name;
        const tmxglscene& resources;
        tm_airport_pd_roof_installation installation;
        const char* line;  // start of the one expected line, or null for none
    };
    const Case cases[] = {
        // 2.5 m object + 2 * 7.5 m margin does not fit 10 m.
        {"rectangle too small", resources, Installation("rectangle", At(0, 0, {10, 60, 0})), nullptr},
        {"equal bearings", resources, Installation("annulus_sector", At(0, 0, {10, 200, 45, 45})), nullptr},
        {"collection missing", none, Installation("rectangle", At(0, 0, {60, 60, 0})), nullptr},
        {"unit, collection missing", none, Installation("rooftop_hvac_unit", At(0, 0, {0})), nullptr},
        {"type in capitals", resources, Installation("Rectangle", At(0, 0, {60, 60, 0})), nullptr},
        {"unknown type", resources, Installation("chimney", {}), nullptr},
        {"rectangle with 2 params", resources, Installation("rectangle", {0, 0}),
         "WARNING:  airport 'test':  terminal_00_type_00_group_00: roof installation 0 'rectangle' needs 5"},
        {"rooftop building without height", resources,
         Installation("rooftop_building", At(0, 0, {5, 5, 0, 0})),
         "WARNING:  airport 'test':  terminal_00_type_00_group_00: roof installation 0 'rooftop_building' "
         "needs 6"},
        {"sector with negative inner radius", resources,
         Installation("annulus_sector", At(0, 0, {-1, 60, 90, 0})), "WARNING:  "},
        {"unit with no heading", resources, Installation("rooftop_hvac_unit", {0, 0}), "WARNING:  "},
        {"annulus of radius 1e7", resources, Installation("annulus_sector", At(0, 0, {0, 1e7, 90, 0})),
         "ERROR:  airport 'test':  terminal_00_type_00_group_00: its rooftop grid of "},
        {"annulus of radius 1e18", resources,
         Installation("annulus_sector", At(0, 0, {1e18 - 1e3, 1e18, 90, 0})),
         "ERROR:  airport 'test':  terminal_00_type_00_group_00: its rooftop grid of "},
    };
    for (const Case& c : cases) {
        // Each case must finish within one second, so huge radii must be rejected rather than
        // gridded.
        const auto start = std::chrono::steady_clock::now();
        const run_result r = RunInstallations(c.resources, {c.installation}, 4);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
        EXPECT_TRUE(r.placed.empty()) << c.name;
        // Nothing may reach the float buffer either, not just the mesh inputs.
        EXPECT_EQ(r.floats, 0u) << c.name;
        if (c.line == nullptr) {
            EXPECT_TRUE(r.log.empty()) << c.name << ": " << (r.log.empty() ? "" : r.log[0]);
        } else {
            ASSERT_EQ(r.log.size(), 1u) << c.name;
            // Only the start of the single message is compared, as a prefix.
            EXPECT_EQ(r.log[0].rfind(c.line, 0), 0u) << c.name << ": " << r.log[0];
        }
    }
}

TEST(Rooftop, CollapsedSectorLogsTheBogusDataLinesAndPlacesNothing) {
    // Footprint 2 x 2, margins 1, spacings 1: r1 = inner + 2 and r2 = outer - 2; the angular limits move in
    // by (1 + 1) / r1. Binary-exact numbers let the limits meet exactly.
    const tmxglscene resources = TmTestRooftopResources();
    struct Case {
        const char* name;
        double first, second, inner, outer;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"angles meet",
         0.5,
         0.75,
         14,
         30,
         {"ERROR:  (airport 'b':  bogus data  X min - 0.625000 , max - 0.625000, inputs = 0.500000 - "
          "0.750000 "}},
        {"radii meet",
         0.5,
         1.5,
         10,
         14,
         {"ERROR:  (airport 'b':  bogus data  Y min - 12.000000 , max - 12.000000, inputs = 0.500000 - "
          "1.500000 "}},
        {"both meet",
         0.5,
         0.75,
         14,
         18,
         {"ERROR:  (airport 'b':  bogus data  X min", "ERROR:  (airport 'b':  bogus data  Y min"}},
    };
    for (const Case& c : cases) {
        const tmstring16 airport = tmstring16::InitFromString8("test");
        const tmstring8 building = tmstring8::InitFromCString("b");
        tmlist<tmxglmesh_data> inputs;
        log_capture log;
        const tmairport_pd_rooftop_target target{airport, building, kReference, resources, inputs};
        // Angles meet: r1 = 14 + 2 = 16, and each limit moves by 2 / 16 = 0.125, so 0.5 and 0.75
        // both become 0.625. Radii meet: r1 = 10 + 2 = 12 and r2 = 14 - 2 = 12.
        EXPECT_EQ(PlaceRooftopObjectsInAnnulusSector(target, {0, 0}, c.first, c.second, c.inner, c.outer, 5,
                                                     {2, 2}, {1, 1}, {1, 1}, "collection_00"),
                  0u)
            << c.name;
        EXPECT_EQ(inputs.Count(), 0u) << c.name;
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(messages.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ(messages[i].rfind(c.lines[i], 0), 0u) << c.name << ": " << messages[i];
    }
}

TEST(Rooftop, RooftopBuildingsShareTheirTextureOffsets) {
    const tmxglscene resources = TmTestRooftopResources();
    // Two identical boxes 80 m apart along east.
    const auto box = Installation("rooftop_building", At(50, 20, {10, 6, 3, 180}));
    const auto other = Installation("rooftop_building", At(-30, 5, {10, 6, 3, 180}));
    tmlist<tm_airport_pd_roof_installation> installations;
    installations.Add(box);
    installations.Add(other);
    const tmstring16 airport = tmstring16::InitFromString8("test");
    const tmstring8 building = tmstring8::InitFromCString("b");
    tmlist<tmxglmesh_data> inputs;
    tmlist<float32> floats;
    tmlist<uint32> indices;
    const tmairport_pd_rooftop_target target{airport, building, kReference, resources, inputs};
    AddRoofInstallations(target, installations, 10, 0, 2, 24, floats, indices);
    // Rooftop buildings go only into the float and index buffers, never into the mesh inputs.
    EXPECT_TRUE(inputs.Count() == 0);
    // 4 walls, a roof, 4 rim tops and 4 rim faces per box.
    const uint64_t per_box = 13 * 4 * kTmLayeredVertexFloats;
    ASSERT_EQ(floats.Count(), 2 * per_box);
    // 6 indices per quad, as two triangles of 13 quads for each box.
    EXPECT_EQ(indices.Count(), 2u * 13 * 6);
    // Identical u and v show that the texture offsets depend on neither box's position. Only x
    // differs, by the 80 m spacing.
    for (uint64_t i = 0; i < per_box; i += kTmLayeredVertexFloats) {
        EXPECT_EQ(floats[i + 7], floats[per_box + i + 7]) << i;  // u
        EXPECT_EQ(floats[i + 8], floats[per_box + i + 8]) << i;  // v
        EXPECT_NEAR(floats[i] - floats[per_box + i], 80, 1e-3) << i;
    }
}

TEST(Rooftop, RooftopBuildingWallsRoofAndRim) {
    // Heading 180 leaves the box unturned: x along the width. Offsets of the generator seeded with 19: walls
    // 5, 4, 4, 2 eighths; roof v 0 and u 7 eighths; rims 12, 3, 30, 16 thirty-seconds.
    tmlist<float32> floats;
    tmlist<uint32> indices;
    // Heading 180, as the opening comment says, leaves the box unturned. The vertex floats are
    // read below in the order x, y, z, layer, normal, u, v.
    BuildRooftopBuilding({100, 50}, 10, 10, 6, 3, 180, 2, 23, 1, floats, indices);
    // 52 vertices = 13 quads times 4.
    ASSERT_EQ(floats.Count(), 52u * kTmLayeredVertexFloats);
    const auto vertex = [&](uint32_t i) { return floats.begin() + i * kTmLayeredVertexFloats; };
    struct Case {
        uint32_t vertex;
        float x, y, z, layer, nx, ny, nz, u, v;
    };
    // The same wall v base as the resource roof objects. At z = 13 the wall is 3 m above its 10 m
    // base, and 3 / 60 = 0.05 is added.
    const float wall_v = 13.0f / 30.0f;
    const Case cases[] = {
        // wall 0 along +x at y = 50 - 3, facing -y; 10 m -> round(1.33) = 1 eighth
        {0, 95, 47, 10, 2, 0, -1, 0, 5 / 8.0f, wall_v},
        {2, 105, 47, 13, 2, 0, -1, 0, 6 / 8.0f, wall_v + 0.05f},
        // wall 1 along +y at x = 105, facing +x, 6 m -> 1 eighth
        {4, 105, 47, 10, 2, 1, 0, 0, 4 / 8.0f, wall_v},
        // roof at 12.75 inside the rim: u from 7/8 over round(9.5/7.5) = 1 eighth, v from 0 over 1 eighth
        {16, 95.25f, 47.25f, 12.75f, 23, 0, 0, 1, 7 / 8.0f, 0},
        {18, 104.75f, 52.75f, 12.75f, 23, 0, 0, 1, 1.0f, 1 / 8.0f},
        // rim 0 top: outer edge u 12/32 over round(10 * 2.015) = 20 thirty-seconds
        {20, 95, 47, 13, 1, 0, 0, 1, 12 / 32.0f, 0.96174306f},
        {21, 105, 47, 13, 1, 0, 0, 1, 32 / 32.0f, 0.96174306f},
        {22, 104.75f, 47.25f, 13, 1, 0, 0, 1, 1.0f - 0.015743073f, 0.97748615f},
        // rim 0 inner face, facing +y (into the box), from the roof up
        {24, 104.75f, 47.25f, 12.75f, 1, 0, 1, 0, 1.0f - 0.015743073f, 0.96174306f},
        {26, 95.25f, 47.25f, 13, 1, 0, 1, 0, 12 / 32.0f + 0.015743073f, 0.97748615f},
    };
    for (const Case& c : cases) {
        const float* v = vertex(c.vertex);
        const float expected[9] = {c.x, c.y, c.z, c.layer, c.nx, c.ny, c.nz, c.u, c.v};
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(v[k], expected[k], 2e-5) << "vertex " << c.vertex << " float " << k;
    }
}

TEST(Rooftop, CollectionFootprints) {
    struct Case {
        int32_t k;
        const char* name;
        double w, l;
    };
    // Index 7 gives collection_02, because 7 mod 5 = 2. The footprints are compared exactly, not
    // within a tolerance.
    const Case cases[] = {{0, "collection_00", 2.4997887, 2.4997887},
                          {3, "collection_03", 2.64005596718, 5.66009696029},
                          {4, "collection_04", 4.79886075208, 2.54769728062},
                          {7, "collection_02", 7.53926343364, 2.64005772537}};
    for (const Case& c : cases) {
        std::string_view name;
        vector2_float64 footprint;
        RooftopCollectionSize(c.k, name, footprint);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(footprint.x, c.w);
        EXPECT_EQ(footprint.y, c.l);
    }
}

}  // namespace

}  // namespace tmairport_pd_rooftop_test
