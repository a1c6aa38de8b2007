#pragma once
// The airport's buildings: terminals, piers, gates, complex hangars, parking buildings, hotels and
// warehouses are extruded from their TAP outlines into textured wall bands with a flat ear-clipped roof, a
// roof rim and, for terminals and piers, a parapet, plus their rooftop installations
// (tmairport_pd_rooftop.h); a rectangular hangar is placed as the best-fitting premodelled hangar of the
// catalogue (tmairport_pd_hangar_catalogue.h). Every building becomes one geometry of its own.
//
//   tmxglscene objects;
//   CreateTerminals(objects, airport_name, state.airport.buildings, state.reference_point, resources);
//
// Local metres, x east, y north, z up (tmlocal_coordinates.h); outlines counterclockwise after loading.
// Texture coordinates are unit-free: a wall band's u counts texture units along the wall (metres divided by
// the band's metres per unit), snapped per run to whole tiles. A building that cannot be built sensibly (a
// non-finite number, more than kTmBuildingMaxPoints outline points, two points in one place, a rectangular
// hangar of fewer than four points, vertices that are not finite) is left out with an error line; the
// others stay. Log lines go to "tap_create_terminals". One airport on one thread; the texture cache is
// shared.

#include <cstdint>
#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "xgl/tmxglscene.h"

// Building kinds, as ParseBuildingType gives them.
enum : int32_t {
    kTmBuildingTerminal = 0,
    kTmBuildingPier = 1,
    kTmBuildingGate = 2,
    kTmBuildingHangarRectangular = 3,
    kTmBuildingHangarComplex = 4,
    kTmBuildingParking = 5,
    kTmBuildingHotel = 6,
    kTmBuildingWarehouse = 7,
};

// Ear clipping takes time with the cube of the points in the worst case: longer outlines are refused.
inline constexpr uint64_t kTmBuildingMaxPoints = 4096;

struct tmairport_pd_building_kind {
    int32_t code = -1;  // kTmBuilding*
    bool recognised = false;
};

// The kind of a TAP building type text (exact, case-sensitive).
tmairport_pd_building_kind ParseBuildingType(std::string_view type);

// Which texture rows of the facade atlas the runs of a wall band take, in turn.
struct tmairport_pd_facade_rows {
    int32 kind = 0;
    uint32 group = 0;
    float64 floors = 0;
    int32 rows = 0;           // rows e of the upper bands
    int32 short_run_row = 2;  // the row of a run shorter than half a tile (bands other than the ground band)
    tmlist<int32> ground_rows;
    tmlist<int32> upper_rows;

    // Upper rows 0 .. rows - 1, the first dropped for terminals and piers under 4 floors and again under 2
    // (one always stays). Ground rows by kind: terminals and piers by group mod 3 (0, 1), (2, 3) or (4, 5),
    // a terminal adding 6; gates (4, 5); complex hangars and warehouses (2k, 2k + 1) with k the first draw
    // 0..2 of a generator seeded with 19 (the same for every building); others (8, 9).
    static tmairport_pd_facade_rows Init(int32_t kind, uint32_t group, double floors, int32_t rows,
                                         int32_t short_run_row);
};

// An outline with, per point, its smoothed outward normal and whether a wall band's run ends there.
struct tmairport_pd_wall_outline {
    tmlist<vector2_float64> points;  // local metres, counterclockwise
    tmlist<vector2_float64> normals;
    tmlist<uint8> flags;  // 1: sharp corner (or corner strip point)
};

// Per point of the outline (at least 3 points, no two consecutive ones equal): the smoothed outward normal
// (the normalised sum of the two edges' outward normals; the previous edge's alone where they cancel) and
// the sharp flag (the smoothed normal's dot product with the previous edge's normal below 0.95), into
// building. wall receives the same points, and with corner_strips, around each sharp corner a flagged point
// 0.5 m before and one 0.5 m after it on edges longer than metres_per_unit * tile / 2, carrying the corner's
// normal. longest_edge: the longest edge vector (from point i to i + 1; the first of equal lengths).
void AnalyseBuildingOutline(const tmlist<vector2_float64>& outline, tmairport_pd_wall_outline& building,
                            tmairport_pd_wall_outline& wall, bool corner_strips,
                            vector2_float64& longest_edge, double metres_per_unit, double tile);

// One textured band of wall between two heights.
struct tmairport_pd_wall_band {
    double metres_per_unit = 60;  // x: metres of wall per texture unit
    double bottom = 0;            // a, metres
    double top = 0;               // b, metres
    double v_offset = 0;          // c
    double tile = 0.125;          // d: runs are snapped to whole tiles of u
    int32_t rows = 4;             // e: facade rows of the texture
    int32_t layer = 0;            // texture layer
};

// Walks the outline once around from its first flagged point (point 0 when none is) and cuts it into runs
// ending at flagged points. Run r, L metres long, D = L / x units, spans R = round(D / d) * d units: u is
// scaled by R / D and shifted by (r mod 4) + (r mod floor(1/d)) * d, v by floor((r mod 16) / 4). Its row is
// rows[r mod count], or the previous run's when both are shorter than 2.1 tiles; a run shorter than half a
// tile takes the first ground row (ground rows) or the short-run row, is not shifted, and each of its edges
// spans u 0 .. D. Every edge becomes one quad from bottom to top, v from row / e + c upwards by (top -
// bottom) / x, with the edge's own outward normal at flagged points and the smoothed normal elsewhere.
// Layered vertices transformed by matrix; a quad with a vertex that is not finite is dropped whole.
void BuildWallBand(const tmairport_pd_wall_outline& outline, const tmairport_pd_wall_band& band,
                   const tmairport_pd_facade_rows& facade, bool use_ground_rows,
                   const matrix4_float64& matrix, tmlist<uint32>& indices, tmlist<float32>& floats);

// The flat rim of a roof at height top: every point moved inwards by inset along its mitre into
// inset_outline, every edge a quad between the outline and the inset edge, normal up, u along the outline
// at metres_per_unit, the inset corners taking the u of their projection onto the outer edge, v outer_v
// outside and inner_v inside.
void BuildRoofRim(const tmairport_pd_wall_outline& outline, double inset, double top, double metres_per_unit,
                  int32_t layer, double outer_v, double inner_v, const matrix4_float64& matrix,
                  tmlist<uint32>& indices, tmlist<float32>& floats, tmlist<vector2_float64>& inset_outline);

// Builds every building of the list into a fresh scene that replaces out and returns out. airport_name
// names the airport in log lines; reference is the local frame's origin (longitude, latitude in radians);
// resources holds the premodelled rooftop objects (read only).
tmxglscene& CreateTerminals(tmxglscene& out, const tmstring16& airport_name,
                            const tmlist<tm_airport_pd_building>& buildings, const vector2_float64& reference,
                            const tmxglscene& resources);
