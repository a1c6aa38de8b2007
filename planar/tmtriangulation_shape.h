#pragma once
// tmtriangulation_shape: one closed outline handed to TriangulateShapes (tmtriangulation.h), with the
// settings its region is meshed with. A plain in-memory record: neither reflected nor stored.
//
// Coordinates are the caller's plane units (the ground and the decals pass local metres). The outline is
// closed implicitly (the last point connects to the first) and may also repeat its first point at the end.
// A new shape has all numbers 0 and no points; copying a shape copies its point list.

#include <cstdint>

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"

struct tmtriangulation_shape {
    // Priority of the outline; 1000 or more meshes its region as a grid.
    int32_t level = 0;
    // Grid outlines: a node of the grid lattice.
    vector2_float64 grid_origin;
    // Grid outlines: the lattice spacing; other outlines: the longest edge a refined triangle may have.
    double edge_length = 0;
    // Outlines below level 1000: the smallest angle of a refined triangle, in degrees.
    double min_angle = 0;
    // Grid outlines: the direction of the lattice lines (need not be of unit length).
    vector2_float64 direction;
    // The outline.
    tmlist<vector2_float64> points;
};

template <>
struct tm_is_relocatable<tmtriangulation_shape> : std::true_type {};
