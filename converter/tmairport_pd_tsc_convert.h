#pragma once
// A scene folder as an airport placement: the scenery place of a ".tsc" file, together with the ".tgi"
// models of its folder, becomes a TAP airport record, the list of ".tgi" files that become the airport's
// custom models, and the detailed airport record (".wad") of the scene.
//
//   tmairport_pd_tsc_result result;
//   ConvertTSC(result, scene_folder, stem, place, kTscDeprecatedModelNames, force_ground);
//   SaveAirportPd(result.airport, ...);   // then every result.geometries[i] under its name
//
// Units: the place arrives in radians (tmsimulator_scenery_place::ToRadians); the TAP airport holds
// degrees. Every failure is logged on "application" and skipped; the conversion always yields a result.
// Reads of the scene folder resolve names without regard to case (tmsysfile::ResolveNoCase). Threads: each
// call works on its own records; shared are the log and the texture cache, under their own locks.

#include <array>
#include <span>
#include <string_view>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tmsimulator_scenery_place.h"
#include "foundation/tmfilename.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "worlddb/tmworld_airport_detailed.h"
#include "xgl/tmxglscene_impexp.h"

// The marker models that scenes must no longer use, in lower case: a virtual geometry of this name is dropped
// with a warning, here and in the custom models' placement (IsDeprecatedModelName). Read-only for the life
// of the program; every thread may look names up.
inline constexpr std::array<std::string_view, 2> kTscDeprecatedModelNames = {"cateringtruck01part",
                                                                             "cateringtruck02part"};

// One ".tgi" file to write: the loaded model (moved in) and its file name inside the output folder.
struct tmairport_pd_tsc_geometry {
    tmxglscene_impexp scene;
    tmstring16 name;
};

// What a scene becomes.
struct tmairport_pd_tsc_result {
    tm_airport_pd airport;                         // degrees
    tmlist<tmairport_pd_tsc_geometry> geometries;  // in the order they were added
    tmworld_airport_detailed detailed;             // web-mercator units, radians
};

// The coordinate frame of one scene: scene points are offsets from the position of the place's last
// object (scaled by the coordinate system's factors) and map to longitude/latitude through the converter.
struct tmairport_pd_tsc_frame {
    vector3_float64 reference;  // R: position of the last object, (0, 0, 0) without objects
    tmcoordinate_converter converter;
    vector3_float64 scale{1, 1, 1};  // (sx, sy, sz)
};

// The frame of a place (angles in radians): R and the converter and scale of its coordinate system at R.
tmairport_pd_tsc_frame MakeSceneFrame(const tmsimulator_scenery_place& place);

// The longitude and latitude in degrees of the scene point (x, y); the longitude lies in [-180, 180].
vector2_float64 SceneToLonLat(const tmairport_pd_tsc_frame& frame, float64 x, float64 y);

// Converts one scene (see above). scene_folder ends with "/"; stem is the scene file's name without
// extension (named in log lines); deprecated_names are exact lower-case names.
void ConvertTSC(tmairport_pd_tsc_result& result, const tmfilename& scene_folder, const tmstring16& stem,
                const tmsimulator_scenery_place& place, std::span<const std::string_view> deprecated_names,
                bool force_tap_ground_from_c4d);
