#pragma once
// The airport base list: the simulator's index of all airports, one fixed-size entry per airport with its
// identity, elevation, a few carried classification numbers, its time zone and up to four runways reduced to
// their thresholds and a length. An entry owns no heap memory and may be copied bytewise; it is also the
// identity seed of a detailed airport record (tmworld_airport_detailed.h).
//
// Units after loading (files hold the same values, nothing is converted):
//   uid             packed position: two 24-bit coordinates in 1/256 web-mercator units (bits 40-63, 16-39)
//   elevation       metres
//   rwys threshold  web-mercator units (the 65536 x 65536 world grid of foundation/tmgeodesy.h)
//   rwys length     metres: the runway's length, or the radius of a helipad standing in for a runway
// Loading and saving: tmworld_airport_base_file.h; entries from other records: tmworld_airport_base_build.h.

#include <cstdint>
#include <span>
#include <type_traits>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmlist_fixed.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmstringt.h"
#include "reflection/tmtype_desc.h"

// One runway of a base entry (or a helipad standing in for one).
struct tmworld_airport_base_rwy {
    vector2_float64 threshold0;  // web-mercator units
    vector2_float64 threshold1;  // web-mercator units
    float32 length = 0;          // metres
    uint8 identifier0 = 0;       // carried; every builder leaves 0
    uint16 tags = 0;             // carried; every builder leaves 0

    // The three values; identifier0 and tags 0.
    static tmworld_airport_base_rwy InitWith(const vector2_float64& threshold0,
                                             const vector2_float64& threshold1, float32 length);
    static const tmtype_desc* GetTypeDesc();
};

// The runways of an entry: at most four, held inside the entry.
using tmworld_airport_base_rwys = tmlist_fixed<tmworld_airport_base_rwy, 4>;

// One airport of the base list. The fixed texts hold 6, 3, 32 and 2 characters (icao, iata, name, country)
// and 32 16-bit units (local_name); longer texts are cut when an entry is built.
struct tmworld_airport_base {
    static constexpr int8 kTimeZoneNotSet = -100;

    uint64 uid = 0;
    stringt8c<7> icao;
    stringt8c<4> iata;
    stringt8c<33> name;
    stringt16c local_name;
    stringt8c<3> country;
    float32 elevation = 0;   // metres
    uint64 tags = 0;         // carried unchanged
    uint32 priority = 0;     // carried unchanged
    uint16 connections = 0;  // carried unchanged
    int8 time_zone = kTimeZoneNotSet;
    tmworld_airport_base_rwys rwys;

    // From the fixed-size fields of a detailed airport: the texts are copied with their length bytes,
    // local_name stays empty, and of the runways the first four are taken in order.
    static tmworld_airport_base InitWith(uint64 uid, const stringt8c<7>& icao, const stringt8c<4>& iata,
                                         const stringt8c<33>& name, const stringt8c<3>& country,
                                         float32 elevation, uint64 tags, uint32 priority, uint16 connections,
                                         int8 time_zone, std::span<const tmworld_airport_base_rwy> runways);
    // From engine strings, each cut to its field (6, 3, 32 and 2 characters); the 16-bit name is narrowed
    // with '?' for every unit above 255; local_name stays empty; the first four runways are copied.
    static tmworld_airport_base InitWithStrings(uint64 uid, const tmstring8& icao, const tmstring8& iata,
                                                const tmstring16& name, const tmstring8& country,
                                                float32 elevation, uint64 tags, uint32 priority,
                                                uint16 connections, int8 time_zone,
                                                std::span<const tmworld_airport_base_rwy> runways);
    // Like InitWithStrings, with local_name keeping the first 32 units of local_name unchanged, and tags,
    // priority and connections 0.
    static tmworld_airport_base InitWithLocalName(uint64 uid, const tmstring8& icao, const tmstring8& iata,
                                                  const tmstring16& name, const tmstring16& local_name,
                                                  const tmstring8& country, float32 elevation, int8 time_zone,
                                                  std::span<const tmworld_airport_base_rwy> runways);

    static const tmtype_desc* GetTypeDesc();
};

static_assert(std::is_trivially_copyable_v<tmworld_airport_base>, "base entries are copied bytewise");

// The root record of a base list file.
struct tmworld_airport_base_list {
    tmlist<tmworld_airport_base> airports;

    static const tmtype_desc* GetTypeDesc();
};
