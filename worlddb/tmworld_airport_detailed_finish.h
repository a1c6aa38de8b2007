#pragma once
// Completion of a loaded detailed airport: the values its file does not carry (runway lengths, threshold
// distances and headings, the tower as an earth-centred point) and a plausible tower when the stored one is
// missing or lies more than 10 km from the reference point.

#include "worlddb/tmworld_airport_detailed.h"

// Fills tower_ecef and every runway end's derived_length, threshold_distance and derived_heading, and
// replaces a missing (within 1 m of the earth's centre), implausible (over 10 km from the reference point)
// or non-finite tower: 50 m right of the first runway pair's centre line, seen from end 0 towards end 1,
// 10 m above the ellipsoid at the runway's midpoint; when no runway places it within 10 km, 30 m above the
// reference point. A runway whose thresholds coincide has no direction: heading 0 on both ends and a warning
// line. One thread per record.
void FinishAirportDetailed(tmworld_airport_detailed& record);
