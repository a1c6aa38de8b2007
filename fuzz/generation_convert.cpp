// The whole airport conversion from untrusted placement bytes: a TAP file that the loader accepts (any of its
// forms, converted to radians) goes through the conversion's record stages (seed, reference point, runway
// layouts, markings, lines, outlines and paved hull, ground mesh and geometry, ground texts, signs,
// buildings, jetways, decal meshes, cultivation, detailed record, final check) against the resource scene
// built in memory. Invariants: the conversion returns true; every patch of the three scene parts passes the
// scene model's check (whole vertices and triangles, indices inside the vertices, every value finite); no
// vertex, matrix, cultivation entry or detailed-record number is NaN or infinite; the ground and decal parts
// hold only the geometries their stages name; and the work ends within the fuzzer's timeout.
#include <cstdint>
#include <string>
#include <string_view>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_convert.h"
#include "tests/generation/tmconvert_test_util.h"
#include "xgl/tmxglmesh_check.h"

namespace {

void CheckPatches(const tmxglscene& scene) {
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        for (const tmxglpatch& patch : scene.geometry_list[g].patch_list) {
            if (ValidatePatch(patch)) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    tmsyslog::SetFilePath("/dev/null");  // signs, decals and skipped records log as they go
    convert_test::Resources();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tmstring16 name = tmstring16::InitFromCString("fuzz");
    tmairport_pd_convert_state state;
    if (!LoadAirportPdFromMemory(state.airport, {data, size}, name, true)) return 0;
    // No addendum or ".wad" (their loaders have targets of their own); bits of the input choose the settings,
    // so that the lines-only path of a scene-folder airport and unsmoothed outlines are reached too.
    tmairport_pd_convert_settings settings;
    settings.from_scene_folder = size > 0 && (data[0] & 1) == 0 && (data[size - 1] & 3) == 3;
    settings.smooth_lines_and_areas = size < 2 || (data[1] & 2) == 0;
    const tm_airport_pd addendum;
    tmairport_pd_scene scene;
    if (!ConvertAirportRecords(state, name, settings, addendum, convert_test::Resources(),
                               tmairport_pd_detailed_file::kNone, scene))
        __builtin_trap();

    CheckPatches(scene.ground);
    CheckPatches(scene.objects);
    CheckPatches(scene.decals);
    if (!convert_test::FirstNonFinite(scene).empty()) __builtin_trap();
    if (scene.ground.geometry_list.Count() > 1) __builtin_trap();
    if (scene.ground.geometry_list.Count() == 1 && scene.ground.geometry_list[0].name.View() != "ground")
        __builtin_trap();
    for (uint64_t g = 0; g < scene.decals.geometry_list.Count(); ++g) {
        if (!scene.decals.geometry_list[g].name.View().starts_with("decals__priority")) __builtin_trap();
    }
    if (scene.decals.geometry_list.Count() > 20) __builtin_trap();
    if (scene.name.View() != name.View()) __builtin_trap();
    return 0;
}
