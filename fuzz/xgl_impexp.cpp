// Geometry interchange files (".tgi") from untrusted bytes in any property-file form, then both conversions.
// Invariants: nothing reads outside the input (ASan); a refused file is an empty scene; in an accepted one
// every patch's material link is the material its id names (ids in range or -1); the scene it converts into
// has only patches that pass the patch validator and material ids in range; the interchange records
// exported from that scene convert and export again to the same records, references apart (a reference
// that resolves to no geometry keeps its id, which may name a renumbered one the second time).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "xgl/tmxglmesh_check.h"
#include "xgl/tmxglscene_convert.h"
#include "xgl/tmxglscene_impexp.h"

namespace {

[[noreturn]] void Broken(const char* invariant) {
    std::fprintf(stderr, "xgl_impexp: %s\n", invariant);
    __builtin_trap();
}

bool InRange(int32 id, uint64 count) {
    return id == -1 || (id >= 0 && static_cast<uint64>(id) < count);
}

tmbytes Binary(tmxglscene_impexp& scene) {
    tmbytes bytes;
    tm2file::WriteBinary(bytes, TmObjectRef(scene));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tmfilename name = tmfilename::InitFromString8("fuzz.tgi");
    const tmxglscene_impexp loaded = LoadGeometryImpexpFromMemory({data, size}, name);
    for (const tmxglgeometry_impexp& geometry : loaded.geometry_list) {
        for (const tmxglpatch_impexp& patch : geometry.patch_list) {
            if (!InRange(patch.material_id, loaded.material_list.Count()))
                Broken("a material id out of range");
            if (patch.material != loaded.GetMaterial(patch.material_id)) Broken("a material link off its id");
        }
    }

    tmxglscene scene = ConvertImpexpToScene(loaded);
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g) {
        for (const tmxglpatch& patch : scene.geometry_list[g].patch_list) {
            if (ValidatePatch(patch)) Broken("a converted patch fails the validator");
            if (!InRange(patch.material_id, scene.material_list.Count()))
                Broken("a converted material id out of range");
        }
    }

    tmxglscene_impexp exported = ConvertSceneToImpexp(scene);
    tmxglscene again_scene = ConvertImpexpToScene(exported);
    tmxglscene_impexp again = ConvertSceneToImpexp(again_scene);
    if (again.reference_geometry_list.Count() != exported.reference_geometry_list.Count())
        Broken("references lost on the second round");
    exported.reference_geometry_list.Clear();
    again.reference_geometry_list.Clear();
    const tmbytes first = Binary(exported);
    const tmbytes second = Binary(again);
    if (first.Size() != second.Size() || std::memcmp(first.data, second.data, first.Size()) != 0)
        Broken("export, import and export again differ");
    return 0;
}
