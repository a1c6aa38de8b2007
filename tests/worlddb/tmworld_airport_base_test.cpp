// Building base list entries: from strings, from placement files, from the fixed fields of a detailed
// airport, and whole entries from detailed airports with their runway capping.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tmsimulator_scenery_place.h"
#include "foundation/tmgeodesy.h"
#include "reflection/tm2file.h"
#include "tests/foundation/log_capture.h"
#include "worlddb/tmworld_airport_base.h"
#include "worlddb/tmworld_airport_base_build.h"
#include "worlddb/tmworld_airport_detailed.h"

namespace {

// Short helpers that turn plain literals into the string types the builders take.
tmstring8 S8(std::string_view text) {
    return tmstring8::FromView(text);
}
tmstring16 S16(std::u16string_view text) {
    return tmstring16::FromView(text);
}

// Only the texts vary: every number is zero and there are no runways, so the tests see the cutting
// of texts alone.
tmworld_airport_base FromStrings(std::string_view icao, std::string_view iata, std::u16string_view name,
                                 std::string_view country) {
    return tmworld_airport_base::InitWithStrings(0, S8(icao), S8(iata), S16(name), S8(country), 0, 0, 0, 0, 0,
                                                 {});
}

TEST(AirportBase, TextsAreCutToTheirFields) {
    struct Case {
        std::string icao, iata;
        std::u16string name;
        std::string country;
        std::string icao_kept, iata_kept, name_kept, country_kept;
    };
    const std::u16string forty(40, u'n');
    // Each text is cut to its field: six characters for icao, three for iata, 32 for name and two
    // for country, e.g. "ABCDEFGH" keeps "ABCDEF", "USA" keeps "US" and forty 'n's keep 32.
    const Case kCases[] = {
        {"EDDF", "FRA", u"Frankfurt", "DE", "EDDF", "FRA", "Frankfurt", "DE"},
        {"ABCDEFGH", "ABCD", forty, "USA", "ABCDEF", "ABC", std::string(32, 'n'), "US"},
        {"", "", u"", "", "", "", "", ""},
        // Latin-1 stays, units above 255 become '?'.
        {"EPWA", "WAW", u"\u0141\u00f3d\u017a", "PL", "EPWA", "WAW",
         "?\xf3"
         "d?",
         "PL"},
    };
    for (const Case& c : kCases) {
        const tmworld_airport_base entry = FromStrings(c.icao, c.iata, c.name, c.country);
        EXPECT_EQ(entry.icao.View(), c.icao_kept);
        EXPECT_EQ(entry.iata.View(), c.iata_kept);
        EXPECT_EQ(entry.name.View(), c.name_kept);
        EXPECT_EQ(entry.country.View(), c.country_kept);
        // InitWithStrings leaves local_name empty in every case, whatever name it is given.
        EXPECT_TRUE(entry.local_name.IsEmpty());
    }
}

// InitWithStrings takes elevation, tags, priority, connections and time zone as given, with no
// range changes, negative zones included.
TEST(AirportBase, StringBuilderStoresItsNumbersUnchanged) {
    const tmworld_airport_base_rwy runway = tmworld_airport_base_rwy::InitWith({1, 2}, {3, 4}, 2500.0f);
    const tmworld_airport_base_rwys runways = [&] {
        tmworld_airport_base_rwys list;
        list.Add(runway);
        return list;
    }();
    const tmworld_airport_base entry =
        tmworld_airport_base::InitWithStrings(0x1234, S8("LSZH"), S8("ZRH"), S16(u"Zurich"), S8("CH"), 432.5f,
                                              7, 9, 11, -3, {runways.begin(), runways.end()});
    EXPECT_EQ(entry.uid, 0x1234u);
    EXPECT_EQ(entry.elevation, 432.5f);
    EXPECT_EQ(entry.tags, 7u);
    EXPECT_EQ(entry.priority, 9u);
    EXPECT_EQ(entry.connections, 11u);
    EXPECT_EQ(entry.time_zone, -3);
    ASSERT_EQ(entry.rwys.Count(), 1u);
    EXPECT_EQ(entry.rwys[0].threshold1, (vector2_float64{3, 4}));
    EXPECT_EQ(entry.rwys[0].length, 2500.0f);
    // The runway builder leaves identifier0 and tags at zero.
    EXPECT_EQ(entry.rwys[0].identifier0, 0);
    EXPECT_EQ(entry.rwys[0].tags, 0);
}

TEST(AirportBase, LocalNameKeepsItsSixteenBitUnitsWhileTheNameIsNarrowed) {
    const std::u16string name = u"\u0141\u00f3d\u017a Lublinek airport of the city of \u0141\u00f3d\u017a";
    const tmworld_airport_base entry = tmworld_airport_base::InitWithLocalName(
        0, S8("EPLL"), S8(""), S16(name), S16(name), S8("PL"), 184.0f, 0, {});
    // local_name keeps the first 32 UTF-16 units unchanged, so its first unit is still U+0141.
    EXPECT_EQ(entry.local_name.View(), name.substr(0, 32));
    EXPECT_EQ(entry.local_name.text[0], 0x0141);
    // name is narrowed from those same 32 units: Ł becomes '?' and ó stays as its Latin-1 byte.
    EXPECT_EQ(entry.name.View(), tmstring8::InitFromString16(name.substr(0, 32)).View());
    EXPECT_EQ(entry.name.text[0], '?');
    // tags, priority, connections and time zone all come out zero from this builder here.
    EXPECT_EQ(entry.tags, 0u);
    EXPECT_EQ(entry.priority, 0u);
    EXPECT_EQ(entry.connections, 0u);
    EXPECT_EQ(entry.time_zone, 0);
}

// Each of the three builders drops the fifth runway and keeps the first four in order, with
// lengths 0, 100, 200 and 300.
TEST(AirportBase, BuildersKeepTheFirstFourRunways) {
    std::vector<tmworld_airport_base_rwy> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(tmworld_airport_base_rwy::InitWith({1.0 * i, 0}, {0, 1.0 * i}, 100.0f * i));
    const tmworld_airport_base built[] = {
        tmworld_airport_base::InitWith(0, {}, {}, {}, {}, 0, 0, 0, 0, 0, five),
        tmworld_airport_base::InitWithStrings(0, {}, {}, {}, {}, 0, 0, 0, 0, 0, five),
        tmworld_airport_base::InitWithLocalName(0, {}, {}, {}, {}, {}, 0, 0, five),
    };
    for (const tmworld_airport_base& entry : built) {
        ASSERT_EQ(entry.rwys.Count(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(entry.rwys[i].length, 100.0f * i) << i;
    }
}

// Fixed-size strings are copied with their stored length, e.g. icao length 4 for "KJFK", and
// local_name stays empty.
TEST(AirportBase, FixedFieldsAreCopiedWithTheirLengths) {
    const tmworld_airport_base entry = tmworld_airport_base::InitWith(
        42, stringt8c<7>::From("KJFK"), stringt8c<4>::From("JFK"), stringt8c<33>::From("John F Kennedy Intl"),
        stringt8c<3>::From("US"), 4.0f, 1, 2, 3, -5, {});
    EXPECT_EQ(entry.uid, 42u);
    EXPECT_EQ(entry.icao.View(), "KJFK");
    EXPECT_EQ(entry.icao.length, 4);
    EXPECT_EQ(entry.name.View(), "John F Kennedy Intl");
    EXPECT_EQ(entry.country.View(), "US");
    EXPECT_TRUE(entry.local_name.IsEmpty());
    EXPECT_EQ(entry.priority, 2u);
    EXPECT_EQ(entry.connections, 3u);
    EXPECT_EQ(entry.time_zone, -5);
}

// A detailed airport with the given numbers of runway pairs and helipads; runway i has derived length
// 1000 + i, helipad i the radius 10 + i.
tmworld_airport_detailed DetailedWith(int pairs, int helipads) {
    tmworld_airport_detailed record;
    record.icao.Assign("LOWW");
    record.name.Assign("Wien");
    record.uid = 0x0000ab00001200ffull;
    record.elevation = 183.0f;
    for (int i = 0; i < pairs; ++i) {
        // AddDefault returns a pointer to the new pair; both ends share x = 100 + i and lie one
        // unit apart in y, at 200 and 201.
        tmworld_airport_detailed_rwy_pair& pair = *record.runway_pairs.AddDefault();
        pair.runway_pair[0].threshold = {100.0 + i, 200};
        pair.runway_pair[1].threshold = {100.0 + i, 201};
        pair.runway_pair[0].derived_length = 1000 + i;
        pair.runway_pair[1].derived_length = 1000 + i;
    }
    for (int i = 0; i < helipads; ++i) {
        // Helipad i sits at (300 + i, 400) with radius 10 + i.
        record.helipads.Add(
            tmworld_airport_detailed_helipad::InitWith({}, {}, {300.0 + i, 400}, 10.0 + i, 0, 0));
    }
    return record;
}

// Each pair gives one runway from its two thresholds and its derived length; helipads follow as
// single points with their radius as length, and the total is capped at four.
TEST(AirportBase, EntriesFromDetailedAirportsTakeRunwaysFirstThenHelipadsUpToFour) {
    struct Case {
        int pairs, helipads;
        std::vector<float> lengths;  // of the entry's runways, in order
    };
    // {2, 3}: pair runways 1000 and 1001, then helipads 0 and 1 with radii 10 and 11, while
    // helipad 2 no longer fits; {4, 2}: the pairs fill all four slots and no helipad enters.
    const Case kCases[] = {
        {5, 0, {1000, 1001, 1002, 1003}},
        {2, 3, {1000, 1001, 10, 11}},
        {0, 1, {10}},
        {4, 2, {1000, 1001, 1002, 1003}},
        {1, 0, {1000}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pairs << " pairs, " << c.helipads << " helipads");
        const tmworld_airport_detailed record = DetailedWith(c.pairs, c.helipads);
        tmworld_airport_base entry;
        // An empty file name is enough here; the name shows up only in the refusal message tested
        // below.
        ASSERT_TRUE(MakeBaseListEntry(record, tmfilename(), entry));
        ASSERT_EQ(entry.rwys.Count(), c.lengths.size());
        for (uint64_t i = 0; i < c.lengths.size(); ++i) EXPECT_EQ(entry.rwys[i].length, c.lengths[i]) << i;
        if (c.pairs > 0) {
            EXPECT_EQ(entry.rwys[0].threshold0, (vector2_float64{100, 200}));
            EXPECT_EQ(entry.rwys[0].threshold1, (vector2_float64{100, 201}));
        }
        // With fewer than four pairs the first helipad sits right after them, at index pairs, e.g.
        // index 2 for {2, 3}, as the point (300, 400).
        if (c.pairs < 4 && c.helipads > 0) {
            const tmworld_airport_base_rwy& helipad = entry.rwys[c.pairs];
            EXPECT_EQ(helipad.threshold0, (vector2_float64{300, 400}));
            EXPECT_EQ(helipad.threshold1, helipad.threshold0);
        }
    }
}

// These entries carry time zone -100 with zero priority and connections, while the placement and
// scenery builders below give time zone 0.
TEST(AirportBase, EntryFromDetailedAirportCarriesItsIdentityAndTheUnsetTimeZone) {
    const tmworld_airport_detailed record = DetailedWith(1, 0);
    tmworld_airport_base entry;
    ASSERT_TRUE(MakeBaseListEntry(record, tmfilename(), entry));
    EXPECT_EQ(entry.uid, record.uid);
    EXPECT_EQ(entry.icao.View(), "LOWW");
    EXPECT_EQ(entry.name.View(), "Wien");
    EXPECT_EQ(entry.elevation, 183.0f);
    EXPECT_EQ(entry.time_zone, -100);
    EXPECT_EQ(entry.priority, 0u);
    EXPECT_EQ(entry.connections, 0u);
    EXPECT_TRUE(entry.local_name.IsEmpty());
}

// The refusal names the airport by its name, its code and the file it was read from.
TEST(AirportBase, DetailedAirportWithoutRunwaysOrHelipadsHasNoEntry) {
    // A refused record leaves the entry untouched, so the KEEP code survives.
    log_capture log;
    const tmworld_airport_detailed record = DetailedWith(0, 0);
    tmworld_airport_base entry;
    entry.icao.Assign("KEEP");
    EXPECT_FALSE(MakeBaseListEntry(record, tmfilename::InitFromString8("db/loww.wad"), entry));
    EXPECT_EQ(entry.icao.View(), "KEEP");
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "ERROR:  (no valid runway or helipad defined. invalid airport 'Wien')  icao='LOWW'  "
              "file='db/loww.wad'");
}

// Pair 0 (1e300) and helipad 1 (-4.5e63) lie beyond the float range and are dropped, leaving pair
// 1 with 1001 and helipad 0 with radius 10; the infinite elevation becomes 0. The errors come in
// that order: pairs, helipads, elevation.
TEST(AirportBase, ValuesBeyondThe32BitFloatsOfAnEntryAreLeftOutWithAnError) {
    tmworld_airport_detailed record = DetailedWith(2, 2);
    record.runway_pairs[0].runway_pair[0].derived_length = 1e300;
    record.helipads[1].radius = -4.5e63;
    record.elevation = INFINITY;  // as a damaged detailed airport file can hold it
    log_capture log;
    tmworld_airport_base entry;
    // The record is still accepted because usable runways remain after the drops.
    ASSERT_TRUE(MakeBaseListEntry(record, tmfilename(), entry));
    ASSERT_EQ(entry.rwys.Count(), 2u);
    EXPECT_EQ(entry.rwys[0].length, 1001);
    EXPECT_EQ(entry.rwys[1].length, 10);
    EXPECT_EQ(entry.elevation, 0);
    EXPECT_EQ(
        log.Messages(),
        (std::vector<std::string>{
            "ERROR:  (airport 'Wien':  runway pair 0 is longer than a 32-bit float holds, left out of the "
            "base list)",
            "ERROR:  (airport 'Wien':  helipad 1 has a radius larger than a 32-bit float holds, left out of "
            "the base list)",
            "ERROR:  (airport 'Wien':  elevation is not finite, set to 0)"}));

    // The largest 32-bit float still fits: nothing is left out of a record whose values all fit.
    record = DetailedWith(1, 0);
    record.elevation = FLT_MAX;
    // A fresh capture sees only what the second call logs.
    log_capture quiet;
    ASSERT_TRUE(MakeBaseListEntry(record, tmfilename(), entry));
    EXPECT_EQ(entry.elevation, FLT_MAX);
    EXPECT_TRUE(quiet.Messages().empty());
}

// The builder takes icao, name, country and elevation from the loaded placement file and gives uid
// 0, time zone 0 and no runways.
TEST(AirportBase, EntryFromAPlacementFileTakesItsIdentityAndNoRunways) {
    tm_airport_pd airport;
    tm2file file;
    ASSERT_TRUE(file.LoadFile(tmfilename::InitFromString8(TM_TEST_DATA_DIR "/airportdata/lsgy.tap"),
                              TmObjectRef(airport)));
    // iata is assigned after loading, so the check sees exactly the value set here.
    airport.iata.Assign("YVE");
    const tmworld_airport_base entry = MakeBaseEntryFromPlacement(airport);
    EXPECT_EQ(entry.uid, 0u);
    EXPECT_EQ(entry.icao.View(), "LSGY");
    EXPECT_EQ(entry.iata.View(), "YVE");
    EXPECT_EQ(entry.name.View(), "Yverdon Les Bains");
    EXPECT_EQ(entry.country.View(), "CH");
    EXPECT_EQ(entry.elevation, 433.1208f);
    EXPECT_EQ(entry.time_zone, 0);
    EXPECT_EQ(entry.rwys.Count(), 0u);
    EXPECT_TRUE(entry.local_name.IsEmpty());
}

TEST(AirportBase, PlacementNamesAreCutAndNarrowed) {
    struct Case {
        std::u16string name;
        std::string kept;
    };
    // A 40-unit name keeps 32 characters; ü stays as its Latin-1 byte 0xFC while Ł becomes '?'.
    const Case kCases[] = {
        {std::u16string(40, u'x'), std::string(32, 'x')},
        {u"Z\u00fcrich \u0141", "Z\xfcrich ?"},
    };
    for (const Case& c : kCases) {
        tm_airport_pd airport;
        airport.name = tmstring16::FromView(c.name);
        EXPECT_EQ(MakeBaseEntryFromPlacement(airport).name.View(), c.kept);
    }
}

// A scenery place in radians around (8.5 E, 47.4 N) with the given runways (1 km long, running north)
// and helipads (radius 20 + i).
tmsimulator_scenery_place PlaceWith(int runways, int helipads) {
    constexpr double kDeg = kTmPi / 180;
    tmsimulator_scenery_place place;
    place.icao = tmstring8::InitFromCString("LSZH");
    place.sname = tmstring16::InitFromCString("Zurich");
    place.country = tmstring8::InitFromCString("Switzerland");
    place.height = 432.5;
    const double lat1 = 47.4 * kDeg;
    // 1000 / 6367000 radians of latitude is about 1 km on a sphere of radius 6367 km; runway i is
    // shifted 0.01 degrees further east.
    const double lat2 = lat1 + 1000.0 / 6367000;  // about 1 km north
    for (int i = 0; i < runways; ++i) {
        tmsimulator_runway& runway = *place.runways.AddDefault();
        runway.threshold1 = {(8.5 + 0.01 * i) * kDeg, lat1};
        runway.threshold2 = {(8.5 + 0.01 * i) * kDeg, lat2};
    }
    for (int i = 0; i < helipads; ++i) {
        tmsimulator_helipad& helipad = *place.helipads.AddDefault();
        helipad.position = {8.6 * kDeg, (47.41 + 0.001 * i) * kDeg};
        helipad.radius = 20 + i;
    }
    return place;
}

TEST(AirportBase, EntryFromASceneryPlaceTakesRunwaysThenHelipadsUpToFour) {
    struct Case {
        int runways, helipads;
        int from_runways, from_helipads;
    };
    // {5, 2}: four runways fill every slot, so no helipad enters; {0, 6}: four of the six helipads
    // are kept; {0, 0} gives an empty list.
    const Case kCases[] = {{5, 2, 4, 0}, {0, 6, 0, 4}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.runways << " runways, " << c.helipads << " helipads");
        const tmsimulator_scenery_place place = PlaceWith(c.runways, c.helipads);
        const tmworld_airport_base entry = MakeBaseEntryFromScenery(place);
        ASSERT_EQ(entry.rwys.Count(), static_cast<uint64_t>(c.from_runways + c.from_helipads));
        for (int i = 0; i < c.from_runways; ++i) {
            // Both thresholds are converted from longitude and latitude in radians with
            // LonLatToWebMercator, in order.
            EXPECT_EQ(entry.rwys[i].threshold0, LonLatToWebMercator(place.runways[i].threshold1));
            EXPECT_EQ(entry.rwys[i].threshold1, LonLatToWebMercator(place.runways[i].threshold2));
            // The length stays within 10 m of the true 1 km, so it is not the Mercator distance
            // between the thresholds, which at 47.4 N is stretched by about 1 / cos(47.4°) ≈ 1.48.
            EXPECT_NEAR(entry.rwys[i].length, 1000.0f, 10.0f);
            // Northward: same x, y growing.
            EXPECT_EQ(entry.rwys[i].threshold0.x, entry.rwys[i].threshold1.x);
            EXPECT_LT(entry.rwys[i].threshold0.y, entry.rwys[i].threshold1.y);
        }
        for (int i = 0; i < c.from_helipads; ++i) {
            const tmworld_airport_base_rwy& helipad = entry.rwys[c.from_runways + i];
            // Helipads become points at their position, with radius 20 + i as the length.
            EXPECT_EQ(helipad.threshold0, LonLatToWebMercator(place.helipads[i].position));
            EXPECT_EQ(helipad.threshold1, helipad.threshold0);
            EXPECT_EQ(helipad.length, 20.0f + i);
        }
    }
}

TEST(AirportBase, EntryFromASceneryPlaceNamesItByItsShortName) {
    tmsimulator_scenery_place place = PlaceWith(1, 0);
    place.sname = tmstring16::FromView(u"Z\u00fcrich-Kloten \u0141 and a name beyond thirty-two units");
    // The short name goes into local_name cut to 32 units and is narrowed into name; "Switzerland"
    // folds to "switzerland" and is cut to the two-character field as "sw".
    const tmworld_airport_base entry = MakeBaseEntryFromScenery(place);
    EXPECT_EQ(entry.uid, 0u);
    EXPECT_EQ(entry.icao.View(), "LSZH");
    // Scenery places give no iata, and their uid and time zone stay 0.
    EXPECT_TRUE(entry.iata.IsEmpty());
    EXPECT_EQ(entry.local_name.View(), place.sname.View().substr(0, 32));
    EXPECT_EQ(entry.name.View(), tmstring8::InitFromString16(place.sname.View().substr(0, 32)).View());
    EXPECT_EQ(entry.country.View(), "sw");
    EXPECT_EQ(entry.elevation, 432.5f);
    EXPECT_EQ(entry.time_zone, 0);
}

TEST(AirportBase, SceneryCountriesAreFoldedToCodes) {
    struct Case {
        const char* country;
        const char* code;
    };
    // Known names map to two-letter codes in any case; other names are only lowercased, and "usa "
    // with its trailing space does not match and is kept as it is.
    const Case kCases[] = {
        {"USA", "us"}, {"usa", "us"}, {"Germany", "de"}, {"NEPAL", "np"}, {"Switzerland", "switzerland"},
        {"CH", "ch"},  {"", ""},      {"usa ", "usa "},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(SceneryCountryCode(tmstring8::InitFromCString(c.country)).View(), c.code) << c.country;
    }
}

}  // namespace
