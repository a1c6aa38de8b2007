#pragma once
// tmairport_pd_decal: one flat ground marking (a runway marking, a ground-text glyph) waiting to be meshed:
// its outline in local metres, the settings of its triangulation, its descriptor and where its texture lies
// on the ground. Decals live in the conversion state's decals list; the decal meshing turns them into
// meshes. A plain in-memory record that owns its outline and descriptor: copies are deep, moves take them
// over.
//
//   tmairport_pd_decal& decal = AppendFromDesc(state.decals, desc);
//   decal.SetPlacement(centre, direction, 20.0, 5.0);           // 20 m along direction, 5 m across
//   const vector2_float64 uv = decal.MapToUv(p, desc.uv_centre, desc.uv_size);
//
// BuildDecalGrid meshes a four-sided decal as a regular grid. Pure functions on their arguments; any thread.

#include <cstdint>
#include <string_view>

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"
#include "generation/tmairport_pd_decal_desc.h"
#include "reflection/tmprimitives.h"
#include "xgl/tmxglmesh.h"

struct tmairport_pd_decal {
    tmlist<vector2_float64> outline;  // local metres; empty as built
    vector2_float64 grid_direction;   // direction of the grid lines of the outline's triangulation
    // Grid spacing of that triangulation, metres; 0 until the producer of an outline of three or of five
    // and more points sets it.
    float64 grid_edge_length = 0;
    float64 min_angle = 0.1;            // handed to that triangulation
    tmairport_pd_decal_desc desc;       // a copy of the descriptor the decal was built from
    float64 uv_axes[4] = {1, 0, 0, 1};  // placement axes row by row: m00, m01, m10, m11
    vector2_float64 centre;             // placement centre, local metres
    float64 across_size = 0;            // size across the direction, metres
    float64 along_size = 0;             // size along the direction, metres, held negated
    // The placement entry the decal was made from, as the state's list holds it ("runway_pairs" 2,
    // "groundtexts" 0), for the lines that name it; an empty list for none.
    std::string_view source_list;
    int64 source_index = -1;

    // A decal showing desc (copied): no outline, grid direction (0, 0), minimum angle 0.1, identity axes,
    // centre (0, 0), sizes 0.
    static tmairport_pd_decal InitFromDesc(const tmairport_pd_decal_desc& desc);

    // Places the texture: centred on centre (local metres), its v running along the unit vector direction
    // over along metres and its u across it over across metres.
    void SetPlacement(const vector2_float64& centre, const vector2_float64& direction, double along,
                      double across);
    // Texture coordinates of the local point p for the texture rectangle of centre offset and size scale:
    // offset.x + scale.x * (across offset of p) / across_size, offset.y + scale.y * (along offset) / along
    // size, so that the placement centre maps to offset. A coordinate that cannot be computed (the decal has
    // no size that way, or p is not finite) is the offset's.
    vector2_float64 MapToUv(const vector2_float64& p, const vector2_float64& offset,
                            const vector2_float64& scale) const;
    // Appends to the outline the rectangle of length a along the unit vector d and width b centred on p,
    // with q = d turned a quarter left: p - a/2 d - b/2 q, p + a/2 d - b/2 q, p + a/2 d + b/2 q,
    // p - a/2 d + b/2 q (metres).
    void AppendRectangle(double a, double b, const vector2_float64& d, const vector2_float64& p);
};

// Appends a decal built from desc (InitFromDesc) and returns it.
tmairport_pd_decal& AppendFromDesc(tmlist<tmairport_pd_decal>& list, const tmairport_pd_decal_desc& desc);

// Grids with more points than this are not built.
inline constexpr double kTmDecalGridMaxPoints = 1000000;

// A grid over the parallelogram spanned by edge1 and edge2 from origin (local metres): |edge| / cell_size
// points (truncated, at least 2) along each edge, rows along edge1 stacked along edge2, two triangles a
// cell, cleaned of repeated points and collapsed triangles. An empty mesh when cell_size is not positive
// and finite, a vector is not finite, or the grid would hold more than kTmDecalGridMaxPoints points.
tmmesh2d BuildDecalGrid(const vector2_float64& origin, const vector2_float64& edge1,
                        const vector2_float64& edge2, double cell_size);
