#pragma once
// Completing an airport's placement record from the two optional files beside it, before it is converted:
//
//   addendum     "<stem>_addendum.tap", a second placement file whose object lists (glider launches,
//                taxiway signs, helipads, parking positions, xrefs, plants, jetways, custom models) are
//                appended, and whose tower, when it has one, replaces the airport's
//   scene file   "<stem>.tsc", a scenery place whose objects replace the airport's custom models and whose
//                tower position replaces the airport's
//
//   MergeAddendum(state.airport, addendum);                        // both loaded with conversion on
//   UpdateFromSceneFile(state.airport, place, airport_name, tsc);  // place as loaded (degrees)
//
// Positions of a converted placement record are radians; a scenery place holds degrees. Names taken from a
// scene file stay data: whoever loads a model by such a name joins it to a folder safely. One airport on
// one thread.

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tmsimulator_scenery_place.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"

// Copies of every source element appended to destination in source order (strings and nested lists
// copied); destination grows once when it must. An empty source changes nothing.
template <class T>
void AppendRecordList(tmlist<T>& destination, const tmlist<T>& source) {
    if (&destination == &source) {
        const tmlist<T> copy = source;
        destination.Append(copy);
        return;
    }
    destination.Append(source);
}

// An addendum tower whose position vector (longitude, latitude radians) is longer than this is taken over.
inline constexpr double kTmAddendumTowerMinLength = 0.1;

// Appends the addendum's glider winches, glider aerotows, taxiway signs, helipads, parking positions,
// xrefs, plants, jetways and custom models (in this order) to the airport's lists; when the addendum's
// tower position is longer than kTmAddendumTowerMinLength (radians), the airport takes it with both tower
// heights. Nothing else of the addendum is read.
void MergeAddendum(tm_airport_pd& airport, const tm_airport_pd& addendum);

// Replaces the airport's custom models by the scene's objects (position x and y, elevation 0, the
// object's coordinate system or else the scene's, geometry as name, type, no height override) and its
// tower position by the scene's, converted from degrees; the tower heights stay. Logs one information
// line on "application" naming the airport and the scene file.
void UpdateFromSceneFile(tm_airport_pd& airport, const tmsimulator_scenery_place& place,
                         const tmstring16& airport_name, const tmfilename& scene_path);
