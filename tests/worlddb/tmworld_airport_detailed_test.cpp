// Detailed airport records built from base entries, their packed position, and moving records with lists.
#include <gtest/gtest.h>

#include <utility>

#include "foundation/tmgeodesy.h"
#include "worlddb/tmworld_airport_base.h"
#include "worlddb/tmworld_airport_detailed.h"

namespace {

// Builds a test uid with x in bits 40 and up, y in bits 16 to 39 and low in bits 0 to 15. For
// example, Packed(1, 0, 0) is 1 << 40. The low value is ORed in unmasked, so it must stay below
// 0x10000.
constexpr uint64_t Packed(uint64_t x, uint64_t y, uint64_t low) {
    return (x << 40) | (y << 16) | low;
}

// The cases show that InitFromBase reads each position coordinate as its 24-bit field divided by
// 256. So 1 << 23 gives 32768, 0xffffff gives 65535.99609375, and y = 0x300 gives 3. Bits 0 to 15
// never move the result, as the 0x8000 case also shows.
TEST(AirportDetailed, PositionIsDecodedFromTheUid) {
    struct Case {
        uint64_t uid;
        vector2_float64 position;
    };
    const Case kCases[] = {
        {0, {0, 0}},
        {Packed(1u << 23, 1u << 23, 0), {32768, 32768}},
        {Packed(1u << 23, 1u << 23, 0xffff), {32768, 32768}},  // bits 0-15 play no part
        {Packed(0xffffff, 0xffffff, 0), {65535.99609375, 65535.99609375}},
        {Packed(1, 0, 0), {1.0 / 256, 0}},
        {Packed(0, 0x000300, 0x8000), {0, 3}},
    };
    for (const Case& c : kCases) {
        tmworld_airport_base base;
        base.uid = c.uid;
        const tmworld_airport_detailed record = tmworld_airport_detailed::InitFromBase(base);
        // The uid is streamed in hex so a failure names its case.
        EXPECT_EQ(record.position, c.position) << std::hex << c.uid;
        EXPECT_EQ(record.uid, c.uid);
    }
}

// A base entry with every identity field set and one runway. InitFromBase copies the identity
// fields but leaves runway_pairs and helipads empty and the tower position at zero. The record's
// temperature and pressure come out as 290 and 101325.
TEST(AirportDetailed, BaseEntryGivesIdentityButNotLocalNameOrRunways) {
    tmworld_airport_base base;
    base.icao.Assign("EGLL");
    base.iata.Assign("LHR");
    base.name.Assign("London Heathrow");
    base.local_name.Assign(u"Heathrow");
    base.country.Assign("GB");
    base.elevation = 25.0f;
    base.tags = 0x55;
    base.priority = 3;
    base.connections = 200;
    // Zero is set on purpose: the default is -100, so a 0 in the record proves the value was
    // copied.
    base.time_zone = 0;
    // The one runway makes the later empty runway_pairs check meaningful.
    base.rwys.Add(tmworld_airport_base_rwy::InitWith({1, 1}, {2, 2}, 3900));

    const tmworld_airport_detailed record = tmworld_airport_detailed::InitFromBase(base);
    EXPECT_EQ(record.icao, base.icao);
    EXPECT_EQ(record.iata, base.iata);
    EXPECT_EQ(record.name, base.name);
    EXPECT_EQ(record.country, base.country);
    EXPECT_EQ(record.elevation, 25.0f);
    EXPECT_EQ(record.tags, 0x55u);
    EXPECT_EQ(record.priority, 3u);
    EXPECT_EQ(record.connections, 200u);
    EXPECT_EQ(record.time_zone, 0);
    EXPECT_TRUE(record.runway_pairs.IsEmpty());
    EXPECT_TRUE(record.helipads.IsEmpty());
    EXPECT_EQ(record.tower_position, (vector2_float64{0, 0}));
    EXPECT_EQ(record.temperature, 290.0);
    EXPECT_EQ(record.pressure, 101325.0);
}

// A default base entry holds time_zone -100, and InitFromBase carries it over.
TEST(AirportDetailed, DefaultBaseEntryGivesTheUnsetTimeZone) {
    const tmworld_airport_detailed record = tmworld_airport_detailed::InitFromBase(tmworld_airport_base{});
    EXPECT_EQ(record.time_zone, -100);
}

// Fills each of the record's six lists with n elements. Some texts are short and some are long,
// and the aerotows and areas hold lists of their own, so a move has to carry nested storage.
tmworld_airport_detailed RecordWithEveryList(const char* icao, int n) {
    tmworld_airport_detailed record;
    record.icao.Assign(icao);
    for (int i = 0; i < n; ++i) {
        // AddDefault returns a pointer to the new default element, which is then filled in place.
        tmworld_airport_detailed_rwy_pair& pair = *record.runway_pairs.AddDefault();
        pair.runway_pair[0].identifier =
            tmstring8::InitFromCString("a runway name too long to stay inline 09");
        pair.runway_pair[1].identifier = tmstring8::InitFromCString("27");
        record.helipads.Add(tmworld_airport_detailed_helipad::InitWith(
            tmstring16::InitFromCString("a helipad name long enough for the heap"),
            tmstring8::InitFromCString("H"), {1, 2}, 15, 0.5, 3));
        record.glider_winches.Add(tmworld_airport_detailed_glider_winch::InitWith(
            tmstring16::InitFromCString("winch"), {1, 1}, {2, 2}, 10));
        tmlist<vector2_float64> waypoints;
        waypoints.Add({1, 1});
        waypoints.Add({2, 2});
        record.glider_aerotows.Add(tmworld_airport_detailed_glider_aerotow::InitWith(
            tmstring16::InitFromCString("tow"), {0, 0}, 1, waypoints));
        record.parking_positions.Add(tmworld_airport_detailed_parking_position::InitWith(
            {5, 5}, 0.25, 36, tmstring16::InitFromCString("A1"), tmstring8::InitFromCString("gate")));
        tmworld_airport_detailed_area& area = *record.areas.AddDefault();
        area.Identifier = tmstring8::InitFromCString("apron");
        area.Points.Add({1, 2});
        area.Indices.Add(0);
    }
    return record;
}

// The target already owns 3 elements per list when it is move-assigned. Index 4 only exists among
// the source's 5 elements, so these reads prove the contents came from the source.
TEST(AirportDetailed, MovingARecordHandsOverEveryListOnce) {
    tmworld_airport_detailed target = RecordWithEveryList("AAAA", 3);
    tmworld_airport_detailed source = RecordWithEveryList("BBBB", 5);
    target = std::move(source);
    EXPECT_EQ(target.icao.View(), "BBBB");
    EXPECT_EQ(target.runway_pairs.Count(), 5u);
    EXPECT_EQ(target.glider_aerotows[4].waypoints.Count(), 2u);
    EXPECT_EQ(target.areas[4].Points.Count(), 1u);
    // View() is turned into a std::u16string so gtest compares text, not pointers.
    EXPECT_EQ(std::u16string(target.helipads[0].name.View()), u"a helipad name long enough for the heap");
    // The sanitizer build checks that destroying both releases every list exactly once.
}

// A copy must own its texts. Changing the original's identifier after the copy must leave the
// copy's "09L" as it was.
TEST(AirportDetailed, CopyingARunwayPairCopiesTextsAndDerivedValues) {
    tmworld_airport_detailed_rwy_pair pair;
    pair.runway_pair[0].identifier = tmstring8::InitFromCString("09L");
    pair.runway_pair[1].appltsys = tmstring8::InitFromCString("ALSF2");
    pair.runway_pair[0].derived_heading = 1.5;
    pair.runway_pair[1].threshold_distance = 300;
    pair.width = 45;
    tmworld_airport_detailed_rwy_pair copy = pair;
    pair.runway_pair[0].identifier.AppendString8("X");
    EXPECT_EQ(copy.runway_pair[0].identifier.View(), "09L");
    EXPECT_EQ(copy.runway_pair[1].appltsys.View(), "ALSF2");
    EXPECT_EQ(copy.runway_pair[0].derived_heading, 1.5);
    EXPECT_EQ(copy.runway_pair[1].threshold_distance, 300);
    EXPECT_EQ(copy.width, 45);
}

// The ECEF reference point must lie 500 m from the ground point, and those 500 m must all be along
// the surface normal. So it is exactly the elevation straight up.
TEST(AirportDetailed, ReferencePointIsAtTheAirportElevation) {
    tmworld_airport_detailed record;
    record.position = {34000, 40000};
    record.elevation = 500.0f;
    const vector3_float64 reference = record.GetReferencePointEcef();
    // The same position at height 0 serves as the ground point.
    const vector3_float64 ground = WebMercatorToEcef(record.position, 0.0);
    EXPECT_NEAR(Length(reference - ground), 500.0, 1e-6);
    EXPECT_NEAR(Dot(reference - ground, EcefNormal(ground)), 500.0, 1e-6);

    // SetTowerPosition stores only the 2D position; tower_ecef stays at zero.
    record.SetTowerPosition({34001, 40001});
    EXPECT_EQ(record.tower_position, (vector2_float64{34001, 40001}));
    EXPECT_EQ(record.tower_ecef, (vector3_float64{}));
}

}  // namespace
