// The sample airport of examples/: its generator reproduces the checked-in models, animation and images;
// the custom model the placement file lists goes through the custom model road with its collision mesh,
// plant and light; and the program converts the whole airport without a problem, as the demo does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "airportdata/tmsimulator_scenery_place_file.h"
#include "converter/tmairport_pd_custom_models.h"
#include "custom_model_test_util.h"
#include "export_files_test_util.h"
#include "foundation/tmmath.h"

namespace {

using namespace export_files_test;
using namespace custom_model_test;

const std::string kSampleFolder = std::string(TM_SOURCE_DIR) + "/examples/sample_airport/";

// Every file of the sample airport but its hand-written placement file comes from the generator.
TEST(SampleAirport, GeneratorWritesTheCheckedInFiles) {
    const std::vector<std::string> kMade = {"beacon.tgi", "beacon.tma", "sample_hangar.tgi",
                                            "sample_hangar_roof.bmp", "sample_hangar_wall.bmp"};
    const scratch_folder folder;
    const std::string command = std::string(TM_MAKE_SAMPLE_AIRPORT_PATH) + " '" + folder.path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(FileNames(folder.path.string()), kMade);
    for (const std::string& name : kMade) {
        SCOPED_TRACE(name);
        const std::string made = ReadFile(folder / name);
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made, ReadFile(kSampleFolder + name))
            << "regenerate with: make_sample_airport examples/sample_airport";
    }
    std::vector<std::string> checked_in = kMade;
    checked_in.push_back("sample.tap");
    std::sort(checked_in.begin(), checked_in.end());
    EXPECT_EQ(FileNames(kSampleFolder), checked_in);
}

TEST(SampleAirport, HangarIsPlacedWithItsCollisionMeshPlantAndLight) {
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, Path(kSampleFolder + "sample.tap"), true));
    ASSERT_EQ(airport.custom_models.Count(), 1u);
    const tm_airport_pd_custom_model& model = airport.custom_models[0];
    ASSERT_EQ(model.name.View(), "sample_hangar");
    ASSERT_EQ(model.coordinate_system.View(), "web_mercator");

    tmxglscene output;
    tmairport_pd_scene scene;
    InitAirport(scene, 8.2055, 46.9005, true);
    tmairport_pd_custom_model_context context =
        MakeCustomModelContext(output, scene, Text8("sample"), Path(kSampleFolder), false);
    ASSERT_TRUE(AddCustomModel(context, model));

    ASSERT_EQ(output.geometry_list.Count(), 1u);
    const tmxglgeometry& hangar = output.geometry_list[0];
    EXPECT_EQ(hangar.name.View(), "hangar");
    EXPECT_EQ(hangar.tag.View(), "type_object_solid sample_hangar");
    EXPECT_EQ(hangar.patch_list.Count(), 2u);
    // The premade box: its 8 corners, 10 triangles (no floor), half a metre outside the walls.
    ASSERT_EQ(hangar.mesh_collision.point_list.Count(), 8u);
    EXPECT_EQ(hangar.mesh_collision.face_indices_list.Count(), 30u);
    for (const vector3_float32& p : hangar.mesh_collision.point_list) {
        EXPECT_EQ(std::abs(p.x), 15.5f);
        EXPECT_EQ(std::abs(p.y), 10.5f);
    }
    EXPECT_TRUE(output.virtual_geometry_list.IsEmpty());

    ASSERT_EQ(scene.cultivation.plant_list.Count(), 1u);
    const plant& oak = scene.cultivation.plant_list[0];
    EXPECT_EQ(oak.group.View(), "oak");
    EXPECT_EQ(oak.species.View(), "big");
    EXPECT_FLOAT_EQ(oak.height_range.x, 11.4f);
    EXPECT_FLOAT_EQ(oak.height_range.y, 12.6f);
    // 22 m west and 16 m north of the model's origin (spherical Mercator units, 65536 per half turn).
    const double lon0 = model.position.x / 65536.0 * 180.0 - 180.0;
    const double lat0 =
        (2 * TmAtan(TmExp((65536.0 - model.position.y) * kTmPi / 65536.0)) - kTmPi / 2) * 180.0 / kTmPi;
    const double metres_per_degree = 6371005.0 * kTmPi / 180.0;
    EXPECT_NEAR((oak.position.x - lon0) * TmCos(lat0 * kTmPi / 180.0) * metres_per_degree, -22.0, 0.2);
    EXPECT_NEAR((oak.position.y - lat0) * metres_per_degree, 16.0, 0.2);
    ASSERT_EQ(scene.cultivation.light_list.Count(), 1u);
    const light& lamp = scene.cultivation.light_list[0];
    EXPECT_EQ(lamp.color.x, 1);
    EXPECT_EQ(lamp.color.y, 0);
    EXPECT_EQ(lamp.flashing.x, 1);
    EXPECT_EQ(lamp.intensity, 10);
    EXPECT_EQ(lamp.position.z, 460.5);

    ASSERT_EQ(context.scenery_objects.Count(), 1u);
    const tmsimulator_scenery_object& object = context.scenery_objects[0];
    EXPECT_EQ(object.type.View(), "object");
    EXPECT_EQ(object.tag.View(), "sample_hangar");
    EXPECT_EQ(object.position.x, model.position.x);
    EXPECT_EQ(object.position.y, model.position.y);
    EXPECT_EQ(object.position.z, 452);
    EXPECT_EQ(object.coordinate_system.View(), "web_mercator");
    EXPECT_EQ(object.autoheight_override, 1);
}

// The lines of a log that are errors or warnings.
std::vector<std::string> ErrorAndWarningLines(const std::vector<std::string>& messages) {
    std::vector<std::string> lines;
    for (const std::string& message : messages) {
        if (message.find("ERROR") != std::string::npos || message.find("WARNING") != std::string::npos)
            lines.push_back(message);
    }
    return lines;
}

// The program over the sample airport, twice, with bundles, a database folder and a base list, as the demo
// runs it: the airport converts without a problem both times, with its animated object's model and
// animation and its textures written and bundled. The only error line is the one the base list step
// prints on the first run for the airport it adds; the second run finds it listed and prints none.
TEST(SampleAirport, ConvertsWithoutProblemsAndOnlyTheFirstRunAddsItToTheBaseList) {
    scratch_folder folder;
    const std::string job_members =
        "                <[string8][folder_output_file_bundles][tbf/]>\n"
        "                <[string8][folder_output_airports_db][cdnorigin/ios/airports_db/]>\n";
    WriteFile(folder / "config.txt",
              ConfigText({JobText({{kSampleFolder, "out/", ""}}, job_members)},
                         "        <[string8][world_airports_base_db_input][list.bin]>\n"
                         "        <[string8][world_airports_base_db_output][list.bin]>\n"));
    struct Case {
        const char* run;
        std::vector<std::string> errors;
        const char* outcome;
    };
    const Case kCases[] = {
        {"first",
         {"ERROR:  (airport not in database:  icao='XSAF'  tbf='cdnorigin/ios/airports_db/sample.wad' -> "
          "loading wad file)"},
         "  1 airport:  1 converted, 0 converted with problems, 0 failed"},
        {"second", {}, "  1 airport:  1 converted (1 up to date), 0 converted with problems, 0 failed"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.run);
        const program_run run = RunProgram({"config.txt"});
        EXPECT_EQ(run.status, 0);
        const std::vector<std::string> messages = LogMessages(ReadFile(folder / "tm.log"));
        EXPECT_EQ(ErrorAndWarningLines(messages), c.errors);
        EXPECT_TRUE(Contains(messages, c.outcome));
    }
    EXPECT_TRUE(fs::is_regular_file(folder / "out/sample/sample.conversion_record"));

    const std::string airport = folder / "out/sample/";
    EXPECT_EQ(FileNames(airport),
              (std::vector<std::string>{"beacon.tma", "beacon.tmb", "sample.tmb", "sample.toc", "sample.tsc",
                                        "sample.wad", "sample_hangar_roof.ttx", "sample_hangar_wall.ttx"}));
    tmsysfile_bundle bundle;
    ASSERT_TRUE(LoadBundleFile(folder / "tbf/sample.tbf", bundle));
    EXPECT_EQ(BundleNames(bundle), FileNames(airport));

    tmxglscene beacon;
    ASSERT_TRUE(LoadSceneFile(airport + "beacon.tmb", beacon));
    ASSERT_EQ(beacon.geometry_list.Count(), 2u);
    EXPECT_EQ(beacon.geometry_list[0].name.View(), "beacon_housing");
    EXPECT_EQ(beacon.geometry_list[1].name.View(), "beacon_lamp");
    for (uint64_t g = 0; g < beacon.geometry_list.Count(); ++g) {
        EXPECT_FALSE(beacon.geometry_list[g].mesh_collision.point_list.IsEmpty()) << g;
    }
    tmxgl_animation spin;
    ASSERT_TRUE(LoadAnimation(spin, Path(airport + "beacon.tma"), nullptr));
    EXPECT_EQ(spin.duration, 4);
    ASSERT_EQ(spin.sequence_list.Count(), 1u);
    EXPECT_EQ(spin.sequence_list[0].geometry_name.View(), "beacon_lamp");
    ASSERT_EQ(spin.sequence_list[0].frame_data_list.Count(), 5u);
    EXPECT_EQ(spin.sequence_list[0].frame_data_list.Last().orientation.w, -1) << "a whole turn";

    tmsimulator_scenery_place place;
    ASSERT_TRUE(LoadSceneryPlace(Path(airport + "sample.tsc"), place));
    ASSERT_EQ(place.objects_animated.Count(), 1u);
    EXPECT_EQ(place.objects_animated[0].geometry.View(), "beacon");
    EXPECT_EQ(place.objects_animated[0].animation.View(), "beacon_spin");
}

}  // namespace
