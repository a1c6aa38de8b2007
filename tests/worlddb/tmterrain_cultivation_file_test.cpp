// Cultivation files: the save with its check, and what the readers give back.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"
#include "worlddb/tmterrain_cultivation.h"

namespace tmterrain_cultivation_file_test {

namespace {

// Builds a tmstring8 from a C string.
tmstring8 Text8(const char* text) {
    return tmstring8::InitFromCString(text);
}

// Two entries in every list, every member away from its default.
cultivation MakeRichCultivation() {
    // Each list gets one entry per turn of the loop, with values that depend on i. Swapped, merged
    // or duplicated entries would therefore change the text comparison that uses this cultivation.
    cultivation c;
    c.coordinate_system = Text8("swiss");
    c.buildings_texture_folder = tmstring16::InitFromCString("textures/buildings/");
    for (int i = 1; i <= 2; ++i) {
        // The plant's x is 9.5 then 10.5, and its altitude 401.5 then 402.5.
        c.AddPlant({8.5 + i, 47.25}, 400.5f + i, {2, 9}, Text8("conifer"), Text8("pinus"));
        c.AddLight({0.1 * i, 0.2, 3}, {1, 0.5f, 0.25f}, 2.5f, 3, {0.5f, 0.25f, 2, 1});
        // AddLight takes no directions, so direction1 and its falloff are set afterwards on the
        // entry just appended through Last().
        c.light_list.Last().direction1 = {0.25f, 0.5f, 0.75f};
        c.light_list.Last().direction1_falloff = {-3, -4};
        c.AddAirportLight(Text8("taxiway_edge"), Text8("blue"), {1, 2.0 * i, 3}, 1.5f, 2);
        c.AddXref({4, 5, 6.0 * i}, 0.75f, 1.25f, Text8("hangar_large"));

        lightc_group& group = *c.lightc_group_list.AddDefault();
        group.name = Text8(i == 1 ? "apron" : "road");
        lightc& cone = *group.lights.AddDefault();
        cone.position = {1, 2, 3.0 * i};
        cone.direction = {0, 1, 0};
        cone.color = {0.1f, 0.2f, 0.3f, 0.4f};
        cone.intensity = 9;
        cone.radius = 12;
        cone.cone_data = {0.25f, 0.75f};

        generic_object& o = *c.generic_object_list.AddDefault();
        o.type = Text8("antenna");
        o.tags = Text8("red;tall");
        o.position = {7, 8, 9.0 * i};
        o.size_dir = {2, 3, 4, 0.5f};
        o.i_val = {{-5, 6}};
        // The second u_val is the largest uint64 value, so any form that narrows the member would
        // fail the comparison.
        o.u_val = {{7, 18446744073709551615ull}};
        o.f_val = {{0.5f, -0.25f}};

        power_line& p = *c.power_lines.AddDefault();
        // The two points make the second one differ per entry: z is 6 for i = 1 and 12 for i = 2.
        p.position = {{{1, 2, 3}, {4, 5, 6.0 * i}}};
        p.height = {{20, 25}};
        p.direction = {{0.5f, 1.5f}};
        p.clamps = {{3, 4}};
        p.cables = 6;
        p.voltage = 380;

        building_shaped& s = *c.building_shaped_list.AddDefault();
        s.position = {1, 1, 1.0 * i};
        s.size_dir = {10, 20, 30, 1};
        s.usage = stringt8c<17>::From("industrial");
        s.form = stringt8c<17>::From("hall");
        s.roof = stringt8c<9>::From("gable");
        s.shape = 3;
        s.i_val = {{1, 2, 3, 4}};
        s.f_val = {{0.5f, 1.5f}};

        building_complex& b = *c.building_complex_list.AddDefault();
        b.position = {2, 2, 2.0 * i};
        b.size_dir = {5, 6, 7, 0.25f};
        b.usage = stringt8c<17>::From("residential");
        b.form = stringt8c<17>::From("block");
        b.roof = stringt8c<9>::From("hip");
        // Three footprint points, well below the sixteen that a complex building keeps.
        b.point.Add({0, 0});
        b.point.Add({10, 0});
        b.point.Add({10, 5.5f});
        b.ival = 77;

        plant_collection& cell = *c.plant_collection_list.plant_collections.AddDefault();
        cell.world_grid_position = {100, 200.0 * i};
        cell.world_grid_size = 50;
        cell.plant_group = Text8("deciduous");
        cell.plant_species = 4;
        cell.num_plants = 10;
        // first_index is 0 for the first cell and 10 for the second, with ten plants each.
        // Together they account for the 20 set in num_plants after the loop.
        cell.first_index = 10 * (i - 1);
    }
    c.plant_collection_list.num_plants = 20;
    // The bytes include a zero, so the count 4 is passed explicitly rather than taken from the
    // string's length.
    c.plant_collection_list.plants_raw_data.AppendRange(reinterpret_cast<const uint8*>("\x01\x00\xff\x7f"),
                                                        4);
    return c;
}

// text and mode are passed straight to SaveCultivation, and name labels the form in the trace.
struct form_case {
    const char* name;
    bool text;
    int32 mode;
};
// The text form pairs with mode 0. Non-text forms use mode 0 for binary and 1 and 2 for the two
// compressed forms.
const form_case kForms[] = {{"text", true, 0},
                            {"binary", false, 0},
                            {"compressed lzham", false, 1},
                            {"compressed deflate", false, 2}};

// Each form is saved and then loaded with tm2file. The text forms of the read and source
// cultivations must match, so any lost or altered member shows as a difference. The two counts
// confirm that the lists were not simply empty on both sides.
TEST(CultivationFile, EveryMemberSurvivesASaveAndALoadInEachForm) {
    for (const form_case& form : kForms) {
        SCOPED_TRACE(form.name);
        scratch_folder folder;
        const tmfilename path = folder.File("airport.toc");
        cultivation source = MakeRichCultivation();
        // Every call in this file passes 3 as the last argument.
        ASSERT_TRUE(SaveCultivation(source, path, form.text, form.mode, 3));

        cultivation read;
        tm2file file;
        ASSERT_TRUE(file.LoadFile(path, TmObjectRef(read)));
        EXPECT_EQ(TextForm(TmObjectRef(read)), TextForm(TmObjectRef(source)));
        EXPECT_EQ(read.light_list.Count(), 2u);
        EXPECT_EQ(read.plant_collection_list.plants_raw_data.Count(), 4u);
    }
}

// direction2 and direction2_falloff are not written in any form. They come back as (0, 0, 0) and
// (-2, -1), the values a new light starts with, while direction1 survives the round trip.
TEST(CultivationFile, ALightComesBackWithoutItsUnstoredDirection) {
    for (const form_case& form : kForms) {
        SCOPED_TRACE(form.name);
        scratch_folder folder;
        const tmfilename path = folder.File("light.toc");
        cultivation source;
        source.AddLight({0.15, 0.82, 12.5}, {1, 0.5f, 0.25f}, 3.5f, 4, {0.5f, 0.25f, 2, 0.125f});
        source.light_list[0].direction1 = {0.5f, 0.25f, 0.125f};
        source.light_list[0].direction2 = {1, 2, 3};
        source.light_list[0].direction2_falloff = {-7, -8};
        ASSERT_TRUE(SaveCultivation(source, path, form.text, form.mode, 3));

        cultivation read;
        tm2file file;
        ASSERT_TRUE(file.LoadFile(path, TmObjectRef(read)));
        ASSERT_EQ(read.light_list.Count(), 1u);
        const light& l = read.light_list[0];
        EXPECT_EQ(l.position.x, 0.15);
        EXPECT_EQ(l.position.z, 12.5);
        EXPECT_EQ(l.direction1, (vector3_float32{0.5f, 0.25f, 0.125f}));
        EXPECT_EQ(l.color, (vector3_float32{1, 0.5f, 0.25f}));
        EXPECT_EQ(l.intensity, 3.5f);
        EXPECT_EQ(l.group_index, 4u);
        EXPECT_EQ(l.flashing, (vector4_float32{0.5f, 0.25f, 2, 0.125f}));
        EXPECT_EQ(l.direction2, (vector3_float32{0, 0, 0}));
        EXPECT_EQ(l.direction2_falloff, (vector2_float32{-2, -1}));
    }
}

// A non-text save in mode 1 must start with kTmFileCompressedId and be smaller than the binary
// form of the same data.
TEST(CultivationFile, ConverterSaveIsTheLzhamCompressedForm) {
    scratch_folder folder;
    const tmfilename path = folder.File("airport.toc");
    cultivation source = MakeRichCultivation();
    ASSERT_TRUE(SaveCultivation(source, path, false, 1, 3));
    tmbytes bytes;
    // ReadFile must return a positive value for the bytes to be usable.
    ASSERT_GT(tmsysfile::ReadFile(path, bytes, 0, 0), 0);
    EXPECT_EQ(WordAt(bytes, 0), kTmFileCompressedId);
    EXPECT_LT(bytes.Size(), BinaryForm(TmObjectRef(source)).Size());
}

// The text form lists direction1 even when it is all zero, but never mentions direction2.
TEST(CultivationFile, TextFormCarriesNoUnstoredLightField) {
    cultivation source;
    source.AddLight({1, 2, 3}, {1, 1, 1}, 1, 0, {});
    const std::string text = TextForm(TmObjectRef(source));
    EXPECT_NE(text.find("<[vector3_float32][direction1][0 0 0]>"), std::string::npos);
    EXPECT_EQ(text.find("direction2"), std::string::npos);
}

// Wraps list nodes in the file and cultivation nodes so that LoadBytes can read them as a whole
// cultivation.
std::string CultivationText(const std::string& lists) {
    return "<[file][][]\n    <[cultivation][][]\n" + lists + "    >\n>\n";
}

// The cone light gives only a position. Every other member must read back as the lightc default,
// and the colour is each channel 248, 238 and 227 divided by 255.
TEST(CultivationFile, ConeLightGivenOnlyAPositionReadsWithItsDefaults) {
    const std::string text = CultivationText(
        "        <[list_lightc_group][lightc_group_list][]\n"
        "            <[lightc_group][element][0]\n"
        "                <[string8u][name][apron]>\n"
        "                <[list_lightc][lights][]\n"
        "                    <[lightc][element][0]\n"
        "                        <[vector3_float64][position][1 2 3]>\n"
        "                    >\n"
        "                >\n"
        "            >\n"
        "        >\n");
    cultivation read;
    ASSERT_TRUE(LoadBytes(text, TmObjectRef(read)));
    ASSERT_EQ(read.lightc_group_list.Count(), 1u);
    ASSERT_EQ(read.lightc_group_list[0].lights.Count(), 1u);
    const lightc& l = read.lightc_group_list[0].lights[0];
    EXPECT_EQ(l.position.z, 3.0);
    EXPECT_EQ(l.direction.z, -1.0);
    EXPECT_EQ(l.intensity, 5.0f);
    EXPECT_EQ(l.radius, 50.0f);
    EXPECT_EQ(l.cone_data, (vector2_float32{0.5f, 0.9f}));
    EXPECT_EQ(l.color, (vector4_float32{248.0f / 255.0f, 238.0f / 255.0f, 227.0f / 255.0f, 1.0f}));
}

// Twenty footprint points are given, but only the first sixteen are kept. Point 15 is (15, -15),
// and ival, which follows the long list, must still be read.
TEST(CultivationFile, ComplexBuildingKeepsTheFirstSixteenFootprintPoints) {
    std::string points;
    // Builds "(0 0) (1 -1) ... (19 -19) " as one value string.
    for (int i = 0; i < 20; ++i) points += "(" + std::to_string(i) + " " + std::to_string(-i) + ") ";
    const std::string text = CultivationText(
        "        <[list_building_complex][building_complex_list][]\n"
        "            <[building_complex][element][0]\n"
        "                <[list_fixed_vector2_float32][point][" +
        points +
        "]>\n"
        "                <[uint32][ival][5]>\n"
        "            >\n"
        "        >\n");
    cultivation read;
    ASSERT_TRUE(LoadBytes(text, TmObjectRef(read)));
    ASSERT_EQ(read.building_complex_list.Count(), 1u);
    const building_complex& b = read.building_complex_list[0];
    ASSERT_EQ(b.point.Count(), 16u);
    EXPECT_EQ(b.point[15], (vector2_float32{15, -15}));
    EXPECT_EQ(b.ival, 5u);
    EXPECT_EQ(b.roof.View(), "flat");  // absent members keep their defaults

    // The binary form of such a building reads back the same way.
    cultivation again;
    // The building, already cut to sixteen points, is turned to binary and read again to show that
    // the binary reader gives the same points.
    ASSERT_TRUE(LoadBytes(BinaryForm(TmObjectRef(read)), TmObjectRef(again)));
    ASSERT_EQ(again.building_complex_list[0].point.Count(), 16u);
    EXPECT_EQ(again.building_complex_list[0].point[15], (vector2_float32{15, -15}));
}

// The two saves together log two lines, one per faulty entry. The first save therefore already
// removed the NaN xref and the infinite plant from source, and the second save found nothing to
// report. Both files hold only "kept" and no plant.
TEST(CultivationFile, SaveDropsFaultyEntriesBeforeWritingAndReportsThemOnce) {
    log_capture log;
    scratch_folder folder;
    cultivation source;
    source.AddXref({1, 2, 3}, 0, 1, Text8("kept"));
    source.AddXref({NAN, 2, 3}, 0, 1, Text8("dropped"));
    source.AddPlant({1, INFINITY}, 0, {}, Text8("g"), Text8("s"));
    ASSERT_TRUE(SaveCultivation(source, folder.File("a.toc"), false, 1, 3));
    ASSERT_TRUE(SaveCultivation(source, folder.File("a.toc.txt"), true, 0, 3));
    // This count is over both saves, not per save.
    EXPECT_EQ(log.Messages().size(), 2u);

    for (const char* name : {"a.toc", "a.toc.txt"}) {
        SCOPED_TRACE(name);
        cultivation read;
        tm2file file;
        ASSERT_TRUE(file.LoadFile(folder.File(name), TmObjectRef(read)));
        ASSERT_EQ(read.xref_list.Count(), 1u);
        EXPECT_EQ(read.xref_list[0].name.View(), "kept");
        EXPECT_TRUE(read.plant_list.IsEmpty());
    }
}

// A path that runs through an ordinary file cannot be created. SaveCultivation must return false
// for binary, compressed and text output alike.
TEST(CultivationFile, SaveReportsAFailedWrite) {
    scratch_folder folder;
    ASSERT_TRUE(tmsysfile::WriteFile(folder.File("plain_file"), ToBytes("x")));
    cultivation source = MakeRichCultivation();
    EXPECT_FALSE(SaveCultivation(source, folder.File("plain_file/a.toc"), false, 0, 3));
    EXPECT_FALSE(SaveCultivation(source, folder.File("plain_file/a.toc"), false, 1, 3));
    EXPECT_FALSE(SaveCultivation(source, folder.File("plain_file/a.toc.txt"), true, 0, 3));
}

}  // namespace

}  // namespace tmterrain_cultivation_file_test
