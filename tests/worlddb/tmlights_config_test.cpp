/*
 * Tests the light configuration through its public calls. LowerCaseLightGroupNames folds group
 * names in place. A default tmlight_config_light is compared, member by member through the type
 * descriptors, with a default lightc. LoadLightsConfig reads a property file from disk, and the
 * tests show it folds group names and fills absent members with defaults whether the file is text,
 * binary or compressed. The loader's warnings and errors are checked through log_capture, and each
 * file lives in a scratch_folder that the test creates.
 */
#include "worlddb/tmlights_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tmsysfile.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"
#include "world_test_util.h"

namespace {

// Each case pairs a stored name with the name expected after folding. Only 'A' to 'Z' may change.
// "@[`{" holds the bytes just outside both letter ranges, and bytes above 127 and the empty name
// must pass through unchanged.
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
    // Names go in in case order, so index i of light_groups lines up with cases[i] in the check
    // loop below.
    for (const Case& c : cases)
        config.light_groups.AddDefault()->name.AssignText(c.name.size(), c.name.data());
    LowerCaseLightGroupNames(config);
    for (uint64_t i = 0; i < config.light_groups.Count(); ++i) {
        EXPECT_EQ(config.light_groups[i].name.View(), cases[i].folded);
    }
}

// Both objects are default-constructed, and their members are compared as the text each type
// descriptor gives. A changed default on either side shows up here.
TEST(LightsConfig, ConfiguredLightHasTheConeLightDefaults) {
    const tmtype_desc& light_desc = *tmlight_config_light::GetTypeDesc();
    const tmtype_desc& cone_desc = *lightc::GetTypeDesc();
    const tmlight_config_light configured;
    const lightc cone;
    // These members have the same reflected name in both types, so they can be compared name for
    // name.
    const char* const shared[] = {"position", "direction", "color", "intensity", "radius"};
    for (const char* member : shared) {
        EXPECT_EQ(MemberText(light_desc, &configured, member), MemberText(cone_desc, &cone, member))
            << member;
    }
    // The configured light's C++ member cone_data is reflected under the name "cone". It must read
    // the same as lightc's "cone_data", and the next check confirms that files cannot use
    // "cone_data" for a configured light.
    EXPECT_EQ(MemberText(light_desc, &configured, "cone"), MemberText(cone_desc, &cone, "cone_data"));
    EXPECT_EQ(MemberText(light_desc, &configured, "cone_data"), "<no member>");
}

// The configured group is turned into a lightc_group by hand: the name is copied and each
// configured light is added to the lightc list as it stands.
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

    // SetLightcGroups copies the merged groups into the cultivation. Radius was never set on the
    // configured light, so the 50 checked below is its default carried over.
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

// A text property file. Each node is <[type][name][value]>, and list elements are named "element"
// with their index as the value. Group 0 has capitals and the lone byte \xC4 in its name, a first
// light with only position and colour, and a second light with only a cone. Group 1 has a space in
// its name and no lights.
const std::string kConfigText =
    "<[file][][]\n"
    "    <[tmlights_config][][]\n"
    "        <[list_tmlight_config_group][light_groups][]\n"
    "            <[tmlight_config_group][element][0]\n"
    "                <[string8u][name][Apron_NORTH_\xC4]>\n"
    "                <[list_tmlight_config_light][lights][]\n"
    "                    <[tmlight_config_light][element][0]\n"
    "                        <[vector3_float64][position][1 2 3]>\n"
    "                        <[vector4_float32][color][0.5 0.25 0.125 1]>\n"
    "                    >\n"
    "                    <[tmlight_config_light][element][1]\n"
    "                        <[vector2_float32][cone][0.25 0.75]>\n"
    "                    >\n"
    "                >\n"
    "            >\n"
    "            <[tmlight_config_group][element][1]\n"
    "                <[string8u][name][GATE 7]>\n"
    "            >\n"
    "        >\n"
    "    >\n"
    ">\n";

// The text is written to disk and loaded. The test expects exactly one warning, folded names, and
// every member that the file leaves out at its default.
TEST(LightsConfigFile, LoadFoldsGroupNamesAndFillsLightDefaults) {
    scratch_folder folder;
    const tmfilename path = folder.File("light_config.tmc");
    ASSERT_TRUE(tmsysfile::WriteFile(path, ToBytes(kConfigText)));
    log_capture log;
    tmlights_config config;
    ASSERT_TRUE(LoadLightsConfig(path, config));
    // The text reader decodes the file as UTF-8 or, failing that, byte by byte, which it names: \xC4 alone
    // stays one byte.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"WARNING:  " + std::string(path.ToUtf8().View()) +
                                       ":5:  column 47: byte 0xc4 is not UTF-8: the whole text "
                                       "is read one byte per character"});
    // Both groups survive, including group 1, which has no lights.
    ASSERT_EQ(config.light_groups.Count(), 2u);
    // Folding lowers only the ASCII capitals, so \xC4 keeps its place at the end of the name.
    EXPECT_EQ(config.light_groups[0].name.View(), "apron_north_\xC4");
    EXPECT_EQ(config.light_groups[1].name.View(), "gate 7");
    ASSERT_EQ(config.light_groups[0].lights.Count(), 2u);
    const tmlight_config_light& first = config.light_groups[0].lights[0];
    EXPECT_EQ(first.position.z, 3.0);
    EXPECT_EQ(first.color, (vector4_float32{0.5f, 0.25f, 0.125f, 1}));
    // The first light gives only position and colour, so direction, intensity, radius and cone
    // come from the defaults: z -1, 5, 50 and (0.5, 0.9).
    EXPECT_EQ(first.direction.z, -1.0);
    EXPECT_EQ(first.intensity, 5.0f);
    EXPECT_EQ(first.radius, 50.0f);
    EXPECT_EQ(first.cone_data, (vector2_float32{0.5f, 0.9f}));
    // The second light's [cone] node lands in cone_data.
    EXPECT_EQ(config.light_groups[0].lights[1].cone_data, (vector2_float32{0.25f, 0.75f}));
}

// The text is parsed once into source with unfolded names. It is then saved with tm2file in modes
// 0, 1 and 2 and reloaded through LoadLightsConfig, which returns folded names in every mode.
TEST(LightsConfigFile, BinaryAndCompressedConfigurationsLoadLikeTheText) {
    tmlights_config source;
    ASSERT_TRUE(LoadBytes(kConfigText, TmObjectRef(source)));
    for (const int32 mode : {0, 1, 2}) {
        // Every failure is tagged with the mode that produced it.
        SCOPED_TRACE(mode);
        // A fresh folder for each mode means no file from an earlier mode can be read by mistake.
        scratch_folder folder;
        const tmfilename path = folder.File("light_config.tmc");
        tm2file writer;
        ASSERT_TRUE(writer.SaveFile(path, TmObjectRef(source), mode, 3));
        tmlights_config config;
        ASSERT_TRUE(LoadLightsConfig(path, config));
        EXPECT_EQ(config.light_groups[0].name.View(), "apron_north_\xC4");
        EXPECT_EQ(config.light_groups[1].name.View(), "gate 7");
        EXPECT_EQ(config.light_groups[0].lights[1].cone_data, (vector2_float32{0.25f, 0.75f}));
    }
}

// A plain text file is not recognised as any property form. The single error names the file and
// quotes its first 16 bytes, "apron: 1 2 3, ga", followed by "...". The config stays empty.
TEST(LightsConfigFile, AFileThatIsNoPropertyFileFailsSayingWhatItStartsWith) {
    scratch_folder folder;
    const tmfilename path = folder.File("light_config.tmc");
    ASSERT_TRUE(tmsysfile::WriteFile(path, ToBytes("apron: 1 2 3, gate: 4 5 6\n")));
    log_capture log;
    tmlights_config config;
    EXPECT_FALSE(LoadLightsConfig(path, config));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "ERROR:  (error loading file '" + std::string(path.ToString8().View()) +
                                  "': it is neither text, compressed nor binary property "
                                  "data (it starts with \"apron: 1 2 3, ga\"...))"});
    EXPECT_TRUE(config.light_groups.IsEmpty());
}

// A missing file logs one line, the one from tm2file::LoadFile, so LoadLightsConfig adds no
// message of its own in this case.
TEST(LightsConfigFile, AMissingFileFailsWithOnlyTheReadersLine) {
    scratch_folder folder;
    log_capture log;
    tmlights_config config;
    EXPECT_FALSE(LoadLightsConfig(folder.File("light_config.tmc"), config));
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("tm2file::LoadFile failed"), std::string::npos);
}

}  // namespace
