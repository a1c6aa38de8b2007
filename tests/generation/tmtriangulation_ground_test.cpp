// TriangulateShapes on a real airport's ground, the outlines built as the conversion builds them
// (tests/generation/tmtriangulation_ground.h): the independent mesh checks, a pinned checksum and the same
// bytes on every thread. The triangulation's own cases on small outlines are in tests/planar/.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "planar/tmtriangulation.h"
#include "tests/foundation/log_capture.h"
#include "tests/generation/tmtriangulation_ground.h"
#include "tests/planar/tmtriangulation_checks.h"

namespace {

using namespace triangulation_test;

bool Triangulate(const tmlist<tmtriangulation_shape>& shapes, tmmesh2d& mesh) {
    return TriangulateShapes(shapes, tmstring8::InitFromCString("test"), mesh);
}

const std::string kNffn = std::string(TM_TEST_DATA_DIR) + "/airportdata/nffn.tap";

// NFFN's ground outlines as the conversion builds them by default.
const tmlist<tmtriangulation_shape>& NffnGround() {
    static const tmlist<tmtriangulation_shape> shapes = [] {
        tmlist<tmtriangulation_shape> list;
        EXPECT_TRUE(LoadGroundShapes(kNffn, kGroundTarmacMinAngle, list));
        return list;
    }();
    return shapes;
}

// NFFN's ground mesh, made once for the tests that read it.
const tmmesh2d& NffnMesh() {
    static const tmmesh2d mesh = [] {
        tmmesh2d result;
        EXPECT_TRUE(TriangulateShapes(NffnGround(), tmstring8::InitFromCString("NFFN"), result));
        return result;
    }();
    return mesh;
}

TEST(AirportGroundTriangulation, MeshIsAlreadyCleanAndItsBoundsAreReset) {
    // The mesh replaces everything the caller's held, bounds included, and is in the form the scene
    // model's cleaning gives: cleaning it again changes no byte.
    log_capture log;
    tmmesh2d mesh = SentinelMesh();
    ASSERT_TRUE(Triangulate(NffnGround(), mesh));
    CheckCleanMesh(mesh);
}

TEST(AirportGroundTriangulation, PassesTheIndependentChecks) {
    // The ground as converted by default, and with tarmac triangles of at least 20 degrees, which refines
    // the real outlines much further.
    tmlist<tmtriangulation_shape> steep;
    ASSERT_TRUE(LoadGroundShapes(kNffn, 20.0, steep));
    struct Case {
        const char* name;
        const tmlist<tmtriangulation_shape>& shapes;
    };
    const Case kCases[] = {{"default settings", NffnGround()}, {"20 degrees", steep}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.shapes.IsEmpty());
        log_capture log;
        tmmesh2d mesh;
        ASSERT_TRUE(TriangulateShapes(c.shapes, tmstring8::InitFromCString("NFFN"), mesh));
        EXPECT_TRUE(log.Messages().empty());  // every outline of the airport is simple and has an inside
        const mesh_facts facts = CheckMesh(c.shapes, mesh, CoverOf(c.shapes));
        EXPECT_GT(facts.triangles, 1000u);

        // Outside the runway grids no edge is longer than its region allows.
        int too_long = 0;
        for (uint64_t t = 0; t < facts.triangles; ++t) {
            const vector2_float64& a = mesh.points[mesh.indices[3 * t]];
            const vector2_float64& b = mesh.points[mesh.indices[3 * t + 1]];
            const vector2_float64& p = mesh.points[mesh.indices[3 * t + 2]];
            const vector2_float64 centroid = (a + b + p) * (1.0 / 3);
            for (const tmtriangulation_shape& shape : c.shapes) {
                if (!Holds(shape.points, centroid)) continue;
                if (shape.level < 1000 &&
                    std::max({Length(b - a), Length(p - b), Length(a - p)}) > shape.edge_length)
                    ++too_long;
                break;
            }
        }
        EXPECT_EQ(too_long, 0);
    }
}

TEST(AirportGroundTriangulation, RunwayCopyCloseAsideAddsFewTriangles) {
    const tmlist<tmtriangulation_shape>& ground = NffnGround();
    const tmmesh2d& plain = NffnMesh();
    for (const double gap : {0.01, 0.001}) {
        // The copy goes right after the runways, turned 1e-5 rad and moved aside by the gap.
        const tmtriangulation_shape& runway = ground[0];
        const vector2_float64 normal{-runway.direction.y, runway.direction.x};
        const tmtriangulation_shape copy = MovedCopy(runway, normal * gap, 1e-5);
        tmlist<tmtriangulation_shape> shapes;
        for (uint64_t i = 0; i < ground.Count(); ++i) {
            shapes.Add(ground[i]);
            if (ground[i].level >= 1000 && (i + 1 == ground.Count() || ground[i + 1].level < 1000))
                shapes.Add(copy);
        }
        tmmesh2d mesh;
        ASSERT_TRUE(Triangulate(shapes, mesh)) << gap;
        SCOPED_TRACE(gap);
        CheckMesh(shapes, mesh, CoverOf(shapes));
        EXPECT_LE(mesh.indices.Count(), plain.indices.Count() * 12 / 10) << gap;
    }
}

TEST(AirportGroundTriangulation, SameBytesOnEveryRunAndThread) {
    const tmlist<tmtriangulation_shape>& shapes = NffnGround();
    const tmmesh2d& first = NffnMesh();
    tmmesh2d second;
    ASSERT_TRUE(Triangulate(shapes, second));
    EXPECT_TRUE(SameMesh(first, second));

    std::vector<tmmesh2d> meshes(8);
    std::vector<int> results(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { results[t] = Triangulate(shapes, meshes[t]) ? 1 : 0; });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(results[t], 1);
        EXPECT_TRUE(SameMesh(meshes[t], first)) << "thread " << t;
    }
}

TEST(AirportGroundTriangulation, MatchesItsPinnedChecksum) {
    // NFFN's ground as converted by default: 3758 points, 5270 triangles. Release and sanitizer builds
    // must both meet it, on any processor (the maths of foundation/tmmath.h).
    const tmmesh2d& mesh = NffnMesh();
    EXPECT_EQ(Checksum(mesh), 0x98f9615a1a0678c8ull)
        << std::hex << Checksum(mesh) << std::dec << " points " << mesh.points.Count() << " triangles "
        << mesh.indices.Count() / 3;
}

}  // namespace
