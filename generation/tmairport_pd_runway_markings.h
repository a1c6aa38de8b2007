#pragma once
// Runway markings: the painted decals of every runway (threshold bars and stripes, designators, aiming
// points, touchdown zones, displaced-threshold arrows, side stripes, centre lines, skid marks) and, on grass
// runways, the edge-marker objects beside them. CreateRunwayMarkings appends decals with their outlines and
// placements; meshing them is the decal meshing's job, which also takes the marking descriptors
// (MakeMarkingDecal, MakeDigitDecal) and the nominal sizes of the premodelled marking meshes
// (DecalElementSize) from here.
//
//   CreateRunwayMarkings(state.reference_point, *state.random, state.runway_layouts, state.decals,
//                        state.object_placements);
//
// Points are local metres about the reference point (tmlocal_coordinates.h), angles radians. The skid marks
// draw from the airport's random generator, runway by runway, so the markings change every later draw of
// the conversion. One airport's lists on one thread; the descriptor functions are pure (any thread).

#include <cstdint>
#include <string_view>

#include "foundation/tmlist.h"
#include "foundation/tmrandom.h"
#include "foundation/tmvector.h"
#include "generation/tmairport_pd_convert_state.h"
#include "generation/tmairport_pd_decal.h"
#include "generation/tmairport_pd_decal_desc.h"
#include "generation/tmairport_pd_runway_layout.h"

// Marking kinds of MakeMarkingDecal.
enum tmairport_pd_marking_type : int32_t {
    kTmMarkingThresholdBar = 0,
    kTmMarkingThresholdStripe = 1,
    kTmMarkingLetterL = 2,
    kTmMarkingLetterR = 3,
    kTmMarkingLetterC = 4,
    kTmMarkingLetterH = 5,
    kTmMarkingLetterT = 6,
    kTmMarkingAimingPoint = 7,
    kTmMarkingTouchdownZone = 8,
    kTmMarkingArrowhead = 9,
    kTmMarkingArrowShaft = 10,
    kTmMarkingSideStripe = 11,
    kTmMarkingGrassThreshold = 12,
    kTmMarkingCentreStripe = 13,
    kTmMarkingGrassEdge = 14,  // also 15 and every value without a row of its own
    kTmMarkingSkidPaved = 16,
    kTmMarkingSkidGrass = 17,
};

// Displaced-threshold arrows drawn at most per runway end.
inline constexpr double kTmRunwayMaxArrows = 1000;
// Skid-mark cells at most across a runway.
inline constexpr double kTmRunwayMaxSkidColumns = 100;
// Centre-line stripes (or grass edge markers) at most per half of a runway.
inline constexpr double kTmRunwayMaxStripesPerHalf = 10000;

// The descriptor of a runway marking kind (a tmairport_pd_marking_type; other values are grass edge
// markers), with the contrast textures and meshes when contrast is set. Priority 3, skid marks 6.
tmairport_pd_decal_desc MakeMarkingDecal(int32_t type, bool contrast);

// The descriptor of one designator digit '0'..'9' (the premodelled mesh "rwy_identifier_decal_<digit>",
// with "_contrast" appended when contrast is set); not valid for any other character.
tmairport_pd_decal_desc_optional MakeDigitDecal(char digit, bool contrast);

// Nominal size in metres of a premodelled decal mesh, by its full name: x across the decal, y along it;
// (1, 1) for a name that is not a marking mesh.
vector2_float64 DecalElementSize(std::string_view mesh_name);

// Paints every runway layout, in list order: a paved runway (surface types 1 to 4) gets its markings, a
// grass runway (0) white threshold and edge markers with a "landrider00" object beside each, designators
// and grass skid marks; other surface types get nothing. reference_point is longitude, latitude (radians)
// of the local frame, for the objects' positions. The layouts' marking_cursors and marking_origins move
// as the markings are laid; decals and object_placements are appended to. Nothing fails.
void CreateRunwayMarkings(const vector2_float64& reference_point, tmrandom& random,
                          tmlist<tmairport_pd_runway_layout>& runway_layouts,
                          tmlist<tmairport_pd_decal>& decals,
                          tmlist<tmairport_pd_object_placement>& object_placements);
