#pragma once
// Base list entries built from the records that describe an airport in more detail.

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tmsimulator_scenery_place.h"
#include "foundation/tmfilename.h"
#include "worlddb/tmworld_airport_base.h"
#include "worlddb/tmworld_airport_detailed.h"

// The base runways of a finished detailed airport (FinishAirportDetailed has set the derived lengths): one
// per runway pair in order (the two thresholds, the pair's length as float32), then, while fewer than four
// exist, one per helipad (its position twice, its radius as the length). At most four. A pair or helipad
// whose length or radius a 32-bit float cannot hold is left out with an error line naming the airport.
tmworld_airport_base_rwys CollectBaseRunways(const tmworld_airport_detailed& record);

// The base entry of a finished detailed airport: its identity and time zone, priority and connections 0,
// and CollectBaseRunways; an elevation that is not finite becomes 0 with an error line. An airport with
// neither runway pairs nor helipads has no entry: false and an error line naming it by name, icao and
// file (the file the record was read from, or empty); entry is then left unchanged.
bool MakeBaseListEntry(const tmworld_airport_detailed& record, const tmfilename& file,
                       tmworld_airport_base& entry);

// The seed entry of an airport placement record's detailed airport: its codes, name (cut to 32 characters,
// units above 255 as '?'), country and elevation; uid, tags, priority, connections and time zone 0, no
// runways.
tmworld_airport_base MakeBaseEntryFromPlacement(const tm_airport_pd& airport);

// The country code of a scenery place for a base entry: folded to lower case (ASCII), "usa", "germany" and
// "nepal" become "us", "de" and "np"; anything else stays (the entry keeps its first two characters).
tmstring8 SceneryCountryCode(const tmstring8& country);

// The entry of a scenery place whose angles and lon/lat members hold radians (after ToRadians): its icao,
// short name as name (units above 255 as '?') and as local_name, country (SceneryCountryCode) and height;
// uid, time zone, tags, priority and connections 0, no IATA code. Runways: one per runway of the place in
// order (web-mercator thresholds, length the metres between the thresholds on the ellipsoid), then, while
// fewer than four exist, one per helipad (its position twice, its radius as the length).
tmworld_airport_base MakeBaseEntryFromScenery(const tmsimulator_scenery_place& place);
