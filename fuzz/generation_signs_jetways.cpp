// Taxiway signs, jetways and jetway extensions from untrusted placement bytes: a TAP file is loaded (any of
// its forms) and its signs are built against a small resource scene holding a support mesh, its jetways
// placed and its extensions modelled. Invariants: every patch passes the scene model's check (whole vertices
// and triangles, indices inside the vertices, every value finite) and has triangles; every geometry and
// every placed part has a finite matrix; no more sign geometries than signs, no more than 15 parts per
// jetway, no more extension geometries than extensions; every name is one the generators give; and the
// work ends.
#include <cstdint>
#include <string_view>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_jetways.h"
#include "generation/tmairport_pd_taxisigns.h"
#include "planar/tmmatrix_chain.h"
#include "tests/common/tmtest_resource_scenes.h"
#include "xgl/tmxglmesh_check.h"

namespace {

void CheckGeometries(const tmxglscene& scene, std::string_view geometry_name) {
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        const tmxglgeometry& geometry = scene.geometry_list[g];
        if (geometry.name.View() != geometry_name) __builtin_trap();
        if (!IsFiniteMatrix4(geometry.matrix)) __builtin_trap();
        if (geometry.patch_list.Count() == 0) __builtin_trap();
        for (const tmxglpatch& patch : geometry.patch_list) {
            if (ValidatePatch(patch)) __builtin_trap();
            if (patch.index_list.Count() == 0) __builtin_trap();
        }
    }
}

bool IsSignPatchName(std::string_view name) {
    return name == "taxisigns_patch" || name == "taxisigns_remrwy_patch" || name == "taxisigns_case_patch" ||
           name == "taxisign_support";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    tmsyslog::SetFilePath("/dev/null");  // every sign logs its layout; skipped records log errors
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tmxglscene* resources = new tmxglscene(TmTestTaxiSignResources());
    const tmstring16 name = tmstring16::InitFromCString("fuzz.tap");
    tm_airport_pd airport;
    if (!LoadAirportPdFromMemory(airport, {data, size}, name, true)) return 0;

    tmxglscene signs;
    CreateTaxiSigns(signs, name, airport.taxisigns, airport.model_center, *resources);
    if (signs.geometry_list.Count() > airport.taxisigns.Count()) __builtin_trap();
    CheckGeometries(signs, "taxi_sign");
    for (uint64_t g = 0; g < signs.geometry_list.Count(); ++g) {
        for (const tmxglpatch& patch : signs.geometry_list[g].patch_list) {
            if (!IsSignPatchName(patch.name.View())) __builtin_trap();
            if (signs.GetMaterial(patch.material_id) == nullptr) __builtin_trap();
        }
    }

    tmxglscene jetways;
    CreateJetways(jetways, name, airport.jetways, airport.model_center);
    if (jetways.virtual_geometry_list.Count() > 15 * airport.jetways.Count()) __builtin_trap();
    if (jetways.geometry_list.Count() != 0) __builtin_trap();
    for (const tmxglgeometry_virtual& part : jetways.virtual_geometry_list) {
        if (!IsFiniteMatrix4(part.matrix)) __builtin_trap();
        if (part.name.View().substr(0, 7) != "jetway_") __builtin_trap();
    }

    tmxglscene extensions;
    CreateJetwayExtensions(extensions, name, airport.jetway_extensions, airport.model_center);
    if (extensions.geometry_list.Count() > airport.jetway_extensions.Count()) __builtin_trap();
    CheckGeometries(extensions, "jw_extension_01");
    for (uint64_t g = 0; g < extensions.geometry_list.Count(); ++g) {
        for (const tmxglpatch& patch : extensions.geometry_list[g].patch_list) {
            if (patch.VertexCount() != 16 || patch.index_list.Count() != 24) __builtin_trap();
            if (extensions.GetMaterial(patch.material_id) == nullptr) __builtin_trap();
        }
    }
    return 0;
}
