#pragma once
// A scene's premade ground mesh turned into TAP tarmac polygons.
//
//   CheckGroundMesh    checks a patch's 2-D mesh (every edge used at most once in each direction) and chains
//                      its border edges (used once) into loops; warns about open loops and about vertices
//                      that several loop edges share, on which the ground triangulation would fail
//   AddTarmacsFromGround  every patch of every geometry of the ground scene: its border loops in longitude
//   and
//                      latitude become tarmac polygons (level 1, material and brightness from the patch's
//                      texture name) or holes (clockwise loops: material "hole", level 10)
//
//   tmlist<tmairport_pd_border_loop> loops;
//   if (CheckGroundMesh(patch_name, mesh, loops)) { ... loops of mesh.points indices ... }
//   AddTarmacsFromGround(airport, ground_points, ground_scene, scene_to_lon_lat);
//
// Log lines go to "application". Pure functions of their arguments; any thread, one scene per call.

#include <functional>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "xgl/tmxglmesh.h"
#include "xgl/tmxglscene.h"

// One border edge of a mesh: point indices in the direction its triangle runs along it.
struct tmairport_pd_border_edge {
    uint32 first = 0;
    uint32 second = 0;
    int64 reserved = -1;
};

// Border edges in chain order: each edge's second point is the next edge's first.
using tmairport_pd_border_loop = tmlist<tmairport_pd_border_edge>;

// Checks the mesh and appends its border loops to loops. False, after "mesh '%s' is bogus! (edgbes has more
// than two face neighbors)" naming the mesh, when an edge is used twice or more in one direction (three
// triangles on an edge, or two running along it the same way); no loops are appended then. Loops are built
// as by the plain walk: start at the last remaining border edge, then repeatedly take the earliest remaining
// edge (in order of the edges' smaller and larger point index) that starts where the loop ends.
bool CheckGroundMesh(const tmstring16& name, const tmmesh2d& mesh, tmlist<tmairport_pd_border_loop>& loops);

// The ground conversion of a scene folder: for every patch of every geometry of the ground scene (named
// "<geometry>_<k>"), its border loops of at least three edges are mapped point by point with
// scene_to_lon_lat (scene x, y -> longitude, latitude in degrees), each point appended to ground_points, and
// each loop (first point repeated at its end) appended to airport.tarmacs as a tarmac or hole. Patches of
// material "terrain_rwy_t1g0r0d0d0" or without a texture add points but no tarmacs. The scene is not
// const because a texture slot refreshes its stored name from its attached texture when asked for it.
void AddTarmacsFromGround(tm_airport_pd& airport, tmlist<vector2_float64>& ground_points, tmxglscene& ground,
                          const std::function<vector2_float64(float64 x, float64 y)>& scene_to_lon_lat);
