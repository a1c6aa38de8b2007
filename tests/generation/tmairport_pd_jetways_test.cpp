// Jetways (placed parts and their frames) and jetway extensions (walkway tubes): part choice by
// elevation and support, frame positions, stairs and wheel leg, headings, the tube's corners, texture
// coordinates and normals, and the records that are left out.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmmath.h"
#include "generation/tmairport_pd_jetways.h"
#include "planar/tmmatrix_chain.h"
#include "planar/tmvertex_append.h"
#include "tests/foundation/log_capture.h"
#include "xgl/tmxglmesh_check.h"

namespace tmairport_pd_jetways_test {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Radians-to-degrees factor (180/π), used only by Degrees to turn local metres into record
// coordinates.
constexpr double kDegreesPerRadian = 57.29577951308232;
// Sine of five degrees, passed unchanged as the last argument of BuildJetwayExtension in Tube.
constexpr double kSine5 = 0.08715574274765814;

// Degrees of a local point (metres) about the reference point (0, 0) on the equator, where the local
// frame has no second-order terms.
vector2_float64 Degrees(const vector2_float64& local) {
    // x is divided by 6378137 and y by 6335439 before conversion, so east and north metres map to
    // different degree sizes: local (100, 50) becomes about (8.983e-4°, 4.522e-4°). The TAP tests
    // expect CreateJetways with model centre (0, 0) to map these degrees back to the same metres
    // within 1e-6.
    return {local.x / 6378137.0 * kDegreesPerRadian, local.y / 6335439.0 * kDegreesPerRadian};
}

// Reads column k of the column-major 4x4 matrix, where entries 4k to 4k+2 hold axis k (0 = x, 1 =
// y, 2 = z). The sample test reads m[12] and m[13] as the horizontal position, so the fourth
// column holds the translation.
vector3_float64 AxisOf(const matrix4_float64& m, int k) {
    return {m.m[4 * k], m.m[4 * k + 1], m.m[4 * k + 2]};
}

// Each component is checked separately against the same absolute tolerance, and every failure is
// tagged with what.
void ExpectNear(const vector3_float64& a, const vector3_float64& b, double tolerance,
                const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Keeps the parts' names in the order they were added, so the flat-jetway test checks both which
// parts are placed and their order.
std::vector<std::string> Names(const tmxglscene& scene) {
    std::vector<std::string> names;
    for (const tmxglgeometry_virtual& v : scene.virtual_geometry_list)
        names.push_back(std::string(v.name.View()));
    return names;
}

// Returns the matrix of the first part with this name, or nullptr. Callers that dereference it
// without ASSERT_NE rely on the part being present.
const matrix4_float64* Part(const tmxglscene& scene, const char* name) {
    for (const tmxglgeometry_virtual& v : scene.virtual_geometry_list) {
        if (v.name.View() == name) return &v.matrix;
    }
    return nullptr;
}

// The defaults give a flat, unextended jetway at ground level with its mounting support. Angles
// are in radians, and each test sets only the fields it varies.
struct jetway_args {
    double alpha = 0, extension = 0, pitch = 0, amount = 0, exit = 0;
    bool docked = false;
    double elevation = 0;
    bool support = true;
};

// BuildJetway's success is only expected, not asserted, so the scene is returned even when the
// build reports failure.
tmxglscene Jetway(const jetway_args& a, vector2_float64 position = {0, 0}) {
    tmxglscene scene;
    EXPECT_TRUE(BuildJetway(scene, position, a.alpha, a.extension, a.pitch, a.amount, a.exit, a.docked,
                            a.elevation, a.support));
    return scene;
}

TEST(Jetways, HeadingsBecomeCounterclockwiseAnglesFromEast) {
    const struct Case {
        double heading, angle;
    } cases[] = {{0, kTmPi / 2},   {90, 0},      {180, 3 * kTmPi / 2}, {270, kTmPi},
                 {360, kTmPi / 2}, {-90, kTmPi}, {45, kTmPi / 4},      {720, kTmPi / 2}};
    // HeadingToAngle maps a compass heading in degrees to π/2 − heading·π/180, wrapped into [0,
    // 2π). For example, 180 gives −π/2 and then 3π/2, −90 gives π, and 720 gives π/2.
    for (const Case& c : cases) EXPECT_NEAR(HeadingToAngle(c.heading), c.angle, 1e-12) << c.heading;
}

TEST(Jetways, FlatJetwayPlacesFifteenPartsInTheirFrames) {
    // All arguments are zero, and support stays on.
    const tmxglscene scene = Jetway({});
    EXPECT_EQ(Names(scene),
              (std::vector<std::string>{
                  "jetway_base", "jetway_base_wall_connect", "jetway_base_support", "jetway_base_head",
                  "jetway_extension_base", "jetway_center_tube_base", "jetway_extension_center",
                  "jetway_center_tube_center", "jetway_extension_end", "jetway_stairs", "jetway_stairs_alpha",
                  "jetway_stairs_floor", "jetway_wheel_extension", "jetway_wheel_bogie", "jetway_exit"}));
    // The stairs floor lies one stairs length, 7.6 m, back from the stairs joint, tilted by
    // asin(0.3/7.6) ≈ 0.0395 rad. That gives 13.15 − 7.6·0.99922 ≈ 5.556, which is checked again
    // below with a looser tolerance.
    const struct Case {
        const char* part;
        vector3_float64 origin;
    } cases[] = {{"jetway_base", {1.5, 0, 0}},
                 {"jetway_base_wall_connect", {1.5, 0, 0}},
                 {"jetway_base_head", {1.5, 0, 0}},
                 {"jetway_extension_base", {2.65, 0, 0}},
                 {"jetway_center_tube_center", {8.4, 0, 0}},
                 {"jetway_extension_end", {15.65, 0, 0}},
                 {"jetway_wheel_extension", {9.7, 0, 0.5}},
                 {"jetway_wheel_bogie", {9.7, 0, 0.5}},
                 {"jetway_exit", {15.65, 0.2, 0}},
                 {"jetway_stairs", {13.15, -1.95, -0.3}},
                 {"jetway_stairs_alpha", {13.15, -1.95, -0.3}},
                 {"jetway_stairs_floor", {13.15 - 7.6 * TmCos(TmAsin(0.3 / 7.6)), -1.95, -0.6}}};
    for (const Case& c : cases) {
        const matrix4_float64* m = Part(scene, c.part);
        ASSERT_NE(m, nullptr) << c.part;
        ExpectNear(Origin(*m), c.origin, 1e-12, c.part);
    }
    EXPECT_NEAR(Origin(*Part(scene, "jetway_stairs_floor")).x, 5.556, 5e-4);
    // Placed parts carry no tag.
    for (const tmxglgeometry_virtual& v : scene.virtual_geometry_list) EXPECT_TRUE(v.tag.IsEmpty());
}

TEST(Jetways, ExtensionAmountLengthensTheTunnel) {
    jetway_args a;
    a.amount = 10;
    const tmxglscene scene = Jetway(a);
    ExpectNear(Origin(*Part(scene, "jetway_extension_end")), {25.65, 0, 0}, 1e-12, "end");
    ExpectNear(Origin(*Part(scene, "jetway_extension_center")), {13.4, 0, 0}, 1e-12, "centre");
    ExpectNear(Origin(*Part(scene, "jetway_wheel_bogie")), {19.7, 0, 0.5}, 1e-12, "wheel");
}

// The cases sit on either side of two thresholds. At 6.08 the three stairs parts go and the end
// becomes the no-stairs variant, so 15 parts become 12. At 7.17 the normal wheel leg is replaced
// by the long one.
TEST(Jetways, ElevationChoosesTheStairsAndTheWheelLeg) {
    const struct Case {
        double elevation;
        bool stairs;
        const char* end;
        const char* leg;
    } cases[] = {
        {6.07, true, "jetway_extension_end", "jetway_wheel_extension"},
        {6.08, false, "jetway_extension_end_no_stairs", "jetway_wheel_extension"},
        {7.16, false, "jetway_extension_end_no_stairs", "jetway_wheel_extension"},
        {7.17, false, "jetway_extension_end_no_stairs", "jetway_wheel_extension_long"},
    };
    for (const Case& c : cases) {
        jetway_args a;
        a.elevation = c.elevation;
        const tmxglscene scene = Jetway(a);
        // 15 parts with stairs, 12 without.
        EXPECT_EQ(scene.virtual_geometry_list.Count(), c.stairs ? 15u : 12u) << c.elevation;
        EXPECT_NE(Part(scene, c.end), nullptr) << c.elevation;
        EXPECT_NE(Part(scene, c.leg), nullptr) << c.elevation;
        for (const char* stairs : {"jetway_stairs", "jetway_stairs_alpha", "jetway_stairs_floor"})
            EXPECT_EQ(Part(scene, stairs) != nullptr, c.stairs) << c.elevation << " " << stairs;
        // The raised base carries the elevation; the wheels stay at 0.5 m.
        EXPECT_NEAR(Origin(*Part(scene, "jetway_base_head")).z, c.elevation, 1e-12);
        EXPECT_NEAR(Origin(*Part(scene, c.leg)).z, 0.5, 1e-12);
    }
}

// Without support, 13 parts remain: only the base and its support are dropped, and the wall
// connection stays.
TEST(Jetways, WithoutMountingSupportOnlyTheBaseAndItsSupportGo) {
    jetway_args a;
    a.support = false;
    const tmxglscene scene = Jetway(a);
    EXPECT_EQ(scene.virtual_geometry_list.Count(), 13u);
    EXPECT_EQ(Part(scene, "jetway_base"), nullptr);
    EXPECT_EQ(Part(scene, "jetway_base_support"), nullptr);
    EXPECT_NE(Part(scene, "jetway_base_wall_connect"), nullptr);
}

TEST(Jetways, StairsReachFromTheJointToTheGround) {
    jetway_args a;
    a.elevation = 5;
    const tmxglscene scene = Jetway(a);
    const matrix4_float64& stairs = *Part(scene, "jetway_stairs");
    const double rise = TmAsin(4.7 / 7.6);
    ExpectNear(AxisOf(stairs, 0), {TmCos(rise), 0, TmSin(rise)}, 1e-12, "stairs x axis");
    ExpectNear(AxisOf(stairs, 1), {0, 1, 0}, 1e-12, "stairs y axis");
    const matrix4_float64& floor = *Part(scene, "jetway_stairs_floor");
    ExpectNear(Origin(floor), {13.15 - 7.6 * TmCos(rise), -1.95, 0}, 1e-12, "floor");
    ExpectNear(AxisOf(floor, 2), {0, 0, 1}, 1e-15, "floor is level");

    // A joint higher than the stairs are long: they hang straight down.
    a.pitch = 20 * kTmPi / 180;
    const tmxglscene steep = Jetway(a);
    const matrix4_float64& hanging = *Part(steep, "jetway_stairs");
    EXPECT_GT(Origin(hanging).z, 7.6);
    ExpectNear(AxisOf(hanging, 0), {0, 0, 1}, 1e-12, "vertical stairs");
    EXPECT_NEAR(Origin(*Part(steep, "jetway_stairs_floor")).z, Origin(hanging).z - 7.6, 1e-12);
}

TEST(Jetways, WheelLegStandsAtHalfAMetreWithTheTunnelsOrientation) {
    // Each pitch from −8° to 12° is tried with a turned, extended jetway away from the origin, so
    // the matrices are not simple.
    for (const double pitch_degrees : {-8.0, -2.0, 0.0, 3.0, 12.0}) {
        jetway_args a;
        a.pitch = pitch_degrees * kTmPi / 180;
        a.elevation = 4;
        a.alpha = 1.0;
        a.extension = -0.4;
        a.amount = 6;
        const tmxglscene scene = Jetway(a, {30, 40});
        const matrix4_float64& tunnel = *Part(scene, "jetway_extension_base");
        const matrix4_float64& leg = *Part(scene, "jetway_wheel_extension");
        EXPECT_NEAR(Origin(leg).z, 0.5, 1e-12) << pitch_degrees;
        // The first twelve entries are the three axis columns, so the leg has exactly the tunnel's
        // orientation and differs only in position.
        for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(leg.m[k], tunnel.m[k]) << pitch_degrees;
        // The leg lies in the tunnel's vertical plane.
        const vector3_float64 offset = Origin(leg) - Origin(tunnel);
        // A zero component along the tunnel's y axis means the leg is offset only within the
        // tunnel's x–z plane.
        EXPECT_NEAR(Dot(offset, AxisOf(tunnel, 1)), 0, 1e-12) << pitch_degrees;
    }
}

// An exit angle of π/2 turns the exit's x axis from +x to +y. Docking changes only the part's
// name, not its position.
TEST(Jetways, ExitTurnsByItsDirectionAndShowsWhetherItIsDocked) {
    jetway_args a;
    a.exit = kTmPi / 2;
    a.docked = true;
    const tmxglscene scene = Jetway(a);
    EXPECT_EQ(Part(scene, "jetway_exit"), nullptr);
    const matrix4_float64* exit = Part(scene, "jetway_exit_docked");
    ASSERT_NE(exit, nullptr);
    ExpectNear(AxisOf(*exit, 0), {0, 1, 0}, 1e-15, "exit x axis");
    ExpectNear(Origin(*exit), {15.65, 0.2, 0}, 1e-12, "exit");
}

// Pairs the built scene with the log lines captured while one create call ran.
struct created {
    tmxglscene scene;
    std::vector<std::string> log;
};

// Log capture lasts only for the CreateJetways call. Every line names airport XTST, and the model
// centre (0, 0) matches the reference point used by Degrees.
created CreateFromJetways(const std::vector<tm_airport_pd_jetway>& list) {
    tmlist<tm_airport_pd_jetway> jetways;
    for (const auto& j : list) jetways.Add(j);
    created result;
    log_capture log;
    CreateJetways(result.scene, tmstring16::InitFromString8("XTST"), jetways, {0, 0});
    result.log = log.Messages();
    return result;
}

// Headings in TAP records are compass degrees, unlike BuildJetway's radians. Fields not set here
// keep their defaults.
tm_airport_pd_jetway TapJetway(vector2_float64 local, double heading) {
    tm_airport_pd_jetway j;
    j.position = Degrees(local);
    j.direction = heading;
    j.mounting_elevation = 0;
    return j;
}

// Heading 0 faces north, so the base sits 1.5 m along +y. An extension direction of 90 sends the
// tunnel along −x, and its pitch of 2° is read as degrees, giving the axis (−cos 2°, 0, sin 2°).
TEST(Jetways, TapJetwaysFaceTheirCompassHeadingsWithAnglesInDegrees) {
    tm_airport_pd_jetway j = TapJetway({100, 50}, 0);
    j.extension_direction = 90;
    j.extension_pitch = 2;
    const created c = CreateFromJetways({j});
    EXPECT_TRUE(c.log.empty());
    ASSERT_EQ(c.scene.virtual_geometry_list.Count(), 15u);
    // Heading 0 faces north: the base 1.5 m north of the mounting point.
    ExpectNear(Origin(*Part(c.scene, "jetway_base")), {100, 51.5, 0}, 1e-6, "base");
    // Turned 90 degrees further: the tunnel runs west, raised by 2 degrees.
    const matrix4_float64& tunnel = *Part(c.scene, "jetway_extension_base");
    const double pitch = 2 * kTmPi / 180;
    ExpectNear(AxisOf(tunnel, 0), {-TmCos(pitch), 0, TmSin(pitch)}, 1e-12, "tunnel axis");
}

// The first three records hold NaN or infinity and fail the finite-input check. The fourth passes
// it with a finite 1e308 degrees, but its conversion to metres overflows, so it is caught only
// when parts are placed.
TEST(Jetways, JetwayWithANumberThatIsNotFiniteIsLeftOutWithAnErrorLine) {
    tm_airport_pd_jetway nan_position = TapJetway({0, 0}, 0);
    nan_position.position.x = kNaN;
    tm_airport_pd_jetway nan_pitch = TapJetway({0, 0}, 0);
    nan_pitch.extension_pitch = kNaN;
    tm_airport_pd_jetway nan_amount = TapJetway({0, 0}, 0);
    nan_amount.extension_amount = std::numeric_limits<double>::infinity();
    tm_airport_pd_jetway far = TapJetway({0, 0}, 0);
    far.position.y = 1e308;  // its northing overflows
    const struct Case {
        tm_airport_pd_jetway jetway;
        const char* reason;
    } cases[] = {{nan_position, "a number is not finite"},
                 {nan_pitch, "a number is not finite"},
                 {nan_amount, "a number is not finite"},
                 {far, "a part's placement is not finite"}};
    for (const Case& k : cases) {
        // The bad record is always at index 1, between two good ones, so dropping it must not
        // disturb its neighbours.
        const created c = CreateFromJetways({TapJetway({0, 0}, 10), k.jetway, TapJetway({20, 0}, 10)});
        // 30 = two good jetways × 15 parts.
        EXPECT_EQ(c.scene.virtual_geometry_list.Count(), 30u) << k.reason;
        ASSERT_EQ(c.log.size(), 1u) << k.reason;
        // rfind with position 0 is a starts-with test on the error line.
        EXPECT_EQ(c.log[0].rfind("ERROR:  airport 'XTST':  jetways[1]:  " + std::string(k.reason), 0), 0u)
            << c.log[0];
        EXPECT_TRUE(c.log[0].ends_with(": left out")) << c.log[0];
        for (const tmxglgeometry_virtual& v : c.scene.virtual_geometry_list) {
            for (const double m : v.matrix.m) EXPECT_TRUE(std::isfinite(m));
        }
    }
}

// The sample file holds one jetway, which must place 15 finite parts within 500 m of the model
// centre and write no log line.
TEST(Jetways, SampleAirportJetwayPlacesFiniteParts) {
    tm_airport_pd airport;
    const std::string path = std::string(TM_SOURCE_DIR) + "/examples/sample_airport/sample.tap";
    ASSERT_TRUE(LoadAirportPd(airport, tmfilename::InitFromString8(path), true));
    tmxglscene out;
    log_capture log;
    CreateJetways(out, tmstring16::InitFromString8("XSAF"), airport.jetways, airport.model_center);
    EXPECT_TRUE(log.Messages().empty());
    ASSERT_EQ(out.virtual_geometry_list.Count(), 15u);
    for (const tmxglgeometry_virtual& v : out.virtual_geometry_list) {
        for (const double m : v.matrix.m) EXPECT_TRUE(std::isfinite(m));
        EXPECT_LT(TmHypot(v.matrix.m[12], v.matrix.m[13]), 500);
    }
    EXPECT_NEAR(Origin(*Part(out, "jetway_wheel_bogie")).z, 0.5, 1e-9);
}

// --- Jetway extensions ---

struct layered {
    // One unpacked vertex: position, layer (stored as a float), normal, and texture u and v.
    vector3_float64 p;
    int layer;
    vector3_float64 n;
    double u, v;
};

// Walks the vertex floats in strides of kTmLayeredVertexFloats and reads the first nine of each as
// position, layer, normal, u and v. A trailing partial stride is ignored.
std::vector<layered> Vertices(const tmxglpatch& patch) {
    std::vector<layered> out;
    for (uint64_t i = 0; i + kTmLayeredVertexFloats <= patch.vertices.Count(); i += kTmLayeredVertexFloats) {
        const float* f = patch.vertices.begin() + i;
        out.push_back({{f[0], f[1], f[2]}, static_cast<int>(f[3]), {f[4], f[5], f[6]}, f[7], f[8]});
    }
    return out;
}

// Holds the build result, the scene and the unpacked vertices. The vertices stay empty unless the
// scene has exactly one geometry with one patch.
struct tube {
    tmairport_pd_walkway_result result;
    tmxglscene scene;
    std::vector<layered>
        vertices;  // per face (floor, +y wall, roof, -y wall): end f+1, end f, start f, start f+1
};

// Every tube uses the patch name jw_extension_01_07, so name checks can see how the geometry name
// is derived from it.
tube Tube(const tmairport_pd_walkway_end& start, const tmairport_pd_walkway_end& end) {
    tube t;
    t.result =
        BuildJetwayExtension(t.scene, tmstring8::InitFromCString("jw_extension_01_07"), start, end, kSine5);
    if (t.scene.geometry_list.Count() == 1 && t.scene.geometry_list[0].patch_list.Count() == 1)
        t.vertices = Vertices(t.scene.geometry_list[0].patch_list[0]);
    return t;
}

// The ends face each other at height 3, 20 m apart. The section is 2.5 m wide (|y| = 1.25) and 3 m
// tall (z from 3 to 6). There are 16 vertices (4 faces × 4 corners) and 24 indices (4 faces × 2
// triangles × 3).
TEST(JetwayExtensions, StraightWalkwayIsATubeOfTwoAndAHalfByThreeMetres) {
    const tube t = Tube({{0, 0}, 0, 3}, {{20, 0}, kTmPi, 3});
    ASSERT_EQ(t.result, tmairport_pd_walkway_result::kBuilt);
    ASSERT_EQ(t.scene.geometry_list.Count(), 1u);
    const tmxglgeometry& g = t.scene.geometry_list[0];
    // The geometry's name drops the patch's trailing _07.
    EXPECT_EQ(std::string(g.name.View()), "jw_extension_01");
    ASSERT_EQ(g.patch_list.Count(), 1u);
    const tmxglpatch& patch = g.patch_list[0];
    EXPECT_EQ(std::string(patch.name.View()), "jw_extension_01_07");
    EXPECT_EQ(ValidatePatch(patch), std::nullopt);
    EXPECT_EQ(patch.index_list.Count(), 24u);
    ASSERT_EQ(t.vertices.size(), 16u);
    for (const layered& v : t.vertices) {
        // Every vertex is on layer 21.
        EXPECT_EQ(v.layer, 21);
        EXPECT_NEAR(std::fabs(v.p.y), 1.25, 1e-6);
        EXPECT_TRUE(std::fabs(v.p.z - 3) < 1e-6 || std::fabs(v.p.z - 6) < 1e-6) << v.p.z;
        EXPECT_TRUE(std::fabs(v.p.x) < 1e-6 || std::fabs(v.p.x - 20) < 1e-5) << v.p.x;
        // Every end corner has u = 0.
        if (v.p.x > 10) {
            EXPECT_NEAR(v.u, 0, 1e-6);
        }
    }
    // Start corners: floor and roof u = L/10, walls +-L/12; the bands of the four faces.
    const struct Case {
        int face;
        vector3_float64 normal;
        double start_u;
        double v_f, v_g;  // v at corner f and f + 1
    } cases[] = {{0, {0, 0, -1}, 2.0, 0.5, 0.75},
                 {1, {0, 1, 0}, 20.0 / 12, 0.75, 1.0},
                 {2, {0, 0, 1}, 2.0, 0.25, 0.5},
                 {3, {0, -1, 0}, -20.0 / 12, 0.25, 0.0}};
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) {
            const layered& v = t.vertices[4 * c.face + k];
            ExpectNear(v.n, c.normal, 1e-6, "face " + std::to_string(c.face));
            // Corners k = 0 and 3 lie on edge f + 1 (v_g), and k = 1 and 2 on edge f (v_f).
            EXPECT_NEAR(v.v, k == 0 || k == 3 ? c.v_g : c.v_f, 1e-7) << c.face;
            if (k >= 2) {
                EXPECT_NEAR(v.u, c.start_u, 1e-5) << c.face;
            }
        }
    }
    // The floor's corner 0 lies on the -y side.
    EXPECT_NEAR(t.vertices[2].p.y, -1.25, 1e-6);
    EXPECT_NEAR(t.vertices[2].v, 0.5, 1e-7);

    // A single material with shader hint terrain_bldgag, texture slot 14 and a zero S-clamp
    // setting. u reaches 2 on this tube, beyond one texture width.
    ASSERT_EQ(t.scene.material_list.Count(), 1u);
    const tmxglmaterial& m = t.scene.material_list[0];
    EXPECT_EQ(std::string(m.name.View()), "jw_extension_01_mat");
    EXPECT_EQ(std::string(m.shader_hint.View()), "terrain_bldgag");
    ASSERT_EQ(m.texture_list.Count(), 1u);
    EXPECT_EQ(m.texture_list[0].slot.slot_number, 14u);
    ASSERT_TRUE(m.texture_list[0].texture);
    EXPECT_EQ(tmstring8::InitFromString16(m.texture_list[0].texture->path).View(),
              "corners_concrete_00_color.bmp");
    EXPECT_EQ(m.texture_list[0].texture.GetClampS(), 0u);
}

// Turning the start by 0.3 rad skews its section along x by ±1.25·tan(0.3) ≈ ±0.3866. Each wall's
// u becomes its own length over 12: the +y wall runs from −0.3866 to 20, giving 20.3866/12 ≈
// 1.699. End corners keep u = 0.
TEST(JetwayExtensions, StartTurnedFurtherSkewsItsSectionAndShiftsTheTextureAlongTheWalkway) {
    const tube t = Tube({{0, 0}, 0.3, 3}, {{20, 0}, kTmPi, 3});
    ASSERT_EQ(t.result, tmairport_pd_walkway_result::kBuilt);
    ASSERT_EQ(t.vertices.size(), 16u);
    // Floor: vertex 2 is start corner 0, vertex 3 start corner 1.
    EXPECT_NEAR(t.vertices[2].p.x, 0.3866, 1e-4);
    EXPECT_NEAR(t.vertices[2].p.y, -1.25, 1e-6);
    EXPECT_NEAR(t.vertices[3].p.x, -0.3866, 1e-4);
    EXPECT_NEAR(t.vertices[3].p.y, 1.25, 1e-6);
    const struct Case {
        int vertex;
        double u;
    } cases[] = {{2, 1.8368},         {3, 1.9093},           // floor: start corners 0 and 1
                 {10, 1.9846},        {11, 1.9092},          // roof: start corners 2 and 3
                 {6, 20.3866 / 12},   {7, 20.3866 / 12},     // +y wall
                 {14, -19.6134 / 12}, {15, -19.6134 / 12}};  // -y wall
    for (const Case& c : cases) EXPECT_NEAR(t.vertices[c.vertex].u, c.u, 1e-4) << c.vertex;
    for (int f = 0; f < 4; ++f) {
        EXPECT_NEAR(t.vertices[4 * f].u, 0, 1e-6);
        EXPECT_NEAR(t.vertices[4 * f + 1].u, 0, 1e-6);
    }
}

// For every triangle, the winding normal (b−a)×(c−a) must agree with the stored normal. That
// normal must also point away from the centroid of the 16 vertices and have unit length. Two of
// the cases have ends at different heights.
TEST(JetwayExtensions, EveryFaceFacesOutOfTheTube) {
    const struct Case {
        tmairport_pd_walkway_end start, end;
    } cases[] = {{{{0, 0}, 0, 3}, {{20, 0}, kTmPi, 3}},
                 {{{5, -3}, 0.9, 4.5}, {{-8, 12}, 2.4 + kTmPi, 3.2}},
                 {{{0, 0}, -0.5, 2}, {{10, 10}, 0.2 + kTmPi, 6}}};
    for (const Case& c : cases) {
        const tube t = Tube(c.start, c.end);
        ASSERT_EQ(t.result, tmairport_pd_walkway_result::kBuilt);
        const tmxglpatch& patch = t.scene.geometry_list[0].patch_list[0];
        vector3_float64 centre = {0, 0, 0};
        // The centroid is the average of all 16 vertices.
        for (const layered& v : t.vertices) centre = centre + v.p * (1.0 / 16);
        for (uint64_t i = 0; i + 2 < patch.index_list.Count(); i += 3) {
            const layered& a = t.vertices[patch.index_list[i]];
            const layered& b = t.vertices[patch.index_list[i + 1]];
            const layered& cc = t.vertices[patch.index_list[i + 2]];
            const vector3_float64 n = Cross(b.p - a.p, cc.p - a.p);
            EXPECT_GT(Dot(n, a.n), 0) << i / 3;
            EXPECT_GT(Dot(a.n, (a.p + b.p + cc.p) * (1.0 / 3) - centre), 0) << i / 3;
            EXPECT_NEAR(Length(a.n), 1, 1e-6);
        }
    }
}

// Ends that do not face each other, even when stacked vertically, count as turned away. Ends 5 mm
// apart coincide. Coordinates of 1e39, beyond the float range of about 3.4e38, or a 2e308 span
// that overflows a double are not finite. In every case nothing is added to the scene.
TEST(JetwayExtensions, WalkwaysThatCannotBeBuiltGiveNothing) {
    const struct Case {
        const char* what;
        tmairport_pd_walkway_end start, end;
        tmairport_pd_walkway_result result;
    } cases[] = {
        {"end turned 90 degrees",
         {{0, 0}, 0, 3},
         {{20, 0}, kTmPi / 2, 3},
         tmairport_pd_walkway_result::kTurnedAway},
        {"start facing away",
         {{0, 0}, kTmPi, 3},
         {{20, 0}, kTmPi, 3},
         tmairport_pd_walkway_result::kTurnedAway},
        {"end facing the walkway's way",
         {{0, 0}, 0, 3},
         {{20, 0}, 0, 3},
         tmairport_pd_walkway_result::kTurnedAway},
        {"ends 5 mm apart",
         {{0, 0}, 0, 3},
         {{0.005, 0}, kTmPi, 3},
         tmairport_pd_walkway_result::kEndsCoincide},
        {"ends one above the other",
         {{0, 0}, 0, 3},
         {{0, 0}, kTmPi, 9},
         tmairport_pd_walkway_result::kTurnedAway},
        {"beyond the range of the stored floats",
         {{1e39, 0}, 0, 3},
         {{2e39, 0}, kTmPi, 3},
         tmairport_pd_walkway_result::kNotFinite},
        {"overflowing ends",
         {{-1e308, 0}, 0, 3},
         {{1e308, 0}, kTmPi, 3},
         tmairport_pd_walkway_result::kNotFinite},
    };
    for (const Case& c : cases) {
        const tube t = Tube(c.start, c.end);
        EXPECT_EQ(t.result, c.result) << c.what;
        EXPECT_EQ(t.scene.geometry_list.Count(), 0u) << c.what;
        EXPECT_EQ(t.scene.material_list.Count(), 0u) << c.what;
    }
}

// Counterpart of CreateFromJetways for extension records.
created CreateFromExtensions(const std::vector<tm_airport_pd_jetway_extension>& list) {
    tmlist<tm_airport_pd_jetway_extension> extensions;
    for (const auto& e : list) extensions.Add(e);
    created result;
    log_capture log;
    CreateJetwayExtensions(result.scene, tmstring16::InitFromString8("XTST"), extensions, {0, 0});
    result.log = log.Messages();
    return result;
}

// An extension from start to end (local metres) at elevation 3, headings in degrees.
tm_airport_pd_jetway_extension Extension(vector2_float64 start, double heading, vector2_float64 end,
                                         double end_heading) {
    tm_airport_pd_jetway_extension e;
    e.position = Degrees(start);
    e.direction = heading;
    // Both ends are mounted at elevation 3.
    e.mounting_elevation = 3;
    e.end_position = Degrees(end);
    e.end_direction = end_heading;
    e.end_mounting_elevation = 3;
    return e;
}

// The second record's end faces north, so it is turned away: it is skipped without an error line,
// but still counted in the info line. Patch names carry the record index, giving 00 and 02.
TEST(JetwayExtensions, TapExtensionsAreNamedByTheirIndexAndTurnedAwayOnesGiveNoLine) {
    const created c =
        CreateFromExtensions({Extension({0, 0}, 90, {20, 0}, 270), Extension({0, 0}, 90, {20, 0}, 0),
                              Extension({0, 30}, 90, {20, 30}, 270)});
    EXPECT_EQ(c.log, (std::vector<std::string>{"airport 'XTST':  generate jetwasy_extension_meshes=3"}));
    ASSERT_EQ(c.scene.geometry_list.Count(), 2u);
    EXPECT_EQ(std::string(c.scene.geometry_list[0].patch_list[0].name.View()), "jw_extension_01_00");
    EXPECT_EQ(std::string(c.scene.geometry_list[1].patch_list[0].name.View()), "jw_extension_01_02");
    for (uint64_t g = 0; g < 2; ++g) {
        EXPECT_EQ(std::string(c.scene.geometry_list[g].name.View()), "jw_extension_01");
        EXPECT_EQ(ValidatePatch(c.scene.geometry_list[g].patch_list[0]), std::nullopt);
    }
    // Both tubes keep textures of their own until equal materials are merged by the caller.
    EXPECT_EQ(c.scene.material_list.Count(), 2u);
    const std::vector<layered> second = Vertices(c.scene.geometry_list[1].patch_list[0]);
    // The third record starts at y = 30, so its first vertex is at 30 + 1.25 half-width.
    EXPECT_NEAR(second[0].p.y, 31.25, 1e-5);
}

// Each bad extension follows a good one. Only the good one builds, and the log holds the count
// line followed by one error line for index 1. The reasons are: ends at the same point, a NaN end
// elevation, and an end northing of 1e308 that overflows once converted.
TEST(JetwayExtensions, ExtensionThatCannotBeBuiltIsLeftOutWithAnErrorLine) {
    tm_airport_pd_jetway_extension nan_elevation = Extension({0, 0}, 90, {20, 0}, 270);
    nan_elevation.end_mounting_elevation = kNaN;
    const struct Case {
        tm_airport_pd_jetway_extension extension;
        const char* reason;
    } cases[] = {{Extension({5, 5}, 90, {5, 5}, 270), "its two ends are less than 0.01 m apart"},
                 {nan_elevation, "a number is not finite"},
                 {Extension({0, 0}, 90, {20, 1e308}, 270), "its tube holds a value that is not finite"}};
    for (const Case& k : cases) {
        const created c = CreateFromExtensions({Extension({0, 0}, 90, {20, 0}, 270), k.extension});
        EXPECT_EQ(c.scene.geometry_list.Count(), 1u) << k.reason;
        ASSERT_EQ(c.log.size(), 2u) << k.reason;
        EXPECT_EQ(
            c.log[1].rfind("ERROR:  airport 'XTST':  jetway_extensions[1]:  " + std::string(k.reason), 0), 0u)
            << c.log[1];
        EXPECT_TRUE(c.log[1].ends_with(": left out")) << c.log[1];
    }
}

TEST(JetwayExtensions, SampleAirportExtensionEndFacingAwayBuildsNothing) {
    tm_airport_pd airport;
    const std::string path = std::string(TM_SOURCE_DIR) + "/examples/sample_airport/sample.tap";
    ASSERT_TRUE(LoadAirportPd(airport, tmfilename::InitFromString8(path), true));
    // The sample file holds exactly one extension.
    ASSERT_EQ(airport.jetway_extensions.Count(), 1u);
    tmxglscene out;
    log_capture log;
    CreateJetwayExtensions(out, tmstring16::InitFromString8("XSAF"), airport.jetway_extensions,
                           airport.model_center);
    // Both ends face south along a walkway running south: the end must face back towards the start.
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"airport 'XSAF':  generate jetwasy_extension_meshes=1"}));
    // A turned-away extension gives the count line only: no geometry and no error line.
    EXPECT_EQ(out.geometry_list.Count(), 0u);
    // Heading 0 faces north, back towards the start, so the second call on the same still-empty
    // scene builds one valid tube.
    airport.jetway_extensions[0].end_direction = 0;
    CreateJetwayExtensions(out, tmstring16::InitFromString8("XSAF"), airport.jetway_extensions,
                           airport.model_center);
    ASSERT_EQ(out.geometry_list.Count(), 1u);
    EXPECT_EQ(ValidatePatch(out.geometry_list[0].patch_list[0]), std::nullopt);
}

}  // namespace

}  // namespace tmairport_pd_jetways_test
