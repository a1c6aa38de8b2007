/*
 * Tests the cultivation record types and the cultivation container. The tests cover member
 * defaults read through type descriptors, the adders and appenders and how their lists grow,
 * SetLightcGroups in place and as a replacement, HasContent, and deep copies. The Sanitize tests
 * check that only entries with non-finite values are dropped, that each dropped entry writes one
 * error line to the cultivation log channel, and that lists with nothing to drop keep their
 * storage. World_test_util supplies MemberText, and log_capture collects the log lines.
 */
#include "worlddb/tmterrain_cultivation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "world_test_util.h"

namespace tmterrain_cultivation_test {

namespace {

// Non-finite doubles used to build faulty entries.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

tmstring8 Text8(const char* text) {
    return tmstring8::InitFromCString(text);
}

// Every member whose default is not zero or empty, read from an instance made by the type descriptor
// (as the readers make list elements).
TEST(CultivationRecords, DescriptorInstancesCarryTheNonZeroDefaults) {
    // member is the reflected member name, and text is the exact string MemberText must give for
    // it.
    struct Case {
        const tmtype_desc* desc;
        const char* member;
        const char* text;
    };
    // Float members print at float precision, so 0.9 reads 0.899999976158142 and 248/255 reads
    // 0.972549021244049. Every text must match character for character, including the trailing
    // space in clamps.
    const Case cases[] = {
        {cultivation::GetTypeDesc(), "coordinate_system", "lonlat"},
        {light::GetTypeDesc(), "direction1_falloff", "-2 -1"},
        {light::GetTypeDesc(), "color", "1 1 1"},
        {light::GetTypeDesc(), "flashing", "0 0 1 0"},
        {lightc::GetTypeDesc(), "direction", "0 0 -1"},
        {lightc::GetTypeDesc(), "color", "0.972549021244049 0.933333337306976 0.890196084976196 1"},
        {lightc::GetTypeDesc(), "intensity", "5"},
        {lightc::GetTypeDesc(), "radius", "50"},
        {lightc::GetTypeDesc(), "cone_data", "0.5 0.899999976158142"},
        {generic_object::GetTypeDesc(), "size_dir", "1 1 1 0"},
        {power_line::GetTypeDesc(), "clamps", "1 1 "},
        {power_line::GetTypeDesc(), "cables", "1"},
        {building_shaped::GetTypeDesc(), "size_dir", "1 1 1 0"},
        {building_shaped::GetTypeDesc(), "usage", "none"},
        {building_shaped::GetTypeDesc(), "form", "none"},
        {building_shaped::GetTypeDesc(), "roof", "flat"},
        {building_complex::GetTypeDesc(), "size_dir", "1 1 1 0"},
        {building_complex::GetTypeDesc(), "usage", "none"},
        {building_complex::GetTypeDesc(), "form", "none"},
        {building_complex::GetTypeDesc(), "roof", "flat"},
        {building::GetTypeDesc(), "length", "1"},
        {building::GetTypeDesc(), "floors", "1"},
        {building::GetTypeDesc(), "roof", "gable"},
        {building::GetTypeDesc(), "usage", "residential"},
        {xref::GetTypeDesc(), "scale_factor", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desc->name.View()) + "." + c.member);
        // Create(nullptr) makes the instance the way the readers make list elements. The ASSERT
        // stops the case before a null object reaches MemberText, and DestroyInstance frees the
        // object afterwards.
        void* object = c.desc->Create(nullptr);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(MemberText(*c.desc, object, c.member), c.text);
        c.desc->DestroyInstance(object);
    }
}

// Each channel must equal the double quotient cast to float, for example 248.0 / 255.0 rounded
// once. The comparisons are exact.
TEST(CultivationRecords, ConeLightColourIsEachChannelRoundedToFloat) {
    const lightc light;
    EXPECT_EQ(light.color.x, static_cast<float>(248.0 / 255.0));
    EXPECT_EQ(light.color.y, static_cast<float>(238.0 / 255.0));
    EXPECT_EQ(light.color.z, static_cast<float>(227.0 / 255.0));
    EXPECT_EQ(light.color.w, 1.0f);
}

// A new cultivation names "lonlat" and has no content, no plant count, no cells and no raw plant
// bytes.
TEST(Cultivation, NewCultivationIsLonLatAndEmpty) {
    const cultivation c;
    EXPECT_EQ(c.coordinate_system.View(), "lonlat");
    EXPECT_TRUE(c.buildings_texture_folder.IsEmpty());
    EXPECT_FALSE(c.HasContent());
    EXPECT_EQ(c.plant_collection_list.num_plants, 0u);
    EXPECT_TRUE(c.plant_collection_list.plant_collections.IsEmpty());
    EXPECT_TRUE(c.plant_collection_list.plants_raw_data.IsEmpty());
}

// group keeps its first 12 bytes and species its first 8. For example, "deciduous_broadleaf"
// becomes "deciduous_br" and "quercus_robur" becomes "quercus_". Names of exactly those lengths,
// shorter names and empty names stay whole, and the length field matches the stored text.
TEST(Cultivation, AddPlantKeepsTheFirstTwelveGroupAndEightSpeciesBytes) {
    struct Case {
        const char* group;
        const char* species;
        const char* stored_group;
        const char* stored_species;
    };
    const Case cases[] = {
        {"deciduous_broadleaf", "quercus_robur", "deciduous_br", "quercus_"},
        {"exactly12chr", "eight_ch", "exactly12chr", "eight_ch"},
        {"", "", "", ""},
        {"pine", "p", "pine", "p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        cultivation cult;
        cult.AddPlant({8.5, 47.25}, 420.5f, {3.0f, 9.0f}, Text8(c.group), Text8(c.species));
        ASSERT_EQ(cult.plant_list.Count(), 1u);
        const plant& p = cult.plant_list[0];
        EXPECT_EQ(p.group.View(), c.stored_group);
        EXPECT_EQ(p.group.length, std::string_view(c.stored_group).size());
        EXPECT_EQ(p.species.View(), c.stored_species);
        EXPECT_EQ(p.position.x, 8.5);
        EXPECT_EQ(p.position.y, 47.25);
        EXPECT_EQ(p.altitude, 420.5f);
        EXPECT_EQ(p.height_range, (vector2_float32{3.0f, 9.0f}));
    }
}

// The capacity starts at 0 and grows to old + old / 2 + 4: 0 to 4, 4 + 2 + 4 = 10, 10 + 5 + 4 =
// 19, then 19 + 9 + 4 = 32, which holds the 30 entries. The entries stay in the order they were
// added.
TEST(Cultivation, AddersAppendInOrderAndGrowByHalfPlusFour) {
    cultivation cult;
    std::vector<uint64_t> capacities;
    for (int i = 0; i < 30; ++i) {
        cult.AddXref({double(i), 0, 0}, 0.5f, 2.0f, Text8("hangar"));
        // A capacity is recorded only when it differs from the last one recorded, so each growth
        // step appears once.
        if (capacities.empty() || capacities.back() != cult.xref_list.Capacity())
            capacities.push_back(cult.xref_list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint64_t>{4, 10, 19, 32}));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(cult.xref_list[i].position.x, double(i));
    EXPECT_EQ(cult.xref_list[29].name.View(), "hangar");
    EXPECT_EQ(cult.xref_list[29].scale_factor, 2.0f);
    EXPECT_EQ(cult.xref_list[29].direction, 0.5f);
}

// AddLight stores the values it is given, leaves both directions at zero and leaves both falloffs
// at (-2, -1).
TEST(Cultivation, AddLightTakesTheGivenValuesAndDefaultDirections) {
    cultivation cult;
    cult.AddLight({0.15, 0.82, 12.5}, {1.0f, 0.5f, 0.25f}, 3.5f, 4, {0.5f, 0.25f, 2.0f, 0.125f});
    ASSERT_EQ(cult.light_list.Count(), 1u);
    const light& l = cult.light_list[0];
    EXPECT_EQ(l.position.z, 12.5);
    EXPECT_EQ(l.color, (vector3_float32{1.0f, 0.5f, 0.25f}));
    EXPECT_EQ(l.intensity, 3.5f);
    EXPECT_EQ(l.group_index, 4u);
    EXPECT_EQ(l.flashing, (vector4_float32{0.5f, 0.25f, 2.0f, 0.125f}));
    EXPECT_EQ(l.direction1, (vector3_float32{0, 0, 0}));
    EXPECT_EQ(l.direction2, (vector3_float32{0, 0, 0}));
    EXPECT_EQ(l.direction1_falloff, (vector2_float32{-2, -1}));
    EXPECT_EQ(l.direction2_falloff, (vector2_float32{-2, -1}));
}

// Unlike a save and reload, AppendLight keeps direction2 and its falloff.
TEST(Cultivation, AppendLightCopiesTheUnstoredFieldsToo) {
    light source;
    source.direction2 = {0.5f, 0, 0};
    source.direction2_falloff = {-3, -4};
    cultivation cult;
    cult.AppendLight(source);
    EXPECT_EQ(cult.light_list[0].direction2, source.direction2);
    EXPECT_EQ(cult.light_list[0].direction2_falloff, source.direction2_falloff);
}

// The float 0.1f is stored in a double, so it must equal the widened float, not the double 0.1.
TEST(Cultivation, AddAirportLightStoresTheOrientationWidened) {
    cultivation cult;
    cult.AddAirportLight(Text8("taxiway_edge"), Text8("blue"), {0.1, 0.2, 3.0}, 0.1f, 7);
    ASSERT_EQ(cult.airport_light_list.Count(), 1u);
    const airport_light& l = cult.airport_light_list[0];
    EXPECT_EQ(l.type_name.View(), "taxiway_edge");
    EXPECT_EQ(l.configuration.View(), "blue");
    EXPECT_EQ(l.position.z, 3.0);
    EXPECT_EQ(l.orientation, static_cast<double>(0.1f));
    EXPECT_EQ(l.group_index, 7u);
}

TEST(Cultivation, AppendPlantCopiesTheWholeRecord) {
    plant source;
    source.position = {1, 2};
    source.group = stringt8c<13>::From("conifer");
    cultivation cult;
    cult.AppendPlant(source);
    cult.AppendPlant(source);
    ASSERT_EQ(cult.plant_list.Count(), 2u);
    EXPECT_EQ(cult.plant_list[1].group.View(), "conifer");
    EXPECT_EQ(cult.plant_list[1].position.y, 2.0);
}

// Each pair gives a group name and a light count. The lights in a group get x = 0, 1, ... in
// order, so tests can tell which lights came through.
tmlist<lightc_group> MakeGroups(std::vector<std::pair<const char*, int>> groups) {
    tmlist<lightc_group> list;
    for (const auto& [name, lights] : groups) {
        lightc_group& group = *list.AddDefault();
        group.name = Text8(name);
        for (int i = 0; i < lights; ++i) group.lights.AddDefault()->position.x = i;
    }
    return list;
}

// Summarises each group as "name/count", for example "apron/3".
std::vector<std::string> GroupSummary(const tmlist<lightc_group>& groups) {
    std::vector<std::string> summary;
    for (const lightc_group& g : groups)
        summary.push_back(std::string(g.name.View()) + "/" + std::to_string(g.lights.Count()));
    return summary;
}

// With equal group counts, SetLightcGroups assigns group by group. The group array keeps its
// address, and the first group's light storage, which has room for three lights, is reused for one
// light. The second group grows from two lights to four, and its last light has x = 3.
TEST(Cultivation, SetLightcGroupsWithEqualCountsAssignsInPlace) {
    cultivation cult;
    cult.lightc_group_list = MakeGroups({{"apron", 3}, {"gate", 2}});
    const lightc_group* storage = cult.lightc_group_list.data;
    const lightc* apron_lights = cult.lightc_group_list[0].lights.data;

    cult.SetLightcGroups(MakeGroups({{"stand", 1}, {"road", 4}}));
    EXPECT_EQ(GroupSummary(cult.lightc_group_list), (std::vector<std::string>{"stand/1", "road/4"}));
    EXPECT_EQ(cult.lightc_group_list.data, storage);
    EXPECT_EQ(cult.lightc_group_list[0].lights.data, apron_lights);  // three lights' room holds one
    EXPECT_EQ(cult.lightc_group_list[1].lights[3].position.x, 3.0);
}

// When the counts differ, the groups are replaced whole. The cases cover an empty start, an empty
// target and a group with no lights, and the source list must not change.
TEST(Cultivation, SetLightcGroupsWithOtherCountsReplacesTheGroups) {
    struct Case {
        std::vector<std::pair<const char*, int>> before;
        std::vector<std::pair<const char*, int>> after;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, {{"apron", 2}}, {"apron/2"}},
        {{{"a", 1}}, {{"b", 0}, {"c", 5}, {"d", 1}}, {"b/0", "c/5", "d/1"}},
        {{{"a", 1}, {"b", 2}}, {{"z", 3}}, {"z/3"}},
        {{{"a", 1}}, {}, {}},
    };
    for (const Case& c : cases) {
        cultivation cult;
        cult.lightc_group_list = MakeGroups(c.before);
        const tmlist<lightc_group> groups = MakeGroups(c.after);
        cult.SetLightcGroups(groups);
        EXPECT_EQ(GroupSummary(cult.lightc_group_list), c.expected);
        EXPECT_EQ(GroupSummary(groups), c.expected);  // the source stays as it was
    }
}

// Passing the cultivation's own list must leave its one group of three lights in place.
TEST(Cultivation, SetLightcGroupsFromItselfKeepsTheGroups) {
    cultivation cult;
    cult.lightc_group_list = MakeGroups({{"apron", 3}});
    cult.SetLightcGroups(cult.lightc_group_list);
    EXPECT_EQ(GroupSummary(cult.lightc_group_list), (std::vector<std::string>{"apron/3"}));
}

// Content means a non-empty entry list or a non-zero num_plants. An empty cone-light group still
// counts. Names, the texture folder, and plant cells or raw bytes without a plant count do not.
TEST(Cultivation, HasContentCountsEntriesAndPlantsButNotNamesOrEmptyCells) {
    struct Case {
        const char* what;
        std::function<void(cultivation&)> fill;
        bool content;
    };
    const Case cases[] = {
        {"nothing", [](cultivation&) {}, false},
        {"coordinate system and texture folder",
         [](cultivation& c) {
             c.coordinate_system = Text8("swiss");
             c.buildings_texture_folder = tmstring16::InitFromCString("textures/");
         },
         false},
        {"plant cells without a plant count",
         [](cultivation& c) {
             c.plant_collection_list.plant_collections.AddDefault();
             c.plant_collection_list.plants_raw_data.Add(1);
         },
         false},
        {"an empty cone-light group counts as an entry",
         [](cultivation& c) { c.lightc_group_list.AddDefault(); }, true},
        {"plant count without cells", [](cultivation& c) { c.plant_collection_list.num_plants = 5; }, true},
        {"plant", [](cultivation& c) { c.plant_list.AddDefault(); }, true},
        {"light", [](cultivation& c) { c.light_list.AddDefault(); }, true},
        {"airport light", [](cultivation& c) { c.airport_light_list.AddDefault(); }, true},
        {"generic object", [](cultivation& c) { c.generic_object_list.AddDefault(); }, true},
        {"power line", [](cultivation& c) { c.power_lines.AddDefault(); }, true},
        {"shaped building", [](cultivation& c) { c.building_shaped_list.AddDefault(); }, true},
        {"complex building", [](cultivation& c) { c.building_complex_list.AddDefault(); }, true},
        {"model reference", [](cultivation& c) { c.xref_list.AddDefault(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cultivation cult;
        c.fill(cult);
        EXPECT_EQ(cult.HasContent(), c.content);
    }
}

// After the copy, changes to the source's xref name, light position and raw byte must not show in
// the copy. So strings, nested light lists and byte lists are all duplicated rather than shared.
TEST(Cultivation, CopiesAreDeep) {
    cultivation source;
    source.AddXref({1, 2, 3}, 0, 1, Text8("tower"));
    source.lightc_group_list = MakeGroups({{"apron", 2}});
    source.plant_collection_list.plants_raw_data.Add(9);
    cultivation copy = source;
    source.xref_list[0].name = Text8("changed");
    source.lightc_group_list[0].lights[0].position.x = 99;
    source.plant_collection_list.plants_raw_data[0] = 1;
    EXPECT_EQ(copy.xref_list[0].name.View(), "tower");
    EXPECT_EQ(copy.lightc_group_list[0].lights[0].position.x, 0.0);
    EXPECT_EQ(copy.plant_collection_list.plants_raw_data[0], 9);
    // The adder gave the source a capacity of 4, while the copy holds exactly one entry.
    EXPECT_EQ(copy.xref_list.Capacity(), 1u);  // storage of exactly the source's count
}

// --- Sanitize ---

TEST(CultivationCheck, NotFiniteTestsFlagNaNAndInfinityInAnyComponent) {
    // -1e308, the smallest denormal and the float maximum are all finite. Only NaN or infinity in
    // any one component makes a vector count as not finite.
    EXPECT_FALSE(IsNotFiniteVector2(0, -1e308));
    EXPECT_TRUE(IsNotFiniteVector2(kNaN, 0));
    EXPECT_TRUE(IsNotFiniteVector2(0, -kInf));
    EXPECT_FALSE(IsNotFiniteVector3(1, 2, std::numeric_limits<double>::denorm_min()));
    EXPECT_TRUE(IsNotFiniteVector3(1, 2, kNaN));
    EXPECT_TRUE(IsNotFiniteVector3(kInf, 2, 3));
    EXPECT_FALSE(IsNotFiniteVector3f(1, std::numeric_limits<float>::max(), 3));
    EXPECT_TRUE(IsNotFiniteVector3f(1, std::numeric_limits<float>::infinity(), 3));
    EXPECT_TRUE(IsNotFiniteVector3f(1, 2, std::numeric_limits<float>::quiet_NaN()));
}

// One list per case: entries at x = 1 and x = 2 are sound, the entry between them is not; the sound ones
// survive in order and the faulty one gives one error line.
TEST(CultivationCheck, SanitizeDropsExactlyTheFaultyEntriesWithOneErrorLineEach) {
    // add appends one entry at x, faulty or sound. survivors lists the x of each entry left after
    // Sanitize, and message is the single expected log line.
    struct Case {
        const char* what;
        std::function<void(cultivation&, double x, bool faulty)> add;
        std::function<std::vector<double>(const cultivation&)> survivors;
        std::string message;
    };
    // Collects position.x from every entry of a list, in order.
    const auto xs = [](const auto& list) {
        std::vector<double> result;
        for (const auto& entry : list) result.push_back(entry.position.x);
        return result;
    };
    const Case cases[] = {
        {"plant with a NaN position",
         [](cultivation& c, double x, bool faulty) {
             c.AddPlant({x, faulty ? kNaN : 0.0}, 0, {}, Text8("grp"), Text8("spc"));
         },
         [&](const cultivation& c) { return xs(c.plant_list); },
         "ERROR:  (plant has faulty data:  group=grp  species=spc  pos=(1.000000 nan))"},
        {"light with an infinite unstored second direction",
         [](cultivation& c, double x, bool faulty) {
             c.AddLight({x, 0, 0}, {1, 1, 1}, 1, 0, {});
             // direction2 is checked by Sanitize even though no file form stores it.
             if (faulty) c.light_list.Last().direction2.z = INFINITY;
         },
         [&](const cultivation& c) { return xs(c.light_list); },
         "ERROR:  (light has faulty data:  pos=(1.000000 0.000000 0.000000))"},
        {"light with a NaN first direction",
         [](cultivation& c, double x, bool faulty) {
             c.AddLight({x, 0, 0}, {1, 1, 1}, 1, 0, {});
             if (faulty) c.light_list.Last().direction1.x = NAN;
         },
         [&](const cultivation& c) { return xs(c.light_list); },
         "ERROR:  (light has faulty data:  pos=(1.000000 0.000000 0.000000))"},
        {"light with a NaN position",
         [](cultivation& c, double x, bool faulty) {
             c.AddLight({x, faulty ? kNaN : 0.0, 0}, {1, 1, 1}, 1, 0, {});
         },
         [&](const cultivation& c) { return xs(c.light_list); },
         "ERROR:  (light has faulty data:  pos=(1.000000 nan 0.000000))"},
        {"cone light with an infinite direction",
         [](cultivation& c, double x, bool faulty) {
             if (c.lightc_group_list.IsEmpty()) c.lightc_group_list.AddDefault()->name = Text8("apron");
             lightc& l = *c.lightc_group_list[0].lights.AddDefault();
             l.position = {x, 0, 0};
             // The message shows the whole direction, so the untouched z keeps its default of -1.
             if (faulty) l.direction.y = -kInf;
         },
         [&](const cultivation& c) { return xs(c.lightc_group_list[0].lights); },
         "ERROR:  (cone light has faulty data:  group=apron  pos=(1.000000 0.000000 0.000000)  "
         "dir=(0.000000 -inf -1.000000))"},
        {"airport light with a NaN orientation",
         [](cultivation& c, double x, bool faulty) {
             // The NaN goes in as a float orientation.
             c.AddAirportLight(Text8("edge"), Text8("blue"), {x, 0, 0}, faulty ? NAN : 0.0f, 0);
         },
         [&](const cultivation& c) { return xs(c.airport_light_list); },
         "ERROR:  (airport light has faulty data:  pos=(1.000000 0.000000 0.000000))"},
        {"generic object with an infinite direction",
         [](cultivation& c, double x, bool faulty) {
             generic_object& o = *c.generic_object_list.AddDefault();
             o.position = {x, 0, 0};
             if (faulty) o.size_dir.w = INFINITY;
         },
         [&](const cultivation& c) { return xs(c.generic_object_list); },
         "ERROR:  (generic object has faulty data:  pos=(1.000000 0.000000 0.000000)  dir=inf)"},
        {"shaped building with a NaN height",
         [](cultivation& c, double x, bool faulty) {
             c.building_shaped_list.AddDefault()->position = {x, 0, faulty ? kNaN : 0.0};
         },
         [&](const cultivation& c) { return xs(c.building_shaped_list); },
         "ERROR:  (building shaped has faulty data:  pos=(1.000000 0.000000 nan)  dir=0.000000)"},
        {"complex building with a NaN direction",
         [](cultivation& c, double x, bool faulty) {
             building_complex& b = *c.building_complex_list.AddDefault();
             b.position = {x, 0, 0};
             if (faulty) b.size_dir.w = NAN;
         },
         [&](const cultivation& c) { return xs(c.building_complex_list); },
         "ERROR:  (building complex has faulty data:  pos=(1.000000 0.000000 0.000000)  dir=nan)"},
        {"model reference with direction +infinity",
         [](cultivation& c, double x, bool faulty) {
             c.AddXref({x, 0, 0}, faulty ? INFINITY : 0.0f, 1, Text8("tower"));
         },
         [&](const cultivation& c) { return xs(c.xref_list); },
         "ERROR:  (xref has faulty data:  pos=(1.000000 0.000000 0.000000)  dir=inf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        cultivation cult;
        // The faulty entry sits between sound entries at x = 1 and x = 2, and itself has x = 1.
        // Each message therefore starts its position with 1.000000, and the survivors must read
        // exactly {1, 2}.
        c.add(cult, 1, false);
        c.add(cult, 1, true);
        c.add(cult, 2, false);
        cult.Sanitize();
        EXPECT_EQ(c.survivors(cult), (std::vector<double>{1, 2}));
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{c.message}));
    }
}

// When nothing is faulty, each list keeps its storage address and capacity and nothing is logged.
// NaN values in power lines and plant cells are left alone.
TEST(CultivationCheck, SanitizeWithoutFaultyEntriesKeepsEveryStorage) {
    log_capture log;
    cultivation cult;
    cult.AddPlant({1, 2}, kNaN, {}, Text8("g"), Text8("s"));  // only the position is tested
    cult.AddXref({1, 2, 3}, 0, 1, Text8("tower"));
    cult.AddAirportLight(Text8("edge"), Text8("blue"), {1, 2, 3}, 0, 0);
    cult.lightc_group_list = MakeGroups({{"apron", 2}});
    // A NaN in a power line's first position would be reported if power lines were checked, and
    // none is.
    cult.power_lines.AddDefault()->position[0].x = kNaN;  // power lines are not tested
    cult.plant_collection_list.plant_collections.AddDefault()->world_grid_position.x = kNaN;
    const plant* plants = cult.plant_list.data;
    const xref* xrefs = cult.xref_list.data;
    const airport_light* lights = cult.airport_light_list.data;
    const lightc* cone_lights = cult.lightc_group_list[0].lights.data;
    const uint64_t xref_capacity = cult.xref_list.Capacity();

    cult.Sanitize();
    EXPECT_EQ(cult.plant_list.data, plants);
    EXPECT_EQ(cult.xref_list.data, xrefs);
    EXPECT_EQ(cult.xref_list.Capacity(), xref_capacity);
    EXPECT_EQ(cult.airport_light_list.data, lights);
    EXPECT_EQ(cult.lightc_group_list[0].lights.data, cone_lights);
    EXPECT_EQ(cult.power_lines.Count(), 1u);
    EXPECT_EQ(cult.plant_collection_list.plant_collections.Count(), 1u);
    EXPECT_TRUE(log.Messages().empty());
}

// Five xrefs with NaN at indices 0 and 3 leave three survivors with x = 1, 2 and 4, in order. The
// rebuilt list's capacity equals the old count of 5, and two lines are logged.
TEST(CultivationCheck, SanitizeRebuildsAFaultyListWithRoomForAllOldEntries) {
    log_capture log;
    cultivation cult;
    for (int i = 0; i < 5; ++i) cult.AddXref({i == 0 || i == 3 ? kNaN : double(i), 0, 0}, 0, 1, Text8("x"));
    cult.Sanitize();
    ASSERT_EQ(cult.xref_list.Count(), 3u);
    EXPECT_EQ(cult.xref_list.Capacity(), 5u);
    EXPECT_EQ(cult.xref_list[0].position.x, 1.0);
    EXPECT_EQ(cult.xref_list[2].position.x, 4.0);
    EXPECT_EQ(log.Messages().size(), 2u);
}

// The first Sanitize removes both faulty entries and logs two lines. The second finds nothing and
// logs nothing. With both lists now empty, HasContent is false.
TEST(CultivationCheck, ASecondSanitizeFindsNothingLeftToReport) {
    log_capture log;
    cultivation cult;
    cult.AddXref({kNaN, 0, 0}, 0, 1, Text8("x"));
    cult.AddPlant({kInf, 0}, 0, {}, Text8("g"), Text8("s"));
    cult.Sanitize();
    cult.Sanitize();
    EXPECT_EQ(log.Messages().size(), 2u);
    EXPECT_FALSE(cult.HasContent());
}

// With channel prefixes switched on, the one error line must carry the "-tmterrain_cultivation:"
// channel name.
TEST(CultivationCheck, ErrorLinesGoToTheCultivationChannel) {
    log_capture log;
    tmsyslog::SetChannelPrefix(true);
    cultivation cult;
    cult.AddXref({kNaN, 0, 0}, 0, 1, Text8("x"));
    cult.Sanitize();
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("-tmterrain_cultivation:"), std::string::npos) << lines[0];
}

}  // namespace

}  // namespace tmterrain_cultivation_test
