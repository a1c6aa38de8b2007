#pragma once
// TriangulateShapes: a list of overlapping closed outlines becomes one 2-D triangle mesh. Each outline
// claims the ground inside it (even-odd: an outline that crosses itself keeps what an odd number of its
// windings enclose); where outlines overlap, the one earlier in the list keeps the shared ground. Each
// claimed region is then meshed on its own, in one conforming mesh:
//
//   level >= 1000  a lattice along `direction` with spacing `edge_length` through `grid_origin`: the
//                  region's border is split where lattice lines cross it and lattice nodes well inside it
//                  are added; then triangles under 1 degree are refined away
//   level <  1000  refined until no edge is longer than `edge_length` and no angle smaller than
//                  `min_angle` degrees (at most 20.7, the bound refinement is known to meet); a bound that
//                  is not positive and finite is off; triangles with an edge under 1 mm are left alone
//
//   tmlist<tmtriangulation_shape> shapes;   // filled by the ground or decal builder
//   tmmesh2d mesh;
//   if (!TriangulateShapes(shapes, tmstring8::InitFromCString("NFFN"), mesh)) return false;  // logged
//
// The mesh lists the triangles region by region in shape order, every triangle counter-clockwise; each
// point is stored once, in order of first use, and shared by the triangles that meet there (the form
// tmmesh2d::InitFromTriangles gives). Its bounds are left reset: they are derived data that whoever needs
// them computes. The same shapes give the same bytes on every run, thread count and build. Each call works
// on its own data and may run on any thread.

#include <cstdint>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "planar/tmtriangulation_shape.h"
#include "xgl/tmxglmesh.h"

// More triangles than this make a triangulation fail rather than exhaust memory or time.
inline constexpr uint64_t kTmTriangulationMaxTriangles = 2000000;

// What the triangulation found of one shape.
struct tmtriangulation_shape_report {
    const char* left_out = nullptr;  // why the shape took no part ("fewer than three distinct points", ...)
    bool crosses_itself = false;     // it took part and is no simple polygon (RingCrossesItself)
};

// Replaces mesh (its bounds reset) with the triangulation of shapes and returns true; no shapes give an
// empty mesh. Shapes with a non-finite point, fewer than three distinct points or nothing inside are left
// out, and outlines that cross themselves are meshed by their even-odd inside; each is told by a warning
// line on channel "dummy" naming the shape's index, unless reports is given: then reports receives one
// report per shape (as far as the triangulation got), in the order of shapes, and the caller, who knows
// what the shapes stand for, tells them. False, with error lines naming `name` and listing the shapes, when
// the mesh would exceed kTmTriangulationMaxTriangles, when the triangulation fails or when no triangle
// results; mesh, bounds included, is then left as it was. Any thread.
bool TriangulateShapes(const tmlist<tmtriangulation_shape>& shapes, const tmstring8& name, tmmesh2d& mesh,
                       tmlist<tmtriangulation_shape_report>* reports = nullptr);
