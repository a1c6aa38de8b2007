// Mesh optimisation of one patch: the strip adoption rule, strips checked against the list they replace
// (our strip reader and meshoptimizer's), patches left alone, degenerate triangles, the list fallback and
// the guard in front of the library.

#include "xgl/tmmesh_optimize.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/xgl/mesh_patch_test_util.h"
#include "tests/xgl/xgl_test_util.h"
#include "xgl/tmxglmesh_check.h"

namespace {

// Worked cases: 4/5 of 3000 is 2400, so 2399 is kept and 2400 is not; the rule is strict. With a
// previous strip of 5, only 4 is kept. A previous of 0 imposes nothing. For 27 the limit is 21.6,
// so 11 passes and 22 fails.
TEST(MeshOptimize, StripIsKeptOnlyBelowFourFifthsOfTheListAndBelowThePreviousStrip) {
    struct Case {
        uint64 strip, list, previous;
        bool kept;
    };
    const Case cases[] = {
        {2300, 3000, 0, true}, {2399, 3000, 0, true}, {2400, 3000, 0, false}, {2500, 3000, 0, false},
        {6, 30, 5, false},     {5, 30, 5, false},     {4, 30, 5, true},       {0, 0, 0, false},
        {11, 27, 0, true},     {22, 27, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsStripWorthKeeping(c.strip, c.list, c.previous), c.kept)
            << c.strip << " of " << c.list << ", previous " << c.previous;
    }
}

// GridPatch8(20) has 21 × 21 vertices and 800 triangles, or 2400 indices, as the log line below
// shows.
TEST(MeshOptimize, GridPatchTakesAStripHoldingTheSameTriangles) {
    const tmxglpatch original = GridPatch8(20);
    tmxglpatch patch = original;
    log_capture log;
    OptimizeGeometryMesh(patch, {}, S16("grid"), true);

    ASSERT_FALSE(patch.strip_index_list.IsEmpty());
    EXPECT_TRUE(IsStripWorthKeeping(patch.strip_index_list.Count(), 2400, 0));
    EXPECT_EQ(patch.num_faces, 800u);
    EXPECT_EQ(patch.index_list.Count(), 2400u);
    EXPECT_EQ(patch.VertexCount(), original.VertexCount());
    // The tests use EXPECT_FALSE on ValidatePatch for patches the checker accepts.
    EXPECT_FALSE(ValidatePatch(patch));
    // The list is a reordering of the original triangles over reordered vertices.
    EXPECT_EQ(TrianglesByValues(patch), TrianglesByValues(original));

    // Our strip reader and meshoptimizer's both read the list's triangles from the strip.
    tmxglpatch strip_only = patch;
    // With the list freed, TrianglesByValues must read the triangles from the strip alone.
    strip_only.FreeIndexList();
    EXPECT_EQ(TrianglesByValues(strip_only), TrianglesByValues(original));
    std::vector<uint32> unstripped(meshopt_unstripifyBound(patch.strip_index_list.Count()));
    // The bound only sizes the buffer, so the vector is cut to the count meshopt_unstripify
    // writes.
    unstripped.resize(meshopt_unstripify(unstripped.data(), patch.strip_index_list.data,
                                         patch.strip_index_list.Count(), 0u));
    // Compared as sorted triangles, because the two lists need not present them in the same order.
    EXPECT_EQ(SortedIndexTriangles(unstripped.data(), unstripped.size()),
              SortedIndexTriangles(patch.index_list.data, patch.index_list.Count()));

    // Vertex cache order pays: fewer cache misses per triangle than the row-by-row grid.
    const meshopt_VertexCacheStatistics before = meshopt_analyzeVertexCache(
        original.index_list.data, original.index_list.Count(), original.VertexCount(), 16, 0, 0);
    const meshopt_VertexCacheStatistics after = meshopt_analyzeVertexCache(
        patch.index_list.data, patch.index_list.Count(), patch.VertexCount(), 16, 0, 0);
    EXPECT_LT(after.acmr, before.acmr);

    // The strip length is not fixed, so the expected line is built with it, right-aligned in six
    // places as %6d gives.
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "geometry 'grid' -> (strip v2 improvement (verts=441  faces=800) -> ni=  2400/  2400 -> "
                  "nsi=%6d  prev_nsi=0)",
                  static_cast<int>(patch.strip_index_list.Count()));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{expected});
}

// A soup offers no strip short enough. A previous strip of 3 indices is beaten by no real strip.
// Both cases must leave the patch bit for bit as it was, with no log line.
TEST(MeshOptimize, PatchWithoutAShortEnoughStripIsLeftExactlyAsItWas) {
    struct Case {
        const char* what;
        tmxglpatch patch;
        std::vector<uint32> previous;
    };
    Case cases[] = {
        {"soup", SoupPatch8(50), {}},
        {"grid beaten by a previous strip", GridPatch8(6), {1, 2, 3}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tmxglpatch before = c.patch;
        log_capture log;
        OptimizeGeometryMesh(c.patch, c.previous, S16("model"), true);
        EXPECT_TRUE(SamePatchBits(c.patch, before));
        EXPECT_TRUE(log.Messages().empty());
    }
}

// The patch with triangle t of its list left out.
tmxglpatch WithoutTriangle(const tmxglpatch& patch, uint32 t) {
    tmxglpatch result = patch;
    result.index_list.Clear();
    for (uint64 i = 0; i < patch.index_list.Count(); ++i) {
        if (i / 3 != t) result.index_list.Add(patch.index_list[i]);
    }
    result.num_faces = static_cast<uint32>(result.index_list.Count() / 3);
    return result;
}

// Nine triangles of one row (a strip over 11 vertices) with a degenerate one among them.
tmxglpatch RowWithOneDegenerate() {
    tmxglpatch patch = PatchWithLayout8();
    for (uint32 k = 0; k <= 10; ++k)
        AddVertex8(patch, static_cast<float>(k / 2), static_cast<float>(k % 2), 0);
    for (uint32 k = 0; k < 9; ++k) {
        if (k == 4) AddTriangle(patch, 3, 3, 7);
        if (k % 2 == 0)
            AddTriangle(patch, k, k + 1, k + 2);
        else
            AddTriangle(patch, k + 1, k, k + 2);
    }
    return patch;
}

TEST(MeshOptimize, DegenerateTriangleIsReportedAndLeftOutOfTheAdoptedLists) {
    const tmxglpatch original = RowWithOneDegenerate();
    ASSERT_EQ(original.num_faces, 10u);
    tmxglpatch patch = original;
    log_capture log;
    OptimizeGeometryMesh(patch, {}, S16("row"), true);

    ASSERT_FALSE(patch.strip_index_list.IsEmpty());
    // 27 indices: the 9 triangles left once the degenerate is dropped.
    EXPECT_EQ(patch.index_list.Count(), 27u);
    EXPECT_EQ(patch.num_faces, 9u);
    EXPECT_FALSE(ValidatePatch(patch));
    EXPECT_EQ(TrianglesByValues(patch), TrianglesByValues(WithoutTriangle(original, 4)));

    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "WARNING:  degenerate triangle for object 'row'.");
    // rfind(prefix, 0) == 0 is a prefix test, because the strip length after nsi= varies. faces=10
    // and ni=30 describe the input, and 27 the list adopted.
    EXPECT_EQ(
        lines[1].rfind("geometry 'row' -> (strip v2 improvement (verts=11  faces=10) -> ni=    30/    27 -> "
                       "nsi=",
                       0),
        0u)
        << lines[1];
}

TEST(MeshOptimize, PatchOfDegenerateTrianglesOnlyIsReportedAndLeftAsItWas) {
    tmxglpatch patch = SoupPatch8(3);
    // Copying the first index over the third makes all three triangles degenerate. That gives one
    // warning each, and nothing is left to optimise.
    for (uint64 t = 0; t < 3; ++t) patch.index_list[3 * t + 2] = patch.index_list[3 * t];
    const tmxglpatch before = patch;
    log_capture log;
    OptimizeGeometryMesh(patch, {}, S16("flat"), true);
    EXPECT_TRUE(SamePatchBits(patch, before));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>(3, "WARNING:  degenerate triangle for object 'flat'."));
}

TEST(MeshOptimize, PatchCarryingATooLongStripFallsBackToAnOrderedList) {
    tmxglpatch original = SoupPatch8(10);
    // After this, triangle 4 reads (12,12,14). In a soup its vertices serve no other triangle, so
    // dropping it leaves 27 vertices in use.
    original.index_list[12] = 12;
    original.index_list[13] = 12;  // triangle 4 degenerate: vertices 13 and 14 are no longer used
    // The strip carried in is as long as the list (30 indices), which is not worth keeping, so the
    // patch falls back to an ordered list.
    original.strip_index_list = original.index_list;
    tmxglpatch patch = original;
    log_capture log;
    OptimizeGeometryMesh(patch, {}, S16("soup"), false);

    EXPECT_TRUE(patch.strip_index_list.IsEmpty());
    EXPECT_EQ(patch.index_list.Count(), 27u);
    EXPECT_EQ(patch.num_faces, 9u);
    EXPECT_EQ(patch.VertexCount(), 27u);  // only the vertices the list uses
    EXPECT_FALSE(ValidatePatch(patch));
    tmxglpatch expected = WithoutTriangle(original, 4);
    // So that the expectation, like the result, carries no strip.
    expected.strip_index_list.Destroy();
    EXPECT_EQ(TrianglesByValues(patch), TrianglesByValues(expected));
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{
                  "WARNING:  degenerate triangle for object 'soup'.",
                  "geometry 'soup' -> (strip v2c (verts=30  faces=10) -> ni=    30 -> nsi=    30  "
                  "prev_nsi=0 (NOT WORTH IT with 5p threshold))",
              }));
}

// Each case spoils one thing in a valid 6 × 6 grid (36 vertices, 150 indices). The guard must name
// the problem in one ERROR line and leave every bit of the patch as it was.
TEST(MeshOptimize, PatchTheLibraryWouldRejectIsSkippedWithALineAndLeftUnchanged) {
    struct Case {
        const char* what;
        void (*spoil)(tmxglpatch&);
        const char* problem;
    };
    const Case cases[] = {
        {"index past the vertex count", [](tmxglpatch& p) { p.index_list[5] = 36; },
         "index 36 is not below the vertex count 36"},
        {"vf_size 65",
         [](tmxglpatch& p) {
             p.vf_size = 65;
             p.vertices.Resize(65 * 2);
         },
         "vertex size 65 is outside 3..64"},
        {"2 values per vertex",
         [](tmxglpatch& p) {
             // Slot 0 is cut to 2 components and every other slot is switched off, so the vertex
             // size is the only thing out of range.
             p.vf_size = 2;
             p.vertex_attrib_size = {};
             p.vertex_attrib_size[0] = 2;
             p.vertex_attrib_offset = {{0, -1, -1, -1, -1, -1, -1, -1}};
         },
         "vertex size 2 is outside 3..64"},
        {"NaN position",
         [](tmxglpatch& p) { p.vertices[8 * 7 + 1] = std::numeric_limits<float>::quiet_NaN(); },
         "vertex 7 holds a value that is not finite"},
        {"partial triangle", [](tmxglpatch& p) { p.index_list.Add(0); },
         "151 indices are not whole triangles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxglpatch patch = GridPatch8(5);
        c.spoil(patch);
        const tmxglpatch before = patch;
        log_capture log;
        OptimizeGeometryMesh(patch, {}, S16("tower"), true);
        EXPECT_TRUE(SamePatchBits(patch, before));
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{std::string("ERROR:  (mesh optimisation skipped for "
                                                       "'tower': ") +
                                           c.problem + ")"});
    }
}

}  // namespace
