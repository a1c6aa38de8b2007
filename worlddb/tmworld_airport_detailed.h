#pragma once
// The detailed airport record, root of a ".wad" file: one airport's identity (the fields of a base entry),
// reference point, tower, runway pairs with both ends, helipads, glider winches and aerotows, parking
// positions and areas.
//
// Units, in memory and in files alike (nothing is converted when loading):
//   every position and point (position, tower_position, endpoint, threshold, ReferencePoint, Points,
//   waypoints, winch)   web-mercator units, x and y in [0, 65536) (foundation/tmgeodesy.h)
//   tower_ecef          earth-centred metres
//   elevation, width, radius, height, spacing, derived_length, threshold_distance   metres
//   direction, derived_heading   radians, counterclockwise from local east
// The derived runway values and tower_ecef are not stored in files; FinishAirportDetailed
// (tmworld_airport_detailed_finish.h) computes them when a file is loaded.

#include <cstdint>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmarray.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmstringt.h"
#include "reflection/tmtype_desc.h"
#include "worlddb/tmworld_airport_base.h"
#include "worlddb/tmworld_reference_types.h"

// One runway end.
struct tmworld_airport_detailed_rwy {
    vector2_float64 endpoint;   // end of the paved runway at this end, web-mercator units
    vector2_float64 threshold;  // web-mercator units
    string8u identifier;        // runway designator of this end
    string8u appltsys;          // approach lighting system code, carried
    float64 elevation = 0;      // metres
    bool approach = true;       // usable for approaches; a file that omits it gives a usable end
    bool takeoff = true;        // usable for take-offs
    // Derived after loading, not stored:
    float64 derived_heading = 0;  // radians in (-pi, pi], from this threshold towards the other one
    float64 derived_length = 0;   // metres between the two thresholds
    // Metres from this end's endpoint to its threshold (the displaced part of the runway). Not the
    // generator's runway-layout threshold_distance, which is the distance between the two thresholds.
    float64 threshold_distance = 0;

    static const tmtype_desc* GetTypeDesc();
};

// A runway: end 0 and end 1.
struct tmworld_airport_detailed_rwy_pair {
    tmarray<tmworld_airport_detailed_rwy, 2> runway_pair;
    float64 width = 0;  // metres

    static const tmtype_desc* GetTypeDesc();
};

struct tmworld_airport_detailed_helipad {
    vector2_float64 position;  // web-mercator units
    float64 radius = 0;        // metres
    float64 direction = 0;     // radians
    float64 height = 0;        // metres
    string8 name;
    string8u type_name;

    static tmworld_airport_detailed_helipad InitWith(const tmstring16& name, const tmstring8& type_name,
                                                     const vector2_float64& position, float64 radius,
                                                     float64 direction, float64 height);
    static const tmtype_desc* GetTypeDesc();
};

struct tmworld_airport_detailed_parking_position {
    vector2_float64 position;  // web-mercator units
    float64 direction = 0;     // radians
    float64 size = 40.0;       // carried; 40 when a file leaves it out
    string8 name;
    string8u tags;  // carried

    static tmworld_airport_detailed_parking_position InitWith(const vector2_float64& position,
                                                              float64 direction, float64 size,
                                                              const tmstring16& name, const tmstring8& tags);
    static const tmtype_desc* GetTypeDesc();
};

struct tmworld_airport_detailed_glider_winch {
    string8 name;
    vector2_float64 position;  // launch point, web-mercator units
    vector2_float64 winch;     // the winch, web-mercator units
    float64 spacing = 0;

    static tmworld_airport_detailed_glider_winch InitWith(const tmstring16& name,
                                                          const vector2_float64& position,
                                                          const vector2_float64& winch, float64 spacing);
    static const tmtype_desc* GetTypeDesc();
};

struct tmworld_airport_detailed_glider_aerotow {
    string8 name;
    vector2_float64 position;           // web-mercator units
    float64 direction = 0;              // radians
    tmlist<vector2_float64> waypoints;  // web-mercator units

    static tmworld_airport_detailed_glider_aerotow InitWith(const tmstring16& name,
                                                            const vector2_float64& position,
                                                            float64 direction,
                                                            const tmlist<vector2_float64>& waypoints);
    static const tmtype_desc* GetTypeDesc();
};

// A polygon area carried by files; nothing in the converter fills it.
struct tmworld_airport_detailed_area {
    string8u Identifier;
    string8u Tags;
    vector2_float64 ReferencePoint;  // web-mercator units
    tmlist<vector2_float32> Points;  // web-mercator units
    tmlist<uint32> Indices;          // into Points, as stored: check against its count before use

    static const tmtype_desc* GetTypeDesc();
};

struct tmworld_airport_detailed {
    uint64 uid = 0;  // packed position (tmworld_airport_base.h); 0 for records built by the converter
    stringt8c<7> icao;
    stringt8c<4> iata;
    stringt8c<33> name;
    stringt8c<3> country;
    float32 elevation = 0;   // metres
    uint64 tags = 0;         // carried
    uint32 priority = 0;     // carried
    uint16 connections = 0;  // carried
    int8 time_zone = tmworld_airport_base::kTimeZoneNotSet;
    vector2_float64 position;        // airport reference point, web-mercator units
    vector2_float64 tower_position;  // web-mercator units
    vector3_float64 tower_ecef;      // derived, earth-centred metres; not stored
    tmlist<tmworld_airport_detailed_rwy_pair> runway_pairs;
    tmlist<tmworld_airport_detailed_helipad> helipads;
    tmlist<tmworld_airport_detailed_glider_winch> glider_winches;
    tmlist<tmworld_airport_detailed_glider_aerotow> glider_aerotows;
    tmlist<tmworld_airport_detailed_parking_position> parking_positions;
    tmlist<tmworld_airport_detailed_area> areas;  // stored as "__Areas"
    // Standard atmosphere at the airport, not stored and read by nothing yet.
    float64 temperature = 290.0;  // kelvin
    float64 pressure = 101325.0;  // pascal

    // A record with the base entry's identity (texts with their length bytes, elevation, tags, priority,
    // connections, time zone) and its position decoded from the uid (DecodePackedCoordinate); local_name
    // and runways are not taken.
    static tmworld_airport_detailed InitFromBase(const tmworld_airport_base& base);
    // The reference point at the airport elevation as an earth-centred point, metres.
    vector3_float64 GetReferencePointEcef() const;
    // Stores the tower (web-mercator units); tower_ecef is left as it is.
    void SetTowerPosition(const vector2_float64& point) { tower_position = point; }

    static const tmtype_desc* GetTypeDesc();
};

// A hold line and a taxiway: registered so that files holding them load and save; no record of this
// system holds them.
struct tmworld_airport_detailed_holdline {
    string8 name;
    tmline2d line;  // web-mercator units

    static const tmtype_desc* GetTypeDesc();
};
struct tmworld_airport_detailed_taxiway {
    tmlist<tmline2d> lines;              // web-mercator units
    tmlist<tmspline_list> splines_list;  // web-mercator units

    static const tmtype_desc* GetTypeDesc();
};

// A list of detailed airports as one file.
struct tmworld_airports {
    tmlist<tmworld_airport_detailed> airports;

    static const tmtype_desc* GetTypeDesc();
};
