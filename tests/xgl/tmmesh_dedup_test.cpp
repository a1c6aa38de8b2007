// Cleaning triangle soups: the point forms (2-D and 3-D) and the whole-vertex form (OptimizeVertices),
// checked on hand-made cases, against a plain map-based rendering of the same rules, and against
// meshoptimizer's vertex remap.

#include "xgl/tmmesh_dedup.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <array>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "xgl/tmhash_set.h"
#include "xgl/tmvertex_optimize.h"
#include "xgl/tmxglmesh.h"

namespace tmmesh_dedup_test {

namespace {

// Adds the values one by one in initializer order. The tests use it to preload a mesh's own lists
// before handing those lists back to the mesh as input.
template <class T>
tmlist<T> List(std::initializer_list<T> values) {
    tmlist<T> list;
    for (const T& v : values) list.Add(v);
    return list;
}
// Copies through begin/end into a std::vector, so that EXPECT_EQ can compare a tmlist with a
// literal and print both sides when they differ.
template <class T>
std::vector<T> Vec(const tmlist<T>& list) {
    return std::vector<T>(list.begin(), list.end());
}

// Flattens the output points into (x, y) pairs, so that the expected points of each case can be
// written as plain brace lists.
std::vector<std::pair<double, double>> Points(const tmmesh2d& mesh) {
    std::vector<std::pair<double, double>> out;
    for (const vector2_float64& p : mesh.points) out.emplace_back(p.x, p.y);
    return out;
}

// Worked cases: a request of 0 or 5 rises to the floor of 8, 9 rises to the next power of two, 16,
// and 1024 is already a power of two and stays. The static rule and the bucket count of a set
// built with the same request must agree.
TEST(MeshDedup, BucketCountIsThePowerOfTwoAtLeastTheRequestAndAtLeastEight) {
    const std::pair<uint64, uint64> cases[] = {{0, 8}, {5, 8}, {8, 8}, {9, 16}, {1000, 1024}, {1024, 1024}};
    for (const auto& [requested, buckets] : cases) {
        EXPECT_EQ(tmhash_set<tmhash_ref>::BucketCountFor(requested), buckets) << requested;
        EXPECT_EQ(tmhash_set<tmhash_triple>(requested).BucketCount(), buckets) << requested;
    }
}

// Signed zero and NaN must both hash like +0, or equal-comparing vertices would land in different
// buckets. The hashes must still depend on the order of the components, the triple hash included,
// and an empty float array hashes to 0.
TEST(MeshDedup, HashesTreatBothZerosAndNanAsPositiveZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(HashFloat3(-0.0f, 1, 2), HashFloat3(0.0f, 1, 2));
    EXPECT_EQ(HashFloat3(nan, 1, 2), HashFloat3(0.0f, 1, 2));
    EXPECT_NE(HashFloat3(1, 2, 3), HashFloat3(3, 2, 1));
    EXPECT_EQ(HashCombineDouble(0, -0.0), HashCombineDouble(0, 0.0));
    const float values[] = {-0.0f, 5.0f};
    const float same[] = {0.0f, 5.0f};
    EXPECT_EQ(HashFloatArray(values, 2), HashFloatArray(same, 2));
    EXPECT_EQ(HashFloatArray(values, 0), 0u);
    EXPECT_NE(HashIndexTriple(0, 1, 2), HashIndexTriple(1, 2, 0));
    // The written-out rounds are FNV-1a-64 over the value's little-endian bytes, no terminating byte.
    const float f = 1.5e-7f;
    const double d = -2.75e300;
    const uint32 u = 0xA1B2C3D4u;
    // The byte view is the host's own representation of the value, so these three checks test the
    // little-endian rule on a little-endian host.
    EXPECT_EQ(TmHashFloatBytes(f),
              TmHashContinue(kTmHashOffsetBasis, reinterpret_cast<const uint8_t*>(&f), 4));
    EXPECT_EQ(TmHashDoubleBytes(d),
              TmHashContinue(kTmHashOffsetBasis, reinterpret_cast<const uint8_t*>(&d), 8));
    EXPECT_EQ(TmHashBytes32(u), TmHashContinue(kTmHashOffsetBasis, reinterpret_cast<const uint8_t*>(&u), 4));
}

// A set asked for 4 entries (8 buckets by the rule above) receives 1000 distinct keys. The keys i
// * 7919 stay far below 2^32 for i < 1000, so all 1000 are distinct.
TEST(MeshDedup, SetInsertFindsEqualEntriesAndSurvivesMoreEntriesThanExpected) {
    tmhash_set<tmhash_ref> set(4);
    std::vector<uint32> keys;
    for (uint32 i = 0; i < 1000; ++i) keys.push_back(i * 7919u);
    // Builds an equality predicate for one key: a stored entry's ref indexes keys, so two entries
    // are equal when the keys they point at are equal, whatever their hashes.
    auto same = [&](uint32 key) { return [&keys, key](const tmhash_ref& e) { return keys[e.ref] == key; }; };
    for (uint32 i = 0; i < keys.size(); ++i) {
        // Hashes clustered on purpose: 16 distinct values for 1000 keys.
        const auto [entry, inserted] = set.Insert({keys[i] % 16, i}, same(keys[i]));
        EXPECT_TRUE(inserted);
        EXPECT_EQ(entry->ref, i);
    }
    for (uint32 i = 0; i < keys.size(); ++i) {
        // The second pass offers a fresh ref 5000 + i for a key already present. Insert must
        // return the stored entry with ref i and inserted false, and must leave the old ref in
        // place.
        const auto [entry, inserted] = set.Insert({keys[i] % 16, 5000 + i}, same(keys[i]));
        EXPECT_FALSE(inserted);
        EXPECT_EQ(entry->ref, i);
        ASSERT_NE(set.Find(keys[i] % 16, same(keys[i])), nullptr);
    }
    EXPECT_EQ(set.Count(), 1000u);
    // 12345 is not a multiple of 7919, so no stored key matches, even where the hash 3 is shared.
    EXPECT_EQ(set.Find(3, same(12345)), nullptr);
}

// One InitFromTriangles case: the input soup and the exact points and indices expected afterwards.
struct Mesh2dCase {
    const char* name;
    std::vector<vector2_float64> points;
    std::vector<uint32> indices;
    std::vector<std::pair<double, double>> expected_points;
    std::vector<uint32> expected_indices;
};

// Traces: in the first case point 3 welds to point 0. Repeats are judged on the input indices,
// (3,1,2) against (0,1,2), so both triangles stay even though they are equal after welding. In the
// collapse case, point 2 welds to point 0, so (0,1,2) becomes (0,1,0) and is dropped, but the two
// points it numbered stay. With three points, index 3 names nothing and its triangle is skipped,
// and five indices make only one triangle.
TEST(MeshDedup, PointMeshCasesDropRepeatsAndDegeneratesAndWeldEqualPoints) {
    const Mesh2dCase cases[] = {
        {"fourth point welded, rotated repeat after welding stays",
         {{0, 0}, {1, 0}, {0, 1}, {0, 0}},
         {0, 1, 2, 3, 1, 2},
         {{0, 0}, {1, 0}, {0, 1}},
         {0, 1, 2, 0, 1, 2}},
        {"same rotation dropped, other winding kept",
         {{0, 0}, {1, 0}, {0, 1}},
         {0, 1, 2, 1, 2, 0, 2, 0, 1, 0, 2, 1},
         {{0, 0}, {1, 0}, {0, 1}},
         {0, 1, 2, 0, 2, 1}},
        {"two equal indices dropped at once",
         {{0, 0}, {1, 0}, {0, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}},
         {5, 5, 7, 7, 6, 7},
         {},
         {}},
        {"negative zero welds with zero",
         {{0.0, 0.0}, {1, 0}, {0, 1}, {-0.0, 0.0}, {1, 1}},
         {0, 1, 2, 3, 4, 1},
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {0, 1, 2, 0, 3, 1}},
        {"collapsing after welding dropped, its points stay",
         {{0, 0}, {1, 0}, {0, 0}},
         {0, 1, 2},
         {{0, 0}, {1, 0}},
         {}},
        {"points reach the output in order of first use",
         {{9, 9}, {1, 0}, {0, 1}, {0, 0}},
         {3, 2, 1},
         {{0, 0}, {0, 1}, {1, 0}},
         {0, 1, 2}},
        {"no triangles, no points", {{0, 0}, {1, 0}, {0, 1}}, {}, {}, {}},
        {"an index past the points names nothing",
         {{0, 0}, {1, 0}, {0, 1}},
         {0, 1, 3, 0, 1, 2},
         {{0, 0}, {1, 0}, {0, 1}},
         {0, 1, 2}},
        {"a trailing partial triangle is ignored",
         {{0, 0}, {1, 0}, {0, 1}},
         {0, 1, 2, 0, 1},
         {{0, 0}, {1, 0}, {0, 1}},
         {0, 1, 2}},
    };
    for (const Mesh2dCase& c : cases) {
        SCOPED_TRACE(c.name);
        tmmesh2d mesh;
        // A nonzero radius is set first, so that the IsEmpty check shows that InitFromTriangles
        // resets the bounds rather than leaving them as they were.
        mesh.bounds.radius = 5;
        mesh.InitFromTriangles(c.points, c.indices);
        EXPECT_EQ(Points(mesh), c.expected_points);
        EXPECT_EQ(Vec(mesh.indices), c.expected_indices);
        EXPECT_TRUE(mesh.bounds.IsEmpty());
    }
}

// The spans passed in view the same lists that the call rewrites, so the input must be read fully,
// or copied, before the output overwrites it. Trace: point 3 welds to 0, and (3,1,2) and (0,1,2)
// differ as input, so both stay as 0,1,2.
TEST(MeshDedup, InitFromTrianglesMayReadTheMeshesOwnLists) {
    tmmesh2d mesh;
    mesh.points = List<vector2_float64>({{0, 0}, {1, 0}, {0, 1}, {0, 0}});
    mesh.indices = List<uint32>({3, 1, 2, 0, 1, 2});
    mesh.InitFromTriangles(mesh.points.Span(), mesh.indices.Span());
    EXPECT_EQ(Points(mesh), (std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(Vec(mesh.indices), (std::vector<uint32>{0, 1, 2, 0, 1, 2}));
}

// Float form: -0.0f welds with 0, so point 3 becomes 0, and (0,0,1) is the fourth new point,
// turning (3,1,4) into (0,1,3).
TEST(MeshDedup, FloatAndDoublePointFormsWeldOnAllThreeCoordinates) {
    const std::vector<vector3_float32> f = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.0f, 0, 0}, {0, 0, 1}};
    tmlist<vector3_float32> fp;
    tmlist<uint32> fi;
    DeduplicateMesh(std::span<const vector3_float32>(f), std::vector<uint32>{0, 1, 2, 3, 1, 4}, fp, fi);
    EXPECT_EQ(fp.Count(), 4u);
    EXPECT_EQ(Vec(fi), (std::vector<uint32>{0, 1, 2, 0, 1, 3}));

    // Double form: a z of 1e-300 is not equal to 0, so point 3 stays separate and the indices come
    // out unchanged.
    const std::vector<vector3_float64> d = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1e-300}};
    tmlist<vector3_float64> dp;
    tmlist<uint32> di;
    DeduplicateMesh(std::span<const vector3_float64>(d), std::vector<uint32>{0, 1, 2, 3, 1, 2}, dp, di);
    EXPECT_EQ(dp.Count(), 4u);  // no tolerance
    EXPECT_EQ(Vec(di), (std::vector<uint32>{0, 1, 2, 3, 1, 2}));
}

// --- OptimizeVertices ---

struct OptimizeResult {
    // The output index list, and the vertex values flattened at the width used for the call.
    std::vector<uint32> indices;
    std::vector<float> values;
};

// Copies the vectors into tmlists and derives the vertex count as values.size() / width, with
// truncation, so a partial vertex at the end is not counted. verbose is passed straight through,
// so the caller can capture the log line.
OptimizeResult Optimize(const std::vector<uint32>& indices, const std::vector<float>& values, uint32 width,
                        bool verbose = false) {
    tmlist<uint32> in_indices;
    in_indices.AppendRange(indices.data(), indices.size());
    tmlist<float32> in_values;
    in_values.AppendRange(values.data(), values.size());
    tmlist<uint32> out_indices;
    tmlist<float32> out_values;
    OptimizeVertices(in_indices, in_values, static_cast<uint32>(values.size() / width), width, out_indices,
                     out_values, verbose);
    return {Vec(out_indices), Vec(out_values)};
}

// Trace of the collapse case: (0,1,3) maps 0→0 and 1→1, and 3 equals vertex 0, so the triangle
// collapses and is dropped. Then (1,2,0) gives 1,2,0 with vertex 2 new, for 3 vertices. (1,1,2) is
// degenerate by index and is dropped before any vertex is numbered, so no vertex is output.
TEST(OptimizeVertices, DropsRepeatsByRotationAndMergesEqualVertices) {
    // Three distinct 2-float vertices (the width is free) and a fourth equal to the first.
    const std::vector<float> values = {0, 0, 1, 0, 0, 1, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint32> indices;
        std::vector<uint32> expected;
        uint64 vertices;
    };
    const Case cases[] = {
        {"same rotation dropped", {0, 1, 2, 2, 0, 1}, {0, 1, 2}, 3},
        {"other winding kept", {0, 1, 2, 0, 2, 1}, {0, 1, 2, 0, 2, 1}, 3},
        {"equal vertices: the triangle twice", {0, 1, 2, 3, 1, 2}, {0, 1, 2, 0, 1, 2}, 3},
        {"degenerate dropped", {1, 1, 2}, {}, 0},
        {"collapse after merging dropped, its vertices stay", {0, 1, 3, 1, 2, 0}, {1, 2, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OptimizeResult r = Optimize(c.indices, values, 2);
        EXPECT_EQ(r.indices, c.expected);
        EXPECT_EQ(r.values.size(), c.vertices * 2);
    }
}

// Vertex 3 is (-0, 1, 2) against vertex 0's (0, 1, 2). They merge, so (3,2,1) becomes (0,2,1), and
// 3 vertices of 3 floats give 9 values.
TEST(OptimizeVertices, SignOfZeroDoesNotKeepVerticesApart) {
    const std::vector<float> values = {0.0f, 1, 2, 1, 0, 0, 0, 1, 0, -0.0f, 1, 2};
    const OptimizeResult r = Optimize({0, 1, 2, 3, 2, 1}, values, 3);
    EXPECT_EQ(r.indices, (std::vector<uint32>{0, 1, 2, 0, 2, 1}));
    EXPECT_EQ(r.values.size(), 9u);
}

TEST(OptimizeVertices, VerboseLineReportsBothCounts) {
    // Four triangles over 12 vertices; each vertex has an equal twin in the other half.
    std::vector<float> values;
    const float corners[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    for (int half = 0; half < 2; ++half)
        for (const auto& p : corners) values.insert(values.end(), p, p + 3);
    // Messages are collected while this object lives, so the check below sees only what Optimize
    // wrote.
    log_capture log;
    const OptimizeResult r = Optimize({0, 1, 2, 1, 3, 2, 6, 7, 8, 7, 9, 8}, values, 3, true);
    EXPECT_EQ(r.indices, (std::vector<uint32>{0, 1, 2, 1, 3, 2, 0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"optimize vertices:  orig: faces=4  vertices=12  ->  "
                                                       "optimized: faces=4  vertices=4"});
}

TEST(OptimizeVertices, TrianglesNamingMissingVerticesAreSkipped) {
    const std::vector<float> values = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Index 7 is past the 3 vertices, so the first triangle is skipped. The second one uses every
    // vertex in order, so the values come back unchanged.
    const OptimizeResult r = Optimize({0, 1, 7, 0, 1, 2}, values, 3);
    EXPECT_EQ(r.indices, (std::vector<uint32>{0, 1, 2}));
    EXPECT_EQ(r.values, values);
}

// The rules written out with ordered maps: what the hash sets and the shortcuts must reproduce.
OptimizeResult Reference(const std::vector<uint32>& indices, const std::vector<float>& values, uint32 width) {
    OptimizeResult out;
    std::set<std::array<uint32, 3>> seen;
    std::map<std::vector<float>, uint32> vertices;  // values with -0 written as +0
    // t + 2 < size stops before a trailing partial triangle.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32 i[3] = {indices[t], indices[t + 1], indices[t + 2]};
        // Degenerate by index: skipped before any vertex is numbered, so its vertices do not reach
        // the output through it.
        if (i[0] == i[1] || i[1] == i[2] || i[0] == i[2]) continue;
        // s is the position of the smallest index. Rotating it to the front gives all three
        // rotations of a triangle one key, while the other winding stays different. Example
        // (2,0,1): 2 < 0 fails and 0 < 1 holds, so s = 1 and the key is (0,1,2).
        const int s = i[0] < i[1] ? (i[0] < i[2] ? 0 : 2) : (i[1] < i[2] ? 1 : 2);
        if (!seen.insert({i[s], i[(s + 1) % 3], i[(s + 2) % 3]}).second) continue;
        uint32 n[3];
        for (int k = 0; k < 3; ++k) {
            std::vector<float> key(values.begin() + i[k] * width, values.begin() + (i[k] + 1) * width);
            // v == 0 holds for -0, so the key is written with +0. The output keeps the original
            // bits, because it copies from values and not from key.
            for (float& v : key) v = v == 0 ? 0.0f : v;
            // A new vertex is given the current map size, so numbers follow the order of first
            // use.
            const auto [it, inserted] = vertices.emplace(key, static_cast<uint32>(vertices.size()));
            if (inserted)
                out.values.insert(out.values.end(), values.begin() + i[k] * width,
                                  values.begin() + (i[k] + 1) * width);
            n[k] = it->second;
        }
        // A triangle that collapses after merging is dropped, but vertices it numbered for the
        // first time stay in the output.
        if (n[0] == n[1] || n[1] == n[2] || n[0] == n[2]) continue;
        out.indices.insert(out.indices.end(), n, n + 3);
    }
    return out;
}

TEST(OptimizeVertices, MatchesThePlainRulesOnRandomMeshes) {
    std::mt19937 rng(19);
    for (int round = 0; round < 60; ++round) {
        const uint32 width = 1 + rng() % 9;
        const uint32 vertex_count = 3 + rng() % 200;
        // Few distinct values, so that equal vertices, signed zeros, repeats and degenerates all occur.
        const float palette[] = {0.0f, -0.0f, 1.0f, 2.5f};
        // distinct picks how many palette entries are in play. At 1, every value is +0, so all
        // vertices merge and every triangle collapses.
        const uint32 distinct = 1 + rng() % 4;
        std::vector<float> values;
        for (uint32 v = 0; v < vertex_count * width; ++v) values.push_back(palette[rng() % distinct]);
        std::vector<uint32> indices;
        const uint32 triangles = rng() % 400;
        // In one round of three, the first indices run 0, 1, 2, … up to vertex_count - 1, so a
        // stretch with no repeated index comes before the random ones.
        const bool soup_start = round % 3 == 0;  // a soup prefix first, repeats only later
        for (uint32 t = 0; t < triangles; ++t) {
            for (int k = 0; k < 3; ++k) {
                const uint32 i = soup_start && 3 * t + k < vertex_count ? 3 * t + k : rng() % vertex_count;
                indices.push_back(i);
            }
        }
        SCOPED_TRACE(round);
        const OptimizeResult expected = Reference(indices, values, width);
        const OptimizeResult got = Optimize(indices, values, width);
        ASSERT_EQ(got.indices, expected.indices);
        ASSERT_EQ(got.values.size(), expected.values.size());
        // Element-wise == treats -0 and +0 as equal, so which of two merged vertices supplies the
        // bits is not checked here.
        for (size_t k = 0; k < got.values.size(); ++k) ASSERT_TRUE(got.values[k] == expected.values[k]) << k;
    }
}

TEST(OptimizeVertices, VertexCountEqualsMeshoptimizersRemapOnCleanMeshes) {
    // A grid of 8-float vertices with every corner written out twice (no signed zeros, no repeated or
    // degenerate triangles): welding must find exactly the vertices meshoptimizer finds.
    std::mt19937 rng(7);
    for (const uint32 side : {2u, 9u, 31u}) {
        std::vector<float> values;
        std::vector<uint32> indices;
        auto vertex = [&](uint32 x, uint32 y) {
            // Offsets of +1 keep every float nonzero, so signed zeros cannot occur, and
            // meshoptimizer's byte comparison must agree with the weld.
            const float v[8] = {float(x) + 1,        float(y) + 1,       1, 0.5f, 0.25f, 1,
                                float(x) / side + 1, float(y) / side + 1};
            values.insert(values.end(), v, v + 8);
            // Each call appends a fresh copy and returns its index, so shared corners are written
            // out once for every use.
            return static_cast<uint32>(values.size() / 8 - 1);
        };
        for (uint32 y = 0; y < side; ++y) {
            for (uint32 x = 0; x < side; ++x) {
                // Two triangles per cell, (a,b,c) and (d,e,f). d repeats b's corner and f repeats
                // c's, so the six calls write four distinct corners.
                const uint32 a = vertex(x, y), b = vertex(x + 1, y), c = vertex(x, y + 1);
                const uint32 d = vertex(x + 1, y), e = vertex(x + 1, y + 1), f = vertex(x, y + 1);
                indices.insert(indices.end(), {a, b, c, d, e, f});
            }
        }
        std::vector<uint32> remap(values.size() / 8);
        // The remap counts the distinct vertices by their bytes over the vertices the index list
        // reaches.
        const size_t unique = meshopt_generateVertexRemap(remap.data(), indices.data(), indices.size(),
                                                          values.data(), remap.size(), 8 * sizeof(float));
        const OptimizeResult r = Optimize(indices, values, 8);
        EXPECT_EQ(r.values.size() / 8, unique) << side;
        // Every corner of a side × side grid is used, so side 2 gives 9 vertices. The unchanged
        // index count shows that no triangle was dropped.
        EXPECT_EQ(r.values.size() / 8, (side + 1) * (side + 1)) << side;
        EXPECT_EQ(r.indices.size(), indices.size()) << side;
    }
}

}  // namespace

}  // namespace tmmesh_dedup_test
