// Scene files (".tmb") from untrusted bytes through a bundle, in any property-file form. Invariants: nothing
// reads outside the input (ASan); a refused file leaves the receiving scene as it was; in an accepted one
// every patch passes the patch validator, every collision mesh holds whole triangles of points it has,
// every material id names a material or is -1, every reference points at a geometry of the scene with its
// ref_id, merging shifted the file past the geometry already there, and the merged scene's binary form
// is stable once it has been read back.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tmsysfile_bundle.h"
#include "xgl/tmxglmesh_check.h"
#include "xgl/tmxglscene_file.h"

namespace {

// A path that names no file: what the bundle does not hold cannot come from the disk either.
const tmfilename& FuzzPath() {
    static const tmfilename path = tmfilename::InitFromString8("no_such_folder_for_fuzzing/model.tmb");
    return path;
}

[[noreturn]] void Broken(const char* invariant) {
    std::fprintf(stderr, "xgl_scene: %s\n", invariant);
    __builtin_trap();
}

// The receiving scene: one geometry with id 20 and one material.
void Prepare(tmxglscene& scene) {
    scene.material_list.AddDefault()->name = tmstring8::InitFromCString("existing");
    tmxglgeometry& geometry = *scene.geometry_list.AddDefault();
    geometry.id = 20;
    geometry.name = tmstring8::InitFromCString("existing");
}

void Check(const tmxglscene& scene) {
    const uint64 materials = scene.material_list.Count();
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g) {
        const tmxglgeometry& geometry = scene.geometry_list[g];
        const tmxglmesh& mesh = geometry.mesh_collision;
        if (mesh.face_indices_list.Count() % 3 != 0) Broken("a collision mesh with a partial triangle");
        for (const uint32 index : mesh.face_indices_list) {
            if (index >= mesh.point_list.Count()) Broken("a collision index past its points");
        }
        for (const vector3_float32& p : mesh.point_list) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                Broken("a collision point not finite");
        }
        for (const tmxglpatch& patch : geometry.patch_list) {
            if (ValidatePatch(patch)) Broken("an accepted patch fails the validator");
            if (patch.material_id < -1 ||
                (patch.material_id >= 0 && static_cast<uint64>(patch.material_id) >= materials))
                Broken("a material id outside the materials");
        }
    }
    for (const tmxglgeometry_reference& reference : scene.reference_geometry_list) {
        bool found = false;
        for (uint64 g = 0; g < scene.geometry_list.Count(); ++g)
            found = found || reference.target == scene.geometry_list.At(g);
        if (!found) Broken("a reference without a geometry of the scene");
        if (reference.target->id != reference.ref_id) Broken("a reference whose target has another id");
    }
}

void Run(const tmsysfile_bundle& bundle, bool load_textures) {
    static const tmstring8 drop[] = {tmstring8::InitFromCString("normal")};
    tmxglscene alone;
    const int32 alone_result = LoadScene(FuzzPath(), &bundle, {}, load_textures, drop, alone);
    tmxglscene scene;
    Prepare(scene);
    const int32 result = LoadScene(FuzzPath(), &bundle, {}, load_textures, drop, scene);
    if (alone_result != 1 && alone_result != -1) Broken("a result other than 1 and -1");
    if (alone_result == -1 && result != -1) Broken("a file refused alone was merged");
    if (result == 1) {
        // Merged past the geometry with id 20: the file's ids and ref_ids grow by (21 + 1000) + 21.
        if (scene.geometry_list.Count() != alone.geometry_list.Count() + 1)
            Broken("geometries lost in the merge");
        for (uint64 g = 0; g < alone.geometry_list.Count(); ++g) {
            if (scene.geometry_list[g + 1].id != static_cast<int64>(alone.geometry_list[g].id) + 1042)
                Broken("a merged id is not shifted by 1042");
        }
        Check(alone);
    }
    if (result != 1) {
        if (result != -1) Broken("a result other than 1 and -1");
        if (scene.geometry_list.Count() != 1 || scene.material_list.Count() != 1 ||
            !scene.reference_geometry_list.IsEmpty() || !scene.virtual_geometry_list.IsEmpty() ||
            scene.geometry_list[0].id != 20)
            Broken("a refused file changed the scene");
        return;
    }
    Check(scene);
    if (load_textures) {
        for (const tmxglmaterial& material : scene.material_list) {
            if (!material.texture_list.IsEmpty()) Broken("a slot without texture kept");
        }
    }
    // The binary form ends a string at its first zero byte (while its length still counts the rest), so
    // the form is compared once it has been read back.
    tmbytes saved;
    tm2file::WriteBinary(saved, TmObjectRef(scene));
    tmxglscene again;
    tm2file context;
    if (!context.LoadFromMemory(saved.Span(), tmstring16(), TmObjectRef(again)))
        Broken("a merged scene does not load");
    saved.Clear();
    tm2file::WriteBinary(saved, TmObjectRef(again));
    tmxglscene third;
    if (!context.LoadFromMemory(saved.Span(), tmstring16(), TmObjectRef(third)))
        Broken("a merged scene does not load");
    tmbytes resaved;
    tm2file::WriteBinary(resaved, TmObjectRef(third));
    if (resaved.Size() != saved.Size() || std::memcmp(resaved.data, saved.data, saved.Size()) != 0)
        Broken("a merged scene loads back different");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tmbytes bytes;
    bytes.AppendBytes(data, size);
    tmsysfile_bundle bundle;
    bundle.AddFile(tmstring8::InitFromCString("model.tmb"), tmstring8(), bytes);
    Run(bundle, false);
    Run(bundle, true);
    return 0;
}
