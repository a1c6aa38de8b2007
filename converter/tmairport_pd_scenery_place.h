#pragma once
// The scenery place of an exported airport (".tsc"): where it lies, its runways, helipads, parking
// positions and animated objects, built from the placement record and the conversion state. The file
// export (tmairport_pd_export_files.h) then appends the scenery objects, sets the autoheight, the geometry
// name and the cultivation reference, converts the place to degrees and saves it.
//
//   tmsimulator_scenery_place place = BuildSceneryPlace(state, scene.name, on_ground, use_height_offset);
//   AddSceneryObject(place, object);
//   place.ToDegrees();
//
// Units: the place is built in radians (positions, runway ends); helipad and parking headings are stored
// in degrees, as the place keeps them in files too. Pure functions of their arguments.

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tmsimulator_scenery_place.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "generation/tmairport_pd_convert_state.h"

// Appends a copy of the object to the place's objects.
void AddSceneryObject(tmsimulator_scenery_place& place, const tmsimulator_scenery_object& object);

// Appends a helipad with these values (the name widened to 16 bits) and returns it. position lon/lat,
// radius and height metres, heading as stored (the export passes degrees).
tmsimulator_helipad& AddHelipad(tmlist<tmsimulator_helipad>& helipads, const tmstring8& name,
                                const tmstring8& type_name, const vector2_float64& position, float64 radius,
                                float64 heading, float64 height);
// Appends a parking position with these values (the name widened to 16 bits) and returns it.
tmsimulator_parking_position& AddParkingPosition(tmlist<tmsimulator_parking_position>& positions,
                                                 const vector2_float64& position, float64 heading,
                                                 float64 size, const tmstring8& name, const tmstring8& tags);

// The runway of a placement runway pair (thresholds in radians): each end's endpoint lies its xtension
// (metres) beyond its threshold, along the straight line through the two thresholds' earth-centred points
// at height 0, or along (0, 0, 1) when the thresholds coincide (within 2.220446049250313e-16 m); endpoints
// are brought back to longitude and latitude (longitudes in (-pi, pi]). Thresholds, names, approach
// lights, PAPI and REIL of both ends and the pair's width are taken as given.
tmsimulator_runway SceneryRunwayOf(const tm_airport_pd_rwy_pair& pair);

// The place of the state's airport in radians: coordinate system "flat", names, the reference point as
// position, ICAO, country, elevation, tower position; one cultivation file named after the scene when
// scene_name is not empty, in the stored form of names (tmstring8::InitStoredName, a unit per byte)
// (auto_height = auto_height_on_ground, use_height_offset as given); one runway per
// runway pair, one helipad per helipad (heading in degrees), one parking position per parking position
// (heading in degrees, size = radius, tags = type) and one animated object per animated object (autoheight
// unless its autoheight_override is 0).
tmsimulator_scenery_place BuildSceneryPlace(const tmairport_pd_convert_state& state,
                                            const tmstring16& scene_name, bool auto_height_on_ground,
                                            bool use_height_offset);
