// Normal smoothing of marked triangles: which neighbour's normal a corner takes, the corners left alone,
// the patches that take no part, the two log lines, and the grid search against the multimap walk.

#include "xgl/tmnormal_smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/xgl/normal_smoothing_walk.h"
#include "tests/xgl/xgl_test_util.h"

namespace {

struct vec3 {
    double x, y, z;
};

// A patch of position (slot 0) and normal (slot 1), 6 values a vertex, every corner its own vertex.
tmxglpatch_impexp SmoothingPatch() {
    tmxglpatch_impexp patch;
    // Six doubles per vertex: three for the position, then three for the normal at offset 3, which
    // NormalAt relies on.
    patch.vertex_format_size = 6;
    // All eight slot offsets start at -1, so only slots 0 and 1 are present; the spoil cases below
    // put -1 back into one of these two to remove it.
    for (int s = 0; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
    patch.vertex_attrib_size[0] = 3;
    patch.vertex_attrib_offset[0] = 0;
    patch.vertex_attrib_size[1] = 3;
    patch.vertex_attrib_offset[1] = 3;
    return patch;
}

// Appends a triangle whose first corner is at p with normal n; the other two corners lie far away (their
// own places, 10 units apart per triangle) with normal (0, 0, 1).
void AddCornerTriangle(tmxglpatch_impexp& patch, vec3 p, vec3 n, uint32 attribute) {
    // Each vertex is six values, so the new triangle's first vertex index is the value count over
    // six; after two triangles (36 values) it is 6.
    const uint32 first = static_cast<uint32>(patch.vertex_list.Count() / 6);
    // first grows by 3 per triangle, so far runs 100, 130, 160 and so on; the far corners (far, 0,
    // 0) and (far, 5, 0) lie well beyond the 0.001 tolerance of the corners the tests place near
    // each other.
    const double far = 100.0 + 10.0 * first;
    const double values[18] = {p.x, p.y, p.z, n.x, n.y, n.z, far, 0, 0, 0, 0, 1, far, 5, 0, 0, 0, 1};
    patch.vertex_list.AppendRange(values, 18);
    // Indices first, first + 1 and first + 2: no vertex is shared with another triangle, so each
    // corner's normal can change on its own.
    for (uint32 k = 0; k < 3; ++k) patch.index_list.Add(first + k);
    // One attribute entry per triangle; the tests use 1 for a marked triangle and 0 for an
    // unmarked one.
    patch.face_attrib_list.Add(attribute);
    // Both counts are recomputed from the lists after every append, so they match the lists unless
    // a test overwrites them.
    patch.num_faces = static_cast<uint32>(patch.index_list.Count() / 3);
    patch.num_vertices = static_cast<uint32>(patch.vertex_list.Count() / 6);
}

vec3 NormalAt(const tmxglpatch_impexp& patch, uint32 vertex) {
    // Vertex v's normal is at values 6v + 3 to 6v + 5; for vertex 3 these are values 21, 22 and
    // 23.
    const double* n = patch.vertex_list.data + 6 * vertex + 3;
    return {n[0], n[1], n[2]};
}

// One extra triangle whose first corner lies at the marked corner plus offset; before places it
// ahead of the marked triangle, which moves the marked vertex up by three indices per such
// neighbour.
struct neighbour {
    vec3 offset;  // from the marked corner
    vec3 normal;
    bool marked = false;
    bool before = false;  // filled before the marked triangle
};

// Each case builds one patch, runs ProcessNormalSmoothing and SmoothNormalsByWalk on identical
// copies, and checks the count, the marked corner's normal and that both leave byte-identical
// vertex lists.
TEST(NormalSmoothing, MarkedCornerTakesTheBestUnmarkedNeighbourAboveTheThreshold) {
    const vec3 up = {0, 0, 1};
    // s and t make the first case's normals unit length: 0.75 + 0.25 = 1 and 0.19 + 0.81 = 1, so
    // their dots with (0, 0, 1) are exactly 0.5 and 0.9.
    const double s = std::sqrt(0.19), t = std::sqrt(0.75);
    struct Case {
        const char* what;
        vec3 own;
        std::vector<neighbour> neighbours;
        vec3 expected;
        uint32 smoothed;
    };
    // In the second case the labelled dots equal 1.25 × 0.08 and 1.25 × 0.12; neither candidate
    // wins, yet the own normal comes back as (0, 0, 1) and is counted. A neighbour out of reach
    // (0.0011, or 0.0006 × √3 ≈ 0.00104) leaves the corner uncounted. The tie cases fix the order:
    // a neighbour above the corner in x before one below, at equal x the one filled first, and
    // below the corner the nearer x.
    const Case cases[] = {
        {"dots 0.5 and 0.9: the 0.9 normal",
         up,
         {{{0, 0, 0}, {t, 0, 0.5}}, {{0, 0, 0}, {0, s, 0.9}}},
         {0, s, 0.9},
         1},
        {"dots 0.1 and 0.15: own normal, normalised, counted",
         {0, 0, 1.25},
         {{{0, 0, 0}, {0.99, 0, 0.08}}, {{0, 0, 0}, {0.98, 0, 0.12}}},
         up,
         1},
        {"only marked neighbours: unchanged, not counted",
         {0, 0, 2},
         {{{0, 0, 0}, {0, 0.6, 0.8}, true}, {{0, 0, 0}, up, true}},
         {0, 0, 2},
         0},
        {"a zero candidate never wins", {0, 0, 3}, {{{0, 0, 0}, {0, 0, 0}}}, up, 1},
        {"own zero normal without a better candidate: (0, 0, 1)", {0, 0, 0}, {{{0, 0, 0}, {1, 0, 0}}}, up, 1},
        {"a neighbour filled before the corner is found",
         up,
         {{{0, 0, 0}, {0, 0.6, 0.8}, false, true}},
         {0, 0.6, 0.8},
         1},
        {"a neighbour 0.0009 away counts", up, {{{0.0009, 0, 0}, {0, 0.6, 0.8}}}, {0, 0.6, 0.8}, 1},
        {"a neighbour 0.0011 away does not", up, {{{0, 0.0011, 0}, {0, 0.6, 0.8}}}, up, 0},
        {"0.0006 in each of x, y, z is 0.00104 away", up, {{{0.0006, 0.0006, 0.0006}, {0, 0.6, 0.8}}}, up, 0},
        {"equal dots: the walk upwards in x comes first",
         up,
         {{{-0.0002, 0, 0}, {0, 0.6, 0.8}, false, true}, {{0.0002, 0, 0}, {0.6, 0, 0.8}}},
         {0.6, 0, 0.8},
         1},
        {"equal dots at equal x: the one filled first",
         up,
         {{{0, 0.0002, 0}, {0, 0.6, 0.8}}, {{0, -0.0002, 0}, {0.6, 0, 0.8}, false, true}},
         {0.6, 0, 0.8},
         1},
        {"equal dots below x: the nearer x first",
         up,
         {{{-0.0004, 0, 0}, {0, 0.6, 0.8}, false, true}, {{-0.0002, 0, 0}, {0.6, 0, 0.8}}},
         {0.6, 0, 0.8},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vec3 corner = {2.5, -1.25, 7.0};
        tmxglgeometry_impexp geometry;
        tmxglpatch_impexp& patch = *geometry.patch_list.AddDefault();
        patch = SmoothingPatch();
        // The first pass adds the neighbours marked before, the second adds the marked triangle
        // and then the rest, so the marked triangle's place in the lists depends on the case.
        for (const bool before : {true, false}) {
            if (!before) AddCornerTriangle(patch, corner, c.own, 1);
            for (const neighbour& n : c.neighbours) {
                if (n.before != before) continue;
                AddCornerTriangle(patch,
                                  {corner.x + n.offset.x, corner.y + n.offset.y, corner.z + n.offset.z},
                                  n.normal, n.marked ? 1 : 0);
            }
        }
        tmxglgeometry_impexp walked = geometry;
        // Three vertices per neighbour added ahead of it: one such neighbour puts the marked
        // corner at vertex 3.
        const uint32 marked_vertex =
            3 * static_cast<uint32>(std::count_if(c.neighbours.begin(), c.neighbours.end(),
                                                  [](const neighbour& n) { return n.before; }));
        EXPECT_EQ(ProcessNormalSmoothing(geometry, 0.001, false), c.smoothed);
        const vec3 got = NormalAt(geometry.patch_list[0], marked_vertex);
        EXPECT_NEAR(got.x, c.expected.x, 1e-15);
        EXPECT_NEAR(got.y, c.expected.y, 1e-15);
        EXPECT_NEAR(got.z, c.expected.z, 1e-15);
        EXPECT_EQ(SmoothNormalsByWalk(walked, 0.001), c.smoothed);
        // memcmp over every double demands bit-equal results, rounding included, not merely
        // results within tolerance.
        EXPECT_EQ(std::memcmp(walked.patch_list[0].vertex_list.data, geometry.patch_list[0].vertex_list.data,
                              geometry.patch_list[0].vertex_list.Count() * sizeof(double)),
                  0);
    }
}

// Each case spoils one layout field of patch 0; the call must return 0, leave patch 0's values bit
// for bit unchanged, and leave patch 1's marked corner at its unnormalised (0, 0, 2), since its
// only neighbour sits in the spoiled patch.
TEST(NormalSmoothing, PatchesWithoutPositionOrThreeComponentNormalsTakeNoPart) {
    struct Case {
        const char* what;
        void (*spoil)(tmxglpatch_impexp&);
    };
    // The normal placed past the vertex occupies offsets 4 to 6 of a six-value vertex; vertex size
    // 0 keeps both slots but gives each vertex no values.
    const Case cases[] = {
        {"no normal slot", [](tmxglpatch_impexp& p) { p.vertex_attrib_offset[1] = -1; }},
        {"normal of 2 components", [](tmxglpatch_impexp& p) { p.vertex_attrib_size[1] = 2; }},
        {"normal past the vertex", [](tmxglpatch_impexp& p) { p.vertex_attrib_offset[1] = 4; }},
        {"no position slot", [](tmxglpatch_impexp& p) { p.vertex_attrib_offset[0] = -1; }},
        {"vertex size 0", [](tmxglpatch_impexp& p) { p.vertex_format_size = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Patch 0: a marked corner and an unmarked neighbour, spoiled; patch 1: a sound marked corner at the
        // same place, whose only neighbour is in patch 0.
        tmxglgeometry_impexp geometry;
        tmxglpatch_impexp& spoiled = *geometry.patch_list.AddDefault();
        spoiled = SmoothingPatch();
        AddCornerTriangle(spoiled, {1, 1, 1}, {0, 0, 1}, 1);
        AddCornerTriangle(spoiled, {1, 1, 1}, {0, 0.6, 0.8}, 0);
        // Spoiled after the triangles are added, so the values are in place and only the layout
        // marks them unusable.
        c.spoil(spoiled);
        tmxglpatch_impexp& sound = *geometry.patch_list.AddDefault();
        sound = SmoothingPatch();
        AddCornerTriangle(sound, {1, 1, 1}, {0, 0, 2}, 1);
        const tmlist<float64> before = spoiled.vertex_list;
        EXPECT_EQ(ProcessNormalSmoothing(geometry, 0.001, false), 0u);
        // Eight bytes per float64 value.
        EXPECT_EQ(std::memcmp(before.data, geometry.patch_list[0].vertex_list.data, before.Count() * 8), 0);
        EXPECT_EQ(NormalAt(geometry.patch_list[1], 0).z, 2.0);
    }
}

// Three triangles share the corner (1, 1, 1): the first two are marked, the third is unmarked with
// normal (0, 0.6, 0.8).
TEST(NormalSmoothing, TrianglesWithoutAttributeEntryOrWithIndicesPastTheVerticesAreHandledSafely) {
    tmxglgeometry_impexp geometry;
    tmxglpatch_impexp& patch = *geometry.patch_list.AddDefault();
    patch = SmoothingPatch();
    AddCornerTriangle(patch, {1, 1, 1}, {0, 0, 1}, 1);
    AddCornerTriangle(patch, {1, 1, 1}, {0.6, 0, 0.8}, 1);
    AddCornerTriangle(patch, {1, 1, 1}, {0, 0.6, 0.8}, 0);
    patch.face_attrib_list.Resize(2);  // the third triangle has no entry: unmarked
    patch.index_list[4] = 999;         // the second names a vertex that is not there: skipped
    patch.num_faces = 40;              // more than the index list holds
    // Exactly one corner is smoothed: vertex 0 takes the third triangle's normal, the second
    // triangle is skipped, and the excess num_faces adds nothing to the count.
    EXPECT_EQ(ProcessNormalSmoothing(geometry, 0.001, false), 1u);
    EXPECT_NEAR(NormalAt(patch, 0).y, 0.6, 1e-15);
    // Vertex 3, the skipped triangle's first corner, keeps its 0.6 exactly.
    EXPECT_EQ(NormalAt(patch, 3).x, 0.6);
}

TEST(NormalSmoothing, LogNamesTheCountsOnOneLine) {
    tmxglgeometry_impexp geometry;
    geometry.name = S16("roof");
    tmxglpatch_impexp& patch = *geometry.patch_list.AddDefault();
    patch = SmoothingPatch();
    AddCornerTriangle(patch, {1, 1, 1}, {0, 0, 1}, 1);
    AddCornerTriangle(patch, {1, 1, 1}, {0, 0.6, 0.8}, 0);
    tmxglpatch_impexp& no_normals = *geometry.patch_list.AddDefault();
    no_normals = SmoothingPatch();
    AddCornerTriangle(no_normals, {1, 1, 1}, {0, 0, 1}, 0);
    no_normals.vertex_attrib_offset[1] = -1;
    // This patch has no normal slot and claims three faces while holding the indices of one.
    no_normals.num_faces = 3;
    log_capture log;
    ProcessNormalSmoothing(geometry, 0.001, true);
    // The 5 is 2 + 3 from the two patches' num_faces, the 2 equals the faces of the one patch with
    // normals, and the 1 is the return value.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ProcessNormalSmoothing:  patches= 2  faces=     2/     5  "
                                       "geometry='roof'  normals smoothed = 1"});
    log_capture quiet;
    ProcessNormalSmoothing(geometry, 0.001, false);
    EXPECT_TRUE(quiet.Messages().empty());
}

// Corners on a coarse lattice (so that many coincide), jittered within and beyond the tolerance, with
// random normals and marks; with wall set, every corner has x = 3 (a facade in the y-z plane).
tmxglgeometry_impexp RandomGeometry(uint32 seed, uint32 triangles, bool wall) {
    std::mt19937 random(seed);
    // lattice draws 0 to 5: scaled by 0.01 it places coordinates on 0, 0.01, up to 0.05, and
    // unscaled it serves as a six-way random choice.
    std::uniform_int_distribution<int> lattice(0, 5);
    // ±0.0008 keeps one jittered corner within 0.001 of a lattice point, while two jittered
    // corners can be up to 0.0016 apart, so both sides of the tolerance occur.
    std::uniform_real_distribution<double> jitter(-0.0008, 0.0008);
    std::uniform_real_distribution<double> unit(-1, 1);
    tmxglgeometry_impexp geometry;
    for (int p = 0; p < 2; ++p) {
        tmxglpatch_impexp& patch = *geometry.patch_list.AddDefault();
        patch = SmoothingPatch();
        for (uint32 t = 0; t < triangles; ++t) {
            for (int k = 0; k < 3; ++k) {
                // Off the wall, x takes jitter only when a second draw is 0, one time in six.
                const double x =
                    wall ? 3.0 : 0.01 * lattice(random) + (lattice(random) == 0 ? jitter(random) : 0);
                // Half the normals from a few fixed ones, so that equal dot products (ties) are common.
                const double fixed[4][3] = {{0, 0, 1}, {0, 0.6, 0.8}, {0.6, 0, 0.8}, {0.8, 0, 0.6}};
                // pick 0 to 2 takes that fixed row; 3 to 5 draw three components in [-1, 1], which
                // need not make a unit vector.
                const int pick = lattice(random);
                const double* n = fixed[pick % 4];
                // y takes jitter when the draw is odd (1, 3 or 5), half the time; z stays on the
                // lattice.
                const double v[6] = {x,
                                     0.01 * lattice(random) + jitter(random) * (lattice(random) % 2),
                                     0.01 * lattice(random),
                                     pick < 3 ? n[0] : unit(random),
                                     pick < 3 ? n[1] : unit(random),
                                     pick < 3 ? n[2] : unit(random)};
                patch.vertex_list.AppendRange(v, 6);
                patch.index_list.Add(static_cast<uint32>(3 * t + k));
            }
            // One triangle in six gets no entry; later entries then sit at lower indices and the
            // list ends short, leaving the last triangles without one. Draws 0 and 3 give 1, so a
            // third of the entries are marked.
            if (lattice(random) != 5) patch.face_attrib_list.Add(lattice(random) % 3 == 0 ? 1u : 0u);
        }
        // Corners shared between triangles: a shared vertex is smoothed once per marked corner.
        for (uint32 i = 0; i + 7 < patch.index_list.Count(); i += 7)
            patch.index_list[i] = patch.index_list[i + 4];
        patch.num_faces = triangles;
    }
    return geometry;
}

TEST(NormalSmoothing, GridSearchGivesTheMultimapWalksResult) {
    for (const bool wall : {false, true}) {
        for (const uint32 seed : {1u, 2u, 19u}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (wall ? " wall" : ""));
            tmxglgeometry_impexp geometry = RandomGeometry(seed, 400, wall);
            tmxglgeometry_impexp walked = geometry;
            const uint32 expected = SmoothNormalsByWalk(walked, 0.001);
            // More than 50 smoothed corners shows the random geometry actually exercises the
            // search.
            EXPECT_GT(expected, 50u);
            EXPECT_EQ(ProcessNormalSmoothing(geometry, 0.001, false), expected);
            for (int p = 0; p < 2; ++p) {
                const tmlist<float64>& a = geometry.patch_list[p].vertex_list;
                const tmlist<float64>& b = walked.patch_list[p].vertex_list;
                // Counts are compared first so the memcmp cannot read past the shorter list.
                ASSERT_EQ(a.Count(), b.Count());
                EXPECT_EQ(std::memcmp(a.data, b.data, a.Count() * sizeof(double)), 0);
            }
        }
    }
}

}  // namespace
