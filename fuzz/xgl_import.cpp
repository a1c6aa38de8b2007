// Custom geometry import from untrusted ".tgi" bytes: the loader, then the whole import chain (normal
// smoothing, conversion, virtual names, welding, mesh optimisation), once without and once with the
// optimisation. Invariants: nothing aborts or reads outside the input (meshoptimizer keeps its asserts);
// both runs agree on success; a failed import leaves the output as it was; in an imported scene every patch
// passes the patch validator, holds a welded triangle list (corners pairwise different) or, optimised,
// either that list or a strip alone; and the optimised patch's triangles (from its strip when it has one)
// are the welded list's triangles, corner values and winding kept.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/tmsyslog.h"
#include "tests/xgl/mesh_patch_test_util.h"
#include "xgl/tmxglmesh_check.h"
#include "xgl/tmxglscene_impexp.h"
#include "xgl/tmxglscene_import.h"

namespace {

[[noreturn]] void Broken(const char* invariant) {
    std::fprintf(stderr, "xgl_import: %s\n", invariant);
    __builtin_trap();
}

tmxglscene Occupied() {
    tmxglscene scene;
    tmxglgeometry_virtual marker;
    marker.name = tmstring8::InitFromCString("previous");
    scene.AddVirtualGeometry(marker);
    return scene;
}

bool StillOccupied(const tmxglscene& scene) {
    return scene.geometry_list.Count() == 0 && scene.reference_geometry_list.Count() == 0 &&
           scene.virtual_geometry_list.Count() == 1 &&
           scene.virtual_geometry_list[0].name.View() == "previous";
}

bool Import(const uint8_t* data, size_t size, tmxglscene& output, bool optimise) {
    static const tmfilename name = tmfilename::InitFromString8("fuzz.tgi");
    return ImportGeometryModel(LoadGeometryImpexpFromMemory({data, size}, name), name, output, optimise,
                               true);
}

void CheckWelded(const tmxglpatch& patch) {
    if (patch.index_list.IsEmpty() || !patch.strip_index_list.IsEmpty())
        Broken("a welded patch without its list");
    for (uint64 i = 0; i < patch.index_list.Count(); i += 3) {
        const uint32* t = patch.index_list.data + i;
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) Broken("a collapsed triangle kept");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tmxglscene plain = Occupied();
    tmxglscene optimised = Occupied();
    const bool plain_ok = Import(data, size, plain, false);
    const bool optimised_ok = Import(data, size, optimised, true);
    if (plain_ok != optimised_ok) Broken("the optimisation changed the outcome");
    if (!plain_ok) {
        if (!StillOccupied(plain) || !StillOccupied(optimised)) Broken("a failed import changed the output");
        return 0;
    }
    if (plain.geometry_list.Count() != optimised.geometry_list.Count() ||
        plain.virtual_geometry_list.Count() != optimised.virtual_geometry_list.Count())
        Broken("the two imports hold different records");
    for (uint64 g = 0; g < plain.geometry_list.Count(); ++g) {
        const tmxglgeometry& a = plain.geometry_list[g];
        const tmxglgeometry& b = optimised.geometry_list[g];
        if (a.patch_list.Count() != b.patch_list.Count()) Broken("the two imports hold different patches");
        for (uint64 p = 0; p < a.patch_list.Count(); ++p) {
            const tmxglpatch& welded = a.patch_list[p];
            const tmxglpatch& patch = b.patch_list[p];
            if (ValidatePatch(welded) || ValidatePatch(patch))
                Broken("an imported patch fails the validator");
            CheckWelded(welded);
            if (patch.index_list.IsEmpty() == patch.strip_index_list.IsEmpty())
                Broken("an optimised patch holds both a list and a strip, or neither");
            if (!patch.index_list.IsEmpty()) CheckWelded(patch);
            if (TrianglesByValues(patch) != TrianglesByValues(welded))
                Broken("the optimised triangles differ from the welded list");
        }
    }
    return 0;
}
