/*
 * Checks the defaults and copies of the reference types: the aircraft's flag words, deep copies of
 * aircraft texts made through the database list, and the default cultivation a correction embeds.
 */
#include "worlddb/tmworld_reference_types.h"

#include <gtest/gtest.h>

namespace {

// Index i holds 1 << i for every i from 1 on, with 0 at index 0. For example, index 23 holds
// 8388608 = 2^23.
TEST(WorldReferenceTypes, AircraftFlagWordsArePowersOfTwoAfterAZero) {
    const tmworld_aircraft aircraft;
    EXPECT_EQ(aircraft.flag_words[0], 0u);
    EXPECT_EQ(aircraft.flag_words[1], 2u);
    EXPECT_EQ(aircraft.flag_words[3], 8u);
    EXPECT_EQ(aircraft.flag_words[23], 8388608u);
}

TEST(WorldReferenceTypes, AircraftCopiesOwnTheirTexts) {
    tmworld_aircraft source;
    source.ICAO = stringt8c<5>::From("A320");
    source.FullName =
        tmstring16::InitFromCString("Airbus A320-200 with a name longer than the inline buffer");
    source.MaximumTakeoffMass = 78000;
    tmworld_aircraft_database database;
    database.Database.Add(source);
    // Changing the source after Add, and the database after the copy, must both leave the copy's
    // texts as they were.
    source.FullName = tmstring16::InitFromCString("changed");
    const tmworld_aircraft_database copy = database;
    database.Database[0].FullName = tmstring16::InitFromCString("changed too");
    EXPECT_EQ(copy.Database[0].ICAO.View(), "A320");
    EXPECT_TRUE(
        copy.Database[0].FullName.EqualsString8("Airbus A320-200 with a name longer than the inline buffer"));
    EXPECT_EQ(copy.Database[0].MaximumTakeoffMass, 78000.0);
}

TEST(WorldReferenceTypes, CultivationCorrectionEmbedsADefaultCultivation) {
    const cultivation_correction correction;
    EXPECT_FALSE(correction.replace_all);
    EXPECT_EQ(correction.cultivation.coordinate_system.View(), "lonlat");
    EXPECT_FALSE(correction.cultivation.HasContent());
}

}  // namespace
