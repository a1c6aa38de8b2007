/*
 * Turns three kinds of record into fixed-size base list entries: finished detailed airports,
 * airport placement records and scenery places. For a detailed airport, CollectBaseRunways offers
 * each runway pair and then each helipad to AddBaseRunway until the four-slot list refuses one.
 * MakeBaseListEntry then rejects a record left with no runway and replaces an elevation that is
 * not finite. Scenery places convert their lon/lat runways inline, and their country text goes
 * through SceneryCountryCode. Every error line goes to one log channel.
 */
#include "worlddb/tmworld_airport_base_build.h"

#include <cmath>

#include "foundation/tmgeodesy.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmvector.h"

namespace {

// The same channel name the base list file loader logs on.
constexpr tmhashname kBaseBuildChannel = "tmworld_airport_base";

// Adds the base runway from a to b unless its length does not fit the entry's 32-bit float: then an error
// line (format: the airport's name, then index) and nothing is added. False once the entry is full.
bool AddBaseRunway(tmworld_airport_base_rwys& runways, const tmworld_airport_detailed& record,
                   tmhashname format, uint64_t index, const vector2_float64& a, const vector2_float64& b,
                   float64 length) {
    // Returning true skips only this runway, so the caller goes on with the next pair or helipad;
    // only a full list stops the loops.
    if (!FitsFloat32(length)) {
        tmsyslog::Error(kBaseBuildChannel, format, record.name.View(), index);
        return true;
    }
    // A runway offered when four are already held is dropped, and the false result tells the
    // caller to stop offering more.
    return runways.Add(tmworld_airport_base_rwy::InitWith(a, b, static_cast<float32>(length)));
}

}  // namespace

tmworld_airport_base_rwys CollectBaseRunways(const tmworld_airport_detailed& record) {
    tmworld_airport_base_rwys runways;
    // Pairs are offered first, so an airport with five runway pairs and two helipads gets its
    // first four pairs, and neither helipad is offered.
    for (uint64_t i = 0; i < record.runway_pairs.Count(); ++i) {
        const tmworld_airport_detailed_rwy_pair& pair = record.runway_pairs[i];
        // The thresholds become the base segment, not the endpoints, so a displaced part of the
        // runway lies outside it.
        if (!AddBaseRunway(
                runways, record,
                "(airport '%s':  runway pair %u is longer than a 32-bit float holds, left out of the "
                "base list)\n",
                i, pair.runway_pair[0].threshold, pair.runway_pair[1].threshold,
                pair.runway_pair[0].derived_length)) {
            // The list is full, so the remaining pairs and every helipad are skipped.
            return runways;
        }
    }
    // Helipads fill only the slots left: one pair and five helipads give the pair plus the first
    // three helipads.
    for (uint64_t i = 0; i < record.helipads.Count(); ++i) {
        const tmworld_airport_detailed_helipad& helipad = record.helipads[i];
        // A helipad becomes a zero-length segment at its position, with its radius stored in the
        // length slot.
        if (!AddBaseRunway(
                runways, record,
                "(airport '%s':  helipad %u has a radius larger than a 32-bit float holds, left out "
                "of the base list)\n",
                i, helipad.position, helipad.position, helipad.radius)) {
            return runways;
        }
    }
    return runways;
}

bool MakeBaseListEntry(const tmworld_airport_detailed& record, const tmfilename& file,
                       tmworld_airport_base& entry) {
    const tmworld_airport_base_rwys runways = CollectBaseRunways(record);
    // Empty also when every pair and helipad was left out for its length, not only when the record
    // has none.
    if (runways.IsEmpty()) {
        tmsyslog::Error(kBaseBuildChannel,
                        "(no valid runway or helipad defined. invalid airport '%s')  icao='%s'  file='%s'\n",
                        record.name.View(), record.icao.View(), file);
        return false;
    }
    float32 elevation = record.elevation;
    // NaN or an infinity would otherwise reach the entry; only the entry gets 0, and the record
    // keeps its value.
    if (!std::isfinite(elevation)) {
        tmsyslog::Error(kBaseBuildChannel, "(airport '%s':  elevation is not finite, set to 0)\n",
                        record.name.View());
        elevation = 0;
    }
    // The entry is assigned only here, so a rejected record leaves it untouched.
    entry = tmworld_airport_base::InitWith(record.uid, record.icao, record.iata, record.name, record.country,
                                           elevation, record.tags, 0, 0, record.time_zone,
                                           {runways.begin(), runways.end()});
    return true;
}

tmworld_airport_base MakeBaseEntryFromPlacement(const tm_airport_pd& airport) {
    // The time zone is passed as 0, not kTimeZoneNotSet, so a seed entry reads as zone 0.
    return tmworld_airport_base::InitWithStrings(
        0, tmstring8::FromView(airport.icao.View()), tmstring8::FromView(airport.iata.View()), airport.name,
        tmstring8::FromView(airport.country.View()), static_cast<float32>(airport.elevation), 0, 0, 0, 0, {});
}

tmstring8 SceneryCountryCode(const tmstring8& country) {
    tmstring8 code = country;
    // Lowering first makes the alias match case-blind: "USA" becomes "usa" and then "us", while
    // "France" comes back as "france".
    code.ToLowerAscii();
    struct alias {
        const char* name;
        const char* code;
    };
    static constexpr alias kAliases[] = {{"usa", "us"}, {"germany", "de"}, {"nepal", "np"}};
    for (const alias& a : kAliases) {
        if (code.View() == a.name) return tmstring8::InitFromCString(a.code);
    }
    return code;
}

tmworld_airport_base MakeBaseEntryFromScenery(const tmsimulator_scenery_place& place) {
    tmworld_airport_base_rwys runways;
    for (const tmsimulator_runway& runway : place.runways) {
        // Both thresholds are converted to earth-centred points, so the distance between them
        // comes out in metres; a distance between web-mercator points would not.
        const float32 length =
            static_cast<float32>(Length(LonLatToEcef(runway.threshold1) - LonLatToEcef(runway.threshold2)));
        if (!runways.Add(tmworld_airport_base_rwy::InitWith(
                LonLatToWebMercator(runway.threshold1), LonLatToWebMercator(runway.threshold2), length))) {
            // Four runways are held; later runways and every helipad are dropped.
            break;
        }
    }
    for (const tmsimulator_helipad& helipad : place.helipads) {
        const vector2_float64 position = LonLatToWebMercator(helipad.position);
        if (!runways.Add(tmworld_airport_base_rwy::InitWith(position, position,
                                                            static_cast<float32>(helipad.radius)))) {
            // The entry is full; the remaining helipads are dropped.
            break;
        }
    }
    // The short name is passed twice: narrowed as name and kept as 16-bit text as local_name.
    return tmworld_airport_base::InitWithLocalName(
        0, place.icao, tmstring8(), place.sname, place.sname, SceneryCountryCode(place.country),
        static_cast<float32>(place.height), 0, {runways.begin(), runways.end()});
}
