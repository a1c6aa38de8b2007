// Registered names, member order (the order in files) and member kinds of every world database type.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/tmtest_registration.h"
#include "world_test_util.h"
#include "worlddb/tmlights_config.h"
#include "worlddb/tmterrain_cultivation.h"
#include "worlddb/tmtime_zones.h"
#include "worlddb/tmworld_reference_types.h"

namespace {

// Same format as the airport registrations. Member order is the file order, and embedded records
// such as plant_collections and cultivation appear under their own type names.
TEST(WorldDbRegistration, TypesListTheirMembersInFileOrderWithTheirKinds) {
    EXPECT_EQ(
        TmRegistrationMismatches({
            {plant::GetTypeDesc(),
             "plant: position:vector2_float64 altitude:float32 height_range:vector2_float32 "
             "group:stringt8c species:stringt8c"},
            {plant_collection::GetTypeDesc(),
             "plant_collection: world_grid_position:vector2_float64 world_grid_size:float64 "
             "plant_group:string8u plant_species:uint8 num_plants:uint32 first_index:uint32"},
            {plant_collections::GetTypeDesc(),
             "plant_collections: num_plants:uint32 plants_raw_data:list_uint8 "
             "plant_collections:list_plant_collection"},
            {light::GetTypeDesc(),
             "light: position:vector3_float64 direction1:vector3_float32 "
             "direction1_falloff:vector2_float32 color:vector3_float32 intensity:float32 "
             "flashing:vector4_float32 group_index:uint32"},
            {lightc::GetTypeDesc(),
             "lightc: position:vector3_float64 direction:vector3_float64 color:vector4_float32 "
             "intensity:float32 radius:float32 cone_data:vector2_float32"},
            {lightc_group::GetTypeDesc(), "lightc_group: name:string8u lights:list_lightc"},
            {airport_light::GetTypeDesc(),
             "airport_light: type_name:string8u configuration:string8u position:vector3_float64 "
             "orientation:float64 group_index:uint32"},
            {generic_object::GetTypeDesc(),
             "generic_object: type:string8u tags:string8u position:vector3_float64 "
             "size_dir:vector4_float32 i_val:array_int64 u_val:array_uint64 f_val:array_float32"},
            {power_line::GetTypeDesc(),
             "power_line: position:array_vector3_float64 height:array_float32 direction:array_float32 "
             "clamps:array_uint64 cables:uint64 voltage:uint64"},
            {building_shaped::GetTypeDesc(),
             "building_shaped: position:vector3_float64 size_dir:vector4_float32 usage:stringt8c "
             "form:stringt8c roof:stringt8c shape:uint32 i_val:array_uint32 f_val:array_float32"},
            {building_complex::GetTypeDesc(),
             "building_complex: position:vector3_float64 size_dir:vector4_float32 usage:stringt8c "
             "form:stringt8c roof:stringt8c point:list_fixed_vector2_float32 ival:uint32"},
            {building::GetTypeDesc(),
             "building: position:vector3_float64 direction:float32 length:float32 width:float32 "
             "floors:int32 roof:stringt8c usage:stringt8c"},
            {xref::GetTypeDesc(),
             "xref: name:string8u position:vector3_float64 direction:float32 scale_factor:float32"},
            {cultivation::GetTypeDesc(),
             "cultivation: coordinate_system:string8u buildings_texture_folder:string8 "
             "plant_list:list_plant plant_collection_list:plant_collections "
             "building_shaped_list:list_building_shaped building_complex_list:list_building_complex "
             "light_list:list_light lightc_group_list:list_lightc_group "
             "airport_light_list:list_airport_light generic_object_list:list_generic_object "
             "power_lines:list_power_line xref_list:list_xref"},
            {tmlight_config_light::GetTypeDesc(),
             "tmlight_config_light: position:vector3_float64 direction:vector3_float64 "
             "color:vector4_float32 intensity:float32 radius:float32 cone:vector2_float32"},
            {tmlight_config_group::GetTypeDesc(),
             "tmlight_config_group: name:string8u lights:list_tmlight_config_light"},
            {tmlights_config::GetTypeDesc(), "tmlights_config: light_groups:list_tmlight_config_group"},
            {tmline2d::GetTypeDesc(), "tmline2d: p0:vector2_float64 p1:vector2_float64"},
            {tmspline_cubic2d::GetTypeDesc(),
             "tmspline_cubic2d: p0:vector2_float64 p1:vector2_float64 p2:vector2_float64 "
             "p3:vector2_float64"},
            {tmspline_list::GetTypeDesc(),
             "tmspline_list: name:string8 closed:bool splines:list_tmspline_cubic2d"},
            {tmworld_waypoint::GetTypeDesc(),
             "tmworld_waypoint: Uid:uint64 Identifier:stringt8c Info:uint32"},
            {tmworld_waypoint_list::GetTypeDesc(), "tmworld_waypoint_list: waypoints:list_tmworld_waypoint"},
            {tmworld_aircraft::GetTypeDesc(),
             "tmworld_aircraft: ICAO:stringt8c IATA:stringt8c FullName:string8 Name:string8 "
             "Category:string8 WingConfiguration:string8 EngineType:string8 EngineName:string8 "
             "EngineCount:uint32 EnginePerformance:float64 Passengers:uint32 Crew:uint32 Range:float64 "
             "CruiseSpeed:float64 EmptyMass:float64 MaximumFuelMass:float64 MaximumPayloadMass:float64 "
             "MaximumTakeoffMass:float64 MaximumAirspeed:float64 MaximumMachNumber:float64 "
             "MaximumAltitude:float64 Length:float64 WingSpan:float64 WingArea:float64 "
             "ApproachSpeed:float64 TakeoffDistance:float64 LandingDistance:float64 Importance:uint32"},
            {tmworld_aircraft_database::GetTypeDesc(),
             "tmworld_aircraft_database: Database:list_tmworld_aircraft"},
            {time_zones::GetTypeDesc(), "time_zones: Size:int32 Offset:list_uint8"},
            {cultivation_correction::GetTypeDesc(),
             "cultivation_correction: replace_all:bool exclusion_circles:list_vector3_float64 "
             "cultivation:cultivation"},
        }),
        "");
}

// Fixed-capacity texts hold their capacity in the kind: a longer stored text is cut to it.
TEST(WorldDbRegistration, FixedTextsHoldTheirCapacities) {
    // Each case gives a type, the name of one fixed-text member and that member's capacity in
    // characters.
    struct Case {
        const tmtype_desc* desc;
        const char* member;
        uint64_t capacity;
    };
    const Case cases[] = {
        {plant::GetTypeDesc(), "group", 12},           {plant::GetTypeDesc(), "species", 8},
        {building_shaped::GetTypeDesc(), "usage", 16}, {building_shaped::GetTypeDesc(), "roof", 8},
        {building::GetTypeDesc(), "usage", 16},        {tmworld_waypoint::GetTypeDesc(), "Identifier", 7},
        {tmworld_aircraft::GetTypeDesc(), "ICAO", 4},  {tmworld_aircraft::GetTypeDesc(), "IATA", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desc->name.View()) + "." + c.member);
        // A fresh instance from the descriptor, released by DestroyInstance at the end of the loop
        // body.
        void* object = c.desc->Create(nullptr);
        // Members are found by the TmHash of their name; the result is null when the type has no
        // such member.
        const tmmember_desc* member = c.desc->FindMember(TmHash(c.member));
        ASSERT_NE(member, nullptr);
        // The 26 letters are longer than any capacity here, so every case has to cut the text.
        member->ParseText(object, tmstring16::InitFromCString("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        tmstring16 text;
        member->WriteText(text, object);
        // Only the first capacity letters survive the round trip. For example, plant.group with
        // capacity 12 writes back "ABCDEFGHIJKL".
        EXPECT_EQ(text.ToString8().View(),
                  std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, c.capacity));
        c.desc->DestroyInstance(object);
    }
}

}  // namespace
