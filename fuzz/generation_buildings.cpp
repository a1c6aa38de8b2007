// Buildings from untrusted placement bytes: a TAP file is loaded (any of its forms, converted to radians) and
// its buildings are built against a small resource scene of rooftop objects. Invariants: every patch of the
// result passes the scene model's check (whole vertices and triangles, indices inside the vertices, every
// value finite), every placed hangar has a finite matrix and one of the catalogue's names, no more
// geometries than buildings come out, and the work ends (grids are capped, outlines bounded).
#include <cmath>
#include <cstdint>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_buildings.h"
#include "generation/tmairport_pd_hangar_catalogue.h"
#include "tests/common/tmtest_resource_scenes.h"
#include "xgl/tmxglmesh_check.h"

namespace {

bool IsCatalogueName(const tmstring8& name) {
    for (const tmairport_pd_hangar_model& model : HangarCatalogue()) {
        if (name.View() == model.name) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    tmsyslog::SetFilePath("/dev/null");  // skipped buildings and refused vertices log lines
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tmxglscene* resources = new tmxglscene(TmTestRooftopResources());
    const tmstring16 name = tmstring16::InitFromCString("fuzz.tap");
    tm_airport_pd airport;
    if (!LoadAirportPdFromMemory(airport, {data, size}, name, true)) return 0;
    tmxglscene out;
    CreateTerminals(out, name, airport.buildings, airport.model_center, *resources);
    if (out.geometry_list.Count() > airport.buildings.Count()) __builtin_trap();
    for (uint64_t g = 0; g < out.geometry_list.Count(); ++g) {
        for (const tmxglpatch& patch : out.geometry_list[g].patch_list) {
            if (ValidatePatch(patch)) __builtin_trap();
            if (patch.index_list.Count() == 0) __builtin_trap();
        }
    }
    for (const tmxglgeometry_virtual& placed : out.virtual_geometry_list) {
        if (!IsCatalogueName(placed.name)) __builtin_trap();
        for (const double m : placed.matrix.m) {
            if (!std::isfinite(m)) __builtin_trap();
        }
    }
    return 0;
}
