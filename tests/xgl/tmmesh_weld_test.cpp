// Welding one patch: the tolerance of every slot, the tenths cells that keep near vertices apart, collapsed
// triangles, the first occurrence deciding, the repacked vertices, and the whole weld against a plain scan
// of each cell in order and against meshoptimizer's remap of exact duplicates.

#include "xgl/tmmesh_weld.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/xgl/mesh_patch_test_util.h"
#include "xgl/tmxglmesh_check.h"

namespace {

// Position (slot 0), normal (1), uv (2), a second uv (3) and a colour pair (4): 12 floats.
tmxglpatch PatchWithLayout12() {
    // The offsets accumulate as 0, 3, 6, 8, 10, so the five slots fill the 12 floats exactly.
    // Slots 5 to 7 keep their defaults.
    tmxglpatch patch;
    patch.vf_size = 12;
    const int32 sizes[5] = {3, 3, 2, 2, 2};
    int32 offset = 0;
    for (int s = 0; s < 5; ++s) {
        patch.vertex_attrib_size[s] = sizes[s];
        patch.vertex_attrib_offset[s] = offset;
        offset += sizes[s];
    }
    return patch;
}

using vertex12 = std::vector<float>;

// Position (1,2,3), normal (0,0,1), uv (0.5,0.5), slot 3 (0.25,0.25), slot 4 (1,0). These are the
// float indices the cases below overwrite.
const vertex12 kBase = {1, 2, 3, 0, 0, 1, 0.5f, 0.5f, 0.25f, 0.25f, 1, 0};

vertex12 With(std::initializer_list<std::pair<int, float>> changes) {
    vertex12 v = kBase;
    for (const auto& [i, value] : changes) v[i] = value;
    return v;
}

// Triangles (0, 1, 2) and (3, 4, 5): vertex 3 is `b`, vertex 0 is `a`, the others far apart, 4 = 1, 5 = 2.
tmxglpatch PairPatch(const vertex12& a, const vertex12& b) {
    tmxglpatch patch = PatchWithLayout12();
    // c and d are far from a and b. Vertices 4 and 5 repeat them exactly, so they always weld, and
    // only a against b decides the outcome.
    const vertex12 c = With({{0, 50}, {1, 50}});
    const vertex12 d = With({{0, 60}, {1, 70}});
    for (const vertex12* v : {&a, &c, &d, &b, &c, &d}) patch.vertices.AppendRange(v->data(), 12);
    AddTriangle(patch, 0, 1, 2);
    AddTriangle(patch, 3, 4, 5);
    return patch;
}

// Tolerances: position 0.0001, normal 0.02, uv 0.001, slot 3 0.0005, slot 4 exact. Traces: z
// 2.99995 is within reach of 3.0, but ×10 truncates to 29 against 30, so the two are never
// compared. -0.5004 truncates to 0, like 0.0004. 3e9 × 10 passes the int32 range and clamps, so b
// is compared with a, and its slot 1 offset of 0.01 is within 0.02.
TEST(MeshWeld, VerticesMergeWhenEverySlotIsWithinItsToleranceAndTheirTenthsCellsAgree) {
    struct Case {
        const char* what;
        vertex12 a, b;
        bool merged;
    };
    const Case cases[] = {
        {"x 1.0 and 1.00005", With({{0, 1.0f}}), With({{0, 1.00005f}}), true},
        {"x 1.0 and 1.0002", With({{0, 1.0f}}), With({{0, 1.0002f}}), false},
        {"z 3.0 and 3.00005", kBase, With({{2, 3.00005f}}), true},
        {"z 3.0 and 2.99995: cells 30 and 29", kBase, With({{2, 2.99995f}}), false},
        {"x 0.09999 and 0.10001: two cells", With({{0, 0.09999f}}), With({{0, 0.10001f}}), false},
        {"x 0.10001 and 0.10009: one cell", With({{0, 0.10001f}}), With({{0, 0.10009f}}), true},
        {"x -0.05 and -0.05004: truncated toward zero", With({{0, -0.05f}}), With({{0, -0.05004f}}), true},
        {"x -0.09999 and -0.10001", With({{0, -0.09999f}}), With({{0, -0.10001f}}), false},
        {"x 0.00004 and -0.00004: cell 0 on both sides", With({{0, 0.00004f}}), With({{0, -0.00004f}}), true},
        {"normal y 0 and 0.015", kBase, With({{4, 0.015f}}), true},
        {"normal y 0 and 0.03", kBase, With({{4, 0.03f}}), false},
        {"uv 0.5 and 0.5009", kBase, With({{6, 0.5009f}}), true},
        {"uv 0.5 and 0.5011", kBase, With({{6, 0.5011f}}), false},
        {"slot 3 0.25 and 0.2504", kBase, With({{9, 0.2504f}}), true},
        {"slot 3 0.25 and 0.2506", kBase, With({{9, 0.2506f}}), false},
        {"slot 4 must be exact", kBase, With({{11, 1e-7f}}), false},
        {"slot 4 +0 and -0", kBase, With({{11, -0.0f}}), true},
        {"x 3e9 clamps into the last cell", With({{0, 3e9f}}), With({{0, 3e9f}, {3, 0.01f}}), true},
        {"x -3e9 clamps into the first cell", With({{0, -3e9f}}), With({{0, -3e9f}, {3, 0.01f}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxglpatch patch = PairPatch(c.a, c.b);
        WeldPatch(patch);
        // Merged means a, c and d, 3 vertices; apart means 4. No triangle collapses either way.
        EXPECT_EQ(patch.VertexCount(), c.merged ? 3u : 4u);
        EXPECT_EQ(patch.num_faces, 2u);
        const std::vector<uint32> expected =
            c.merged ? std::vector<uint32>{0, 1, 2, 0, 1, 2} : std::vector<uint32>{0, 1, 2, 3, 1, 2};
        EXPECT_EQ(std::vector<uint32>(patch.index_list.begin(), patch.index_list.end()), expected);
    }
}

TEST(MeshWeld, FirstOccurrenceDecidesValuesAndOrderAndTheEarliestEqualVertexWins) {
    tmxglpatch patch = PatchWithLayout12();
    // 0: x 1.0; 1: x 1.00015 (too far from 0); 2: x 1.000075 (within reach of both: takes 0);
    // 3: far away; 4: 1.00014 (close to 1 and to 2, but 2 was merged into 0, which is too far).
    const float xs[] = {1.0f, 1.00015f, 1.000075f, 40.0f, 1.00014f};
    for (const float x : xs) {
        const vertex12 v = With({{0, x}});
        patch.vertices.AppendRange(v.data(), 12);
    }
    AddTriangle(patch, 3, 1, 0);
    AddTriangle(patch, 2, 3, 4);
    WeldPatch(patch);

    // New numbers follow the old vertex order (0→0, 1→1, 3→2), not the order triangles first name
    // them. So (3,1,0) becomes (2,1,0), and (2,3,4) becomes (0,2,1), with 4 joining vertex 1.
    ASSERT_EQ(patch.VertexCount(), 3u);
    const float kept_x[] = {1.0f, 1.00015f, 40.0f};
    for (uint32 i = 0; i < 3; ++i) EXPECT_EQ(patch.vertices[12 * i], kept_x[i]) << i;
    EXPECT_EQ(std::vector<uint32>(patch.index_list.begin(), patch.index_list.end()),
              (std::vector<uint32>{2, 1, 0, 0, 2, 1}));
}

TEST(MeshWeld, CollapsedTrianglesAreDroppedAndAPatchOfThemEndsWithoutTriangles) {
    tmxglpatch patch = PatchWithLayout12();
    // Vertex 1 is 0.00002 from vertex 0 and welds to it, so the others renumber as 2→1, 3→2, 4→3.
    // That turns (2,3,4) into (1,2,3).
    const vertex12 vertices[] = {kBase, With({{0, 1.00002f}}), With({{0, 5}}), With({{0, 6}}),
                                 With({{1, 9}})};
    for (const vertex12& v : vertices) patch.vertices.AppendRange(v.data(), 12);
    AddTriangle(patch, 0, 1, 2);  // 0 and 1 weld: collapsed
    AddTriangle(patch, 2, 3, 4);
    AddTriangle(patch, 1, 3, 0);  // collapsed
    patch.strip_index_list.Add(2);
    WeldPatch(patch);
    EXPECT_EQ(patch.num_faces, 1u);
    EXPECT_EQ(std::vector<uint32>(patch.index_list.begin(), patch.index_list.end()),
              (std::vector<uint32>{1, 2, 3}));
    EXPECT_TRUE(patch.strip_index_list.IsEmpty());
    // The weld must release the strip's storage, not just empty it.
    EXPECT_EQ(patch.strip_index_list.Capacity(), 0u);

    tmxglpatch all_collapsed = PatchWithLayout12();
    for (int i = 0; i < 2; ++i) all_collapsed.vertices.AppendRange(vertices[i].data(), 12);
    AddTriangle(all_collapsed, 0, 1, 1);
    AddTriangle(all_collapsed, 1, 0, 0);
    WeldPatch(all_collapsed);
    EXPECT_EQ(all_collapsed.num_faces, 0u);
    EXPECT_TRUE(all_collapsed.index_list.IsEmpty());
    EXPECT_EQ(all_collapsed.VertexCount(), 1u);
}

// Expected trace: floats 3 and 9 and slot 2's fifth component come out as 0. c differs from a only
// in floats that are not compared, so it welds into a. Both triangles become (0,1,2) and both
// stay, because welding drops collapsed triangles, not repeated ones.
TEST(MeshWeld, RepackedVerticesHoldOnlyTheSlotsFirstFourComponents) {
    // 10 floats: position at 0..2, float 3 in no slot, slot 2 with 5 components at 4..8 (only 4 of them are
    // compared and kept), float 9 in no slot.
    tmxglpatch patch;
    patch.vf_size = 10;
    patch.vertex_attrib_size[0] = 3;
    patch.vertex_attrib_offset[0] = 0;
    patch.vertex_attrib_size[2] = 5;
    patch.vertex_attrib_offset[2] = 4;
    const float a[10] = {1, 2, 3, 99, 5, 6, 7, 8, 9, 9};
    const float b[10] = {4, 5, 6, 98, 5, 6, 7, 8, 7, 9};
    const float c[10] = {1, 2, 3, 97, 5, 6, 7, 8, 8, 8};  // a but for the values not compared
    const float d[10] = {9, 9, 9, 55, 1, 1, 1, 1, 1, 1};
    for (const float* v : {a, b, c, d}) patch.vertices.AppendRange(v, 10);
    AddTriangle(patch, 0, 1, 3);
    AddTriangle(patch, 2, 1, 3);
    // The layout is accepted before the weld, so the weld below does not skip the patch.
    ASSERT_FALSE(ValidatePatch(patch));
    WeldPatch(patch);
    const std::vector<float> expected = {1, 2, 3, 0, 5, 6, 7, 8, 0, 0, 4, 5, 6, 0, 5,
                                         6, 7, 8, 0, 0, 9, 9, 9, 0, 1, 1, 1, 1, 0, 0};
    EXPECT_EQ(std::vector<float>(patch.vertices.begin(), patch.vertices.end()), expected);
    EXPECT_EQ(std::vector<uint32>(patch.index_list.begin(), patch.index_list.end()),
              (std::vector<uint32>{0, 1, 2, 0, 1, 2}));
}

TEST(MeshWeld, PatchWithoutIndicesOrRefusedByTheValidatorIsLeftAsItIs) {
    struct Case {
        const char* what;
        void (*spoil)(tmxglpatch&);
    };
    const Case cases[] = {
        {"no indices",
         [](tmxglpatch& p) {
             p.strip_index_list = p.index_list;
             p.FreeIndexList();
         }},
        {"index past the vertex count", [](tmxglpatch& p) { p.index_list[4] = 1000; }},
        {"num_faces off", [](tmxglpatch& p) { p.num_faces = 7; }},
        {"NaN", [](tmxglpatch& p) { p.vertices[3] = std::nanf(""); }},
        {"slot past the vertex", [](tmxglpatch& p) { p.vertex_attrib_offset[2] = 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each spoiled patch must come back bit for bit unchanged.
        tmxglpatch patch = SoupPatch8(4);
        c.spoil(patch);
        const tmxglpatch before = patch;
        WeldPatch(patch);
        EXPECT_TRUE(SamePatchBits(patch, before));
    }
}

TEST(MeshWeld, GridSoupWeldsToTheVerticesMeshoptimizerFindsAndKeepsItsTriangles) {
    const tmxglpatch grid = GridPatch8(12);
    tmxglpatch soup = PatchWithLayout8();
    // Every index gets its own copy of its vertex, so the soup repeats each shared grid corner as
    // often as triangles use it.
    for (const uint32 index : grid.index_list) {
        soup.vertices.AppendRange(grid.vertices.data + 8 * index, 8);
        soup.index_list.Add(static_cast<uint32>(soup.index_list.Count()));
    }
    soup.num_faces = grid.num_faces;
    std::vector<uint32> remap(soup.index_list.Count());
    // A null index list tells meshoptimizer to treat the vertices as unindexed. The stride of 32
    // bytes is 8 floats.
    const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, soup.index_list.Count(),
                                                      soup.vertices.data, soup.index_list.Count(), 32);
    const std::vector<std::vector<float>> triangles = TrianglesByValues(soup);
    WeldPatch(soup);
    EXPECT_EQ(soup.VertexCount(), unique);
    // GridPatch8(12) has 13 × 13 corners. The triangles, read by value, must survive the weld
    // unchanged.
    EXPECT_EQ(soup.VertexCount(), 13u * 13u);
    EXPECT_EQ(TrianglesByValues(soup), triangles);
    EXPECT_FALSE(ValidatePatch(soup));
}

// --- The plain scan: each cell's kept vertices examined one by one in order ---

uint64 Fnv1a64(const uint8_t* bytes, size_t n) {
    // The FNV-1a 64-bit offset basis and prime: each byte is xored in, then multiplied.
    uint64 h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// Scales by 10, truncates toward zero, and clamps to the int32 range. The four bytes are then
// hashed low byte first through explicit shifts, whatever the host order. Examples: 2.99995 → 29,
// and -0.05004 → 0.
uint64 TenthsHash(double value) {
    const double scaled = value * 10.0;
    const int32 k = scaled >= 2147483647.0    ? 2147483647
                    : scaled <= -2147483648.0 ? -2147483647 - 1
                                              : static_cast<int32>(scaled);
    const uint8_t bytes[4] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8),
                              static_cast<uint8_t>(k >> 16),
                              static_cast<uint8_t>(static_cast<uint32>(k) >> 24)};
    return Fnv1a64(bytes, 4);
}

// Each step folds the next axis's tenths hash into the seed with a constant and two shifted copies
// of the seed, so swapping x and y changes the hash.
uint64 CellHashByTheRules(const float* p) {
    uint64 seed = TenthsHash(p[0]) + 0x9e3779b9;
    seed ^= TenthsHash(p[1]) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    seed ^= TenthsHash(p[2]) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    return seed;
}

void WeldByPlainScan(tmxglpatch& patch) {
    const uint64 floats = static_cast<uint64>(patch.vf_size);
    const uint64 count = patch.vertices.Count() / floats;
    // For slots 0 to 3 only. The floats of slots 4 to 7 must match exactly.
    const double tolerance[4] = {0.0001, 0.02, 0.001, 0.0005};
    // 32 doubles, four per slot, left at 0 where a slot is off or has fewer components. Components
    // past the fourth are ignored, so vertices that differ only there count as equal.
    auto record = [&](uint64 v) {
        std::vector<double> r(32, 0.0);
        for (int k = 0; k < 8; ++k) {
            if (patch.vertex_attrib_offset[k] < 0) continue;
            for (int c = 0; c < patch.vertex_attrib_size[k] && c < 4; ++c)
                r[4 * k + c] = patch.vertices[v * floats + patch.vertex_attrib_offset[k] + c];
        }
        return r;
    };
    auto equal = [&](const std::vector<double>& a, const std::vector<double>& b) {
        for (int i = 0; i < 32; ++i) {
            // The difference must be strictly below the tolerance. The exact comparison of the
            // other slots still equates -0 with +0.
            const bool same = i < 16 ? std::fabs(a[i] - b[i]) < tolerance[i / 4] : a[i] == b[i];
            if (!same) return false;
        }
        return true;
    };
    std::unordered_map<uint64, std::vector<uint32>> cells;
    std::vector<std::vector<double>> kept;
    std::vector<uint32> old_to_new(count);
    for (uint64 v = 0; v < count; ++v) {
        const std::vector<double> r = record(v);
        // The cell comes from the raw position alone, so vertices in different tenths cells are
        // never compared, however close. A hash collision only shares a list and adds comparisons.
        std::vector<uint32>& cell = cells[CellHashByTheRules(patch.vertices.data + v * floats)];
        uint32 found = UINT32_MAX;
        // The first kept vertex that matches, in the order kept, wins. Kept vertices keep their
        // first values, so equality chains do not extend reach.
        for (const uint32 k : cell) {
            if (equal(kept[k], r)) {
                found = k;
                break;
            }
        }
        if (found == UINT32_MAX) {
            found = static_cast<uint32>(kept.size());
            kept.push_back(r);
            cell.push_back(found);
        }
        old_to_new[v] = found;
    }
    tmlist<uint32> triangles;
    // Only num_faces triangles are read. Collapsed ones are dropped, and repeated ones are kept.
    for (uint64 t = 0; t < patch.num_faces; ++t) {
        const uint32 a = old_to_new[patch.index_list[3 * t]], b = old_to_new[patch.index_list[3 * t + 1]],
                     c = old_to_new[patch.index_list[3 * t + 2]];
        if (a == b || b == c || a == c) continue;
        triangles.Add(a), triangles.Add(b), triangles.Add(c);
    }
    tmlist<float32> vertices;
    vertices.Resize(kept.size() * floats);
    // Only each slot's first four components are written from the kept values. The floats outside
    // them are never set here.
    for (uint64 k = 0; k < kept.size(); ++k) {
        for (int s = 0; s < 8; ++s) {
            if (patch.vertex_attrib_offset[s] < 0) continue;
            for (int c = 0; c < patch.vertex_attrib_size[s] && c < 4; ++c)
                vertices[k * floats + patch.vertex_attrib_offset[s] + c] =
                    static_cast<float>(kept[k][4 * s + c]);
        }
    }
    patch.vertices = std::move(vertices);
    patch.num_faces = static_cast<uint32>(triangles.Count() / 3);
    patch.index_list = std::move(triangles);
    // The strip is discarded, as the weld itself does in the collapse test.
    patch.strip_index_list.Destroy();
}

// Vertices crowded into a few tenths cells (so that cells pass the size where the finer grid takes over),
// jittered across the tolerances so that equality chains and near misses are common, some across cell
// borders; triangles over random vertices.
tmxglpatch CrowdedPatch(uint32 seed, uint32 vertex_count) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, 1 << 30);
    auto jitter = [&](double reach) {
        return static_cast<float>(std::uniform_real_distribution<double>(-reach, reach)(random));
    };
    const float centres[][3] = {
        {0.05f, 0.05f, 0.05f}, {0.1f, 0.2f, 0.0f}, {0.1f, 0.1f, 0.1f}, {-0.02f, 0, 7}};
    const float normals[][3] = {{0, 0, 1}, {0, 1, 0}, {0.6f, 0, 0.8f}};
    tmxglpatch patch = PatchWithLayout12();
    for (uint32 i = 0; i < vertex_count; ++i) {
        const float* centre = centres[pick(random) % 4];
        const float* normal = normals[pick(random) % 3];
        // Jitters of 0.0003 and 0.00006 straddle the 0.0001 position tolerance. The normal's
        // 0.012, uv's 0.0006 and slot 3's 0.0003 can reach twice those, past 0.02, 0.001 and
        // 0.0005, so near misses are common.
        const double spread = (pick(random) % 3) == 0 ? 0.0003 : 0.00006;
        const float v[12] = {centre[0] + jitter(spread),
                             centre[1] + jitter(spread),
                             centre[2] + jitter(spread),
                             normal[0] + jitter(0.012),
                             normal[1],
                             normal[2],
                             0.5f + jitter(0.0006),
                             0.25f,
                             0.75f + jitter(0.0003),
                             0,
                             static_cast<float>(pick(random) % 2),
                             0};
        patch.vertices.AppendRange(v, 12);
        // The copy counts toward vertex_count, so the total is vertex_count or one more.
        if (pick(random) % 4 == 0) patch.vertices.AppendRange(v, 12), ++i;  // an exact duplicate
    }
    const uint32 n = patch.VertexCount();
    // Random indices give degenerate triangles, and triangles that collapse only after welding,
    // alongside ordinary ones.
    for (uint32 t = 0; t < n; ++t) {
        AddTriangle(patch, static_cast<uint32>(pick(random)) % n, static_cast<uint32>(pick(random)) % n,
                    static_cast<uint32>(pick(random)) % n);
    }
    return patch;
}

TEST(MeshWeld, CrowdedCellsWeldExactlyAsAPlainScanOfEachCellInOrder) {
    for (const uint32 seed : {1u, 2u, 3u, 19u}) {
        SCOPED_TRACE(seed);
        tmxglpatch patch = CrowdedPatch(seed, 3000);
        tmxglpatch expected = patch;
        WeldByPlainScan(expected);
        WeldPatch(patch);
        // Bounds that keep the scenario meaningful: enough distinct vertices to fill cells, and
        // enough welds to test.
        ASSERT_GT(expected.VertexCount(), 200u);   // the cells really are crowded
        ASSERT_LT(expected.VertexCount(), 2900u);  // and many vertices did weld
        EXPECT_TRUE(SamePatchBits(patch, expected));
    }
}

TEST(MeshWeld, CrowdedCellFindsTheEqualVertexAcrossTheBorderOfItsFinerGrid) {
    // 40 vertices 1 mm apart fill cell (0, 0, 0); then two vertices 0.00008 apart on either side of 0.05.
    tmxglpatch patch = PatchWithLayout12();
    // x runs from 0 to 0.039 with y = z = 0.01, so all 40 stay in one tenths cell and none is
    // within 0.0001 of the three later vertices in y or z.
    for (int i = 0; i < 40; ++i) {
        const vertex12 v = With({{0, 0.001f * i}, {1, 0.01f}, {2, 0.01f}});
        patch.vertices.AppendRange(v.data(), 12);
    }
    for (const float x : {0.04996f, 0.05004f, 0.05012f}) {
        const vertex12 v = With({{0, x}, {1, 0.02f}, {2, 0.02f}});
        patch.vertices.AppendRange(v.data(), 12);
    }
    AddTriangle(patch, 0, 1, 40);
    AddTriangle(patch, 0, 1, 41);
    AddTriangle(patch, 0, 1, 42);
    tmxglpatch expected = patch;
    WeldByPlainScan(expected);
    WeldPatch(patch);
    // 0.05004 welds to 0.04996 (8e-5 apart). 0.05012 is compared with the kept 0.04996, 1.6e-4
    // away, and stays separate, for 40 + 2 vertices.
    EXPECT_EQ(patch.VertexCount(), 42u);
    EXPECT_TRUE(SamePatchBits(patch, expected));
}

}  // namespace
