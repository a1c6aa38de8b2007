#pragma once
// The ground geometry: every triangle of the ground mesh goes to the first runway (by surface type, highest
// first) or else the first paved area (by the level of its ground outline, GroundShapeLevelOfTarmac,
// highest first) whose outline holds its test point, or to the outside ground; it gets texture coordinates
// and the material of its owner. Ground material names follow a small grammar read by
// ParseGroundMaterialName:
//
//   "hole", "flatten"                       special areas (outside ground; "flatten" with weight 0)
//   "grass00", "grass01"                    texture name + "_color"
//   <name>__type<type>__variation<n>...     texture <name>_color, the preset colour of variation n
//   <name>__type<type>[__brightness<l>]...  texture <name>_color, the colour of the type at the level l
//                                           (or at the area's own brightness without a level)
//
// and anything else is invalid: it is logged and its raw name used as the texture name.
//
//   tmxglscene ground = CreateGroundGeometry(state.ground_mesh, state.tarmac_polygons,
//                                            state.runway_layouts);   // one geometry "ground"
//
// Ground vertices (GroundVertexFormat, 44 bytes): position (slot 0), normal (slot 1), texture coordinates
// (slot 4), second coordinates (slot 5) and the outside weight (slot 3). Points are local metres. Pure
// functions apart from the log lines; any thread.

#include <cstdint>
#include <string_view>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "generation/tmairport_pd_convert_state.h"
#include "generation/tmairport_pd_problems.h"
#include "generation/tmairport_pd_runway_layout.h"
#include "reflection/tmprimitives.h"
#include "xgl/tmxglmesh.h"
#include "xgl/tmxglscene.h"

// What ParseGroundMaterialName reads from a material name.
struct tmairport_pd_ground_material {
    bool valid = false;      // false: an invalid name (logged); texture_name is then empty
    tmstring8 texture_name;  // ends in "_color", or empty for "hole" and "flatten"
    vector4_float32 color = {1, 1, 1, 1};
};

// Reads a ground material name (see above); brightness (0 dark, 1 bright) gives the colour when the name
// has no level. A name without "__type" (case matters) and other than the four special ones logs "(invalid
// material name -> '%s')" on "airport_tap_create_ground" and is not valid. In the variation form the
// variation number is made of the decimal digits that lead the (at most) two characters after
// "__variation" (none: 0, the default preset); the level is the text after "__brightness" when it is made of
// digits and ( ) + - . only, read as an integer and held to the int32 range. A colour that a brightness far
// outside 0..1 would make infinite is white. place: the entry the name is the material of, which the line
// names in the batch summary (tmairport_pd_problems.h).
tmairport_pd_ground_material ParseGroundMaterialName(std::string_view material, double brightness,
                                                     const tmairport_pd_line_place& place = {});

// The ground vertex format: words 0x30500, 0xc030501, 0x18020504, 0x20020505, 0x28010503 with the header
// they give (44 bytes, mask 0x3b).
tmxglvertex_format GroundVertexFormat();

// Even-odd: a point is inside when a ray from it towards +x crosses the ring's edges an odd number of times
// (the ring closes from its last point to its first). An empty ring holds nothing.
bool RingHoldsPoint(const tmlist<vector2_float64>& ring, const vector2_float64& q);

// Rings asked in order for the first that holds a point. A ring's bounding box turns most points away
// before the edges are walked; the answers are those of RingHoldsPoint. The rings are borrowed: they must
// outlive the index and stay unchanged.
class tmairport_pd_ring_index {
public:
    void Add(const tmlist<vector2_float64>& ring);
    // Index (in order of Add) of the first ring that holds q; -1 when none does.
    int64_t FirstHolding(const vector2_float64& q) const;
    uint64_t Count() const { return rings_.Count(); }

private:
    struct entry {
        const tmlist<vector2_float64>* ring = nullptr;
        bool bounded = false;  // the box may be used (the ring's coordinates are finite)
        double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    };
    tmlist<entry> rings_;
};

// The ground triangle's test point (p0 + p1) / 4 + p2 / 2, inside every triangle that has an inside.
vector2_float64 GroundTestPoint(const vector2_float64& p0, const vector2_float64& p1,
                                const vector2_float64& p2);

// The mesh inputs of the ground, each triangle with three vertices of its own in the input of its owner
// (see above): the input "ground_outside" always, then one input per runway and per paved area that
// received a triangle, runways first, each group in its sorted order; every input to be optimised. The
// arguments are only read; the runway layouts must have a positive width (as BuildRunwayLayout makes them).
tmlist<tmxglmesh_data> MakeGroundMeshInputs(const tmmesh2d& ground_mesh,
                                            const tmlist<tmairport_pd_tarmac_polygon>& tarmac_polygons,
                                            const tmlist<tmairport_pd_runway_layout>& runway_layouts);

// A fresh scene with the one geometry "ground" made of MakeGroundMeshInputs (AddGeometry). An empty mesh
// gives no geometry (AddGeometry then logs that it failed).
tmxglscene CreateGroundGeometry(const tmmesh2d& ground_mesh,
                                const tmlist<tmairport_pd_tarmac_polygon>& tarmac_polygons,
                                const tmlist<tmairport_pd_runway_layout>& runway_layouts);
