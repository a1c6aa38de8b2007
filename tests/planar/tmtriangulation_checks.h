#pragma once
// Checks of a triangulated mesh that do not trust the triangulation: orientation in exact arithmetic (the
// toolkit's Orientation; the triangulation itself is CGAL's), a weld of equal points of our own, areas and
// outlines from Boost.Geometry, region membership from an even-odd point test of our own. Each check
// reports through gtest. (Boost.Geometry stays in tmtriangulation_checks.cpp.)

#include <cstdint>
#include <vector>

#include "planar/tmtriangulation.h"

namespace triangulation_test {

// Even-odd: does the closed outline hold p?
bool Holds(const tmlist<vector2_float64>& outline, const vector2_float64& p);

// A simple polygon (either orientation).
using ring = std::vector<vector2_float64>;

// What the mesh should cover: per shape the union of some simple polygons (none for a shape without
// inside).
struct expected_cover {
    std::vector<std::vector<ring>> insides;
};

// Each shape's outline as its inside.
expected_cover CoverOf(const tmlist<tmtriangulation_shape>& shapes);

struct mesh_facts {
    uint64_t triangles = 0;
    std::vector<double> region_areas;  // per shape
    double boundary_length = 0;
};

// Every independent check of a mesh made from shapes: indices in range, finite points, exact
// counter-clockwise triangles; after welding equal points every directed edge used once and the border
// of the mesh as long as the outline of the union; the area of each shape's region equal to its inside
// minus the insides before it (relative tolerance on the total); triangles listed region by region in
// shape order; no triangle straddling a border between regions.
mesh_facts CheckMesh(const tmlist<tmtriangulation_shape>& shapes, const tmmesh2d& mesh,
                     const expected_cover& cover);

// FNV-1a 64 over the point bytes, then the index bytes.
uint64_t Checksum(const tmmesh2d& mesh);

// Same points and indices, byte for byte.
bool SameMesh(const tmmesh2d& a, const tmmesh2d& b);

// A mesh that no triangulation makes, with bounds set, to see that a failing call leaves it alone and a
// succeeding one replaces all of it.
tmmesh2d SentinelMesh();

// Same centre, radius and box.
bool SameBounds(const tmxglbounds2d& a, const tmxglbounds2d& b);

// The mesh as a triangulation hands it over: its bounds reset, and already in the form the scene model's
// cleaning gives (welding equal points in order of first use and dropping degenerate and repeated
// triangles changes no byte).
void CheckCleanMesh(const tmmesh2d& mesh);

}  // namespace triangulation_test
