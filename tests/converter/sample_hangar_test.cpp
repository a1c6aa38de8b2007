// The sample airport's custom model: its generator reproduces the checked-in file, and the model the
// sample placement file lists goes through the custom model road with its collision mesh, plant and light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "airportdata/tm_airport_pd_file.h"
#include "converter/tm_airport_pd_custom_models.h"
#include "custom_model_test_util.h"

namespace {

using namespace converter_test;
using namespace custom_model_test;

// Built from TM_SOURCE_DIR, so both tests read the checked-in files in the source tree whatever
// folder they run from; the trailing slash lets file names be appended directly.
const std::string kSampleFolder = std::string(TM_SOURCE_DIR) + "/examples/sample_airport/";

TEST(SampleHangar, GeneratorWritesTheCheckedInFile) {
    const scratch_folder folder;
    const std::string output = folder / "sample_hangar.tgi";
    std::string command = TM_MAKE_SAMPLE_HANGAR_PATH;
    // The output path is wrapped in single quotes so that a scratch path holding spaces stays one
    // shell argument.
    command.append(" '").append(output).append("'");
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string made = ReadFile(output);
    // Without this check, a generator that wrote nothing would still pass if the checked-in file
    // were also empty.
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made, ReadFile(kSampleFolder + "sample_hangar.tgi"))
        << "regenerate with: make_sample_hangar examples/sample_airport/sample_hangar.tgi";
}

TEST(SampleHangar, SampleAirportsModelIsPlacedWithItsCollisionMeshPlantAndLight) {
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, Path(kSampleFolder + "sample.tap"), true));
    ASSERT_EQ(airport.custom_models.Count(), 1u);
    const tm_airport_pd_custom_model& model = airport.custom_models[0];
    ASSERT_EQ(model.name.View(), "sample_hangar");
    ASSERT_EQ(model.coordinate_system.View(), "web_mercator");

    tmxglscene output;
    tmairport_pd_scene scene;
    // AddCustomModel writes the model's plant and light into this scene, which is why
    // scene.cultivation is read after the call.
    InitAirport(scene, 8.2055, 46.9005, true);
    tmairport_pd_custom_model_context context =
        MakeCustomModelContext(output, scene, Text8("sample"), Path(kSampleFolder), false);
    // An assert rather than an expect, because every later check reads what this call wrote.
    ASSERT_TRUE(AddCustomModel(context, model));

    ASSERT_EQ(output.geometry_list.Count(), 1u);
    const tmxglgeometry& hangar = output.geometry_list[0];
    EXPECT_EQ(hangar.name.View(), "hangar");
    EXPECT_EQ(hangar.tag.View(), "type_object_solid sample_hangar");
    EXPECT_EQ(hangar.patch_list.Count(), 2u);
    // The premade box: its 8 corners, 10 triangles (no floor), half a metre outside the walls.
    ASSERT_EQ(hangar.mesh_collision.point_list.Count(), 8u);
    // Three indices per triangle: 10 triangles give 30.
    EXPECT_EQ(hangar.mesh_collision.face_indices_list.Count(), 30u);
    for (const vector3_float32& p : hangar.mesh_collision.point_list) {
        // Exact float equality holds here because 15.5 and 10.5 are exactly representable.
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
    // Inverse Mercator: y = 65536 makes the exponent 0, atan(1) = π/4, and 2·π/4 − π/2 = 0, the
    // equator; a smaller y gives a northern latitude.
    const double lat0 =
        (2 * std::atan(std::exp((65536.0 - model.position.y) * kTmPi / 65536.0)) - kTmPi / 2) * 180.0 / kTmPi;
    // One degree of arc on a sphere of radius 6371005 m, about 111195 m.
    const double metres_per_degree = 6371005.0 * kTmPi / 180.0;
    // East-west distances shrink by cos(latitude), so the longitude difference is scaled by it
    // before comparing within 0.2 m.
    EXPECT_NEAR((oak.position.x - lon0) * std::cos(lat0 * kTmPi / 180.0) * metres_per_degree, -22.0, 0.2);
    EXPECT_NEAR((oak.position.y - lat0) * metres_per_degree, 16.0, 0.2);
    ASSERT_EQ(scene.cultivation.light_list.Count(), 1u);
    const light& lamp = scene.cultivation.light_list[0];
    EXPECT_EQ(lamp.color.x, 1);
    EXPECT_EQ(lamp.color.y, 0);
    EXPECT_EQ(lamp.flashing.x, 1);
    EXPECT_EQ(lamp.intensity, 10);
    // 460.5 lies 8.5 m above the object's height of 452 checked below.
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

}  // namespace
