/*
 * Registers the airport base records in file order and builds airport entries from raw values.
 * Each builder starts from a default entry and fills in identity, elevation, time zone and
 * runways. InitWith copies fixed-size fields as they are, while InitWithStrings and
 * InitWithLocalName go through FromStrings, which cuts the 8-bit strings into their fixed fields
 * and narrows the 16-bit name. Runways always pass through CopyRunways, which stops at the first
 * runway the fixed list refuses.
 */
#include "worlddb/tmworld_airport_base.h"

#include <algorithm>

#include "reflection/tmrecord_desc.h"

TM_RECORD_BEGIN(tmworld_airport_base_rwy)
    TM_MEMBER(threshold0)
    TM_MEMBER(threshold1)
    TM_MEMBER(length)
    TM_MEMBER(identifier0)
    TM_MEMBER(tags)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airport_base)
    TM_MEMBER(uid)
    TM_MEMBER(icao)
    TM_MEMBER(iata)
    TM_MEMBER(name)
    TM_MEMBER(local_name)
    TM_MEMBER(country)
    TM_MEMBER(elevation)
    TM_MEMBER(tags)
    TM_MEMBER(priority)
    TM_MEMBER(connections)
    TM_MEMBER(time_zone)
    TM_MEMBER(rwys)
TM_RECORD_END()

TM_RECORD_BEGIN(tmworld_airport_base_list)
    TM_MEMBER(airports)
TM_RECORD_END()

namespace {

// The first four runways, in order; the rest are dropped.
void CopyRunways(tmworld_airport_base_rwys& target, std::span<const tmworld_airport_base_rwy> runways) {
    // Clear makes the result depend only on runways.
    target.Clear();
    for (const tmworld_airport_base_rwy& runway : runways) {
        // Add fails once the list is full, and returning there drops every later runway unseen.
        if (!target.Add(runway)) return;
    }
}

// The 16-bit text cut to the field, every unit above 255 as '?' (the engine's 16-to-8-bit rule; keeping
// only the low byte would turn "Ł" into "A").
template <uint32_t N>
void AssignNarrowed(stringt8c<N>& field, const tmstring16& text) {
    // The cut is made in 16-bit units before narrowing, so at most kCapacity units are converted.
    const std::u16string_view units = text.View().substr(0, stringt8c<N>::kCapacity);
    field.Assign(tmstring8::InitFromString16(units).View());
}

// The identity shared by the two string builders.
tmworld_airport_base FromStrings(uint64 uid, const tmstring8& icao, const tmstring8& iata,
                                 const tmstring16& name, const tmstring8& country, float32 elevation,
                                 int8 time_zone, std::span<const tmworld_airport_base_rwy> runways) {
    tmworld_airport_base entry;
    entry.uid = uid;
    // Assign from a view keeps only what fits the fixed field; iata and country are cut the same
    // way.
    entry.icao.Assign(icao.View());
    entry.iata.Assign(iata.View());
    AssignNarrowed(entry.name, name);
    entry.country.Assign(country.View());
    entry.elevation = elevation;
    entry.time_zone = time_zone;
    CopyRunways(entry.rwys, runways);
    return entry;
}

}  // namespace

tmworld_airport_base_rwy tmworld_airport_base_rwy::InitWith(const vector2_float64& threshold0,
                                                            const vector2_float64& threshold1,
                                                            float32 length) {
    // Members other than the thresholds and length, such as identifier0 and tags, keep their
    // defaults.
    tmworld_airport_base_rwy runway;
    runway.threshold0 = threshold0;
    runway.threshold1 = threshold1;
    runway.length = length;
    return runway;
}

tmworld_airport_base tmworld_airport_base::InitWith(uint64 uid, const stringt8c<7>& icao,
                                                    const stringt8c<4>& iata, const stringt8c<33>& name,
                                                    const stringt8c<3>& country, float32 elevation,
                                                    uint64 tags, uint32 priority, uint16 connections,
                                                    int8 time_zone,
                                                    std::span<const tmworld_airport_base_rwy> runways) {
    tmworld_airport_base entry;
    entry.uid = uid;
    entry.icao = icao;
    entry.iata = iata;
    // The field types match the parameters, so these copy whole without cutting.
    entry.name = name;
    entry.country = country;
    entry.elevation = elevation;
    entry.tags = tags;
    entry.priority = priority;
    entry.connections = connections;
    entry.time_zone = time_zone;
    CopyRunways(entry.rwys, runways);
    return entry;
}

tmworld_airport_base tmworld_airport_base::InitWithStrings(
    uint64 uid, const tmstring8& icao, const tmstring8& iata, const tmstring16& name,
    const tmstring8& country, float32 elevation, uint64 tags, uint32 priority, uint16 connections,
    int8 time_zone, std::span<const tmworld_airport_base_rwy> runways) {
    // FromStrings leaves tags, priority and connections at their defaults, so they are set here.
    tmworld_airport_base entry = FromStrings(uid, icao, iata, name, country, elevation, time_zone, runways);
    entry.tags = tags;
    entry.priority = priority;
    entry.connections = connections;
    return entry;
}

tmworld_airport_base tmworld_airport_base::InitWithLocalName(
    uint64 uid, const tmstring8& icao, const tmstring8& iata, const tmstring16& name,
    const tmstring16& local_name, const tmstring8& country, float32 elevation, int8 time_zone,
    std::span<const tmworld_airport_base_rwy> runways) {
    // Tags, priority and connections are not parameters here and stay at their defaults.
    tmworld_airport_base entry = FromStrings(uid, icao, iata, name, country, elevation, time_zone, runways);
    // local_name takes the 16-bit view as it is, without the narrowing that name gets.
    entry.local_name.Assign(local_name.View());
    return entry;
}
