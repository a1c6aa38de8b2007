#pragma once
// The two records that carry one airport through the generator, and the working records the stages hand
// each other through the state:
//
//   tmairport_pd_convert_state     the loaded placement record, the airport's random generator and
//                                  reference point, and every intermediate product of the stages
//   tmairport_pd_scene             the converted airport: ground, object and decal scenes, cultivation and
//                                  the detailed airport record; written by the export
//   tmairport_pd_decal_line        a painted band along a line (painted lines, ground-text outlines)
//   tmairport_pd_light_line        a line lights are placed along, with the running length at each point
//   tmairport_pd_tarmac_polygon    a smoothed paved area with its material and texture direction
//   tmairport_pd_object_placement  an object placed by the runway markings (an xref of the cultivation)
//
// None is reflected or stored. Each owns its lists and strings and is destroyed with them (the state also
// its random generator); copies are deep, moves take the contents over. Every point list of the state
// except the placement record holds local metres about reference_point (tmlocal_coordinates.h); angles
// are radians.
//
//   tmairport_pd_convert_state state;   // fresh: no random generator yet, smoothing distance 100 m
//   tmairport_pd_scene scene;
//   ConvertAirport(..., state, scene);  // fills both; they are destroyed with their scope
//
// A state and a scene serve one airport on one worker thread; they are never shared.

#include <cstdint>
#include <memory>
#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tm_airport_pd_problem.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmrandom.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "generation/tmairport_pd_decal.h"
#include "generation/tmairport_pd_decal_desc.h"
#include "generation/tmairport_pd_reference_point.h"
#include "generation/tmairport_pd_runway_layout.h"
#include "planar/tmtriangulation_shape.h"
#include "reflection/tm2file.h"
#include "reflection/tmprimitives.h"
#include "worlddb/tmterrain_cultivation.h"
#include "worlddb/tmworld_airport_detailed.h"
#include "xgl/tmxglmesh.h"
#include "xgl/tmxglscene.h"

// A painted band along a line.
struct tmairport_pd_decal_line {
    tmlist<vector2_float64> points;  // local metres, at least 2
    float64 width = 0;               // of the band, metres
    tmairport_pd_decal_desc style;   // material, texture band and priority
};

// Light-line kinds: which lights the cultivation fill places along the line.
inline constexpr int32_t kTmLightLineTaxiwayEdge = 0;
inline constexpr int32_t kTmLightLineCentre = 2;
inline constexpr int32_t kTmLightLineHoldLine = 3;

// A line lights are placed along.
struct tmairport_pd_light_line {
    tmlist<vector2_float64> points;  // local metres
    tmlist<float64> distances;       // running length at each point: 0 at the first, then edge by edge
    int32 kind = 0;                  // kTmLightLine*

    // A light line of a copy of the points and the kind, with its distances.
    static tmairport_pd_light_line Init(const tmlist<vector2_float64>& points, int32_t kind);
};

// A smoothed paved area.
struct tmairport_pd_tarmac_polygon {
    tmlist<vector2_float64> points;  // closed outline, local metres
    int32 surface_type = 0;          // SurfaceTypeFromName (tmsurface_type.h)
    tmstring8 material;              // the placement tarmac's material name
    float64 brightness = 0;
    vector4_float32 color;              // r, g, b, a
    vector2_float64 texture_direction;  // unit vector of the texture's u axis, local metres
    int32 level = 0;                    // drawing and triangulation priority
    int64 tarmac_index = -1;            // the tarmac it was made from, as the state's list holds it; -1: none
};

// An object placed by the runway markings.
struct tmairport_pd_object_placement {
    vector2_float64 position;  // longitude, latitude (radians)
    float64 height = 0;        // above ground, metres
    float64 heading = 0;       // radians, in the cultivation's convention (taken over unconverted)
    tmstring8 name;            // the object to place
};

// Where the entries of the converted airport's record lists stand in the files they come from: the index each
// has there, in the order of the state's list, and whether it is the placement file's or, merged in after
// the placement file's own (tmairport_pd_merge.h), the addendum's. Entries left out before the stages (a
// value that is not finite, out of reach) shift the lists' own indices, not these. A list without origins
// stands for the placement file's order.
struct tmairport_pd_entry_origins {
    // One record list of the placement record.
    struct list_origins {
        tmstring8 member;               // its member name: "tarmacs"
        tmlist<uint32> merged;          // each entry's index in the list as loaded and merged, ascending
        uint64 placement = UINT64_MAX;  // entries of the merged list that are the placement file's
    };
    tmlist<list_origins> lists;

    // Notes that the lists as they are now hold the placement file's entries: entries merged in later are
    // the addendum's. Without it, every entry is the placement file's.
    void MarkPlacementEntries(const tm_airport_pd& airport);
    // Every record list of the airport as long as it is, entry i at index i, keeping what
    // MarkPlacementEntries noted.
    void Reset(const tm_airport_pd& airport);
    // The origins of the list of the placement record's member (`tarmacs`, ...); null for other members.
    tmlist<uint32>* Of(std::string_view member);
    // The index in its file of entry `index` of the member's list, and whether that file is the addendum;
    // the index itself (of the placement file) where the list has no origins.
    uint64_t FileIndex(std::string_view member, uint64_t index, bool* addendum = nullptr) const;
    // The index in the state's list of the entry `file_index` of the member's list in the placement file or
    // the addendum; -1 when the list no longer holds it.
    int64_t StateIndex(std::string_view member, uint64_t file_index, bool addendum) const;

private:
    const list_origins* Find(std::string_view member) const;
};

// A reader's warning about the placement file or the addendum, held by the load (tm2file::held_warnings) so
// that the conversion tells it at its element, in file order with the airport's other problems, and, where a
// stage acts on the value it names, in that stage's one line (TakeLoadWarning, tmairport_pd_problems.h).
struct tmairport_pd_load_warning {
    // The file it is about: the placement file, the addendum, or another file of the airport (its scene
    // file), whose elements no stage names.
    enum class source : uint8_t { kPlacement, kAddendum, kOther };
    tm2file_warning warning;
    source from = source::kPlacement;
    tmfilename file;     // for another file
    bool taken = false;  // told in a stage's line
};

// The working state of one airport's conversion.
struct tmairport_pd_convert_state {
    tm_airport_pd airport;                // as loaded, merged with its addendum and scene file
    std::unique_ptr<tmrandom> random;     // seeded from the ICAO code; null until the conversion creates it
    vector2_float64 reference_point;      // longitude, latitude (radians) of the local frame's origin
    vector3_float64 reference_ecef;       // earth-centred position of reference_point at height 0, metres
    tmlist<vector2_float64> paved_hull;   // enlarged convex hull of the paved areas; empty when not built
    bool paved_hull_in_boundary = false;  // the paved hull took the first boundary polygon's place
    tmmesh2d ground_mesh;                 // the triangulated airport ground
    tmlist<tmtriangulation_shape> ground_shapes;  // the shapes handed to the ground triangulation
    tmlist<tmmesh2d> decal_meshes;                // 2-D meshes of the decals
    tmlist<tmairport_pd_runway_layout> runway_layouts;
    tmlist<tmairport_pd_decal> decals;  // marking and ground-text decals
    tmlist<tmairport_pd_decal_line> decal_lines;
    tmlist<tmairport_pd_light_line> light_lines;
    tmlist<tmairport_pd_tarmac_polygon> tarmac_polygons;
    tmlist<tmlist<vector2_float64>> boundary_polygons;  // smoothed boundaries (or the paved hull)
    tmlist<tmairport_pd_object_placement> object_placements;
    uint64 ground_shape_count = 0;            // shapes of the last ground triangulation
    uint64 ground_point_count = 0;            // outline points of those shapes
    float64 line_smoothing_distance = 100.0;  // longest edge of resampled polylines, metres
    tmstring8 load_failure;  // why the placement file did not load (ConvertAirport false), in words
    // The error lines that tell a failed load of the placement file or its addendum again (their messages,
    // as logged): those the property reader logged beneath the load and, for the placement file, those
    // logged after the loader's. The problem row of the loader's line stands for them.
    tmlist<tmstring8> load_failure_repeats;
    // The readers' warnings about the placement file and the addendum, not yet told (TellLoadWarnings).
    tmlist<tmairport_pd_load_warning> load_warnings;
    tmfilename tap_path;       // the placement file; empty for records converted from memory
    tmfilename addendum_path;  // the addendum merged into the airport; empty: none
    tmfilename detailed_path;  // the detailed airport file the scene's record was read from; empty: none
    tmairport_pd_entry_origins origins;  // where the record lists' entries stand in their files
    // What gives reference_point (ChooseReferencePoint): the entry the problems measuring from it name.
    tmairport_pd_reference_point reference;
    // The problems the stages told (tmairport_pd_problems.h), in the order they are shown
    // (ProblemComesBefore), once the conversion's problem scope has ended.
    tmlist<tm_airport_pd_problem> problems;
    // The places of lines of fixed text the stages and the loads logged (PlaceLoggedLine: kind "other", the
    // text the line's), sorted as the problems, for the rows of those lines in the batch summary.
    tmlist<tm_airport_pd_problem> placed_lines;
    // The lines that count the problems of a kind not logged one by one (their messages, as logged): no
    // problem row stands for them, the rows of the problems they count do.
    tmlist<tmstring8> problem_count_lines;
    // The members are declared so that they are destroyed in the reverse order: the stage products
    // first, the random generator and the placement record last.
};

// The converted airport.
struct tmairport_pd_scene {
    tmstring16 name;
    ::cultivation cultivation;            // lights, airport lights, plants and xrefs: the airport's ".toc"
    tmxglscene ground;                    // ground geometry
    tmxglscene objects;                   // taxi signs, buildings, jetways and jetway extensions
    tmxglscene decals;                    // decal geometry
    tmworld_airport_detailed detailed;    // the airport's ".wad"
    bool cultivation_in_degrees = false;  // the export has turned the cultivation's angles into degrees
};

// Appends points to a list of point lists, taking its storage over (points is left empty).
void AppendPointList(tmlist<tmlist<vector2_float64>>& lists, tmlist<vector2_float64>&& points);

// Appends a triangulation shape of these settings, taking the point list over (points is left empty).
tmtriangulation_shape& AppendTriangulationShape(tmlist<tmtriangulation_shape>& shapes, int32_t level,
                                                const vector2_float64& grid_origin, double edge_length,
                                                double min_angle, const vector2_float64& direction,
                                                tmlist<vector2_float64>&& points);
