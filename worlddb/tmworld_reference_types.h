#pragma once
// Further types of the world database vocabulary: line segments and cubic spline chains, waypoints, the
// aircraft database and the cultivation correction (the list of detailed airports is in
// tmworld_airport_detailed.h). They are registered so
// that property files holding them load and save; they carry no behaviour. The time-zone grid is in
// tmtime_zones.h.
//
// Units: line and spline points are in the units of whatever holds them (web-mercator units inside
// detailed airport records, local metres in the scenery generator's line smoothing). Aircraft values are
// stored as the database gives them and never read.

#include <array>
#include <cstdint>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmstringt.h"
#include "reflection/tmtype_desc.h"
#include "worlddb/tmterrain_cultivation.h"

// A line segment.
struct tmline2d {
    vector2_float64 p0;
    vector2_float64 p1;

    static const tmtype_desc* GetTypeDesc();
};

// One cubic segment given by its four control points.
struct tmspline_cubic2d {
    vector2_float64 p0;
    vector2_float64 p1;
    vector2_float64 p2;
    vector2_float64 p3;

    static const tmtype_desc* GetTypeDesc();
};

// A named chain of cubic segments. File order: name, closed, splines.
struct tmspline_list {
    bool closed = false;  // the chain is a ring
    tmlist<tmspline_cubic2d> splines;
    tmstring16 name;  // stored as 8-bit text

    static const tmtype_desc* GetTypeDesc();
};

struct tmworld_waypoint {
    uint64 Uid = 0;
    stringt8c<8> Identifier;  // at most 7 characters
    uint32 Info = 0;

    static const tmtype_desc* GetTypeDesc();
};

struct tmworld_waypoint_list {
    tmlist<tmworld_waypoint> waypoints;

    static const tmtype_desc* GetTypeDesc();
};

// One aircraft type. File order as declared, from ICAO on.
struct tmworld_aircraft {
    // Bit masks 0, 2, 4, ..., 2^23 (word k holds 2^k, word 0 holds 0): part of the record's layout but
    // not stored in files; nothing reads them.
    std::array<uint32, 24> flag_words = MakeFlagWords();
    stringt8c<5> ICAO;  // 4 characters
    stringt8c<4> IATA;  // 3 characters
    tmstring16 FullName;
    tmstring16 Name;
    tmstring16 Category;
    tmstring16 WingConfiguration;
    tmstring16 EngineType;
    tmstring16 EngineName;
    uint32 EngineCount = 0;
    float64 EnginePerformance = 0;
    uint32 Passengers = 0;
    uint32 Crew = 0;
    float64 Range = 0;
    float64 CruiseSpeed = 0;
    float64 EmptyMass = 0;
    float64 MaximumFuelMass = 0;
    float64 MaximumPayloadMass = 0;
    float64 MaximumTakeoffMass = 0;
    float64 MaximumAirspeed = 0;
    float64 MaximumMachNumber = 0;
    float64 MaximumAltitude = 0;
    float64 Length = 0;
    float64 WingSpan = 0;
    float64 WingArea = 0;
    float64 ApproachSpeed = 0;
    float64 TakeoffDistance = 0;
    float64 LandingDistance = 0;
    uint32 Importance = 0;

    static constexpr std::array<uint32, 24> MakeFlagWords() {
        std::array<uint32, 24> words{};
        for (uint32 k = 1; k < 24; ++k) words[k] = uint32{1} << k;
        return words;
    }

    static const tmtype_desc* GetTypeDesc();
};

struct tmworld_aircraft_database {
    tmlist<tmworld_aircraft> Database;

    static const tmtype_desc* GetTypeDesc();
};

// A correction of a cultivation: exclusion circles (three reals each) and a cultivation, with its
// defaults ("lonlat"). Stored only; no conversion step applies a correction.
struct cultivation_correction {
    bool replace_all = false;
    tmlist<vector3_float64> exclusion_circles;
    ::cultivation cultivation;

    static const tmtype_desc* GetTypeDesc();
};
