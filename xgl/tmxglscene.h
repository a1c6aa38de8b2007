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
//   tmxglgeometry* ground = scene.AddGeometry(name, matrix, mesh_datas, false);  // generators build so
//   scene.Merge(premodelled);                                          // ids and material ids shifted
//
// A scene is built and used by one job at a time; only the textures behind its slots are shared.

#include <cstdint>
#include <span>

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
#include "xgl/tmxglmesh_data.h"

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

    // --- Layout and vertex access (tmxglpatch.cpp). Vertex indices are not range-checked: callers walk
    // 0 .. VertexCount() - 1 of a patch that passed ValidatePatch (tmxglmesh_check.h) or was built here. ---

    // vertices.Count() / vf_size; 0 while vf_size is not positive.
    uint32 VertexCount() const;
    // Slot present: offset >= 0 and size >= 1 (slots 0..7).
    bool HasAttribute(uint32 slot) const;
    // With strips, index_list and strip_index_list are exchanged first; without, num_faces = index_list
    // count / 3. Then the layout comes from the format words in order, each slot at the running float
    // offset with its components. A word of another type than float32 is laid out as floats all the same
    // after "(patch '%s' -> do not use non float data type when creating tmxglpatch!)" on "tmxgl"; a word
    // naming a slot above 7 is left out (there is no such slot).
    void SetLayoutFromFormat(bool strips);
    // The cached byte layout; computed first from the layout when its vertex size is 0: one float32 word
    // per present slot in order of float offset (at most 8), then tmxglvertex_format::Update.
    const tmxglvertex_format& GetVertexFormat();

    // The first three floats of slot 0; (0, 0, 0) when slot 0 is absent.
    vector3_float32 GetPosition(uint32 vertex) const;
    // Writes min(size of slot 0, values) floats of slot 0; nothing when it is absent.
    void SetPosition(uint32 vertex, std::span<const float32> values);
    // Absent slot: (0, 0, 0, 1); else its first components, missing ones 0.
    vector4_float32 GetAttribute(uint32 slot, uint32 vertex) const;
    vector4_float32 GetAttribute2(uint32 vertex) const { return GetAttribute(2, vertex); }
    vector4_float32 GetAttribute4(uint32 vertex) const { return GetAttribute(4, vertex); }
    vector4_float32 GetAttribute5(uint32 vertex) const { return GetAttribute(5, vertex); }
    vector4_float32 GetAttribute6(uint32 vertex) const { return GetAttribute(6, vertex); }
    // Writes min(size of the slot, values) floats; nothing when the slot's offset is negative.
    void SetAttribute(uint32 slot, uint32 vertex, std::span<const float32> values);
    void SetAttribute3(uint32 vertex, std::span<const float32> values) { SetAttribute(3, vertex, values); }
    void SetAttribute4(uint32 vertex, std::span<const float32> values) { SetAttribute(4, vertex, values); }
    void SetAttribute5(uint32 vertex, std::span<const float32> values) { SetAttribute(5, vertex, values); }
    void SetAttribute6(uint32 vertex, std::span<const float32> values) { SetAttribute(6, vertex, values); }
    // False (nothing changed) when the slot is present, above 7, or components is outside 1..4. Else every
    // vertex gets `components` zeros appended for the slot, the slot sits at the old vf_size, and the
    // format is recomputed. True.
    bool AddAttribute(uint32 slot, int32 components);
    // False when the slot is above 7, its offset negative or its size 0. Else its floats leave every vertex,
    // later slots move down, vf_size shrinks by the slot's size and the format is recomputed. True.
    bool RemoveAttribute(uint32 slot);
    // Vertices first .. first + count - 1 (cut to the vertex count): positions transformed as points, and
    // a normal in slot 1 (3 components or more) as a direction, renormalised ((0, 0, 1) when its length is
    // not above 2^-23). Float arithmetic on the matrix elements converted to float.
    void TransformVertices(const matrix4_float64& matrix, uint32 first, uint32 count);

    // Appends three indices per triangle, each plus base: the first num_faces triangles of index_list, or,
    // when index_list is empty, the triangles of the strips (windows holding the restart index are skipped
    // and make the next triangle even; windows with two equal indices are skipped and count for the
    // winding; odd triangles are emitted reversed).
    void AppendTriangleIndices(tmlist<uint32>& out, uint32 base) const;
    // The list is emptied and filled with the same triangles as AppendTriangleIndices gives.
    void GetTriangles(tmlist<tmxface>& out, uint32 base) const;
    // Appends the first three floats of slot 0 of every vertex.
    void AppendPositions(tmlist<vector3_float32>& out) const;
    void AppendPositions64(tmlist<vector3_float64>& out) const;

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

    // The collision mesh of the patches in geometry coordinates (the matrix is not applied): their
    // positions and triangles cleaned by DeduplicateMesh; bounds reset. A patch without vertices or without
    // indices gives "(error creating mesh from patch list for '%s')" on "tmxgl" and an empty mesh.
    tmxglmesh BuildMesh() const;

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

    // --- Building (tmxglscene_build.cpp) ---

    // Makes one geometry (id -1, the name and matrix) from the inputs and appends it; null when no patch
    // came of them. Steps:
    //  1. Each input is checked (ValidateMeshData); a failing one is left out after "(geometry '%s' and
    //     patch '%s' -> %s)" on "tmxgl".
    //  2. Inputs join the first earlier group they CanMerge with (vertices appended, indices re-based);
    //     otherwise they start a group (moved in; the caller's record is left empty).
    //  3. A group with an attribute word other than float32 is left out with "(geometry '%s' and patch
    //     '%s' -> do not use non float data type when creating tmxglpatch!)".
    //  4. BuildPatch makes each group's patch; patches without vertices are dropped.
    //  5. No patch: "(AddGeometry '%s' failed:  mesh_datas_in=%u  mesh_datas_optimized=%u)" (error), null.
    //     Else the geometry is appended, verbose logs "AddGeometry '%s':  mesh_datas_in=%u
    //     mesh_datas_optimized=%u  patches=%u  patches_combined=%u", and MergeMaterials runs.
    tmxglgeometry* AddGeometry(const tmstring8& name, const matrix4_float64& matrix,
                               tmlist<tmxglmesh_data>& inputs, bool verbose);
    // One input's patch: the first scene material that MatchesMeshData, else a new one (the input's
    // material name, shader hint, slots and uniforms); the input's name and whole format; its vertices
    // and indices taken over (run through OptimizeVertices when its optimise flag is set, with vertex size
    // / 4 floats a vertex); then SetLayoutFromFormat(false). The input's lists are left empty.
    tmxglpatch BuildPatch(tmxglmesh_data& input, bool verbose);

    // --- Scene-wide edits (tmxglscene_merge.cpp) ---

    // Moves all of other into this scene: other's patches name materials shifted past this scene's (-1
    // stays -1); when this scene has a geometry id m >= 0, other's geometry ids and reference ids grow by
    // (m + 1001) + ((m + 1001) mod 1000); geometries keep their addresses. Other is left empty. When a
    // shifted id would pass 2147483647, nothing changes, "(merge refused: geometry ids would pass
    // 2147483647)" goes to "tmxgl" and the result is false.
    bool Merge(tmxglscene& other);
    // Removes every material equal (tmxglmaterial::Equals) to an earlier kept one, keeping the order of the
    // rest, and points each patch at the kept material (the first kept one it equals). With verbose and
    // more than one material: "merging identicial materials:  geometries=%u  materials=%u" and "  merge to
    // a total of %u materials." on "tmxgl".
    void MergeMaterials(bool verbose);
    // Appends a copy.
    void AddVirtualGeometry(const tmxglgeometry_virtual& virtual_geometry);
    // The tag of every geometry and every virtual geometry (references have none).
    void SetTags(const tmstring8& tag);

    static const tmtype_desc* GetTypeDesc();
};
