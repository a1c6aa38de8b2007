// Scenery place records: registrations and defaults, the angle conversions and their selection by
// coordinate system, the coordinate-system code and the runway directions.

#include "airportdata/tmsimulator_scenery_place.h"
#include "foundation/tmmath.h"

#include <gtest/gtest.h>
#include <GeographicLib/LocalCartesian.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "reflection/tmhashed_literals.h"
#include "tests/common/tmtest_registration.h"
#include "tests/foundation/log_capture.h"

namespace tmsimulator_scenery_place_test {

namespace {

// Radians per degree, so multiplying a value in degrees gives radians.
constexpr double kDeg = kTmPi / 180;

std::string Narrow(const tmstring16& text) {
    const tmstring8 narrow = text.ToString8();
    return std::string(narrow.View());
}
std::string Narrow(const tmstring8& text) {
    return std::string(text.View());
}

const tmmember_desc* FindMember(const tmtype_desc* type, const char* name) {
    // Members are looked up by the hash of their name, not by the name string itself.
    return type->FindMember(TmHash(name));
}

// The value text the text writer would give a member of an object.
std::string MemberText(const tmtype_desc* type, void* object, const char* name) {
    const tmmember_desc* member = FindMember(type, name);
    // A missing member yields a text that the comparison prints, so a wrong member name shows up
    // as a readable mismatch rather than a crash.
    if (!member) return "<no member " + std::string(name) + ">";
    tmstring16 text;
    // This writes the member's value text only, without its name or kind.
    member->WriteText(text, object);
    return Narrow(text);
}

// --- Registrations and defaults ---

TEST(SceneryPlaceRecords, RegistrationListsMembersInFileOrderWithTheirKinds) {
    // The expected result is an empty string, so any difference in member order, name or kind, for
    // any listed type, shows up as the text that is returned.
    EXPECT_EQ(
        TmRegistrationMismatches({
            {tmsimulator_scenery_place::GetTypeDesc(),
             "tmsimulator_scenery_place: sname:string8 lname:string8 icao:string8u country:string8u "
             "coordinate_system:string8u position:vector2_float64 height:float64 "
             "tower_position:vector2_float64 autoheight:bool autoheight_method:string8u "
             "geometry:string8u objects:list_tmsimulator_scenery_object "
             "objects_animated:list_tmsimulator_scenery_object_animated runways:list_tmsimulator_runway "
             "helipads:list_tmsimulator_helipad start_positions:list_tmsimulator_startposition "
             "parking_positions:list_tmsimulator_parking_position "
             "cultivation_files:list_tmsimulator_scenery_cultivation"},
            {tmsimulator_runway::GetTypeDesc(),
             "tmsimulator_runway: endpoint1:vector2_float64 endpoint2:vector2_float64 "
             "threshold1:vector2_float64 threshold2:vector2_float64 width:float64 name1:string8u "
             "name2:string8u appltsys1:string8u appltsys2:string8u papi1:string8u papi2:string8u "
             "papi1_has_custom_position:bool papi2_has_custom_position:bool "
             "papi1_custom_position:vector2_float64 papi2_custom_position:vector2_float64 "
             "papi1_glide_slope:float64 papi2_glide_slope:float64 papi1_spacing:float64 "
             "papi2_spacing:float64 reil1:string8u reil2:string8u"},
            {tmsimulator_helipad::GetTypeDesc(),
             "tmsimulator_helipad: name:string8 type_name:string8u position:vector2_float64 "
             "radius:float64 heading:float64 height:float64"},
            {tmsimulator_parking_position::GetTypeDesc(),
             "tmsimulator_parking_position: position:vector2_float64 heading:float64 size:float64 "
             "name:string8 tags:string8u"},
            {tmsimulator_startposition::GetTypeDesc(),
             "tmsimulator_startposition: runway:string8 aircraft:vector2_float64 heading:float64"},
            {tmsimulator_scenery_object::GetTypeDesc(),
             "tmsimulator_scenery_object: type:string8u tag:string8u geometry:string8u "
             "position:vector3_float64 coordinate_system:string8u autoheight_override:int32"},
            {tmsimulator_scenery_object_animated::GetTypeDesc(),
             "tmsimulator_scenery_object_animated: geometry:string8u animation:string8u "
             "position:vector3_float64 rot_in_degree:float64 duration:float64 time_scale:float64 "
             "autoheight:bool"},
            {tmsimulator_scenery_cultivation::GetTypeDesc(),
             "tmsimulator_scenery_cultivation: filename:string8 building_textures_folder:string8 "
             "auto_height:bool use_height_offset:bool"},
            {tmsimulator_scenery_place_simple::GetTypeDesc(),
             "tmsimulator_scenery_place_simple: name:string8 coordinate_system:string8u autoheight:bool "
             "geometry:string8u cultivation:string8u objects:list_tmsimulator_scenery_object "
             "objects_animated:list_tmsimulator_scenery_object_animated"},
            {tmsimulator_view_position::GetTypeDesc(),
             "tmsimulator_view_position: position:vector2_float64 height:float64 name:string8"},
        }),
        "");
}

// One row per member with a default other than zero, false or empty: records created through their type
// descriptor, and list elements appended by the list kinds as the readers append them.
TEST(SceneryPlaceRecords, CreatedRecordsAndAppendedElementsCarryTheDefaults) {
    struct Case {
        const tmtype_desc* type;  // the record created
        const char* list;         // when set: the element appended to this list of the created record
        const char* member;
        const char* text;
    };
    const tmtype_desc* place = tmsimulator_scenery_place::GetTypeDesc();
    const tmtype_desc* simple = tmsimulator_scenery_place_simple::GetTypeDesc();
    const Case cases[] = {
        {place, nullptr, "sname", "(none)"},
        {place, nullptr, "autoheight", "true"},
        {place, "runways", "width", "45.72"},
        {place, "runways", "appltsys1", "std"},
        {place, "runways", "appltsys2", "std"},
        {place, "runways", "papi1", "right"},
        {place, "runways", "papi2", "right"},
        {place, "runways", "papi1_glide_slope", "3"},
        {place, "runways", "papi2_glide_slope", "3"},
        {place, "runways", "papi1_spacing", "6"},
        {place, "runways", "papi2_spacing", "6"},
        {place, "runways", "reil1", "none"},
        {place, "runways", "reil2", "none"},
        {place, "helipads", "name", "none"},
        {place, "helipads", "type_name", "none"},
        {place, "helipads", "radius", "10"},
        {place, "parking_positions", "size", "40"},
        {place, "cultivation_files", "auto_height", "true"},
        {place, "objects", "autoheight_override", "-1"},
        {place, "objects_animated", "time_scale", "1"},
        {simple, nullptr, "autoheight", "true"},
        {simple, "objects", "autoheight_override", "-1"},
        {tmsimulator_runway::GetTypeDesc(), nullptr, "width", "45.72"},
        {tmsimulator_helipad::GetTypeDesc(), nullptr, "radius", "10"},
        {tmsimulator_parking_position::GetTypeDesc(), nullptr, "size", "40"},
    };
    for (const Case& c : cases) {
        // The record is created through its type descriptor, which is the path the readers use,
        // rather than through a C++ constructor.
        void* record = c.type->Create(nullptr);
        ASSERT_NE(record, nullptr);
        const tmtype_desc* type = c.type;
        void* object = record;
        if (c.list) {
            const tmmember_desc* list = FindMember(c.type, c.list);
            ASSERT_NE(list, nullptr) << c.list;
            // The list member appends one element to the created record, and from here on the
            // checks read that element through the list's value type.
            object = list->AppendElement(record, nullptr);
            type = list->GetValueType();
            ASSERT_NE(object, nullptr) << c.list;
        }
        EXPECT_EQ(MemberText(type, object, c.member), c.text) << (c.list ? c.list : "") << " " << c.member;
        // The record is destroyed through the same descriptor that created it.
        c.type->DestroyInstance(record);
    }
}

TEST(SceneryPlaceRecords, ANewPlaceHasNoEntriesAndNoCoordinateSystem) {
    const tmsimulator_scenery_place place;
    EXPECT_EQ(Narrow(place.sname), "(none)");
    EXPECT_TRUE(place.autoheight);
    // An empty system name reads as web_mercator through GetCoordinateSystem, as the angle tests
    // below show.
    EXPECT_TRUE(place.coordinate_system.IsEmpty());
    EXPECT_EQ(place.objects.Count() + place.objects_animated.Count() + place.runways.Count() +
                  place.helipads.Count() + place.parking_positions.Count() + place.start_positions.Count() +
                  place.cultivation_files.Count(),
              0u);
}

TEST(SceneryPlaceRecords, InitWithCoordinateSystemNamesTheCode) {
    struct Case {
        int32_t code;
        const char* name;
    };
    // Codes 0 to 3 have their own names; the out-of-range codes 7 and -1 both give "lonlat".
    const Case cases[] = {{0, "swiss"}, {1, "web_mercator"}, {2, "lonlat"},
                          {3, "flat"},  {7, "lonlat"},       {-1, "lonlat"}};
    for (const Case& c : cases) {
        const tmsimulator_scenery_place place =
            tmsimulator_scenery_place::InitWithCoordinateSystem(static_cast<tmcoordinate_system>(c.code));
        EXPECT_EQ(Narrow(place.coordinate_system), c.name) << c.code;
        EXPECT_EQ(Narrow(place.sname), "(none)") << c.code;
        EXPECT_TRUE(place.autoheight) << c.code;
    }
}

TEST(SceneryPlaceRecords, RunwayInitWithTakesBothEndsAndKeepsTheOtherDefaults) {
    // The aggregate's field order, as the checks below read it, is name, endpoint, threshold,
    // approach lights, papi and reil.
    tmsimulator_runway_end end1{tmstring8::InitFromCString("09"),
                                {1, 2},
                                {3, 4},
                                tmstring8::InitFromCString("alsf2"),
                                tmstring8::InitFromCString("left"),
                                tmstring8::InitFromCString("uni")};
    tmsimulator_runway_end end2{tmstring8::InitFromCString("27"),
                                {5, 6},
                                {7, 8},
                                tmstring8::InitFromCString("none"),
                                tmstring8::InitFromCString("right"),
                                tmstring8::InitFromCString("omni")};
    const tmsimulator_runway runway = tmsimulator_runway::InitWith(end1, end2, 60.0);
    // Renaming end1 after the call must not change runway.name1, which shows the name was copied
    // in.
    end1.name.AssignName("xx");  // copied, not shared

    EXPECT_EQ(Narrow(runway.name1), "09");
    EXPECT_EQ(Narrow(runway.name2), "27");
    EXPECT_TRUE(runway.endpoint1 == (vector2_float64{1, 2}) && runway.threshold1 == (vector2_float64{3, 4}));
    EXPECT_TRUE(runway.endpoint2 == (vector2_float64{5, 6}) && runway.threshold2 == (vector2_float64{7, 8}));
    EXPECT_EQ(Narrow(runway.appltsys1) + "," + Narrow(runway.papi1) + "," + Narrow(runway.reil1),
              "alsf2,left,uni");
    EXPECT_EQ(Narrow(runway.appltsys2) + "," + Narrow(runway.papi2) + "," + Narrow(runway.reil2),
              "none,right,omni");
    // The width comes from the third argument, and the members that InitWith does not take keep
    // the runway defaults.
    EXPECT_EQ(runway.width, 60.0);
    EXPECT_FALSE(runway.papi1_has_custom_position || runway.papi2_has_custom_position);
    EXPECT_TRUE(runway.papi1_custom_position == (vector2_float64{}) &&
                runway.papi2_custom_position == (vector2_float64{}));
    EXPECT_EQ(runway.papi1_glide_slope, 3.0);
    EXPECT_EQ(runway.papi2_glide_slope, 3.0);
    EXPECT_EQ(runway.papi1_spacing, 6.0);
    EXPECT_EQ(runway.papi2_spacing, 6.0);
}

TEST(SceneryPlaceRecords, CultivationFilesGrowByTheListRuleAndClearKeepsTheStorage) {
    tmsimulator_scenery_place place;
    for (int i = 0; i < 5; ++i) {
        place.AddCultivationFile(tmstring16::InitFromCString(("c" + std::to_string(i) + ".toc").c_str()),
                                 tmstring16(), i % 2 == 0, i == 4);
        if (i == 0) {
            // The first addition allocates room for 4 elements.
            EXPECT_EQ(place.cultivation_files.Capacity(), 4u);
        }
    }
    ASSERT_EQ(place.cultivation_files.Count(), 5u);
    // The fifth addition grows the capacity to 4 * 3/2 + 4 = 10.
    EXPECT_EQ(place.cultivation_files.Capacity(), 10u);  // 4 * 3/2 + 4
    for (int i = 0; i < 5; ++i) {
        const tmsimulator_scenery_cultivation& file = place.cultivation_files[i];
        EXPECT_EQ(Narrow(file.filename), "c" + std::to_string(i) + ".toc");
        EXPECT_TRUE(file.building_textures_folder.IsEmpty());
        EXPECT_EQ(file.auto_height, i % 2 == 0);
        EXPECT_EQ(file.use_height_offset, i == 4);
    }
    place.ClearCultivationFiles();
    EXPECT_EQ(place.cultivation_files.Count(), 0u);
    // Clearing drops the elements but keeps the 10-element storage.
    EXPECT_EQ(place.cultivation_files.Capacity(), 10u);
}

TEST(SceneryPlaceRecords, FifthObjectOfASimplePlaceMovesTheInlineObjectsToTheHeap) {
    tmsimulator_scenery_place_simple simple;
    // Four objects still fit in the inline storage; each is marked so the move to the heap can be
    // traced below.
    for (int i = 0; i < 4; ++i) simple.objects.AddDefault()->geometry.AssignName("inline");
    EXPECT_TRUE(simple.objects.IsInline());
    for (int i = 0; i < 4; ++i) simple.objects[i].position.x = i;
    simple.objects.AddDefault()->position.x = 4;
    EXPECT_FALSE(simple.objects.IsInline());
    // The move to the heap follows the same growth rule as the cultivation list, 4 * 3/2 + 4 = 10,
    // and keeps the four existing elements with their values.
    EXPECT_EQ(simple.objects.Capacity(), 10u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(simple.objects[i].position.x, i);
        EXPECT_EQ(Narrow(simple.objects[i].geometry), i < 4 ? "inline" : "");
        // The fifth object, appended after the move, still gets the element default of -1.
        EXPECT_EQ(simple.objects[i].autoheight_override, -1);
    }
}

// --- Coordinate systems and angle conversions ---

TEST(SceneryPlaceAngles, CoordinateSystemCodeReadsFlatAsLonLatAndUnknownAsWebMercator) {
    struct Case {
        const char* name;
        tmcoordinate_system code;
    };
    // Only exact, case- and space-sensitive matches are recognised; "flat" reads as lonlat, and
    // anything else, including the empty string, reads as web_mercator.
    const Case cases[] = {
        {"swiss", tmcoordinate_system::swiss},          {"lonlat", tmcoordinate_system::lonlat},
        {"flat", tmcoordinate_system::lonlat},          {"web_mercator", tmcoordinate_system::web_mercator},
        {"Swiss", tmcoordinate_system::web_mercator},   {"", tmcoordinate_system::web_mercator},
        {"lonlat ", tmcoordinate_system::web_mercator}, {"FLAT", tmcoordinate_system::web_mercator},
        {"swiss ", tmcoordinate_system::web_mercator},  {"3", tmcoordinate_system::web_mercator},
    };
    for (const Case& c : cases) {
        tmsimulator_scenery_place place;
        place.coordinate_system = tmstring8::InitFromCString(c.name);
        EXPECT_EQ(place.GetCoordinateSystem(), c.code) << "'" << c.name << "'";
    }
}

TEST(SceneryPlaceAngles, StaticObjectsAreConvertedOnlyInAnAngularCoordinateSystem) {
    struct Case {
        const char* place_system;
        const char* object_system;
        bool converted;
    };
    // A non-empty object system decides on its own: "lonlat" and "flat" are converted, and any
    // other name is not, even in a lonlat place. An empty object system falls back to the place's
    // system.
    const Case cases[] = {
        {"lonlat", "", true},         {"lonlat", "web_mercator", false},
        {"lonlat", "swiss", false},   {"lonlat", "flat", true},
        {"flat", "", true},           {"swiss", "", false},
        {"swiss", "flat", true},      {"swiss", "lonlat", true},
        {"web_mercator", "", false},  {"", "", false},
        {"", "lonlat", true},         {"Lonlat", "", false},
        {"lonlat ", "", false},       {"lonlat", "Lonlat", false},
        {"lonlat", "lonlat ", false}, {"lonlat", "Flat", false},
    };
    for (const Case& c : cases) {
        tmsimulator_scenery_place place;
        place.coordinate_system = tmstring8::InitFromCString(c.place_system);
        tmsimulator_scenery_object& object = *place.objects.AddDefault();
        object.coordinate_system = tmstring8::InitFromCString(c.object_system);
        // 90 and -45 degrees become pi/2 and -pi/4, which makes the expected values easy to check
        // exactly; z = 300 must stay as it is.
        object.position = {90, -45, 300};
        place.ToRadians();
        const vector3_float64 expected =
            c.converted ? vector3_float64{kTmHalfPi, -kTmPi / 4, 300} : vector3_float64{90, -45, 300};
        EXPECT_DOUBLE_EQ(object.position.x, expected.x)
            << "'" << c.place_system << "' '" << c.object_system << "'";
        EXPECT_DOUBLE_EQ(object.position.y, expected.y)
            << "'" << c.place_system << "' '" << c.object_system << "'";
        EXPECT_EQ(object.position.z, 300.0);
    }
}

// A place with every member that the conversions could touch set to its own value.
tmsimulator_scenery_place RichPlace(const char* system) {
    // The place starts from the flat initialiser and then takes the given system name; every
    // number gets its own nonzero value so that any wrong scaling is visible.
    tmsimulator_scenery_place place =
        tmsimulator_scenery_place::InitWithCoordinateSystem(tmcoordinate_system::flat);
    place.coordinate_system = tmstring8::InitFromCString(system);
    place.position = {8.5, 47.25};
    place.tower_position = {8.51, 47.26};
    place.height = 420;
    tmsimulator_runway& runway = *place.runways.AddDefault();
    runway.endpoint1 = {8.1, 47.1};
    runway.endpoint2 = {8.2, 47.2};
    runway.threshold1 = {8.11, 47.11};
    runway.threshold2 = {8.19, 47.19};
    runway.papi1_custom_position = {8.12, 47.12};  // converted although the flags are off
    runway.papi2_custom_position = {8.18, 47.18};
    runway.width = 60;
    runway.papi1_glide_slope = 3.5;
    runway.papi2_spacing = 9;
    tmsimulator_helipad& helipad = *place.helipads.AddDefault();
    helipad.position = {8.3, 47.3};
    helipad.heading = 90;
    helipad.radius = 12;
    helipad.height = 5;
    tmsimulator_parking_position& parking = *place.parking_positions.AddDefault();
    parking.position = {8.4, 47.4};
    parking.heading = 90;
    parking.size = 30;
    tmsimulator_startposition& start = *place.start_positions.AddDefault();
    start.aircraft = {8.6, 47.6};
    start.heading = 90;
    tmsimulator_scenery_object& object = *place.objects.AddDefault();
    object.position = {8.7, 47.7, 11};
    tmsimulator_scenery_object& swiss = *place.objects.AddDefault();
    // The second object names its own swiss system, so its grid values must never be scaled.
    swiss.coordinate_system.AssignName("swiss");
    swiss.position = {2600000, 1200000, 12};
    tmsimulator_scenery_object_animated& animated = *place.objects_animated.AddDefault();
    animated.position = {8.8, 47.8, 13};
    animated.rot_in_degree = 90;
    animated.duration = 4;
    animated.time_scale = 2;
    return place;
}

// Every number of a rich place and whether the conversions scale it.
struct value_row {
    // `at` returns a reference, so the same row can read a member from two places, before and
    // after a conversion.
    const char* name;
    double& (*at)(tmsimulator_scenery_place&);
    bool converted;
};
// In the rows, position pairs and the start heading are converted. Heights, sizes, widths, glide
// slopes, spacings, z values, the helipad and parking headings and the animated rotation are not.
const value_row kValueRows[] = {
    {"position.x", [](tmsimulator_scenery_place& p) -> double& { return p.position.x; }, true},
    {"position.y", [](tmsimulator_scenery_place& p) -> double& { return p.position.y; }, true},
    {"tower_position.x", [](tmsimulator_scenery_place& p) -> double& { return p.tower_position.x; }, true},
    {"tower_position.y", [](tmsimulator_scenery_place& p) -> double& { return p.tower_position.y; }, true},
    {"height", [](tmsimulator_scenery_place& p) -> double& { return p.height; }, false},
    {"endpoint1.x", [](tmsimulator_scenery_place& p) -> double& { return p.runways[0].endpoint1.x; }, true},
    {"endpoint1.y", [](tmsimulator_scenery_place& p) -> double& { return p.runways[0].endpoint1.y; }, true},
    {"endpoint2.y", [](tmsimulator_scenery_place& p) -> double& { return p.runways[0].endpoint2.y; }, true},
    {"threshold1.x", [](tmsimulator_scenery_place& p) -> double& { return p.runways[0].threshold1.x; }, true},
    {"threshold2.y", [](tmsimulator_scenery_place& p) -> double& { return p.runways[0].threshold2.y; }, true},
    {"papi1_custom_position.x",
     [](tmsimulator_scenery_place& p) -> double& { return p.runways[0].papi1_custom_position.x; }, true},
    {"papi2_custom_position.y",
     [](tmsimulator_scenery_place& p) -> double& { return p.runways[0].papi2_custom_position.y; }, true},
    {"width", [](tmsimulator_scenery_place& p) -> double& { return p.runways[0].width; }, false},
    {"papi1_glide_slope",
     [](tmsimulator_scenery_place& p) -> double& { return p.runways[0].papi1_glide_slope; }, false},
    {"papi2_spacing", [](tmsimulator_scenery_place& p) -> double& { return p.runways[0].papi2_spacing; },
     false},
    {"helipad.position.x", [](tmsimulator_scenery_place& p) -> double& { return p.helipads[0].position.x; },
     true},
    {"helipad.position.y", [](tmsimulator_scenery_place& p) -> double& { return p.helipads[0].position.y; },
     true},
    {"helipad.heading", [](tmsimulator_scenery_place& p) -> double& { return p.helipads[0].heading; }, false},
    {"helipad.radius", [](tmsimulator_scenery_place& p) -> double& { return p.helipads[0].radius; }, false},
    {"helipad.height", [](tmsimulator_scenery_place& p) -> double& { return p.helipads[0].height; }, false},
    {"parking.position.x",
     [](tmsimulator_scenery_place& p) -> double& { return p.parking_positions[0].position.x; }, true},
    {"parking.position.y",
     [](tmsimulator_scenery_place& p) -> double& { return p.parking_positions[0].position.y; }, true},
    {"parking.heading",
     [](tmsimulator_scenery_place& p) -> double& { return p.parking_positions[0].heading; }, false},
    {"parking.size", [](tmsimulator_scenery_place& p) -> double& { return p.parking_positions[0].size; },
     false},
    {"start.aircraft.x",
     [](tmsimulator_scenery_place& p) -> double& { return p.start_positions[0].aircraft.x; }, true},
    {"start.aircraft.y",
     [](tmsimulator_scenery_place& p) -> double& { return p.start_positions[0].aircraft.y; }, true},
    {"start.heading", [](tmsimulator_scenery_place& p) -> double& { return p.start_positions[0].heading; },
     true},
    {"object.position.x", [](tmsimulator_scenery_place& p) -> double& { return p.objects[0].position.x; },
     true},
    {"object.position.y", [](tmsimulator_scenery_place& p) -> double& { return p.objects[0].position.y; },
     true},
    {"object.position.z", [](tmsimulator_scenery_place& p) -> double& { return p.objects[0].position.z; },
     false},
    {"swiss.position.x", [](tmsimulator_scenery_place& p) -> double& { return p.objects[1].position.x; },
     false},
    {"swiss.position.y", [](tmsimulator_scenery_place& p) -> double& { return p.objects[1].position.y; },
     false},
    {"animated.position.x",
     [](tmsimulator_scenery_place& p) -> double& { return p.objects_animated[0].position.x; }, true},
    {"animated.position.y",
     [](tmsimulator_scenery_place& p) -> double& { return p.objects_animated[0].position.y; }, true},
    {"animated.position.z",
     [](tmsimulator_scenery_place& p) -> double& { return p.objects_animated[0].position.z; }, false},
    {"animated.rot_in_degree",
     [](tmsimulator_scenery_place& p) -> double& { return p.objects_animated[0].rot_in_degree; }, false},
    {"animated.duration",
     [](tmsimulator_scenery_place& p) -> double& { return p.objects_animated[0].duration; }, false},
    {"animated.time_scale",
     [](tmsimulator_scenery_place& p) -> double& { return p.objects_animated[0].time_scale; }, false},
};

TEST(SceneryPlaceAngles, ToRadiansConvertsExactlyTheLonLatMembersAndTheStartHeading) {
    // "flat" and "lonlat" must give identical results.
    for (const char* system : {"flat", "lonlat"}) {
        tmsimulator_scenery_place before = RichPlace(system);
        tmsimulator_scenery_place place = RichPlace(system);
        place.ToRadians();
        for (const value_row& row : kValueRows) {
            // A converted value is expected to be its degrees times kDeg; every other value is
            // expected unchanged.
            const double expected = row.converted ? row.at(before) * kDeg : row.at(before);
            EXPECT_DOUBLE_EQ(row.at(place), expected) << system << " " << row.name;
        }
        // The start heading of 90 degrees becomes a quarter turn; helipad and parking headings stay 90.
        EXPECT_DOUBLE_EQ(place.start_positions[0].heading, kTmHalfPi);
        EXPECT_EQ(place.helipads[0].heading, 90.0);
        EXPECT_EQ(place.parking_positions[0].heading, 90.0);
    }
}

TEST(SceneryPlaceAngles, ToDegreesAfterToRadiansGivesEveryValueBack) {
    tmsimulator_scenery_place before = RichPlace("flat");
    tmsimulator_scenery_place place = RichPlace("flat");
    place.ToRadians();
    place.ToDegrees();
    for (const value_row& row : kValueRows) {
        // A round trip through both conversions may differ from the start only by the rounding of
        // the two multiplications, a bound of about 4e-16 relative.
        const double expected = row.at(before);
        EXPECT_NEAR(row.at(place), expected, std::fabs(expected) * 4e-16) << row.name;
    }
}

TEST(SceneryPlaceAngles, ScaleAnglesMultipliesByTheFactor) {
    tmsimulator_scenery_place before = RichPlace("lonlat");
    tmsimulator_scenery_place place = RichPlace("lonlat");
    // Multiplying by -2 is exact in binary floating point (a power of two and a sign change), so
    // EXPECT_EQ can be used instead of a tolerance.
    place.ScaleAngles(-2);
    for (const value_row& row : kValueRows) {
        EXPECT_EQ(row.at(place), row.converted ? -2 * row.at(before) : row.at(before)) << row.name;
    }
}

// --- Runway directions ---

tmsimulator_runway RunwayBetween(vector2_float64 threshold1, vector2_float64 threshold2) {
    // The end names are set so that the warning checks can find them in the logged line.
    tmsimulator_runway runway;
    runway.name1.AssignName("09L");
    runway.name2.AssignName("27R");
    runway.threshold1 = threshold1;
    runway.threshold2 = threshold2;
    return runway;
}

TEST(RunwayDirection, CardinalDirectionsAtTheOriginAndTheirReverses) {
    struct Case {
        const char* name;
        vector2_float64 threshold2;  // threshold 1 at (0, 0), radians
        double direction1;
        double direction2;
    };
    // Directions are counterclockwise from east, in radians; the second direction is the first
    // turned by half a circle.
    const Case cases[] = {
        {"east", {0.0001, 0}, 0, kTmPi},
        {"north", {0, 0.0001}, kTmHalfPi, -kTmHalfPi},
        {"west", {-0.0001, 0}, kTmPi, 0},
        {"south", {0, -0.0001}, -kTmHalfPi, kTmHalfPi},
    };
    for (const Case& c : cases) {
        const tmsimulator_runway runway = RunwayBetween({0, 0}, c.threshold2);
        EXPECT_NEAR(runway.GetDirection1(), c.direction1, 1e-12) << c.name;
        EXPECT_NEAR(runway.GetDirection2(), c.direction2, 1e-12) << c.name;
    }
    // West is pi exactly, never -pi, and its reverse exactly 0.
    const tmsimulator_runway west = RunwayBetween({0, 0}, {-0.0001, 0});
    // West gives +pi exactly, never -pi, which keeps every direction within (-pi, pi]; its reverse
    // is exactly 0.
    EXPECT_EQ(west.GetDirection1(), kTmPi);
    EXPECT_EQ(west.GetDirection2(), 0.0);
    EXPECT_EQ(RunwayBetween({0, 0}, {0.0001, 0}).GetDirection2(), kTmPi);
}

TEST(RunwayDirection, AnEastboundRunwayGivesPlacementHeadingsOf90AndMinus90) {
    // The scene conversion stores 90 minus the direction in degrees: clockwise from north. (Along a
    // parallel away from the equator the chord leans poleward, and the second end reads 270 minus a little,
    // the same heading.)
    const tmsimulator_runway runway = RunwayBetween({0.1, 0}, {0.1003, 0});
    // On the equator the chord does not lean, so direction 1 is exactly 0 and direction 2 exactly
    // pi, which gives exactly 90 and -90.
    EXPECT_EQ(90 - runway.GetDirection1() * 180 / kTmPi, 90.0);
    EXPECT_EQ(90 - runway.GetDirection2() * 180 / kTmPi, -90.0);
}

TEST(RunwayDirection, MatchesTheLocalFrameOfGeographicLibAroundTheWorld) {
    // The grid includes points close to both poles and on both sides of the 180-degree meridian.
    for (double lat : {-89.0, -60.0, -33.9, 0.0, 12.5, 47.46, 70.0, 89.5}) {
        for (double lon : {-179.99, -122.4, 0.0, 8.55, 151.2, 180.0}) {
            const GeographicLib::LocalCartesian frame(lat, lon, 0);
            for (double bearing = -180; bearing < 180; bearing += 22.5) {
                // A runway of about 3 km, its second threshold at the bearing (counterclockwise from east).
                const double lat2 = lat + 0.027 * TmSin(bearing * kDeg);
                const double lon2 = lon + 0.027 * TmCos(bearing * kDeg) / TmCos(lat * kDeg);
                double east, north, up;
                frame.Forward(lat2, lon2, 0, east, north, up);
                // The reference is the angle of the second threshold in GeographicLib's local
                // east-north-up frame at the first threshold.
                const double expected = TmAtan2(north, east);
                const tmsimulator_runway runway =
                    RunwayBetween({lon * kDeg, lat * kDeg}, {lon2 * kDeg, lat2 * kDeg});
                const double direction1 = runway.GetDirection1();
                const double direction2 = runway.GetDirection2();
                // A difference of 2 pi on the branch cut at west counts as none.
                EXPECT_NEAR(std::remainder(direction1 - expected, kTmTwoPi), 0, 1e-9)
                    << lat << " " << lon << " " << bearing;
                EXPECT_GT(direction1, -kTmPi);
                EXPECT_LE(direction1, kTmPi);
                EXPECT_GT(direction2, -kTmPi);
                EXPECT_LE(direction2, kTmPi);
                // The two directions must always differ by exactly half a circle, within 1e-15
                // once the difference is folded.
                EXPECT_NEAR(std::remainder(direction2 - direction1 - kTmPi, kTmTwoPi), 0, 1e-15);
            }
        }
    }
}

// Both directions are 0; the warning comes once per runway, from the first direction (the conversion asks for
// both ends' directions).
TEST(RunwayDirection, ThresholdsWithoutADirectionGiveZeroAndAWarningNamingTheRunway) {
    // Each case lacks a usable direction: the thresholds coincide or a coordinate is not finite.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Case {
        const char* name;
        vector2_float64 threshold1;
        vector2_float64 threshold2;
    };
    const Case cases[] = {
        {"coinciding at the origin", {0, 0}, {0, 0}},
        {"coinciding", {0.15, 0.82}, {0.15, 0.82}},
        {"not a number", {nan, 0.8}, {0.15, 0.8}},
        {"infinite", {0.15, 0.8}, {0.15, inf}},
    };
    for (const Case& c : cases) {
        const log_capture log;
        const tmsimulator_runway runway = RunwayBetween(c.threshold1, c.threshold2);
        // Asking for direction 2 first gives 0 and no warning; the single warning comes with the
        // direction 1 call.
        EXPECT_EQ(runway.GetDirection2(), 0.0) << c.name;
        EXPECT_TRUE(log.Messages().empty()) << c.name;
        EXPECT_EQ(runway.GetDirection1(), 0.0) << c.name;
        // Asking for direction 2 again after direction 1 adds no second line.
        EXPECT_EQ(runway.GetDirection2(), 0.0) << c.name;
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        for (const std::string& message : messages) {
            // rfind with position 0 checks only for the prefix, so the text after it can change
            // freely as long as it names both ends.
            EXPECT_EQ(message.rfind("WARNING:  ", 0), 0u) << message;
            EXPECT_NE(message.find("09L"), std::string::npos) << message;
            EXPECT_NE(message.find("27R"), std::string::npos) << message;
        }
    }
}

}  // namespace

}  // namespace tmsimulator_scenery_place_test
