// The files of one converted airport: what the small airports of tests/data/converter/ write, read back with
// their loaders; the cultivation in degrees, light configuration, animated objects and the written scene's
// mesh order.
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <cmath>
#include <string>
#include <vector>

#include "airportdata/tmsimulator_scenery_place_file.h"
#include "tests/converter/custom_model_test_util.h"
#include "tests/converter/export_files_test_util.h"
#include "tests/foundation/log_capture.h"
#include "worlddb/tmworld_airport_detailed_file.h"
#include "xgl/tmxgl_animation.h"
#include "xgl/tmxglscene_impexp.h"

namespace tmairport_pd_export_files_test {

namespace {

using namespace export_files_test;

bool HasLine(const std::vector<std::string>& messages, const std::string& line) {
    return std::find(messages.begin(), messages.end(), line) != messages.end();
}

// Average cache misses per triangle of a patch (strips read as their triangles), 16-entry FIFO cache.
double Acmr(const tmxglpatch& patch) {
    std::vector<uint32> list(patch.index_list.begin(), patch.index_list.end());
    if (list.empty() && !patch.strip_index_list.IsEmpty()) {
        list.resize(meshopt_unstripifyBound(patch.strip_index_list.Count()));
        list.resize(
            meshopt_unstripify(list.data(), patch.strip_index_list.data, patch.strip_index_list.Count(), 0u));
    }
    return meshopt_analyzeVertexCache(list.data(), list.size(), patch.VertexCount(), 16, 0, 0).acmr;
}

// An airport with ground and nothing else: one geometry tagged "type_ground_with_runway" and one scenery
// object of type "ground" at the reference point; no cultivation, no text twins.
TEST(ExportFiles, GroundOnlyAirportGivesOneGroundGeometryAndOneGroundObject) {
    // Each test gets its own scratch folder and log capture, so files and messages from other
    // tests never mix in.
    scratch_folder folder;
    log_capture log;
    exported_airport a;
    // ExportOne copies the fixture airport into the scratch folder, converts it and exports it
    // with default settings, so no text twins are expected.
    ExportOne(folder, CopyAirport(folder, "xgrd"), a);
    // Both flags are checked before anything is read back, because a failed conversion or write
    // would make every later check meaningless.
    ASSERT_TRUE(a.converted && a.written);
    // The folder holds exactly the scene, place and detailed-airport files, and nothing else.
    EXPECT_EQ(FileNames(a.folder), (std::vector<std::string>{"xgrd.tmb", "xgrd.tsc", "xgrd.wad"}));
    // The result's list of written files must name exactly what is on disk.
    EXPECT_EQ(Names(a.files), FileNames(a.folder));

    tmxglscene scene;
    ASSERT_TRUE(LoadSceneFile(a.folder + "xgrd.tmb", scene));
    ASSERT_EQ(scene.geometry_list.Count(), 1u);
    EXPECT_EQ(scene.geometry_list[0].tag.View(), "type_ground_with_runway");
    // Patches and faces are counted from the reloaded scene, so the result's counters are checked
    // against what was actually written.
    uint64_t patches = 0, faces = 0;
    for (const tmxglpatch& patch : scene.geometry_list[0].patch_list) {
        ++patches;
        faces += patch.num_faces;
    }
    EXPECT_EQ(a.result.geometries, 1u);
    EXPECT_EQ(a.result.patches, patches);
    EXPECT_EQ(a.result.faces, faces);
    EXPECT_GT(a.result.ground_mesh_faces, 0u);
    // The ground mesh is a triangle list, so its face count is its index count divided by three;
    // for example, 300 indices give 100 faces.
    EXPECT_EQ(a.result.ground_mesh_faces, a.state.ground_mesh.indices.Count() / 3);
    EXPECT_EQ(a.result.input_shapes, a.state.ground_shape_count);
    EXPECT_FALSE(a.result.Failed());

    tmsimulator_scenery_place place;
    ASSERT_TRUE(LoadSceneryPlace(Path(a.folder + "xgrd.tsc"), place));
    EXPECT_EQ(place.geometry.View(), "xgrd");
    EXPECT_EQ(place.coordinate_system.View(), "flat");
    EXPECT_EQ(place.icao.View(), "XGRD");
    EXPECT_TRUE(place.cultivation_files.IsEmpty());
    ASSERT_EQ(place.objects.Count(), 1u);
    const tmsimulator_scenery_object& ground = place.objects[0];
    EXPECT_EQ(ground.type.View(), "ground");
    EXPECT_TRUE(ground.tag.IsEmpty() && ground.geometry.IsEmpty());
    EXPECT_EQ(ground.coordinate_system.View(), "flat");
    EXPECT_EQ(ground.autoheight_override, -1);
    EXPECT_NEAR(ground.position.x, 8.2, 1e-12);
    EXPECT_NEAR(ground.position.y, 46.9, 1e-12);
    EXPECT_EQ(ground.position.z, 0);
    EXPECT_NEAR(place.position.x, 8.2, 1e-12);
    ASSERT_EQ(place.helipads.Count(), 1u);
    // The helipad name is compared as UTF-16 text, the form the place file stores it in.
    EXPECT_EQ(std::u16string(place.helipads[0].name.View()), u"H1");

    tmworld_airport_detailed detailed;
    // Loading the detailed file proves it parses; only its ICAO code is compared.
    ASSERT_TRUE(LoadAirportDetailed(Path(a.folder + "xgrd.wad"), tmfilename(), detailed));
    EXPECT_EQ(detailed.icao.View(), "XGRD");
}

// The vertex cache order of every written ground patch is no worse than the generator's.
TEST(ExportFiles, WrittenPatchesMissTheVertexCacheNoMoreThanGenerated) {
    scratch_folder folder;
    log_capture log;
    const tmfilename tap = Path(CopyAirport(folder, "xgrd"));
    tmairport_pd_convert_state state;
    tmairport_pd_scene scene;
    // ConvertAirport is called directly rather than through ExportOne, so the generated patches
    // can be measured before export reorders anything.
    ASSERT_TRUE(ConvertAirport(state, tmstring16::InitFromCString("xgrd"), tap,
                               tmairport_pd_convert_settings{}, tmfilename(), scene));
    ASSERT_EQ(scene.ground.geometry_list.Count(), 1u);
    std::vector<double> before;
    // The before values keep the generator's patch order, so index i pairs with written patch i
    // below.
    for (const tmxglpatch& patch : scene.ground.geometry_list[0].patch_list) before.push_back(Acmr(patch));
    tmairport_pd_export_result result;
    // The output folder must exist before ExportAirportFiles writes into it.
    fs::create_directories(folder / "out/");
    tmsysfile_write_group group;
    ASSERT_TRUE(ExportAirportFiles(tmstring8::FromView("xgrd"), tap.GetFolder(), Path(folder / "out/"),
                                   tmairport_pd_export_settings{}, state, scene, group, result, nullptr));
    // The scene is read back only after the write group has committed, so the load sees the files
    // on disk.
    ASSERT_TRUE(group.Commit());
    tmxglscene written;
    ASSERT_TRUE(LoadSceneFile(folder / "out/xgrd.tmb", written));
    ASSERT_EQ(written.geometry_list.Count(), 1u);
    const tmlist<tmxglpatch>& patches = written.geometry_list[0].patch_list;
    // Equal patch counts are required before comparing index by index, or a dropped or added patch
    // would shift every pair.
    ASSERT_EQ(patches.Count(), before.size());
    // The 1e-9 slack absorbs rounding, so a written patch with the same miss rate as the generated
    // one passes; the streamed index names any patch that fails.
    for (uint64_t i = 0; i < patches.Count(); ++i) EXPECT_LE(Acmr(patches[i]), before[i] + 1e-9) << i;
}

// Nothing generated and nothing placed: no scene file and no cultivation file, and the place names neither.
TEST(ExportFiles, EmptyAirportWritesNoSceneAndNoCultivation) {
    scratch_folder folder;
    log_capture log;
    exported_airport a;
    ExportOne(folder, CopyAirport(folder, "xemp"), a);
    // Only the write is asserted; for an airport with nothing in it, the test makes no claim about
    // conversion.
    ASSERT_TRUE(a.written);
    // No .tmb and no .toc appear, only the place and detailed-airport files.
    EXPECT_EQ(FileNames(a.folder), (std::vector<std::string>{"xemp.tsc", "xemp.wad"}));
    tmsimulator_scenery_place place;
    ASSERT_TRUE(LoadSceneryPlace(Path(a.folder + "xemp.tsc"), place));
    // With no scene file written, the place names no geometry.
    EXPECT_TRUE(place.geometry.IsEmpty());
    EXPECT_TRUE(place.objects.IsEmpty());
    EXPECT_TRUE(place.cultivation_files.IsEmpty());
    EXPECT_EQ(a.result.geometries, 0u);
    EXPECT_FALSE(a.result.Failed());
}

// The cultivation is written in degrees, longitudes within [-180, 180]; the light configuration's groups
// become its cone-light groups; the place names its cultivation file. A second export of the same scene
// is refused and writes nothing.
TEST(ExportFiles, CultivationIsWrittenInDegreesWithTheLightConfigurationsGroups) {
    scratch_folder folder;
    exported_airport a;
    {
        log_capture log;
        // With debug_write on, each file also gets a .txt twin, such as xobj.toc.txt loaded below.
        ExportOne(folder, CopyAirport(folder, "xobj"), a, {.debug_write = true});
    }
    ASSERT_TRUE(a.written);
    ::cultivation cultivation;
    ASSERT_TRUE(LoadCultivationFile(a.folder + "xobj.toc", cultivation));
    ASSERT_EQ(cultivation.xref_list.Count(), 1u);
    const xref& windsock = cultivation.xref_list[0];
    // The expected -170 is the fixture's 190 degrees wrapped by one whole turn, 190 - 360.
    EXPECT_NEAR(windsock.position.x, -170, 1e-9);
    EXPECT_NEAR(windsock.position.y, -17.5, 1e-9);
    EXPECT_NEAR(windsock.direction, 60, 1e-4);  // compass 30 degrees, counterclockwise from east
    ASSERT_EQ(cultivation.lightc_group_list.Count(), 2u);
    EXPECT_EQ(cultivation.lightc_group_list[0].name.View(), "apron_north");
    ASSERT_EQ(cultivation.lightc_group_list[0].lights.Count(), 2u);
    // Exact float equality is sound here because 0.25 is exactly representable.
    EXPECT_EQ(cultivation.lightc_group_list[0].lights[0].color.y, 0.25f);
    EXPECT_EQ(cultivation.lightc_group_list[0].lights[1].cone_data.x, 0.25f);
    EXPECT_EQ(cultivation.lightc_group_list[1].lights.Count(), 1u);
    ::cultivation twin;
    // The text twin loads with the same loader and holds the same single xref.
    ASSERT_TRUE(LoadCultivationFile(a.folder + "xobj.toc.txt", twin));
    EXPECT_EQ(twin.xref_list.Count(), 1u);

    tmsimulator_scenery_place place;
    ASSERT_TRUE(LoadSceneryPlace(Path(a.folder + "xobj.tsc"), place));
    ASSERT_EQ(place.cultivation_files.Count(), 1u);
    // The place names its cultivation file without the .toc extension.
    EXPECT_EQ(std::u16string(place.cultivation_files[0].filename.View()), u"xobj");
    // The tower keeps the unwrapped 190.002 in the place file; only the cultivation is wrapped
    // into [-180, 180].
    EXPECT_NEAR(place.tower_position.x, 190.002, 1e-9);

    // Snapshots of the folder listing and the .toc bytes let the test prove that the refused
    // export changed nothing.
    const std::vector<std::string> before = FileNames(a.folder);
    const std::string toc = ReadFile(a.folder + "xobj.toc");
    log_capture log;
    tmairport_pd_export_result again;
    tmsysfile_write_group group;
    // a.state and a.scene already had their cultivation converted to degrees by the first export,
    // so this second call must return false.
    EXPECT_FALSE(ExportAirportFiles(tmstring8::FromView("xobj"), Path(folder / "in/xobj/"), Path(a.folder),
                                    {.debug_write = true}, a.state, a.scene, group, again, nullptr));
    // Commit still succeeds, since the refused export left the group with nothing to write.
    EXPECT_TRUE(group.Commit());
    // Exactly one message is logged: the refusal itself.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "ERROR:  (airport 'xobj' is exported already: its cultivation is in degrees)"});
    EXPECT_EQ(FileNames(a.folder), before);
    EXPECT_EQ(ReadFile(a.folder + "xobj.toc"), toc);
}

TEST(ExportFiles, LongitudesAreWrappedByWholeTurns) {
    // Each pair is an input and its expected result: 190 loses one turn to give -170, 725 and -725
    // lose two turns to give 5 and -5, 180 and -180 both stay as they are, and 540 lands on -180.
    const std::pair<double, double> kCases[] = {{190, -170}, {-190, 170}, {180, 180}, {-180, -180},
                                                {540, -180}, {725, 5},    {-725, -5}, {12.5, 12.5}};
    // Streaming the input names the failing case.
    for (const auto& [in, out] : kCases) EXPECT_DOUBLE_EQ(WrapLongitudeDegrees(in), out) << in;
}

// An animated object's model (found whatever the case of its file name) is imported with its collision
// geometry made its collision mesh, and its animation copied; a geometry name that would leave the folders
// is refused and its object skipped.
TEST(ExportFiles, AnimatedObjectsGetTheirModelAndAnimation) {
    using namespace custom_model_test;
    scratch_folder folder;
    const std::string tap = CopyAirport(folder, "xobj");
    {
        // The model is built in memory with a 2 m visual square and a 3 m square under the
        // __collision name, so the test can tell which of the two became the collision mesh.
        tmxglscene_impexp model;
        const int32 material = AddMaterial(model, "lamp", "");
        AddGeometry(model, "Beacon_Light").patch_list.Add(SquarePatch(2, 0, material));
        AddGeometry(model, "Beacon_Light__collision").patch_list.Add(SquarePatch(3, 0, material));
        // The model file name is lower case, but the object is written as Beacon; this checks that
        // the case-insensitive lookup finds it.
        SaveModel(folder, "in/xobj/beacon.tgi", model);
        // A copy sits one folder up, so the test would notice if following "../escape" found a
        // model and wrote it.
        SaveModel(folder, "in/escape.tgi", model);  // where "../escape" points
        // The animation file name is upper case, again exercising the case-insensitive lookup.
        ASSERT_TRUE(SaveTwoFrameAnimation(folder / "in/xobj/BEACON.TMA", "Beacon_Light"));
    }
    exported_airport a;
    log_capture log;
    ExportOne(folder, tap, a, {.debug_write = true});
    ASSERT_TRUE(a.written);
    // Model and animation are each written with a .txt twin because debug_write is on, and all
    // four files appear in the result's file list.
    for (const char* name : {"Beacon.tmb", "Beacon.tmb.txt", "Beacon.tma", "Beacon.tma.txt"}) {
        EXPECT_TRUE(fs::is_regular_file(a.folder + name)) << name;
        EXPECT_TRUE(a.files.Has(name)) << name;
    }
    tmxglscene scene;
    ASSERT_TRUE(LoadSceneFile(a.folder + "Beacon.tmb", scene));
    ASSERT_EQ(scene.geometry_list.Count(), 1u);
    EXPECT_EQ(scene.geometry_list[0].name.View(), "Beacon_Light");
    // The collision mesh has four points, one square.
    EXPECT_EQ(scene.geometry_list[0].mesh_collision.point_list.Count(), 4u);
    float widest = 0;
    // The largest x separates the 3 m collision square from the 2 m visual one.
    for (const vector3_float32& p : scene.geometry_list[0].mesh_collision.point_list)
        widest = std::max(widest, p.x);
    EXPECT_NEAR(widest, 3, 1e-6) << "the premade mesh (3 m) and not the model's own (2 m)";
    tmxgl_animation animation;
    ASSERT_TRUE(LoadAnimation(animation, Path(a.folder + "Beacon.tma"), nullptr));
    EXPECT_EQ(animation.duration, 4);
    ASSERT_EQ(animation.sequence_list.Count(), 1u);
    // The copied animation names its geometry in lower case, while the model's geometry keeps its
    // mixed case.
    EXPECT_EQ(animation.sequence_list[0].geometry_name.View(), "beacon_light");

    // HasLine is used instead of comparing the whole log, since this export may log other lines
    // too.
    EXPECT_TRUE(HasLine(log.Messages(),
                        "ERROR:  (animated object '../escape' of airport 'xobj' cannot name a "
                        "file ('..' component): skipped)"));
    // Neither the output root nor the airport's folder may receive a model for the refused name.
    EXPECT_FALSE(fs::exists(folder / "out/escape.tmb"));
    EXPECT_FALSE(fs::exists(a.folder + "escape.tmb"));

    tmsimulator_scenery_place place;
    ASSERT_TRUE(LoadSceneryPlace(Path(a.folder + "xobj.tsc"), place));
    ASSERT_EQ(place.objects_animated.Count(), 2u);
    EXPECT_EQ(place.objects_animated[0].geometry.View(), "Beacon");
    EXPECT_EQ(place.objects_animated[0].animation.View(), "beacon_spin");
    // The place keeps the animated object's longitude unwrapped, unlike the cultivation.
    EXPECT_NEAR(place.objects_animated[0].position.x, 190.001, 1e-9) << "written in degrees as placed";
    EXPECT_EQ(place.objects_animated[0].position.z, 20);
}

// With debug_write_tgi the output scene is also written as interchange records, which load again.
TEST(ExportFiles, InterchangeTwinOfTheSceneLoads) {
    scratch_folder folder;
    log_capture log;
    exported_airport a;
    // Only the interchange twin is asked for; the text twins stay off.
    ExportOne(folder, CopyAirport(folder, "xgrd"), a, {.debug_write_tgi = true});
    ASSERT_TRUE(a.written);
    EXPECT_TRUE(a.files.Has("xgrd.tgi"));
    const tmxglscene_impexp model = LoadGeometryImpexp(Path(a.folder + "xgrd.tgi"));
    ASSERT_EQ(model.geometry_list.Count(), 1u);
    // The interchange geometry is named ground, even though the scene's geometry carries the tag
    // type_ground_with_runway.
    EXPECT_EQ(std::u16string(model.geometry_list[0].name.View()), u"ground");
}

// The geometry list and the references are built by hand, so the drop can be checked without
// running a conversion.
TEST(ExportFiles, GeometriesWithoutPatchesAreDroppedAndReferencesLoseThem) {
    tmxglscene scene;
    for (const char* name : {"empty_a", "kept", "empty_b"})
        scene.geometry_list.AddDefault()->name = tmstring8::FromView(name);
    // Only the middle geometry gets a patch, so the two empty ones sit on both sides of it.
    scene.geometry_list[1].patch_list.AddDefault();
    tmxglgeometry* dropped = &scene.geometry_list[0];
    tmxglgeometry* kept = &scene.geometry_list[1];
    // References hold raw pointers into the geometry list: one to a geometry that will be dropped,
    // one to the one that stays.
    scene.reference_geometry_list.Add(tmxglgeometry_reference(tmstring8::FromView("r0"), {}, dropped, 0, {}));
    scene.reference_geometry_list.Add(tmxglgeometry_reference(tmstring8::FromView("r1"), {}, kept, 0, {}));
    log_capture log;
    // The return value is the number of geometries removed.
    EXPECT_EQ(DropGeometriesWithoutPatches(scene), 2u);
    ASSERT_EQ(scene.geometry_list.Count(), 1u);
    // The kept geometry must keep its address after its neighbours are removed, or the reference
    // to it would dangle.
    EXPECT_EQ(&scene.geometry_list[0], kept);
    // A reference to a dropped geometry is cleared to null rather than left pointing at freed
    // storage.
    EXPECT_EQ(scene.reference_geometry_list[0].target, nullptr);
    EXPECT_EQ(scene.reference_geometry_list[1].target, kept);
    // One error is logged per dropped geometry, in list order.
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"ERROR:  (geometry 'empty_a' is invalid. no patches!)",
                                        "ERROR:  (geometry 'empty_b' is invalid. no patches!)"}));
}

}  // namespace

namespace {

// The fixture's placement text with member lines added to its airport record.
std::string FixtureWith(const std::string& airport, const std::string& members) {
    // The fixture's .tap text is read from the test data folder, not from a scratch copy.
    std::string text =
        ReadFile(std::string(TM_TEST_DATA_DIR) + "/converter/" + airport + "/" + airport + ".tap");
    const std::string record = "<[tm_airport_pd][][]\n";
    // The members are inserted just after the airport record's header line, so they become members
    // of that record.
    text.insert(text.find(record) + record.size(), members);
    return text;
}

// A southern-hemisphere airport on the 180th meridian: its placement lights, single lights and the lights
// along its light lines are all written with latitudes in [-90, 90] (33.9 degrees south is -33.9, never
// 326.1), and longitudes in [-180, 180], each on its side of the meridian.
TEST(ExportFiles, SouthernLightsKeepTheirLatitudesInTheCultivation) {
    const std::string members =
        "        <[list_tm_airport_pd_helipad][helipads][]\n"
        "            <[tm_airport_pd_helipad][element][0]\n"
        "                <[vector2_float64][position][179.997 -33.94]>\n"
        "                <[float64][radius][10]>\n"
        "            >\n        >\n"
        "        <[list_tm_airport_pd_line][lines][]\n"
        "            <[tm_airport_pd_line][element][0]\n"
        "                <[list_vector2_float64][points][(179.997 -33.9) (179.998 -33.9)]>\n"
        "                <[string8u][name][taxilight_line]>\n"
        "            >\n        >\n"
        "        <[list_tm_airport_pd_airportlight][airport_lights][]\n"
        "            <[tm_airport_pd_airportlight][element][0]\n"
        "                <[vector2_float64][position][179.999 -33.9]>\n"
        "                <[string8u][name][taxiway_00_light]>\n"
        "            >\n        >\n"
        "        <[list_tm_airport_pd_light][lights][]\n"
        "            <[tm_airport_pd_light][element][0]\n"
        "                <[vector3_float64][position][-179.999 -33.9 4]>\n"
        "            >\n        >\n";
    scratch_folder folder;
    // This airport has no fixture folder; its .tap is written straight into the scratch input
    // folder.
    const std::string tap = folder / "in/xsth/xsth.tap";
    WriteFile(tap, TapText("XSTH", members));
    log_capture log;
    exported_airport a;
    ExportOne(folder, tap, a);
    ASSERT_TRUE(a.written);
    ::cultivation cultivation;
    ASSERT_TRUE(LoadCultivationFile(a.folder + "xsth.toc", cultivation));
    ASSERT_GE(cultivation.airport_light_list.Count(), 2u);  // the placement light and the line's lights
    const airport_light& placed = cultivation.airport_light_list[0];
    // The first airport light is the placement light at 179.999, kept east of the meridian.
    EXPECT_NEAR(placed.position.x, 179.999, 1e-9);
    EXPECT_NEAR(placed.position.y, -33.9, 1e-9);
    for (const airport_light& light : cultivation.airport_light_list) {
        EXPECT_NEAR(light.position.y, -33.9, 1e-4);
        // A tolerance of 1.1e-3 around 179.998 covers the line's ends at 179.997 and 179.998 and
        // the placement light at 179.999, so any light wrapped to the west side fails.
        EXPECT_NEAR(light.position.x, 179.998, 1.1e-3);
    }
    ASSERT_EQ(cultivation.light_list.Count(), 1u);
    // The single light at -179.999 stays on the west side and is not moved to 180.001.
    EXPECT_NEAR(cultivation.light_list[0].position.x, -179.999, 1e-9);
    EXPECT_NEAR(cultivation.light_list[0].position.y, -33.9, 1e-9);
}

// The place's autoheight follows the airport's only when there is no ground; its cultivation file is set on
// the ground (auto_height) or given the height offset by the airport's auto_height and the ground.
TEST(ExportFiles, AutoheightOfThePlaceAndItsCultivationFollowTheGround) {
    const std::string windsock =
        "        <[list_tm_airport_pd_xref][xrefs][]\n"
        "            <[tm_airport_pd_xref][element][0]\n"
        "                <[vector2_float64][position][8.2 46.9]>\n"
        "                <[string8u][name][windsock01]>\n"
        "            >\n        >\n";
    const std::string off = "        <[bool][auto_height][false]>\n";
    struct Case {
        const char* what;
        const char* fixture;
        std::string members;
        // The three flags are the place's expected autoheight, and whether the cultivation file is
        // set on the ground or uses the height offset.
        bool autoheight, on_ground, height_offset;
    };
    // With ground and auto_height on, the cultivation sits on the ground. With auto_height off,
    // the place keeps its default of true and the cultivation gets neither flag. With no ground,
    // the place follows the airport's setting, and auto_height on gives the height offset.
    const Case kCases[] = {
        {"ground, auto_height on", "xgrd", windsock, true, true, false},
        {"ground, auto_height off: the place keeps its default", "xgrd", windsock + off, true, false, false},
        {"no ground, auto_height on", "xemp", windsock, true, false, true},
        {"no ground, auto_height off", "xemp", windsock + off, false, false, false},
    };
    for (const Case& c : kCases) {
        // SCOPED_TRACE labels every failure with its case, since all four run in one test.
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        const std::string tap = folder / ("in/" + std::string(c.fixture) + "/" + c.fixture + ".tap");
        WriteFile(tap, FixtureWith(c.fixture, c.members));
        log_capture log;
        exported_airport a;
        ExportOne(folder, tap, a);
        ASSERT_TRUE(a.written);
        // Only the off member contains the text false, so the result's auto_height must be true
        // exactly when that member is absent.
        EXPECT_EQ(a.result.auto_height, c.members.find("false") == std::string::npos);
        tmsimulator_scenery_place place;
        ASSERT_TRUE(LoadSceneryPlace(Path(a.folder + c.fixture + ".tsc"), place));
        EXPECT_EQ(place.autoheight, c.autoheight);
        // Each case adds a windsock xref, so every case writes one cultivation file for the flags
        // below to be checked on.
        ASSERT_EQ(place.cultivation_files.Count(), 1u);
        EXPECT_EQ(place.cultivation_files[0].auto_height, c.on_ground);
        EXPECT_EQ(place.cultivation_files[0].use_height_offset, c.height_offset);
    }
}

}  // namespace

}  // namespace tmairport_pd_export_files_test
