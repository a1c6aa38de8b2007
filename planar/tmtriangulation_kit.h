#pragma once
// The triangulation kit: the computational-geometry side of TriangulateShapes (tmtriangulation.h), on
// CGAL. The front end (tmtriangulation.cpp) hands it cleaned outlines and reports what it finds; only the
// kit's own source includes CGAL, so that the rest of the build never compiles it.
//
// Pass 1 inserts every outline as a closed constraint into an exact triangulation and gives each face
// its owner, the first outline whose even-odd inside holds it. Pass 2 rebuilds a floating-point
// constrained Delaunay triangulation from the edges between different owners only, splits them to suit
// the sides' settings, adds the grid lattices, labels the regions and refines them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "planar/tmtriangulation.h"
#include "planar/tmtriangulation_shape.h"

namespace tmtriangulation_kit {

// What the kit learnt about one outline.
struct outline_report {
    bool has_inside = false;      // its even-odd inside holds at least one face
    bool crosses_itself = false;  // it is not a simple polygon (a crossing, a touch or a doubled edge)
};

enum class failure { kNone, kTooManyTriangles, kKitError, kNoTriangles };

struct result {
    failure failed = failure::kNone;
    std::string detail;                    // kKitError: what the kit said
    std::vector<outline_report> outlines;  // one per outline passed in (filled as far as pass 1 got)
};

// Triangulates the outlines (each with at least three distinct finite points, no point repeating its
// predecessor, the closing point not repeated) into mesh, which is replaced only when result.failed is
// kNone. max_triangles bounds the mesh. Any thread; calls share nothing.
result Triangulate(std::span<const tmtriangulation_shape> outlines, uint64_t max_triangles, tmmesh2d& mesh);

}  // namespace tmtriangulation_kit
