/*
 * Runs a loaded interchange model through the import steps in a fixed order: normals are smoothed
 * where faces are marked, the records are converted to a scene, "_virtual" endings are cut from
 * virtual names, and every indexed patch is welded and optionally optimised. All of this happens
 * in a local scene that is swapped into output only at the end, so any failure returns false with
 * output unchanged.
 */
#include "xgl/tmxglscene_import.h"

#include <utility>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "xgl/tmmesh_optimize.h"
#include "xgl/tmmesh_weld.h"
#include "xgl/tmnormal_smoothing.h"
#include "xgl/tmxglscene_convert.h"

namespace {

constexpr tmhashname kSceneImportChannel = "dummy";
constexpr double kSmoothingTolerance = 0.001;
constexpr std::string_view kVirtualSuffix = "_virtual";

// True when any patch of the geometry has a face attribute of 1; only such geometries are
// smoothed.
bool HasMarkedFaces(const tmxglgeometry_impexp& geometry) {
    for (const tmxglpatch_impexp& patch : geometry.patch_list) {
        for (const uint32 attribute : patch.face_attrib_list) {
            if (attribute == 1) return true;
        }
    }
    return false;
}

}  // namespace

bool ImportGeometry(const tmfilename& path, tmxglscene& output, bool optimise, bool log) {
    // A missing or empty file is rejected before loading, with nothing logged.
    if (tmsysfile::GetFileSize(path) <= 0) return false;
    return ImportGeometryModel(LoadGeometryImpexp(path), path, output, optimise, log);
}

bool ImportGeometryModel(tmxglscene_impexp&& model, const tmfilename& path, tmxglscene& output, bool optimise,
                         bool log) {
    tmxglscene scene;
    {
        // Moving into a local empties the caller's model and frees the records when the block
        // ends.
        tmxglscene_impexp source = std::move(model);
        if (source.geometry_list.IsEmpty() && source.virtual_geometry_list.IsEmpty()) return false;
        // Smoothing rewrites the normals of the interchange records before they are converted.
        for (tmxglgeometry_impexp& geometry : source.geometry_list) {
            if (HasMarkedFaces(geometry)) ProcessNormalSmoothing(geometry, kSmoothingTolerance, log);
        }
        scene = ConvertImpexpToScene(source);
    }  // the interchange records are freed here

    for (tmxglgeometry_virtual& virtual_geometry : scene.virtual_geometry_list) {
        if (virtual_geometry.name.View().ends_with(kVirtualSuffix))
            virtual_geometry.name.DropLast(kVirtualSuffix.size());
    }

    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g) {
        tmxglgeometry& geometry = scene.geometry_list[g];
        const tmstring16 name = tmstring16::InitFromString8(geometry.name.View());
        for (tmxglpatch& patch : geometry.patch_list) {
            if (patch.index_list.IsEmpty()) continue;
            WeldPatch(patch);
            // A weld that leaves no triangles fails the whole import; patches welded so far are
            // dropped with the local scene.
            if (patch.index_list.IsEmpty()) {
                tmsyslog::Error(kSceneImportChannel, "(bad geometry '%s' for '%s')\n\n", path, geometry.name);
                return false;
            }
            if (!optimise) continue;
            OptimizeGeometryMesh(patch, {}, name, false);
            // Once the optimiser yields a strip, the plain index list is freed so only the strip
            // is kept.
            if (!patch.strip_index_list.IsEmpty()) patch.FreeIndexList();
        }
    }

    output.Swap(scene);
    return true;
}
