// Ground geometry: the material-name grammar, the vertex formats, who owns a ground triangle (runways by
// surface type, tarmacs by level, holes and flattened areas), the texture coordinates and materials of each
// owner, and whole airports (NFFN and one across the 180th meridian) whose ground inputs must cover the
// ground mesh triangle for triangle.

#include "generation/tmairport_pd_ground_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "generation/tmairport_pd_colors.h"
#include "generation/tmairport_pd_decal_meshes.h"
#include "generation/tmairport_pd_ground_mesh.h"
#include "planar/tmtriangulation.h"
#include "tests/foundation/log_capture.h"
#include "tests/generation/tmground_test_state.h"
#include "xgl/tmxglmesh_check.h"

namespace tmairport_pd_ground_geometry_test {

namespace {

// Tests the ground geometry builder: parsing material names into a texture and colour, ring
// containment, giving each ground mesh triangle to one owner input, the texture coordinates and
// materials of those inputs, and whole airports. The helpers build runways, tarmacs and a probe
// mesh with one tiny triangle per probe point, then pass them to MakeGroundMeshInputs. OwnerOf
// then finds the input that holds a probe's triangle by matching its first vertex position.
// ExpectGroundCoversMesh compares the mesh triangles with the triangles in the inputs as sorted
// canonical corner lists, checks that the areas agree, and then checks the patches of the single
// "ground" geometry that CreateGroundGeometry returns. The airport tests load or assemble a
// convert state, call BuildGroundMesh and then run that comparison.
constexpr double kPi = 3.141592653589793;
// Eleven floats make the 44-byte ground vertex (11 × 4 bytes). The tests read f[0] and f[1] as the
// position, f[6] to f[10] as the coordinates they compute, and f[10] alone as the weight.
constexpr uint32_t kFloats = 11;  // ground vertex

tmlist<vector2_float64> Points(std::initializer_list<vector2_float64> points) {
    tmlist<vector2_float64> list;
    for (const vector2_float64& p : points) list.Add(p);
    return list;
}

// The corners are not closed, and they run counter-clockwise when x0 < x1 and y0 < y1. Runway
// outlines, in contrast, repeat their first corner.
tmlist<vector2_float64> Square(double x0, double y0, double x1, double y1) {
    return Points({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Exact comparison with no tolerance, because each expected colour comes from the same colour
// function the code under test calls.
bool SameColor(const vector4_float32& a, const vector4_float32& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// A runway centred on centre along the unit vector direction, length and width in metres.
tmairport_pd_runway_layout Runway(const vector2_float64& centre, const vector2_float64& direction,
                                  double length, double width, const char* material, int32_t surface_type) {
    tmairport_pd_runway_layout layout;
    layout.direction = direction;
    // The normal is the direction turned 90° counter-clockwise, so corners 1 and 2 lie on its
    // positive side.
    layout.normal = {-direction.y, direction.x};
    layout.width = width;
    // Example: centre (0, 0), direction (1, 0), length 400 and width 40 give start_threshold
    // (-200, 0) and corners (-200, -20), (-200, 20), (200, 20), (200, -20).
    layout.start_threshold = centre - (length / 2) * direction;
    const vector2_float64 half_l = (length / 2) * direction;
    const vector2_float64 half_w = (width / 2) * layout.normal;
    layout.corners[0] = centre - half_l - half_w;
    layout.corners[1] = centre - half_l + half_w;
    layout.corners[2] = centre + half_l + half_w;
    layout.corners[3] = centre + half_l - half_w;
    // Closes the outline by repeating corner 0, so it holds five points.
    for (const int c : {0, 1, 2, 3, 0}) layout.outline.Add(layout.corners[c]);
    layout.material = tmstring8::InitFromCString(material);
    layout.brightness = 0.5;
    layout.surface_type = surface_type;
    return layout;
}

void AddTarmac(tmlist<tmairport_pd_tarmac_polygon>& tarmacs, tmlist<vector2_float64> outline,
               const char* material, int32_t surface_type, int32_t level,
               const vector2_float64& direction = {1, 0}) {
    // Brightness 0.5 and a white colour are fixed, so only the material, surface type, level and
    // direction vary between test tarmacs.
    AddTarmacPolygon(tarmacs, std::move(outline), surface_type, tmstring8::InitFromCString(material), 0.5,
                     {1, 1, 1, 1}, direction, level);
}

// One small triangle per probe point: its test point is the probe itself (p0 = p1 = p2 - 2 (p2 - probe)
// would do; a thin triangle around the probe keeps it simple and non-degenerate).
tmmesh2d ProbeMesh(const std::vector<vector2_float64>& probes) {
    tmmesh2d mesh;
    for (const vector2_float64& q : probes) {
        // (p0 + p1)/4 + p2/2 = q for p0 = q + (-0.2, -0.2), p1 = q + (0.2, -0.2), p2 = q + (0, 0.2).
        const uint32_t k = static_cast<uint32_t>(mesh.points.Count());
        mesh.points.Add(q + vector2_float64{-0.2, -0.2});
        mesh.points.Add(q + vector2_float64{0.2, -0.2});
        mesh.points.Add(q + vector2_float64{0, 0.2});
        for (uint32_t i = 0; i < 3; ++i) mesh.indices.Add(k + i);
    }
    return mesh;
}

std::string DiffuseOf(const tmxglmesh_data& input) {
    // Inputs with no textures, such as "ground_outside", give an empty string, so they compare
    // equal to an empty expected diffuse.
    return input.textures.IsEmpty() ? "" : std::string(input.textures[0].texture_name.ToString8().View());
}

// The input whose triangle holds the first corner position p (its vertices start at p).
struct owner {
    std::string name;
    std::string diffuse;
    // -1 is never a valid weight, so it together with an empty name marks a corner that no input
    // holds.
    float weight = -1;
    const float* vertex = nullptr;  // the first vertex of the triangle
};
// Steps one triangle (3 × kFloats floats) at a time through each input's flat vertex list, and
// compares the first vertex's x and y with the corner cast to float. It returns the first match in
// input order, or a default owner. This only works because every input stores three unshared
// vertices per triangle.
owner OwnerOf(const tmlist<tmxglmesh_data>& inputs, const vector2_float64& corner) {
    for (const tmxglmesh_data& input : inputs) {
        for (uint64_t v = 0; v + kFloats <= input.vertices.Count(); v += 3 * kFloats) {
            const float* f = &input.vertices[v];
            if (f[0] == static_cast<float>(corner.x) && f[1] == static_cast<float>(corner.y)) {
                // f[10] is the weight: 1 for outside ground, 0 for flattened areas and for tarmac
                // and runway vertices.
                return {std::string(input.name.View()), DiffuseOf(input), f[10], f};
            }
        }
    }
    return {};
}

// Compares each format's size, attribute mask, packed table and word count with fixed constants.
// The 44-byte ground size matches kFloats. The plain decal is 40 bytes and the masked decal 48.
TEST(GroundGeometry, VertexFormatsHaveTheirReadyMadeHeaders) {
    struct Case {
        const char* what;
        tmxglvertex_format format;
        uint32_t vertex_size, mask;
        uint64_t packed_table, count;
    };
    const Case cases[] = {
        {"ground", GroundVertexFormat(), 44, 0x3b, 0x403838003c30, 5},
        {"plain decal", DecalVertexFormat(false), 40, 0x33, 0x403800003c30, 4},
        {"masked decal", DecalVertexFormat(true), 48, 0x73, 0x48403800003c30, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.format.vertex_size, c.vertex_size) << c.what;
        EXPECT_EQ(c.format.attribute_mask, c.mask) << c.what;
        EXPECT_EQ(c.format.packed_table, c.packed_table) << c.what;
        EXPECT_EQ(c.format.count, c.count) << c.what;
        // Every word slot from count up to the eighth must hold the same filler word.
        for (uint64_t i = c.count; i < 8; ++i) EXPECT_EQ(c.format.words[i], 0x30500u) << c.what << i;
    }
    // Checks the fifth word of the ground format and of the masked decal format.
    EXPECT_EQ(GroundVertexFormat().words[4], 0x28010503u);
    EXPECT_EQ(DecalVertexFormat(true).words[4], 0x28020506u);
}

TEST(GroundMaterialName, NamesGiveTheirTextureAndColour) {
    const vector4_float32 white = {1, 1, 1, 1};
    struct Case {
        const char* material;
        double brightness;
        const char* texture;
        vector4_float32 color;
    };
    // The texture is the part before the first "__" plus "_color", unless that part already ends
    // in "_color". A brightness level selects BaseColorFromBrightnessLevel, a variation selects
    // BaseColorFromVariation, and with neither the given brightness goes to
    // BaseColorFromBrightness. "__typestd" gives the type "std", while "__type_std" gives "_std".
    const Case cases[] = {
        {"asphalt_runway__type_std__brightness3", 0.5, "asphalt_runway_color",
         BaseColorFromBrightnessLevel("_std", 3)},
        {"asphalt_runway__typestd__brightness6", 0.9, "asphalt_runway_color",
         BaseColorFromBrightnessLevel("std", 6)},
        {"asphalt_apron__typestd", 0.7, "asphalt_apron_color", BaseColorFromBrightness("std", 0.7)},
        // The type is what follows "__type" up to the next "__": "blue..." changes the colour curve.
        {"asphalt_apron__typeBlue__brightness2", 0.5, "asphalt_apron_color",
         BaseColorFromBrightnessLevel("Blue", 2)},
        {"asphalt_apron__type_blue__brightness2", 0.5, "asphalt_apron_color",
         BaseColorFromBrightnessLevel("_std", 2)},
        {"concrete_apron__type_std__variation2", 0.5, "concrete_apron_color", BaseColorFromVariation(2)},
        {"concrete_apron__TYPE_std__type__VARIATION5", 0.5, "concrete_apron_color",
         BaseColorFromVariation(5)},
        {"concrete_apron_color__type_std__variation1x", 0.5, "concrete_apron_color",
         BaseColorFromVariation(1)},
        {"concrete_apron__type_std__variation", 0.5, "concrete_apron_color", BaseColorFromVariation(0)},
        {"concrete_apron__type_std__variationx3", 0.5, "concrete_apron_color", BaseColorFromVariation(0)},
        {"concrete_apron__type_std__variation12", 0.5, "concrete_apron_color", BaseColorFromVariation(12)},
        // "__variation" before "__type" is no variation form.
        {"concrete__variation2__type_std", 0.5, "concrete_color", BaseColorFromBrightness("_std", 0.5)},
        {"grass__type_std_color", 0.5, "grass_color", BaseColorFromBrightness("_std", 0.5)},
        {"grass__type", 0.25, "grass_color", BaseColorFromBrightness("", 0.25)},
        // Levels: numbers of digits and ( ) + - . only, read as integers and held to int32.
        {"a__type_x__brightness(3)", 0.5, "a_color", BaseColorFromBrightnessLevel("_x", 0)},
        {"a__type_x__brightness+4", 0.5, "a_color", BaseColorFromBrightnessLevel("_x", 4)},
        {"a__type_x__brightness-1", 0.8, "a_color", BaseColorFromBrightness("_x", 0.8)},
        {"a__type_x__brightness3a", 0.8, "a_color", BaseColorFromBrightness("_x", 0.8)},
        {"a__type_x__brightness99999999999", 0.8, "a_color",
         BaseColorFromBrightnessLevel("_x", std::numeric_limits<int32_t>::max())},
        {"a__type_x__brightness", 0.8, "a_color", BaseColorFromBrightness("_x", 0.8)},
        {"grass00", 0.5, "grass00_color", white},
        {"grass01", 0.5, "grass01_color", white},
        {"hole", 0.5, "", white},
        {"flatten", 0.5, "", white},
        // A brightness the colour curve cannot take stays white rather than infinite.
        {"asphalt__type_std", 1e30, "asphalt_color", white},
    };
    // Each case gets a fresh log capture, so a valid name is only accepted if parsing it logs
    // nothing at all.
    for (const Case& c : cases) {
        log_capture log;
        const tmairport_pd_ground_material m = ParseGroundMaterialName(c.material, c.brightness);
        EXPECT_TRUE(m.valid) << c.material;
        EXPECT_EQ(m.texture_name.View(), c.texture) << c.material;
        EXPECT_TRUE(SameColor(m.color, c.color)) << c.material;
        EXPECT_TRUE(log.Messages().empty()) << c.material;
    }
}

TEST(GroundMaterialName, NamesWithoutTypeAreInvalidAndLogged) {
    // "__TYPE" and "HOLE" show that the type marker and the special names are case-sensitive.
    // "grass02" shows that only grass00 and grass01 are valid without a type.
    for (const char* material : {"asphalt", "", "grass02", "asphalt__TYPE_std", "HOLE"}) {
        log_capture log;
        const tmairport_pd_ground_material m = ParseGroundMaterialName(material, 0.5);
        EXPECT_FALSE(m.valid) << material;
        EXPECT_TRUE(m.texture_name.IsEmpty()) << material;
        EXPECT_TRUE(SameColor(m.color, {1, 1, 1, 1})) << material;
        ASSERT_EQ(log.Lines().size(), 1u) << material;
        // The error line must quote the material exactly, including an empty name, which gives two
        // quotes with nothing between them.
        EXPECT_EQ(log.Messages()[0], "ERROR:  (invalid material name -> '" + std::string(material) + "')");
    }
}

TEST(GroundGeometry, RingTestIsEvenOddAndTheBoxesChangeNoAnswer) {
    // A square with a square hole drawn as one ring (the inner square walked back through a slit).
    const tmlist<vector2_float64> ring =
        Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}});
    // (1, 5) lies between the squares and crosses the outer boundary once, so it is inside. (5, 5)
    // crosses both the outer and the inner boundary, an even count, so it is outside.
    EXPECT_TRUE(RingHoldsPoint(ring, {1, 5}));
    EXPECT_FALSE(RingHoldsPoint(ring, {5, 5}));
    EXPECT_FALSE(RingHoldsPoint(ring, {11, 5}));
    EXPECT_FALSE(RingHoldsPoint(tmlist<vector2_float64>(), {0, 0}));

    // Random rings on a coarse lattice (so that probes meet vertices and edges exactly), some far out,
    // some with points that are not finite: the index with its boxes answers as the plain test does.
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        // Each round has 1 to 6 rings of 0 to 8 points each. Empty, one-point and two-point rings
        // are therefore included and must hold nothing in either test.
        std::vector<tmlist<vector2_float64>> rings(1 + random() % 6);
        // Every tenth round scales the lattice by 1e12 to check that the index's boxes keep the
        // same answers at large magnitudes.
        const double scale = round % 10 == 0 ? 1e12 : 1.0;
        for (tmlist<vector2_float64>& r : rings) {
            const int n = static_cast<int>(random() % 9);
            for (int i = 0; i < n; ++i) {
                vector2_float64 p = {scale * static_cast<int>(random() % 9),
                                     scale * static_cast<int>(random() % 9)};
                // About one point in 50 gets an infinite x, so both tests must handle non-finite
                // edges in the same way.
                if (random() % 50 == 0) p.x = std::numeric_limits<double>::infinity();
                r.Add(p);
            }
        }
        tmairport_pd_ring_index index;
        for (const tmlist<vector2_float64>& r : rings) index.Add(r);
        for (int probe = 0; probe < 200; ++probe) {
            // (k - 6) / 2 for k in 0..20 gives coordinates from -3 to 7 in half steps. Whole steps
            // fall on lattice lines and half steps fall between them.
            const vector2_float64 q = {scale * (static_cast<int>(random() % 21) - 6) / 2.0,
                                       scale * (static_cast<int>(random() % 21) - 6) / 2.0};
            // Expected is the index of the first ring, in list order, that holds q, or -1 if none
            // does. FirstHolding must return that lowest index, not just any ring that holds q.
            int64_t expected = -1;
            for (size_t i = 0; i < rings.size() && expected < 0; ++i) {
                if (RingHoldsPoint(rings[i], q)) expected = static_cast<int64_t>(i);
            }
            ASSERT_EQ(index.FirstHolding(q), expected) << "round " << round << " probe " << q.x << " " << q.y;
        }
    }
}

TEST(GroundGeometry, TrianglesGoToTheFirstOwnerByRunwaySurfaceAndTarmacLevel) {
    tmlist<tmairport_pd_runway_layout> runways;
    // A grass runway along x crossing an asphalt runway along y; the grass one comes first in the list.
    runways.Add(Runway({0, 0}, {1, 0}, 400, 40, "grass01", 0));
    runways.Add(Runway({0, 0}, {0, 1}, 400, 40, "asphalt_runway__type_std", 1));
    // No probe lies on this runway, so it gets no input at all. Only runways with triangles appear
    // in the expected order.
    runways.Add(Runway({5000, 0}, {1, 0}, 100, 10, "asphalt_runway__type_std", 1));  // gets nothing
    tmlist<tmairport_pd_tarmac_polygon> tarmacs;
    AddTarmac(tarmacs, Square(1000, -100, 1200, 100), "asphalt_apron__type_std", 1, 1);
    AddTarmac(tarmacs, Square(1050, -50, 1150, 50), "concrete_apron__type_std", 3, 2);
    // The hole and the flattened square are both level 5, above the two aprons, and both send
    // their triangles to ground_outside. Their weights differ: 1 for the hole, 0 for the flattened
    // square.
    AddTarmac(tarmacs, Square(1060, -40, 1080, -20), "hole", 1, 5);
    AddTarmac(tarmacs, Square(1100, 20, 1120, 40), "flatten", 1, 5);
    // The level 0 grass area covers everything else, so probes outside the aprons and runways but
    // inside ±2000 go to the grass tarmac.
    AddTarmac(tarmacs, Square(-2000, -2000, 2000, 2000), "grass00", 0, 0);  // under everything else

    struct Case {
        vector2_float64 probe;
        const char* name;
        const char* diffuse;
        float weight;
    };
    const Case cases[] = {
        {{0, 0}, "runway", "asphalt_runway_color", 0},          // the crossing
        {{150, 5}, "runway", "tap_grass_runway_00_color", 0},   // grass only
        {{5, 150}, "runway", "asphalt_runway_color", 0},        // asphalt only
        {{1010, 0}, "tarmac", "asphalt_apron_color", 0},        // level 1 only
        {{1100, 0}, "tarmac", "concrete_apron_color", 0},       // level 2 inside level 1
        {{1070, -30}, "ground_outside", "", 1},                 // a hole
        {{1110, 30}, "ground_outside", "", 0},                  // flattened
        {{500, 500}, "tarmac", "tap_grass_apron_00_color", 0},  // the grass area
        {{3000, 3000}, "ground_outside", "", 1},                // outside everything
    };
    std::vector<vector2_float64> probes;
    for (const Case& c : cases) probes.push_back(c.probe);
    const tmlist<tmxglmesh_data> inputs = MakeGroundMeshInputs(ProbeMesh(probes), tarmacs, runways);

    for (const Case& c : cases) {
        // Looks up the first vertex ProbeMesh wrote for this probe.
        const owner o = OwnerOf(inputs, c.probe + vector2_float64{-0.2, -0.2});
        EXPECT_EQ(o.name, c.name) << c.probe.x << " " << c.probe.y;
        EXPECT_EQ(o.diffuse, c.diffuse) << c.probe.x << " " << c.probe.y;
        EXPECT_EQ(o.weight, c.weight) << c.probe.x << " " << c.probe.y;
    }
    // Outside first; then the two runways that got triangles (asphalt before grass: the higher surface
    // type sorts first), then the four areas that got some, by level.
    std::vector<std::string> order;
    for (const tmxglmesh_data& input : inputs)
        order.push_back(std::string(input.name.View()) + ":" + DiffuseOf(input));
    const std::vector<std::string> expected_order = {"ground_outside:",
                                                     "runway:asphalt_runway_color",
                                                     "runway:tap_grass_runway_00_color",
                                                     "tarmac:concrete_apron_color",
                                                     "tarmac:asphalt_apron_color",
                                                     "tarmac:tap_grass_apron_00_color"};
    EXPECT_EQ(order, expected_order);
    // Each input is unindexed: index i is i, and each index has its own 11 floats.
    for (const tmxglmesh_data& input : inputs) {
        EXPECT_TRUE(input.optimise);
        EXPECT_EQ(input.indices.Count() * kFloats, input.vertices.Count());
        for (uint64_t i = 0; i < input.indices.Count(); ++i) EXPECT_EQ(input.indices[i], i);
        EXPECT_EQ(input.format.vertex_size, 44u);
    }
}

TEST(GroundGeometry, OutsideGroundIsThereEvenWithoutTriangles) {
    tmlist<tmairport_pd_runway_layout> runways;
    runways.Add(Runway({0, 0}, {1, 0}, 400, 40, "asphalt_runway__type_std", 1));
    const tmlist<tmxglmesh_data> inputs =
        MakeGroundMeshInputs(ProbeMesh({{0, 0}}), tmlist<tmairport_pd_tarmac_polygon>(), runways);
    // The only probe lies on the runway, yet the outside input still comes first, with no
    // vertices, no textures and no uniforms.
    ASSERT_EQ(inputs.Count(), 2u);
    EXPECT_EQ(inputs[0].name.View(), "ground_outside");
    EXPECT_TRUE(inputs[0].vertices.IsEmpty());
    EXPECT_EQ(inputs[0].shader_hint.View(), "terrain_rwy_t1g0r0d0d0");
    EXPECT_TRUE(inputs[0].textures.IsEmpty());
    EXPECT_TRUE(inputs[0].uniforms.IsEmpty());
    EXPECT_EQ(inputs[1].name.View(), "runway");
}

TEST(GroundGeometry, OwnersGetTheirTextureCoordinates) {
    tmlist<tmairport_pd_runway_layout> runways;
    // Centred on the origin along (0.6, 0.8), 200 m long and 20 m wide.
    runways.Add(Runway({0, 0}, {0.6, 0.8}, 200, 20, "asphalt_runway__type_std", 1));
    tmlist<tmairport_pd_tarmac_polygon> tarmacs;
    AddTarmac(tarmacs, Square(500, -100, 700, 100), "asphalt_apron__type_std", 1, 1, {0.8, -0.6});
    AddTarmac(tarmacs, Square(900, -100, 1100, 100), "concrete_apron__type_std", 3, 1, {0.8, -0.6});
    const std::vector<vector2_float64> probes = {{10, 10}, {600, 50}, {1000, 50}, {3000, 0}};
    const tmlist<tmxglmesh_data> inputs = MakeGroundMeshInputs(ProbeMesh(probes), tarmacs, runways);

    const auto expect_vertex = [&](const vector2_float64& probe, std::array<double, 5> expected) {
        const owner o = OwnerOf(inputs, probe + vector2_float64{-0.2, -0.2});
        ASSERT_NE(o.vertex, nullptr) << probe.x;
        const float* f = o.vertex;
        // f[2] to f[5] are 0, 0, 0, 1 for every owner.
        EXPECT_EQ(f[2], 0.0f);
        EXPECT_EQ(f[3], 0.0f);
        EXPECT_EQ(f[4], 0.0f);
        EXPECT_EQ(f[5], 1.0f);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(f[6 + i], static_cast<float>(expected[i])) << probe.x << " " << i;
    };
    const auto corner = [](const vector2_float64& probe) { return probe + vector2_float64{-0.2, -0.2}; };
    {
        const tmairport_pd_runway_layout& r = runways[0];
        // Example: corner (9.8, 9.8) minus start_threshold (-60, -80) gives s = (69.8, 89.8). Then
        // along = 113.72 and across = -1.96 with normal (-0.8, 0.6). So f[6] = -0.049, f[7] =
        // 2.843, f[8] ≈ 0.0603 and f[9] ≈ 0.8529, dividing by 20, the runway's width here.
        const vector2_float64 s = corner({10, 10}) - r.start_threshold;
        const double along = Dot(s, r.direction), across = Dot(s, r.normal);
        expect_vertex({10, 10},
                      {0.025 * across, 0.025 * along, 0.075 + 0.15 * across / 20, 0.15 * along / 20, 0});
    }
    {
        const vector2_float64 p = corner({600, 50});
        // dot projects the corner on the tarmac direction (0.8, -0.6), and cross projects it on
        // (-0.6, -0.8). For corner (599.8, 49.8), dot = 449.96 and cross = -399.72. The asphalt
        // apron's f[8] and f[9] stay in world axes: 599.8/1024 and 49.8/1024.
        const double dot = 0.8 * p.x - 0.6 * p.y, cross = -0.6 * p.x - 0.8 * p.y;
        expect_vertex({600, 50}, {0.025 * dot, 0.025 * cross, p.x / 1024, p.y / 1024, 0});
    }
    {
        const vector2_float64 p = corner({1000, 50});
        const double dot = 0.8 * p.x - 0.6 * p.y, cross = -0.6 * p.x - 0.8 * p.y;
        // The concrete apron, surface type 3, turns its f[8] and f[9] into the tarmac direction,
        // unlike the asphalt apron above.
        expect_vertex({1000, 50}, {0.025 * dot, 0.025 * cross, dot / 1024, cross / 1024, 0});
    }
    // Outside ground has all five coordinates zero except the weight, which is 1.
    expect_vertex({3000, 0}, {0, 0, 0, 0, 1});
}

TEST(GroundGeometry, MaterialsFollowTheSurfaceTable) {
    const vector4_float32 white = {1, 1, 1, 1};
    const char* asphalt = "asphalt_runway__type_std__brightness3";
    const vector4_float32 k = BaseColorFromBrightnessLevel("_std", 3);
    struct Case {
        bool runway;
        const char* material;
        int32_t surface_type;
        const char* diffuse;
        const char* diffuse1;
        vector4_float32 base_color;
    };
    // On runways, surface type 0 uses the coarse grass detail texture and a white base colour,
    // even for an asphalt name. Types 1 and 3 use the runway detail texture and the parsed colour.
    // On tarmacs, type 3 selects the concrete detail texture and other types the asphalt one.
    // grass00 and grass01 swap roles between runway and tarmac. Invalid names keep the raw name as
    // diffuse and a white colour.
    const Case cases[] = {
        {true, "grass01", 0, "tap_grass_runway_00_color", "tap_rwy_grass_mod_coarse_00_color", white},
        {true, "grass00", 0, "grass00_color", "tap_rwy_grass_mod_coarse_00_color", white},
        {true, asphalt, 0, "asphalt_runway_color", "tap_rwy_grass_mod_coarse_00_color", white},
        {true, asphalt, 1, "asphalt_runway_color", "tap_rwy_mod_coarse_00_color", k},
        {true, asphalt, 3, "asphalt_runway_color", "tap_rwy_mod_coarse_00_color", k},
        {true, "asphalt", 1, "asphalt", "tap_rwy_mod_coarse_00_color", white},
        {false, "grass00", 0, "tap_grass_apron_00_color", "tap_grass_apron_mod_00_color", white},
        {false, "grass01", 0, "grass01_color", "tap_grass_apron_mod_00_color", white},
        {false, asphalt, 3, "asphalt_runway_color", "tap_concrete_apron_mod_00_color", k},
        {false, asphalt, 1, "asphalt_runway_color", "tap_asphalt_apron_mod_00_color", k},
        {false, asphalt, 4, "asphalt_runway_color", "tap_asphalt_apron_mod_00_color", k},
        {false, "concrete", 3, "concrete", "tap_concrete_apron_mod_00_color", white},
    };
    for (const Case& c : cases) {
        tmlist<tmairport_pd_runway_layout> runways;
        tmlist<tmairport_pd_tarmac_polygon> tarmacs;
        if (c.runway)
            runways.Add(Runway({0, 0}, {1, 0}, 100, 20, c.material, c.surface_type));
        else
            AddTarmac(tarmacs, Square(-50, -50, 50, 50), c.material, c.surface_type, 0);
        log_capture log;
        const tmlist<tmxglmesh_data> inputs = MakeGroundMeshInputs(ProbeMesh({{0, 0}}), tarmacs, runways);
        // The single probe lies inside the owner, so the list is the empty outside input followed
        // by the owner's input.
        ASSERT_EQ(inputs.Count(), 2u) << c.material;
        const tmxglmesh_data& input = inputs[1];
        EXPECT_EQ(input.name.View(), c.runway ? "runway" : "tarmac");
        EXPECT_EQ(input.material_name.View(), c.runway ? "runway" : "tarmac");
        EXPECT_EQ(input.shader_hint.View(), "terrain_rwy_t1g1r0d0d1");
        ASSERT_EQ(input.textures.Count(), 2u);
        EXPECT_EQ(input.textures[0].slot.index_name, "diffuse");
        EXPECT_EQ(input.textures[1].slot.index_name, "diffuse1");
        EXPECT_EQ(input.textures[0].texture_name.ToString8().View(), c.diffuse) << c.material;
        EXPECT_EQ(input.textures[1].texture_name.ToString8().View(), c.diffuse1) << c.material;
        EXPECT_TRUE(input.textures[0].repeat_s && input.textures[0].repeat_t);
        ASSERT_EQ(input.uniforms.Count(), 1u);
        EXPECT_EQ(input.uniforms[0].uniform_name.View(), "base_color");
        ASSERT_EQ(input.uniforms[0].value_list.Count(), 4u);
        const tmlist<float32, 4>& v = input.uniforms[0].value_list;
        EXPECT_TRUE(SameColor({v[0], v[1], v[2], v[3]}, c.base_color)) << c.material;
        // Mirrors the parser's rule: a name is invalid, and logs one error, when it lacks "__type"
        // and does not start with "grass0".
        const bool invalid = std::string(c.material).find("__type") == std::string::npos &&
                             std::string(c.material).rfind("grass0", 0) != 0;
        EXPECT_EQ(log.Messages().size(), invalid ? 1u : 0u) << c.material;
    }
}

// The triangles of a mesh as sorted float corner triples, for comparing what the inputs hold with it.
using corner_triangle = std::array<float, 6>;

// Rotates the corners so that the lexicographically smallest one comes first, which keeps the
// winding. The same triangle stored from another starting corner then matches, while a reversed
// copy does not.
corner_triangle Canonical(std::array<std::array<float, 2>, 3> corners) {
    // Rotate so that the smallest corner comes first (keeping the winding).
    int first = 0;
    for (int i = 1; i < 3; ++i) {
        if (corners[i] < corners[first]) first = i;
    }
    corner_triangle t;
    for (int i = 0; i < 3; ++i) {
        t[2 * i] = corners[(first + i) % 3][0];
        t[2 * i + 1] = corners[(first + i) % 3][1];
    }
    return t;
}

// Signed: positive for counter-clockwise corners. For example, (0, 0), (1, 0), (0, 1) gives 1.
double TwiceArea(const vector2_float64& a, const vector2_float64& b, const vector2_float64& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Every ground triangle lies in exactly one input with its winding, the areas add up, the inputs become
// valid patches of the geometry "ground".
void ExpectGroundCoversMesh(const tmairport_pd_convert_state& state) {
    const tmmesh2d& mesh = state.ground_mesh;
    std::vector<corner_triangle> expected;
    double mesh_area = 0;
    // Corners are cast to float so they compare exactly with the float vertices in the inputs.
    for (uint64_t t = 0; t + 2 < mesh.indices.Count(); t += 3) {
        std::array<std::array<float, 2>, 3> corners;
        for (int c = 0; c < 3; ++c) {
            const vector2_float64& p = mesh.points[mesh.indices[t + c]];
            corners[c] = {static_cast<float>(p.x), static_cast<float>(p.y)};
        }
        expected.push_back(Canonical(corners));
        // Signed areas are summed, so a triangle with reversed winding in the inputs would change
        // the total as well as the canonical form.
        mesh_area += TwiceArea(mesh.points[mesh.indices[t]], mesh.points[mesh.indices[t + 1]],
                               mesh.points[mesh.indices[t + 2]]) /
                     2;
    }
    const tmlist<tmxglmesh_data> inputs =
        MakeGroundMeshInputs(state.ground_mesh, state.tarmac_polygons, state.runway_layouts);
    std::vector<corner_triangle> actual;
    double input_area = 0;
    for (const tmxglmesh_data& input : inputs) {
        ASSERT_FALSE(ValidateMeshData(input).has_value());
        for (uint64_t t = 0; t + 2 < input.indices.Count(); t += 3) {
            std::array<std::array<float, 2>, 3> corners;
            vector2_float64 p[3];
            for (int c = 0; c < 3; ++c) {
                const float* f = &input.vertices[input.indices[t + c] * kFloats];
                // All 11 floats of every vertex must be finite, not only the position.
                for (uint32_t i = 0; i < kFloats; ++i) ASSERT_TRUE(std::isfinite(f[i]));
                corners[c] = {f[0], f[1]};
                p[c] = {f[0], f[1]};
            }
            actual.push_back(Canonical(corners));
            input_area += TwiceArea(p[0], p[1], p[2]) / 2;
        }
    }
    // Sorting both lists compares them as multisets, so duplicate or missing triangles fail even
    // when the total area matches.
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_TRUE(expected == actual) << expected.size() << " mesh triangles, " << actual.size()
                                    << " in inputs";
    // A relative tolerance of 1e-6 of the mesh area allows for float rounding in the vertices.
    EXPECT_NEAR(input_area, mesh_area, 1e-6 * mesh_area);
    EXPECT_GT(mesh_area, 0);

    tmxglscene scene = CreateGroundGeometry(state.ground_mesh, state.tarmac_polygons, state.runway_layouts);
    // The scene must hold exactly one geometry, whose patches together carry one face per mesh
    // triangle and the same area.
    ASSERT_EQ(scene.geometry_list.Count(), 1u);
    const tmxglgeometry& ground = scene.geometry_list[0];
    EXPECT_EQ(ground.name.View(), "ground");
    double patch_area = 0;
    uint64_t patch_triangles = 0;
    for (const tmxglpatch& patch : ground.patch_list) {
        EXPECT_FALSE(ValidatePatch(patch).has_value());
        patch_triangles += patch.num_faces;
        for (uint64_t t = 0; t + 2 < patch.index_list.Count(); t += 3) {
            vector2_float64 p[3];
            for (int c = 0; c < 3; ++c) {
                const vector3_float32 q = patch.GetPosition(patch.index_list[t + c]);
                p[c] = {q.x, q.y};
            }
            patch_area += TwiceArea(p[0], p[1], p[2]) / 2;
        }
    }
    EXPECT_EQ(patch_triangles, expected.size());
    EXPECT_NEAR(patch_area, mesh_area, 1e-6 * mesh_area);
}

TEST(GroundGeometry, NffnGroundInputsCoverItsMeshTriangleForTriangle) {
    tmairport_pd_convert_state state;
    ASSERT_TRUE(ground_test::LoadGroundState(TM_TEST_DATA_DIR "/airportdata/nffn.tap", state));
    log_capture log;
    // The log capture stays in scope through ExpectGroundCoversMesh, so errors logged while
    // building or covering the mesh are checked below.
    ASSERT_TRUE(BuildGroundMesh(state, 0.1, false));
    ExpectGroundCoversMesh(state);
    for (const std::string& m : log.Messages()) EXPECT_EQ(m.find("ERROR"), std::string::npos) << m;
}

// Levels of 998 and above share the ground outline's level 999; the ground geometry ranks the aprons by
// that same level, so the apron that keeps the shared ground in the mesh owns its triangles and the other
// apron's triangles stay out of it. Two aprons of one level tie, and the sort puts the second listed first.
// Every tarmac triangle then lies in its owner's part of the ground: the winner's outline, or the loser's
// outline outside the winner's.
TEST(GroundGeometry, HighLevelsRankTheAreasAsTheGroundMeshDoes) {
    struct apron {
        double x0, y0, x1, y1;
        const char* material;
        const char* diffuse;
    };
    const apron kFirst = {0, 0, 100, 100, "asphalt_apron__type_std", "asphalt_apron_color"};
    const apron kSecond = {50, 40, 170, 150, "concrete_apron__type_std", "concrete_apron_color"};
    struct Case {
        const char* what;
        int32_t first_level, second_level;
        bool first_wins;
    };
    // Levels 998, 999 and 5000 all rank as 999 and tie, so the second apron listed wins. 997 ranks
    // below 999, and 2 ranks above 1, so the higher level wins.
    const Case cases[] = {
        {"5000 listed before 998: both 999, a tie", 5000, 998, false},
        {"998 listed before 5000: a tie", 998, 5000, false},
        {"5000 listed before 999: a tie", 5000, 999, false},
        {"5000 listed before 997", 5000, 997, true},
        {"997 listed before 5000", 997, 5000, false},
        {"2 listed before 1", 2, 1, true},
    };
    // Which sides of an apron's outline the corners of a triangle lie on, strictly: {inside, outside}.
    const auto sides = [](const apron& a, const float* t) {
        std::pair<bool, bool> found{false, false};
        for (int k = 0; k < 3; ++k) {
            const double x = t[k * kFloats], y = t[k * kFloats + 1];
            // The smallest distance to the four sides of the square: positive inside, negative
            // outside. Corners within 1e-3 of the outline count as neither side, so corners on a
            // shared edge pass both checks. For example, (100, 50) against kFirst gives 0.
            const double in = std::min(std::min(x - a.x0, a.x1 - x), std::min(y - a.y0, a.y1 - y));
            found.first = found.first || in > 1e-3;
            found.second = found.second || in < -1e-3;
        }
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmairport_pd_convert_state state;
        AddTarmac(state.tarmac_polygons, Square(kFirst.x0, kFirst.y0, kFirst.x1, kFirst.y1), kFirst.material,
                  1, c.first_level);
        AddTarmac(state.tarmac_polygons, Square(kSecond.x0, kSecond.y0, kSecond.x1, kSecond.y1),
                  kSecond.material, 1, c.second_level);
        const apron& winner = c.first_wins ? kFirst : kSecond;
        const apron& loser = c.first_wins ? kSecond : kFirst;
        log_capture log;
        ASSERT_TRUE(BuildGroundMesh(state, 0.1, false));
        const tmlist<tmxglmesh_data> inputs =
            MakeGroundMeshInputs(state.ground_mesh, state.tarmac_polygons, state.runway_layouts);
        uint64_t counts[2] = {0, 0};  // triangles of the winner, of the loser
        for (const tmxglmesh_data& input : inputs) {
            if (input.name.View() != "tarmac") continue;
            const bool winners = DiffuseOf(input) == winner.diffuse;
            // Steps one triangle at a time through the flat vertex list, because inputs are
            // unindexed.
            for (uint64_t v = 0; v + 3 * kFloats <= input.vertices.Count(); v += 3 * kFloats) {
                const float* t = &input.vertices[v];
                const uint64_t triangle = v / (3 * kFloats);
                ++counts[winners ? 0 : 1];
                // No corner of a triangle may lie strictly outside its own apron's square.
                EXPECT_FALSE(sides(winners ? winner : loser, t).second)
                    << DiffuseOf(input) << " " << triangle;
                if (!winners) {
                    // The loser keeps only the part of its square outside the winner's square, so
                    // none of its corners may lie strictly inside the winner.
                    EXPECT_FALSE(sides(winner, t).first) << DiffuseOf(input) << " " << triangle;
                }
            }
        }
        // The squares overlap only partly (0..100 against 50..170 and 40..150), so each apron must
        // still own some triangles.
        EXPECT_GT(counts[0], 0u);
        EXPECT_GT(counts[1], 0u);
    }
}

TEST(GroundGeometry, AirportAcrossTheDateLineGivesOneSmallValidGround) {
    const auto rad = [](double degrees) { return degrees * kPi / 180; };
    tm_airport_pd airport;
    airport.icao.Assign("NZXX");
    tm_airport_pd_rwy_pair& pair = *airport.runway_pairs.AddDefault();
    // The runway ends lie 0.014° of longitude apart across the 180th meridian: -179.994° is the
    // same meridian as 180.006°.
    pair.runway_pair[0].threshold = {rad(179.992), rad(-17.0)};
    pair.runway_pair[1].threshold = {rad(-179.994), rad(-17.001)};
    pair.runway_pair[0].identifier = tmstring8::InitFromCString("09");
    pair.runway_pair[1].identifier = tmstring8::InitFromCString("27");
    pair.width = 30;
    pair.material = tmstring8::InitFromCString("asphalt_runway__typestd__brightness6");
    tm_airport_pd_tarmac& apron = *airport.tarmacs.AddDefault();
    for (const auto& [lon, lat] : std::vector<std::pair<double, double>>{
             {179.997, -16.9995}, {-179.998, -16.9995}, {-179.998, -16.998}, {179.997, -16.998}}) {
        apron.points.Add({rad(lon), rad(lat)});
    }
    apron.material = tmstring8::InitFromCString("concrete_apron__typestd");
    tm_airport_pd_tarmac& hole = *airport.tarmacs.AddDefault();
    for (const auto& [lon, lat] : std::vector<std::pair<double, double>>{
             {179.9995, -16.9990}, {-179.9995, -16.9990}, {-179.9995, -16.9985}, {179.9995, -16.9985}}) {
        hole.points.Add({rad(lon), rad(lat)});
    }
    hole.material = tmstring8::InitFromCString("hole");
    hole.level = 3;
    tm_airport_pd_boundary& boundary = *airport.boundaries.AddDefault();
    // The boundary spans 0.03° of longitude and 0.02° of latitude, centred on the meridian.
    for (const auto& [lon, lat] : std::vector<std::pair<double, double>>{
             {179.985, -17.01}, {-179.985, -17.01}, {-179.985, -16.99}, {179.985, -16.99}}) {
        boundary.points.Add({rad(lon), rad(lat)});
    }

    tmairport_pd_convert_state state;
    state.airport = airport;
    ground_test::FillGroundSources(state);
    // The reference point is the runway's middle, on the far side of the 180th meridian from -179.994.
    EXPECT_NEAR(state.reference_point.x, rad(179.999), 1e-12);
    EXPECT_NEAR(state.reference_point.y, rad(-17.0005), 1e-12);
    ASSERT_EQ(state.runway_layouts.Count(), 1u);
    log_capture log;
    // At latitude 17° the boundary's half width of 0.015° is about 1.6 km, so a ground projected
    // across the meridian stays well inside ±2000. Taking -179.985 the long way round would span
    // nearly the whole earth.
    ASSERT_TRUE(BuildGroundMesh(state, 0.1, true));
    for (const vector2_float64& p : state.ground_mesh.points) {
        ASSERT_LT(std::fabs(p.x), 2000) << "the ground reaches round the earth";
        ASSERT_LT(std::fabs(p.y), 2000);
    }
    ExpectGroundCoversMesh(state);
}

}  // namespace

}  // namespace tmairport_pd_ground_geometry_test
