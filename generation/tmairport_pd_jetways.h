#pragma once
// Jetways and jetway extensions. A jetway becomes a chain of placed parts: virtual geometries naming the
// simulator's premodelled jetway parts (base, rotating head, telescopic tunnel, stairs, wheel leg, exit
// cabin), each placed by the jetway's angles, length and heights; nothing is modelled or loaded for them.
// A jetway extension becomes a modelled walkway tube of 2.5 m by 3 m between two mounting points.
//
//   tmxglscene jetways, extensions;
//   CreateJetways(jetways, airport_name, state.airport.jetways, state.reference_point);
//   CreateJetwayExtensions(extensions, airport_name, state.airport.jetway_extensions,
//                          state.reference_point);
//
// TAP jetway records hold degrees (they are not converted on loading): positions (longitude, latitude),
// compass headings, and the extension, pitch and exit angles. Everything here works in the local frame
// (metres east, north, up; tmlocal_coordinates.h) with angles in radians counterclockwise from east.
// Transforms are chains (tmmatrix_chain.h). A jetway or extension with a number that is not finite, a
// jetway whose part placements are not all finite, and an extension whose ends coincide or whose tube
// holds a value that is not finite are left out with an error line; the others stay. Log lines go to
// "tap_create_jetways". One airport on one thread; the texture cache is shared (every extension makes a
// texture of its own).

#include <cstdint>

#include "airportdata/tm_airport_pd.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "xgl/tmxglscene.h"

// A compass heading (degrees clockwise from north) as a counterclockwise angle from east, pi/2 - h pi/180
// brought into [0, 2 pi] by whole turns (radians).
double HeadingToAngle(double heading_degrees);

// Adds the parts of one jetway to out (AddVirtualGeometry, empty tags), mounted at position (local metres)
// and facing alpha; extension direction, pitch and exit direction in radians, extension amount and
// mounting elevation in metres. The tunnel is amount + 13 m long; the stairs and their floor go below
// 6.08 m of elevation, the long wheel leg above 7.16 m; without mounting support the base and its
// support are left out. False, with nothing added, when a part's placement is not finite.
bool BuildJetway(tmxglscene& out, const vector2_float64& position, double alpha, double extension_direction,
                 double pitch, double extension_amount, double exit_direction, bool docked,
                 double mounting_elevation, bool mounting_support);

// Places every jetway of the list into a fresh scene that replaces out and returns out. airport_name
// names the airport in error lines; reference is the local frame's origin (longitude, latitude in
// radians).
tmxglscene& CreateJetways(tmxglscene& out, const tmstring16& airport_name,
                          const tmlist<tm_airport_pd_jetway>& jetways, const vector2_float64& reference);

// One end of a walkway tube: mounting point (local metres), the angle it faces (radians counterclockwise
// from east) and its mounting elevation (metres).
struct tmairport_pd_walkway_end {
    vector2_float64 position;
    double angle = 0;
    double elevation = 0;
};

enum class tmairport_pd_walkway_result {
    kBuilt,
    kTurnedAway,    // an end faces more than the limit away from the walkway: nothing, by design
    kEndsCoincide,  // the ends' mounting points are less than 0.01 m apart: nothing, an error
    kNotFinite,     // the tube would hold a value that is not finite: nothing, an error
};

// Models the tube of one extension from start to end into a scene merged into out: a mesh "name" in the
// geometry "jw_extension_01" (layered vertices, texture layer 21, material "jw_extension_01_mat", a
// texture of its own). The end frame faces back along the walkway (turned by pi); when the walkway
// direction's dot product with either frame's x axis is below limit (the sine of the largest turn off
// 90 degrees allowed) nothing is built.
tmairport_pd_walkway_result BuildJetwayExtension(tmxglscene& out, const tmstring8& name,
                                                 const tmairport_pd_walkway_end& start,
                                                 const tmairport_pd_walkway_end& end, double limit);

// Models every extension of the list into a fresh scene that replaces out and returns out; the mesh of
// extension i is "jw_extension_01_" + i (at least two digits).
tmxglscene& CreateJetwayExtensions(tmxglscene& out, const tmstring16& airport_name,
                                   const tmlist<tm_airport_pd_jetway_extension>& extensions,
                                   const vector2_float64& reference);
