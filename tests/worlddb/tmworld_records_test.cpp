// Registrations and defaults of the base list and detailed airport records: the file order of every
// member with its kind name, and every member whose default is not zero or empty, read back through the
// type descriptor's own instances (the way the readers create records and list elements).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "reflection/tmmember_kinds.h"
#include "tests/common/tmtest_registration.h"
#include "tests/worlddb/world_test_util.h"
#include "worlddb/tmworld_airport_base.h"
#include "worlddb/tmworld_airport_detailed.h"

namespace {

// Each expected string is "type: member:kind ..." in file order, and TmRegistrationMismatches
// returns "" when every descriptor matches. The strings show fixed texts as stringt8c, the base
// runways as list_fixed, and the areas list registered under the name __Areas. The detailed record
// registers no tower_ecef, temperature or pressure.
TEST(WorldRecords, MembersAreRegisteredInFileOrderWithTheirKinds) {
    EXPECT_EQ(
        TmRegistrationMismatches({
            {tmworld_airport_base_rwy::GetTypeDesc(),
             "tmworld_airport_base_rwy: threshold0:vector2_float64 threshold1:vector2_float64 "
             "length:float32 identifier0:uint8 tags:uint16"},
            {tmworld_airport_base::GetTypeDesc(),
             "tmworld_airport_base: uid:uint64 icao:stringt8c iata:stringt8c name:stringt8c "
             "local_name:stringt16c country:stringt8c elevation:float32 tags:uint64 priority:uint32 "
             "connections:uint16 time_zone:int8 rwys:list_fixed_tmworld_airport_base_rwy"},
            {tmworld_airport_base_list::GetTypeDesc(),
             "tmworld_airport_base_list: airports:list_tmworld_airport_base"},
            {tmworld_airport_detailed_rwy::GetTypeDesc(),
             "tmworld_airport_detailed_rwy: endpoint:vector2_float64 threshold:vector2_float64 "
             "identifier:string8u appltsys:string8u elevation:float64 approach:bool takeoff:bool"},
            {tmworld_airport_detailed_rwy_pair::GetTypeDesc(),
             "tmworld_airport_detailed_rwy_pair: runway_pair:array_tmworld_airport_detailed_rwy "
             "width:float64"},
            {tmworld_airport_detailed_helipad::GetTypeDesc(),
             "tmworld_airport_detailed_helipad: name:string8 type_name:string8u position:vector2_float64 "
             "radius:float64 direction:float64 height:float64"},
            {tmworld_airport_detailed_parking_position::GetTypeDesc(),
             "tmworld_airport_detailed_parking_position: position:vector2_float64 direction:float64 "
             "size:float64 name:string8 tags:string8u"},
            {tmworld_airport_detailed_glider_winch::GetTypeDesc(),
             "tmworld_airport_detailed_glider_winch: name:string8 position:vector2_float64 "
             "winch:vector2_float64 spacing:float64"},
            {tmworld_airport_detailed_glider_aerotow::GetTypeDesc(),
             "tmworld_airport_detailed_glider_aerotow: name:string8 position:vector2_float64 "
             "direction:float64 waypoints:list_vector2_float64"},
            {tmworld_airport_detailed_area::GetTypeDesc(),
             "tmworld_airport_detailed_area: Identifier:string8u Tags:string8u "
             "ReferencePoint:vector2_float64 Points:list_vector2_float32 Indices:list_uint32"},
            {tmworld_airport_detailed::GetTypeDesc(),
             "tmworld_airport_detailed: uid:uint64 icao:stringt8c iata:stringt8c name:stringt8c "
             "country:stringt8c elevation:float32 tags:uint64 priority:uint32 connections:uint16 "
             "time_zone:int8 position:vector2_float64 tower_position:vector2_float64 "
             "runway_pairs:list_tmworld_airport_detailed_rwy_pair "
             "helipads:list_tmworld_airport_detailed_helipad "
             "glider_winches:list_tmworld_airport_detailed_glider_winch "
             "glider_aerotows:list_tmworld_airport_detailed_glider_aerotow "
             "parking_positions:list_tmworld_airport_detailed_parking_position "
             "__Areas:list_tmworld_airport_detailed_area"},
            {tmworld_airport_detailed_holdline::GetTypeDesc(),
             "tmworld_airport_detailed_holdline: name:string8 line:tmline2d"},
            {tmworld_airport_detailed_taxiway::GetTypeDesc(),
             "tmworld_airport_detailed_taxiway: lines:list_tmline2d splines_list:list_tmspline_list"},
            {tmworld_airports::GetTypeDesc(), "tmworld_airports: airports:list_tmworld_airport_detailed"},
        }),
        "");
    // The descriptor id is compared with a fixed value, so any change to the id fails here.
    EXPECT_EQ(tmworld_airports::GetTypeDesc()->id, 0x0942e0e9339bb05dull);
}

// kCapacity is the character count of each fixed text. For rwys, Capacity() gives the number of
// runway slots.
TEST(WorldRecords, FixedTextsHoldTheirCapacities) {
    EXPECT_EQ(decltype(tmworld_airport_base::icao)::kCapacity, 6u);
    EXPECT_EQ(decltype(tmworld_airport_base::iata)::kCapacity, 3u);
    EXPECT_EQ(decltype(tmworld_airport_base::name)::kCapacity, 32u);
    EXPECT_EQ(decltype(tmworld_airport_base::country)::kCapacity, 2u);
    EXPECT_EQ(decltype(tmworld_airport_base::local_name)::kCapacity, 32u);
    EXPECT_EQ(decltype(tmworld_airport_base::rwys)::Capacity(), 4u);
    EXPECT_EQ(decltype(tmworld_airport_detailed::name)::kCapacity, 32u);
}

// A fresh instance made by the descriptor, checked and destroyed.
template <class R>
void WithCreated(const std::function<void(const R&)>& check) {
    // Create(nullptr) builds the instance the way the readers do; it must be released with
    // DestroyInstance. If the ASSERT fails it returns only from this helper, so the check is
    // skipped and the test is still marked failed.
    const tmtype_desc* type = R::GetTypeDesc();
    void* instance = type->Create(nullptr);
    ASSERT_NE(instance, nullptr);
    check(*static_cast<const R*>(instance));
    type->DestroyInstance(instance);
}

// Each case wraps one WithCreated call, so every default is read from its own fresh instance.
// SCOPED_TRACE labels a failure with the case's text.
TEST(WorldRecords, NonZeroDefaults) {
    struct Case {
        const char* what;
        std::function<void()> check;
    };
    const Case kCases[] = {
        {"base time_zone",
         [] { WithCreated<tmworld_airport_base>([](const auto& r) { EXPECT_EQ(r.time_zone, -100); }); }},
        {"detailed time_zone",
         [] { WithCreated<tmworld_airport_detailed>([](const auto& r) { EXPECT_EQ(r.time_zone, -100); }); }},
        {"detailed temperature",
         [] {
             WithCreated<tmworld_airport_detailed>([](const auto& r) { EXPECT_EQ(r.temperature, 290.0); });
         }},
        {"detailed pressure",
         [] {
             WithCreated<tmworld_airport_detailed>([](const auto& r) { EXPECT_EQ(r.pressure, 101325.0); });
         }},
        {"runway approach",
         [] { WithCreated<tmworld_airport_detailed_rwy>([](const auto& r) { EXPECT_TRUE(r.approach); }); }},
        {"runway takeoff",
         [] { WithCreated<tmworld_airport_detailed_rwy>([](const auto& r) { EXPECT_TRUE(r.takeoff); }); }},
        {"both ends of a pair usable",
         [] {
             WithCreated<tmworld_airport_detailed_rwy_pair>([](const auto& r) {
                 // Both elements of the runway_pair array are checked, not just the first.
                 for (const auto& end : r.runway_pair) EXPECT_TRUE(end.approach && end.takeoff);
             });
         }},
        {"parking size",
         [] {
             WithCreated<tmworld_airport_detailed_parking_position>(
                 [](const auto& r) { EXPECT_EQ(r.size, 40.0); });
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

// A default entry must match an all-zero entry except time_zone = -100. WholeEntry serialises the
// fields, fixed-text bytes and every runway slot, so struct padding cannot affect the result.
TEST(WorldRecords, DefaultBaseEntryIsZeroApartFromTheTimeZone) {
    const tmworld_airport_base entry;
    tmworld_airport_base expected;
    // The cast to void* lets memset fill the whole object, padding included.
    std::memset(static_cast<void*>(&expected), 0, sizeof expected);
    expected.time_zone = -100;
    EXPECT_EQ(WholeEntry(entry), WholeEntry(expected));
    // WholeEntry covers every slot, used or not, so the count of used runways is checked on its
    // own.
    EXPECT_EQ(entry.rwys.Count(), 0u);
}

// Direct construction, unlike the descriptor path, has no non-zero defaults to check here, only
// zeros and empty texts and lists.
TEST(WorldRecords, DefaultDetailedRecordIsEmpty) {
    const tmworld_airport_detailed record;
    EXPECT_EQ(record.uid, 0u);
    EXPECT_TRUE(record.icao.IsEmpty() && record.iata.IsEmpty() && record.name.IsEmpty() &&
                record.country.IsEmpty());
    EXPECT_EQ(record.position, (vector2_float64{0, 0}));
    EXPECT_EQ(record.tower_position, (vector2_float64{0, 0}));
    EXPECT_EQ(record.tower_ecef, (vector3_float64{0, 0, 0}));
    EXPECT_TRUE(record.runway_pairs.IsEmpty() && record.helipads.IsEmpty() &&
                record.glider_winches.IsEmpty() && record.glider_aerotows.IsEmpty() &&
                record.parking_positions.IsEmpty() && record.areas.IsEmpty());
}

}  // namespace
