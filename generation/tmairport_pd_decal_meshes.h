#pragma once
// Decal meshes: the decals and decal lines of an airport become flat textured triangles on the ground
// (z = 0), grouped by drawing priority into one geometry "decals__priority<P>" per priority P = 0..19.
//
//   premodelled decal  (a mesh name) the resource scene's geometry of that name, scaled to the decal's
//                      size, turned to its axis and moved to its anchor, one mesh input per patch
//   flat decal         4 outline points: a grid of at most cell_size metres a cell; 3 or 5 and more: the
//                      outline triangulated (on the decal's grid); texture coordinates from its placement
//   decal line         a strip of quads along the line, its band's u across and v along the line
//
//   tmxglscene decals = CreateDecalMeshes(state.airport, 10.0, state.decals, state.decal_lines,
//                                         state.decal_meshes, resource_scene);
//
// Vertices (DecalVertexFormat): position, normal (0, 0, 1), texture coordinates (slot 4), detail
// coordinates (slot 5), and in the masked format a third pair (slot 6): mask coordinates in slot 4 and the
// colour's in slot 6. Problems are logged on "airport_tap_create_decals" and the decal or line is left out:
// every call returns its scene. Points are local metres about the reference point; one airport's lists on
// one thread (the resource scene is only read).

#include <cstdint>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmlist.h"
#include "generation/tmairport_pd_convert_state.h"
#include "generation/tmairport_pd_decal.h"
#include "xgl/tmxglmesh.h"
#include "xgl/tmxglscene.h"

// Drawing priorities run from 0 to this value less one.
inline constexpr int32_t kTmDecalPriorityCount = 20;
// Points of a decal line closer than this (metres) to the point kept before them are left out.
inline constexpr double kTmDecalLineMinStep = 1e-3;

// The decal vertex format: plain (40 bytes, mask 0x33) words 0x30500, 0xc030501, 0x18020504, 0x20020505;
// masked (48 bytes, mask 0x73) those and 0x28020506.
tmxglvertex_format DecalVertexFormat(bool masked);

// One mesh input of a decal or decal line with the priority it is drawn at.
struct tmairport_pd_decal_mesh_input {
    tmxglmesh_data input;
    int32 priority = 0;
};

// The mesh inputs of CreateDecalMeshes before they are grouped, in the order they are made: the decals in
// list order (a premodelled decal gives one input per patch of its mesh), then the decal lines. Appends to
// decal_meshes and logs as CreateDecalMeshes does (apart from the priorities, which are not looked at).
tmlist<tmairport_pd_decal_mesh_input> MakeDecalMeshInputs(const tm_airport_pd& airport, double cell_size,
                                                          const tmlist<tmairport_pd_decal>& decals,
                                                          const tmlist<tmairport_pd_decal_line>& decal_lines,
                                                          tmlist<tmmesh2d>& decal_meshes,
                                                          const tmxglscene& resource_scene);

// The decal part of the airport scene (a fresh scene): the inputs of MakeDecalMeshInputs, those of each
// priority 0..19 in order of making, as one geometry "decals__priority<P>" (AddGeometry, optimised). Only
// the airport's ICAO code is read, for a log line. cell_size: metres, the grid cell of four-sided flat
// decals. Every 2-D mesh made of a flat decal or a decal line is appended to decal_meshes. resource_scene:
// the premodelled meshes, looked up by exact geometry name. Logged (the decal or line is then left out,
// unless said otherwise):
//   "(failed to locate premodelled mesh '%s')"   a mesh name without a geometry with patches (once per name
//                                                and call)
//   "(premodelled mesh '%s' has no detail scale, 1 used)"   a premodelled patch whose first two vertices
//                                                have no distinct detail coordinates (once per name and
//                                                call; the decal is still made)
//   "(failed to triangulate decal info)"         a flat decal of fewer than 3 points or that does not mesh
//   "airport '%s':  bad decal lines"             a line of fewer than two points at least 1 mm apart, with a
//                                                point that is not finite, or whose width is not positive
//   "(%u decal meshes of priority %d left out: priorities run from 0 to 19)"   (information) once per
//                                                priority outside 0..19
tmxglscene CreateDecalMeshes(const tm_airport_pd& airport, double cell_size,
                             const tmlist<tmairport_pd_decal>& decals,
                             const tmlist<tmairport_pd_decal_line>& decal_lines,
                             tmlist<tmmesh2d>& decal_meshes, const tmxglscene& resource_scene);
