#pragma once
// The ground mesh: the airport's boundary polygons, paved areas and runways become triangulation outlines,
// each with a priority level and its meshing settings, and one triangulation turns them into the ground
// mesh of the conversion state.
//
//   outline          level               edge length   min angle             lattice
//   boundary         0                   80 m          0.1 degrees           none
//   tarmac polygon   its level + 1       50 m          triangulate_min_angle none
//                    (at most 999)
//   runway layout i  1000 + i            width + 0.1   0                     along the runway, from the left
//                                                                            edge at threshold 0
//
// The outlines are ordered by level, highest first (SortByKeyDescending, tmlevel_sort.h), so that runways
// keep the ground they share with paved areas and paved areas the ground they share with the boundary; the
// order of equal levels is the sort's. Optionally, points of a later outline that lie under 0.1 m from a
// point of an earlier one are moved onto it first, so that neighbouring outlines meet without slivers.
//
//   AddTarmacPolygon(state.tarmac_polygons, std::move(outline), surface_type, material, brightness,
//                    {1, 1, 1, 1}, texture_direction, tarmac.level);
//   if (!BuildGroundMesh(state, triangulate_min_angle, fuse_close_ground_mesh_points)) ...;  // no ground
//
// Points are local metres about the state's reference point. One airport's state on one thread.

#include <cstdint>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "generation/tmairport_pd_convert_state.h"
#include "planar/tmtriangulation_shape.h"
#include "reflection/tmprimitives.h"

// A tarmac level above this would make its outline a runway lattice (level 1000); higher levels are held
// here.
inline constexpr int32_t kTmGroundMaxTarmacLevel = 999;
// The level of a tarmac polygon's outline: its level + 1, at most kTmGroundMaxTarmacLevel. The ground
// geometry ranks paved areas by the same value, so that the area that keeps shared ground in the mesh also
// owns its triangles.
inline int32_t GroundShapeLevelOfTarmac(int32_t tarmac_level) {
    return (tarmac_level < kTmGroundMaxTarmacLevel - 1 ? tarmac_level : kTmGroundMaxTarmacLevel - 1) + 1;
}
// Points of two outlines closer than this (squared metres) are fused.
inline constexpr double kTmGroundFuseDistanceSquared = 0.01;

// Appends a tarmac polygon of these values, taking the outline over (it is left empty), and returns it.
tmairport_pd_tarmac_polygon& AddTarmacPolygon(tmlist<tmairport_pd_tarmac_polygon>& polygons,
                                              tmlist<vector2_float64>&& outline, int32_t surface_type,
                                              const tmstring8& material, double brightness,
                                              const vector4_float32& color,
                                              const vector2_float64& texture_direction, int32_t level);

// Walks the pairs of shapes (s, t), s before t, in order; each point of t that lies closer than 0.1 m
// (squared distance below kTmGroundFuseDistanceSquared) to a point U of s, taken in s's order, moves onto U.
// A point may so move several times, and a moved point of t counts as t's when t's own turn comes. Returns
// how many moves there were. The result is that of comparing every pair of points in this order; a grid of
// cells finds the close points.
uint64_t FuseCloseShapePoints(tmlist<tmtriangulation_shape>& shapes);

// Builds the ground outlines of the state's boundary_polygons, tarmac_polygons and runway_layouts (in this
// order, then sorted by level), sets ground_shape_count and ground_point_count (before fusing), fuses close
// points when asked (an information line on "application" tells how many), stores the outlines in
// ground_shapes and triangulates them into ground_mesh under the airport's ICAO code. An outline the
// triangulation leaves out or finds crossing or touching itself is told naming the tarmac or boundary it
// was made from, as the placement file names it, with its places (tmairport_pd_problems.h: such a ring is
// one of the state's problems), or a runway layout by its index; airport_name names the airport in these
// lines (empty: the ICAO code). False when there is nothing to triangulate (ground_shapes and ground_mesh
// are then left alone) or when the triangulation fails (it logs why; the mesh is left alone).
// triangulate_min_angle: degrees, for the tarmac outlines.
bool BuildGroundMesh(tmairport_pd_convert_state& state, double triangulate_min_angle,
                     bool fuse_close_ground_mesh_points, const tmstring16& airport_name = tmstring16());
