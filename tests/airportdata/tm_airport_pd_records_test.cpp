// The airport placement records as the property files see them: registered names and member kinds in file
// order, the defaults a file may leave out, and the capacity limits of fixed strings and fixed lists.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "airportdata/tm_airport_pd.h"
#include "reflection/tmmember_kinds.h"
#include "tests/common/tmtest_registration.h"

namespace {

std::string Utf8(const tmstring16& text) {
    std::string out;
    for (char16_t u : text.View()) out.push_back(static_cast<char>(u));
    return out;
}

// The member of that name; a missing one fails the test (GoogleTest reports the exception).
const tmmember_desc& MemberOf(const tmtype_desc* type, const std::string& name) {
    // Members are looked up by the TmHash of their name, not by position, so a missing member
    // yields null; throwing here turns that into a readable test failure instead of a null
    // dereference in the caller.
    const tmmember_desc* member = type->FindMember(TmHash(name));
    if (!member) throw std::runtime_error(std::string(type->name.View()) + " has no member " + name);
    return *member;
}

// The descriptor writes the member's value as the text a property file would hold, and it is
// narrowed with Utf8 so it can be compared against the plain strings in the tables below.
std::string TextOf(const tmmember_desc& member, const void* object) {
    tmstring16 out;
    member.WriteText(out, object);
    return Utf8(out);
}

// A default instance made by the descriptor, as a reader makes list elements and roots.
struct created {
    // Create(nullptr) builds the instance the same way a reader does, so the tests see the
    // defaults that path produces rather than only what a constructor gives.
    explicit created(const tmtype_desc* type) : type(type), object(type->Create(nullptr)) {}
    // The instance is released through the same descriptor that made it; copying is deleted so
    // that two wrappers can never destroy one object twice.
    ~created() { type->DestroyInstance(object); }
    created(const created&) = delete;
    created& operator=(const created&) = delete;

    const tmtype_desc* type;
    // Owned by this wrapper for its whole lifetime and typed only through the descriptor, so
    // callers reach its members through tmmember_desc calls.
    void* object;
};

// The 25 types, each as its registration text: the type name, then the members as "name:kind" in file order.
const tmtest_registration kTypes[] = {
    {tm_airport_pd::GetTypeDesc(),
     "tm_airport_pd: batch_code:string8u icao:stringt8c iata:stringt8c name:string8 "
     "name_short:string8 country:stringt8c elevation:float64 tower_position:vector2_float64 "
     "tower_height:float64 tower_view_height:float64 auto_height:bool "
     "model_center:vector2_float64 runway_pairs:list_tm_airport_pd_rwy_pair "
     "custom_models:list_tm_airport_pd_custom_model "
     "jetway_extensions:list_tm_airport_pd_jetway_extension jetways:list_tm_airport_pd_jetway "
     "buildings:list_tm_airport_pd_building groundtexts:list_tm_airport_pd_groundtext "
     "taxisigns:list_tm_airport_pd_taxisign animated_objects:list_tm_airport_pd_animated_object "
     "generic_objects:list_tm_airport_pd_generic_object tarmacs:list_tm_airport_pd_tarmac "
     "boundaries:list_tm_airport_pd_boundary lines:list_tm_airport_pd_line "
     "helipads:list_tm_airport_pd_helipad glider_winches:list_tm_airport_pd_glider_winch "
     "glider_aerotows:list_tm_airport_pd_glider_aerotow "
     "parking_positions:list_tm_airport_pd_parking_position xrefs:list_tm_airport_pd_xref "
     "plants:list_tm_airport_pd_plant airport_lights:list_tm_airport_pd_airportlight "
     "lights:list_tm_airport_pd_light carlots:list_tm_airport_pd_carlot"},
    {tm_airport_pd_rwy_pair::GetTypeDesc(),
     "tm_airport_pd_rwy_pair: runway_pair:array_tm_airport_pd_rwy width:float64 "
     "material:string8u brightness:float64 marking_sidelines:bool marking_centreline:bool"},
    {tm_airport_pd_rwy::GetTypeDesc(),
     "tm_airport_pd_rwy: threshold:vector2_float64 xtension:float64 identifier:string8u "
     "appltsys:string8u reil:string8u papi:string8u direction:float64 elevation:float64 "
     "approach:bool takeoff:bool marking_piano:bool marking_touchdown:bool "
     "marking_threshold:bool marking_aimingpoint:bool marking_nonumbers:bool "
     "marking_skidmark:bool"},
    {tm_airport_pd_tarmac::GetTypeDesc(),
     "tm_airport_pd_tarmac: points:list_vector2_float64 level:int32 material:string8u "
     "brightness:float64"},
    {tm_airport_pd_boundary::GetTypeDesc(), "tm_airport_pd_boundary: points:list_vector2_float64"},
    {tm_airport_pd_line::GetTypeDesc(), "tm_airport_pd_line: points:list_vector2_float64 name:string8u"},
    {tm_airport_pd_helipad::GetTypeDesc(),
     "tm_airport_pd_helipad: position:vector2_float64 direction:float64 radius:float64 "
     "name:string8u"},
    {tm_airport_pd_glider_winch::GetTypeDesc(),
     "tm_airport_pd_glider_winch: name:string8u position:vector2_float64 winch:vector2_float64 "
     "spacing:float64"},
    {tm_airport_pd_glider_aerotow::GetTypeDesc(),
     "tm_airport_pd_glider_aerotow: name:string8u position:vector2_float64 direction:float64 "
     "waypoints:list_vector2_float64"},
    {tm_airport_pd_parking_position::GetTypeDesc(),
     "tm_airport_pd_parking_position: position:vector2_float64 direction:float64 radius:float64 "
     "type:string8u name:string8u"},
    {tm_airport_pd_xref::GetTypeDesc(),
     "tm_airport_pd_xref: position:vector2_float64 height_offset:float64 direction:float64 "
     "name:string8u"},
    {tm_airport_pd_plant::GetTypeDesc(),
     "tm_airport_pd_plant: position:vector2_float64 altitude:float64 height:float64 "
     "type:string8u species:string8u"},
    {tm_airport_pd_airportlight::GetTypeDesc(),
     "tm_airport_pd_airportlight: position:vector2_float64 altitude:float64 direction:float64 "
     "name:string8u configuration:string8u group:string8u"},
    {tm_airport_pd_light::GetTypeDesc(),
     "tm_airport_pd_light: position:vector3_float64 direction1:vector3_float32 "
     "direction1_falloff:vector2_float32 color:vector3_float32 intensity:float32 "
     "flashing:vector4_float32 group_index:uint32"},
    {tm_airport_pd_custom_model::GetTypeDesc(),
     "tm_airport_pd_custom_model: position:vector2_float64 elevation:float64 "
     "coordinate_system:string8u name:string8u type:string8u autoheight_override:int32"},
    {tm_airport_pd_jetway::GetTypeDesc(),
     "tm_airport_pd_jetway: position:vector2_float64 direction:float64 "
     "extension_direction:float64 extension_pitch:float64 extension_amount:float64 "
     "exit_direction:float64 mounting_elevation:float64 mounting_support:bool docked:bool"},
    {tm_airport_pd_jetway_extension::GetTypeDesc(),
     "tm_airport_pd_jetway_extension: position:vector2_float64 direction:float64 "
     "mounting_elevation:float64 end_position:vector2_float64 end_direction:float64 "
     "end_mounting_elevation:float64 group_id:uint32"},
    {tm_airport_pd_building::GetTypeDesc(),
     "tm_airport_pd_building: position:vector2_float64 type:string8u group_id:uint32 "
     "height:float64 outline:list_vector2_float64 rooftype:string8u "
     "roof_installations:list_tm_airport_pd_roof_installation"},
    {tm_airport_pd_roof_installation::GetTypeDesc(),
     "tm_airport_pd_roof_installation: type:string8u params:list_fixed_float64"},
    {tm_airport_pd_animated_object::GetTypeDesc(),
     "tm_airport_pd_animated_object: geometry:string8u animation:string8u "
     "position:vector3_float64 rotation_in_degree:float64 duration:float64 time_scale:float64 "
     "autoheight_override:int32"},
    {tm_airport_pd_generic_object::GetTypeDesc(),
     "tm_airport_pd_generic_object: type:string8u tags:string8u position:vector3_float64 "
     "rotation_in_degree:float64 size:vector3_float64"},
    {tm_airport_pd_carlot::GetTypeDesc(),
     "tm_airport_pd_carlot: position:vector2_float64 direction:float64 pattern:uint32 "
     "rows:uint32 columns:uint32"},
    {tm_airport_pd_groundtext::GetTypeDesc(),
     "tm_airport_pd_groundtext: position:vector2_float64 size:vector2_float64 direction:float64 "
     "name:string8u value:string8u objectalign:string8u textalign:string8u textcolor:string8u "
     "background:string8u backgroundcolor:string8u strokecolor:string8u pointing:string8u"},
    {tm_airport_pd_taxisign::GetTypeDesc(),
     "tm_airport_pd_taxisign: position:vector2_float64 direction:float64 name:string8u "
     "sizetype:int32 level:int32 brightness:float64 elements:list_tm_airport_pd_taxisign_element"},
    {tm_airport_pd_taxisign_element::GetTypeDesc(),
     "tm_airport_pd_taxisign_element: type:string8u value:string8u"},
};

// TmRegistrationMismatches compares each descriptor's name and its members' names and kinds, in
// order, against the registration text, and returns an empty string only when all 25 match; any
// mismatch text appears in the failure output.
TEST(AirportPdRecords, TypesRegisterTheirNamesAndMembersInFileOrder) {
    EXPECT_EQ(TmRegistrationMismatches(kTypes), "");
}

// Every member whose default is not zero or empty, as its value text.
struct DefaultCase {
    const tmtype_desc* type;
    const char* member;
    const char* text;
};
// The table also serves as the exclusion set for EveryOtherMemberStartsZeroOrEmpty, so a member
// given a new non-zero default must be added here or that test fails.
const DefaultCase kDefaults[] = {
    {tm_airport_pd::GetTypeDesc(), "auto_height", "true"},
    {tm_airport_pd_rwy_pair::GetTypeDesc(), "brightness", "0.5"},
    {tm_airport_pd_tarmac::GetTypeDesc(), "brightness", "0.5"},
    {tm_airport_pd_glider_winch::GetTypeDesc(), "spacing", "20"},
    {tm_airport_pd_light::GetTypeDesc(), "direction1_falloff", "-2 -1"},
    {tm_airport_pd_light::GetTypeDesc(), "color", "1 1 1"},
    {tm_airport_pd_light::GetTypeDesc(), "flashing", "0 0 1 0"},
    {tm_airport_pd_custom_model::GetTypeDesc(), "coordinate_system", "web_mercator"},
    {tm_airport_pd_custom_model::GetTypeDesc(), "type", "object"},
    {tm_airport_pd_custom_model::GetTypeDesc(), "autoheight_override", "-1"},
    {tm_airport_pd_jetway::GetTypeDesc(), "mounting_elevation", "4.5"},
    {tm_airport_pd_jetway::GetTypeDesc(), "mounting_support", "true"},
    {tm_airport_pd_jetway_extension::GetTypeDesc(), "mounting_elevation", "4.5"},
    {tm_airport_pd_jetway_extension::GetTypeDesc(), "end_mounting_elevation", "4.5"},
    {tm_airport_pd_animated_object::GetTypeDesc(), "time_scale", "1"},
    {tm_airport_pd_animated_object::GetTypeDesc(), "autoheight_override", "-1"},
    {tm_airport_pd_groundtext::GetTypeDesc(), "textcolor", "white"},
    {tm_airport_pd_taxisign::GetTypeDesc(), "brightness", "0.5"},
};

// A fresh record is built for each row, so no row can see a value left behind by another; the
// streamed type and member name identify which row failed.
TEST(AirportPdRecords, CreatedRecordsHoldTheirDefaults) {
    for (const DefaultCase& c : kDefaults) {
        const created record(c.type);
        EXPECT_EQ(TextOf(MemberOf(c.type, c.member), record.object), c.text)
            << c.type->name.View() << "." << c.member;
    }
}

TEST(AirportPdRecords, EveryOtherMemberStartsZeroOrEmpty) {
    // Keyed by descriptor pointer and member name, because names such as brightness or
    // autoheight_override repeat across types with different defaults.
    std::set<std::pair<const tmtype_desc*, std::string>> non_zero;
    for (const DefaultCase& c : kDefaults) non_zero.insert({c.type, c.member});
    // These cover an empty string, a scalar or int, vector2, vector3 and bool. There is no
    // four-part zero because the only vector4 member, flashing, is listed in kDefaults with "0 0 1
    // 0".
    const std::set<std::string> zero_texts = {"", "0", "0 0", "0 0 0", "false"};
    for (const tmtest_registration& c : kTypes) {
        const created record(c.type);
        for (uint64_t i = 0; i < c.type->MemberCount(); ++i) {
            const tmmember_desc& member = c.type->Member(i);
            const std::string name(member.name.View());
            if (non_zero.count({c.type, name})) continue;
            // The ends are not left unchecked, since tm_airport_pd_rwy is itself one of kTypes and
            // its members are checked directly.
            if (member.IsArray()) continue;  // the runway ends: a table of their own
            // Lists are judged by element count rather than text, because an empty list's text is
            // not among zero_texts.
            if (member.IsList()) {
                EXPECT_EQ(member.GetCount(record.object), 0u) << c.type->name.View() << "." << name;
                continue;
            }
            // TextOf runs again only to build the message, so a failure shows the actual text, for
            // example "brightness = '0.5'" if a default were missing from kDefaults.
            EXPECT_TRUE(zero_texts.count(TextOf(member, record.object)))
                << c.type->name.View() << "." << name << " = '" << TextOf(member, record.object) << "'";
        }
    }
}

// These fields appear in no registration text, so no descriptor can reach them and only the C++
// constructors set them; here they are read directly from default-constructed objects.
TEST(AirportPdRecords, UnstoredFieldsStartAsDocumented) {
    const tm_airport_pd airport;
    EXPECT_TRUE(airport.in_degrees);
    const tm_airport_pd_light light;
    // direction2 starts at zero even though direction1_falloff and direction2_falloff share the
    // default -2 -1.
    EXPECT_EQ(light.direction2, (vector3_float32{0, 0, 0}));
    EXPECT_EQ(light.direction2_falloff, (vector2_float32{-2, -1}));
    const tm_airport_pd_helipad helipad;
    EXPECT_EQ(helipad.height, 0.0);
    EXPECT_TRUE(helipad.type_name.IsEmpty());
}

TEST(AirportPdRecords, ListKindsAppendDefaultElements) {
    tm_airport_pd airport;
    const tmtype_desc* type = tm_airport_pd::GetTypeDesc();
    // AppendElement adds an element to the list inside the object it is given and returns that
    // element's address as void*; the cast relies on lights being a list of tm_airport_pd_light.
    auto* light =
        static_cast<tm_airport_pd_light*>(MemberOf(type, "lights").AppendElement(&airport, nullptr));
    ASSERT_NE(light, nullptr);
    // The same defaults as in kDefaults, checked here as typed values rather than as text, which
    // shows the append path builds its elements with them.
    EXPECT_EQ(light->direction1_falloff, (vector2_float32{-2, -1}));
    EXPECT_EQ(light->color, (vector3_float32{1, 1, 1}));
    EXPECT_EQ(light->flashing, (vector4_float32{0, 0, 1, 0}));

    auto* model = static_cast<tm_airport_pd_custom_model*>(
        MemberOf(type, "custom_models").AppendElement(&airport, nullptr));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->coordinate_system, tmstring8::InitFromCString("web_mercator"));
    EXPECT_EQ(model->autoheight_override, -1);

    // A pair's two ends are default ends, reachable through the array kind.
    auto* pair =
        static_cast<tm_airport_pd_rwy_pair*>(MemberOf(type, "runway_pairs").AppendElement(&airport, nullptr));
    ASSERT_NE(pair, nullptr);
    const tmmember_desc& ends = MemberOf(tm_airport_pd_rwy_pair::GetTypeDesc(), "runway_pair");
    // An array member has a fixed count of 2 regardless of content, unlike a list, whose count
    // grows with appends.
    EXPECT_EQ(ends.GetCount(pair), 2u);
    // Index 1 must address the second end in place, inside the pair itself.
    EXPECT_EQ(ends.GetElementAddress(pair, 1), &pair->runway_pair[1]);
    // Index 2 is one past the end; the array kind answers it with nullptr rather than an address
    // beyond the pair.
    EXPECT_EQ(ends.GetElementAddress(pair, 2), nullptr);
    EXPECT_EQ(pair->brightness, 0.5);
    // Each append landed in the real list, once for lights and once for runway_pairs;
    // custom_models is left unchecked here.
    EXPECT_EQ(airport.lights.Count(), 1u);
    EXPECT_EQ(airport.runway_pairs.Count(), 1u);
}

TEST(AirportPdRecords, FixedStringsKeepTheirFirstCharacters) {
    struct Case {
        const char* member;
        std::u16string text;
        std::string kept;
    };
    // The capacities shown are six characters for icao, three for iata and two for country:
    // "LSGYXYZ1" has eight, so "LSGYXY" is kept, and "GVAX" becomes "GVA". "NAN" stays as three
    // letters, not a number, and an empty text stays empty.
    const Case kCases[] = {
        {"icao", u"LSGYXYZ1", "LSGYXY"}, {"icao", u"NFFN", "NFFN"}, {"iata", u"GVAX", "GVA"},
        {"iata", u"NAN", "NAN"},         {"country", u"CHE", "CH"}, {"country", u"", ""},
    };
    for (const Case& c : kCases) {
        // A fresh airport for each case, so a longer earlier value cannot remain in the fixed
        // string.
        tm_airport_pd airport;
        // ParseText reads the UTF-16 text into the member, and truncation happens in this parse,
        // before any write.
        MemberOf(tm_airport_pd::GetTypeDesc(), c.member).ParseText(&airport, tmstring16::FromView(c.text));
        EXPECT_EQ(TextOf(MemberOf(tm_airport_pd::GetTypeDesc(), c.member), &airport), c.kept) << c.member;
    }
}

TEST(AirportPdRecords, RoofInstallationKeepsTheFirstSixParams) {
    struct Case {
        std::u16string text;
        std::string kept;
    };
    // The written text puts a space after every value, including the last, so three params become
    // "1 2 3 ". Eight values keep only the first six, and the other two are dropped without error.
    const Case kCases[] = {
        {u"1 2 3", "1 2 3 "},
        {u"1 2 3 4 5 6", "1 2 3 4 5 6 "},
        {u"1 2 3 4 5 6 7 8", "1 2 3 4 5 6 "},
    };
    const tmmember_desc& params = MemberOf(tm_airport_pd_roof_installation::GetTypeDesc(), "params");
    for (const Case& c : kCases) {
        tm_airport_pd_roof_installation roof;
        params.ParseText(&roof, tmstring16::FromView(c.text));
        EXPECT_EQ(TextOf(params, &roof), c.kept);
        // Confirms that truncation limits the stored count and not only the written text.
        EXPECT_LE(roof.params.Count(), 6u);
    }
}

// in_degrees, a helipad's height and type_name, and a light's direction2 are outside the
// descriptors, so only the C++ copy and move operations carry them; each one is set to a
// non-default value first.
TEST(AirportPdRecords, CopiesAndMovesCarryUnstoredFields) {
    tm_airport_pd airport;
    airport.in_degrees = false;
    // AddDefault returns a reference into the list, so the assignments below change the stored
    // element before the copy is taken.
    tm_airport_pd_helipad& helipad = *airport.helipads.AddDefault();
    helipad.height = 12.5;
    helipad.type_name = tmstring8::InitFromCString("h_square");
    tm_airport_pd_light& light = *airport.lights.AddDefault();
    light.direction2 = {1, 2, 3};

    const tm_airport_pd copy = airport;
    // The move is taken after the copy, so the copy reflects the untouched original; the
    // moved-from airport is never inspected afterwards.
    tm_airport_pd moved = std::move(airport);
    // The cast gives both addresses the same pointer type, so the initializer list can deduce one
    // element type, and one set of checks then runs for the copy and for the moved record.
    for (const tm_airport_pd* record : {&copy, static_cast<const tm_airport_pd*>(&moved)}) {
        EXPECT_FALSE(record->in_degrees);
        // ASSERT stops this iteration before indexing an empty list, whereas the value checks use
        // EXPECT so that every wrong field is reported.
        ASSERT_EQ(record->helipads.Count(), 1u);
        EXPECT_EQ(record->helipads[0].height, 12.5);
        EXPECT_EQ(record->helipads[0].type_name, tmstring8::InitFromCString("h_square"));
        ASSERT_EQ(record->lights.Count(), 1u);
        EXPECT_EQ(record->lights[0].direction2, (vector3_float32{1, 2, 3}));
    }
}

}  // namespace
