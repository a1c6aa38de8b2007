#pragma once
// The scene model: the in-memory form of every 3-D object the converter makes or reads. A scene owns
//
//   geometries   tmxglgeometry: a name, a matrix, patches and a collision mesh (owned one by one, so their
//                addresses stay put while the list grows; references may point at them)
//   materials    tmxglmaterial (tmxglmaterial.h); a patch names its material by index (material_id)
//   references   tmxglgeometry_reference: another geometry of the scene placed again
//   virtuals     tmxglgeometry_virtual: a named placement without geometry
//
// Every type here with a GetTypeDesc is a registered record: a scene is read and written as a property
// file of root type "tmxglscene" (tm2file.h) with no code of its own. Bounds, the patch's cached vertex
// format and a reference's target are derived data, never stored.
//
// Matrices are 16 doubles used by flat index: a point (x, y, z) is a row vector, x' = x*m0 + y*m4 + z*m8 +
// m12 (likewise y' with m1, m5, m9, m13 and z' with m2, m6, m10, m14). matrix4_float64::At(r, c) addresses
// the transpose of this layout and is not used on scene matrices.
//
//   tmxglscene scene;
//   tmxglmaterial* material = scene.GetMaterial(patch.material_id);   // null for -1 or past the end
//
// A scene is built and used by one job at a time; only the textures behind its slots are shared.

#include <cstdint>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmarray.h"
#include "reflection/tmpointer_list.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmtype_desc.h"
#include "xgl/tmxglbounds.h"
#include "xgl/tmxglmaterial.h"
#include "xgl/tmxglmesh.h"

// One drawable part of a geometry: a flat float vertex array with a per-patch layout of up to 8 attribute
// slots, triangles (three indices each) or triangle strips (restart index 0xFFFFFFFF), and one material.
// "tmxglpatch" in files: "num_faces", "material_id", "vf_size", "vertex_attrib_size",
// "vertex_attrib_offset", "vertices", "index_list", "strip_index_list".
struct tmxglpatch {
    static constexpr uint32 kStripRestart = 0xFFFFFFFFu;

    uint32 num_faces = 0;             // triangles of index_list
    tmlist<float32> vertices;         // vf_size floats per vertex
    tmlist<uint32> index_list;        // three per triangle
    tmlist<uint32> strip_index_list;  // strips joined by kStripRestart
    tmstring8 name;
    int32 material_id = -1;                  // index into the scene's material_list; -1: none
    int32 vf_size = 0;                       // floats per vertex
    tmarray<int32, 8> vertex_attrib_size{};  // components of slot 0..7; 0 when absent
    tmarray<int32, 8> vertex_attrib_offset{{-1, -1, -1, -1, -1, -1, -1, -1}};  // floats; -1 when absent
    tmxglvertex_format format;  // cache of the byte layout; vertex_size 0: not computed
    tmxglbounds bounds;

    tmxglpatch() = default;
    // Init: the defaults with the name moved in.
    explicit tmxglpatch(tmstring8&& name) : name(std::move(name)) {}

    // Frees the triangle index list only (after strips were kept).
    void FreeIndexList() { index_list.Destroy(); }

    static const tmtype_desc* GetTypeDesc();
};

// The collision mesh and patches of one object. "tmxglgeometry" in files: "id", "name", "tag", "matrix",
// "mesh_collision", "patch_list". References name a geometry by id; geometries made by the generators keep
// id -1.
struct tmxglgeometry {
    int32 id = -1;
    tmstring8 name;
    tmstring8 tag;
    matrix4_float64 matrix;  // identity
    tmlist<tmxglpatch> patch_list;
    tmxglbounds bounds;
    tmxglmesh mesh_collision;

    tmxglgeometry() = default;
    // InitWith: id -1, the name and matrix copied, tag empty, the patch list taken over (the caller's list
    // is left empty).
    tmxglgeometry(const tmstring8& name, const matrix4_float64& matrix, tmlist<tmxglpatch>&& patch_list)
        : name(name), matrix(matrix), patch_list(std::move(patch_list)) {}

    void SetName(const tmstring8& new_name) { name.CopyAssign(new_name); }
    // Destroys the current patches and takes the list over (the caller's list is left empty).
    void SetPatchList(tmlist<tmxglpatch>&& patches) { patch_list = std::move(patches); }

    static const tmtype_desc* GetTypeDesc();
};

// Another geometry of the same scene placed again. "tmxglgeometry_reference" in files: "name", "matrix",
// "ref_id", "ref_name". The target is set when a scene is loaded; it does not own the geometry.
struct tmxglgeometry_reference {
    tmstring8 name;
    matrix4_float64 matrix;  // identity
    int32 ref_id = 0;        // id of the referenced geometry
    tmstring8 ref_name;
    tmxglgeometry* target = nullptr;

    tmxglgeometry_reference() = default;
    // InitWith: every field from the arguments.
    tmxglgeometry_reference(const tmstring8& name, const matrix4_float64& matrix, tmxglgeometry* target,
                            int32 ref_id, const tmstring8& ref_name)
        : name(name), matrix(matrix), ref_id(ref_id), ref_name(ref_name), target(target) {}

    static const tmtype_desc* GetTypeDesc();
};

// A named placement without geometry. "tmxglgeometry_virtual" in files: "name", "tag", "matrix".
struct tmxglgeometry_virtual {
    tmstring8 name;
    tmstring8 tag;
    matrix4_float64 matrix;  // identity

    static const tmtype_desc* GetTypeDesc();
};

// "tmxglscene" in files: "material_list", "geometry_list", "reference_geometry_list",
// "virtual_geometry_list". Not copyable (references would keep pointing into the source); moving keeps
// every geometry at its address.
struct tmxglscene {
    tmpointer_list<tmxglgeometry> geometry_list;  // owned; deleted with the scene
    tmlist<tmxglmaterial> material_list;
    tmlist<tmxglgeometry_reference> reference_geometry_list;
    tmlist<tmxglgeometry_virtual> virtual_geometry_list;

    tmxglscene() = default;
    tmxglscene(const tmxglscene&) = delete;
    tmxglscene& operator=(const tmxglscene&) = delete;
    tmxglscene(tmxglscene&&) noexcept = default;
    tmxglscene& operator=(tmxglscene&&) noexcept = default;
    ~tmxglscene() = default;

    // Exchanges the four lists.
    void Swap(tmxglscene& other) noexcept;
    // The material a patch names: null for a negative id or one at or past the end of material_list. The
    // address is valid until material_list next grows or shrinks.
    tmxglmaterial* GetMaterial(int32 material_id);
    const tmxglmaterial* GetMaterial(int32 material_id) const;

    static const tmtype_desc* GetTypeDesc();
};
