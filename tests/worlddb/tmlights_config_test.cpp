#include "worlddb/tmlights_config.h"

#include <gtest/gtest.h>

#include <string>

#include "worlddb_test_support.h"

namespace {

TEST(LightsConfig, GroupNamesFoldOnlyAsciiCapitals) {
    struct Case {
        std::string name;
        std::string folded;
    };
    const Case cases[] = {
        {"APRON", "apron"},
        {"Gate_12B", "gate_12b"},
        {"already lower", "already lower"},
        {"@[`{", "@[`{"},                // the neighbours of A-Z and a-z stay
        {"\xC4rea\xD6", "\xC4rea\xD6"},  // bytes above 127 stay
        {"", ""},
    };
    tmlights_config config;
    for (const Case& c : cases)
        config.light_groups.AddDefault()->name.AssignText(c.name.size(), c.name.data());
    LowerCaseLightGroupNames(config);
    for (uint64_t i = 0; i < config.light_groups.Count(); ++i) {
        EXPECT_EQ(config.light_groups[i].name.View(), cases[i].folded);
    }
}

TEST(LightsConfig, ConfiguredLightHasTheConeLightDefaults) {
    const tmtype_desc& light_desc = *tmlight_config_light::GetTypeDesc();
    const tmtype_desc& cone_desc = *lightc::GetTypeDesc();
    const tmlight_config_light configured;
    const lightc cone;
    const char* const shared[] = {"position", "direction", "color", "intensity", "radius"};
    for (const char* member : shared) {
        EXPECT_EQ(MemberText(light_desc, &configured, member), MemberText(cone_desc, &cone, member))
            << member;
    }
    EXPECT_EQ(MemberText(light_desc, &configured, "cone"), MemberText(cone_desc, &cone, "cone_data"));
    EXPECT_EQ(MemberText(light_desc, &configured, "cone_data"), "<no member>");
}

TEST(LightsConfig, ConfiguredGroupsBecomeConeLightGroupsMemberByMember) {
    tmlights_config config;
    tmlight_config_group& group = *config.light_groups.AddDefault();
    group.name = tmstring8::InitFromCString("apron");
    tmlight_config_light& configured = *group.lights.AddDefault();
    configured.position = {1, 2, 3};
    configured.cone_data = {0.25f, 0.75f};
    configured.intensity = 7;

    tmlist<lightc_group> groups;
    lightc_group& merged = *groups.AddDefault();
    merged.name = group.name;
    for (const tmlight_config_light& l : group.lights) merged.lights.Add(l);

    cultivation cult;
    cult.SetLightcGroups(groups);
    ASSERT_EQ(cult.lightc_group_list.Count(), 1u);
    const lightc& stored = cult.lightc_group_list[0].lights[0];
    EXPECT_EQ(cult.lightc_group_list[0].name.View(), "apron");
    EXPECT_EQ(stored.position.z, 3.0);
    EXPECT_EQ(stored.cone_data, (vector2_float32{0.25f, 0.75f}));
    EXPECT_EQ(stored.intensity, 7.0f);
    EXPECT_EQ(stored.radius, 50.0f);
}

}  // namespace
