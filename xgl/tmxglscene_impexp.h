#pragma once
// Geometry interchange (".tgi"): the records that carry 3-D models between the program and the modelling
// tools. A ".tgi" file is a property file (reflection/tm2file.h) of root type "tmxglscene_impexp" in any of
// the three forms. Unlike the scene model (tmxglscene.h) names are 16-bit text, vertex values are doubles
// and a patch names its material by its position in the scene's material list; after loading the patch
// also holds a pointer to that material (resolved from material_id; before saving material_id is
// recomputed from the pointer).
//
//   tmxglscene_impexp model = LoadGeometryImpexp(path);   // empty on failure; the loader logs why
//   tmxglscene scene = ConvertImpexpToScene(model);        // tmxglscene_convert.h
//   SaveGeometryImpexp(model, tmfilename(), text_path);    // text form only
//
// Every file is checked before it is accepted: every patch with indices and vertices passes the patch
// validator, a material_id outside the material list becomes -1 with a warning, and a patch without
// indices or without vertices is dropped with a warning. Texture names are paths; names that could leave
// the working folder are refused.
//
// Threads: no shared state apart from the texture cache (its own lock) and the log; a scene belongs to one
// job at a time.

#include <cstdint>
#include <span>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmarray.h"
#include "reflection/tmpointer_list.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmtype_desc.h"
#include "texture/tmtexture.h"

// One texture of a material. "tm_tmtexture_index_pair_impexp" in files: "channel", "name", "repeat_s",
// "repeat_t", "uvscaling"; the texture is not stored.
struct tm_tmtexture_index_pair_impexp {
    tmstring16 channel;  // index name of a texture slot ("diffuse", "normal", ...)
    tmstring16 name;     // texture name, a path without extension
    bool repeat_s = false;
    bool repeat_t = false;
    float32 uvscaling = 1.0f;
    tmtexture_handle texture;  // shared with the texture cache; empty until a load fills it

    static const tmtype_desc* GetTypeDesc();
};

// A constant shader parameter. "tm_shader_fixed_uniform_impexp": "uniform_name", "value_list".
struct tm_shader_fixed_uniform_impexp {
    tmstring16 uniform_name;
    tmlist<float32> value_list;

    static const tmtype_desc* GetTypeDesc();
};

// "tmxglmaterial_impexp": "name", "shader_hint", "texture_list", "uniform_list".
struct tmxglmaterial_impexp {
    tmstring16 name;
    tmstring16 shader_hint;
    tmlist<tm_tmtexture_index_pair_impexp> texture_list;
    tmlist<tm_shader_fixed_uniform_impexp> uniform_list;

    tmxglmaterial_impexp() = default;
    // Init from a name: the other members empty.
    explicit tmxglmaterial_impexp(const tmstring16& name) : name(name) {}

    static const tmtype_desc* GetTypeDesc();
};

// One indexed triangle list with one material. "tmxglpatch_impexp" in files: "num_vertices", "num_faces",
// "material_id", "vertex_format_size", "vertex_attrib_size", "vertex_attrib_offset", "vertex_list",
// "index_list", "face_attrib_list". Attribute offsets and the vertex size count values (doubles), not
// bytes; slot 0 is the position, slot 1 the normal.
struct tmxglpatch_impexp {
    uint32 num_vertices = 0;                   // vertex_list count / vertex_format_size
    uint32 num_faces = 0;                      // triangles of index_list
    tmlist<float64> vertex_list;               // vertex_format_size values per vertex
    tmlist<uint32> index_list;                 // three per triangle
    tmlist<uint32> face_attrib_list;           // one per triangle (1: normals smoothed on import), or empty
    int32 material_id = 0;                     // position in the scene's material_list; -1: none
    tmxglmaterial_impexp* material = nullptr;  // not stored; a material of the same scene, or none
    int32 vertex_format_size = 0;              // values per vertex
    tmarray<int32, 8> vertex_attrib_size{};    // components of slot 0..7 (1..4), 0 when absent
    tmarray<int32, 8> vertex_attrib_offset{};  // first value of slot 0..7 in a vertex, -1 when absent

    static const tmtype_desc* GetTypeDesc();
};

// "tmxglgeometry_impexp": "id", "name", "matrix", "matrix_local", "patch_list".
struct tmxglgeometry_impexp {
    int32 id = 0;
    tmstring16 name;
    matrix4_float64 matrix;        // identity
    matrix4_float64 matrix_local;  // identity; written, never read by this program
    tmlist<tmxglpatch_impexp> patch_list;

    static const tmtype_desc* GetTypeDesc();
};

// A placement of another geometry. "tmxglgeometry_reference_impexp": "name", "matrix", "ref_id", "ref_name".
struct tmxglgeometry_reference_impexp {
    tmstring16 name;
    matrix4_float64 matrix;  // identity
    int32 ref_id = 0;        // id of the referenced geometry
    tmstring16 ref_name;

    static const tmtype_desc* GetTypeDesc();
};

// A named placement without geometry. "tmxglgeometry_virtual_impexp": "name", "matrix".
struct tmxglgeometry_virtual_impexp {
    tmstring16 name;
    matrix4_float64 matrix;  // identity

    static const tmtype_desc* GetTypeDesc();
};

// Root of a ".tgi" file: "material_list", "geometry_list", "reference_geometry_list",
// "virtual_geometry_list". Materials are owned one by one, so the patches' material pointers stay valid
// while the list grows and when the scene is moved; a scene is not copyable (the pointers would lead into
// the source).
struct tmxglscene_impexp {
    tmlist<tmxglgeometry_impexp> geometry_list;
    tmlist<tmxglgeometry_reference_impexp> reference_geometry_list;
    tmlist<tmxglgeometry_virtual_impexp> virtual_geometry_list;
    tmpointer_list<tmxglmaterial_impexp> material_list;

    tmxglscene_impexp() = default;
    tmxglscene_impexp(const tmxglscene_impexp&) = delete;
    tmxglscene_impexp& operator=(const tmxglscene_impexp&) = delete;
    tmxglscene_impexp(tmxglscene_impexp&&) noexcept = default;
    tmxglscene_impexp& operator=(tmxglscene_impexp&&) noexcept = default;
    ~tmxglscene_impexp() = default;

    // The material at material_id; null for a negative id or one at or past the end of material_list.
    tmxglmaterial_impexp* GetMaterial(int32 material_id) const;
    // Position of the first material_list entry that is material; -1 for null or a material not listed.
    int32 IndexOfMaterial(const tmxglmaterial_impexp* material) const;

    static const tmtype_desc* GetTypeDesc();
};

// Reads a ".tgi" file (text, binary or compressed). On failure "(error loading geometry '<path>': <reason>)"
// on "korvel-exporter" (the reason the property-file reader's, tm2file::failure) and an empty scene; a file
// whose patches fail the validator fails the same way after "(bad mesh data in '%s':  geometry '%s'  %s)".
// Patches without indices or vertices are dropped, each with "WARNING:  patch %u of geometry '%s' in '%s' has
// no indices or no vertices, dropped". Afterwards every texture entry whose name names a texture file is
// loaded through the texture cache (clamped where it does not repeat, its uv scaling), and every patch links
// the material its material_id names.
tmxglscene_impexp LoadGeometryImpexp(tmfilename path);
// As LoadGeometryImpexp from bytes held in memory; name stands for the path in the lines.
tmxglscene_impexp LoadGeometryImpexpFromMemory(std::span<const uint8_t> bytes, const tmfilename& name);
// Sets every patch's material_id from its material pointer (-1: none, or a material not in the list), then
// writes the text form to text_path and the compressed binary form (lzham, level 3) to binary_path; an
// empty path is not written. True when every requested write succeeded; false when one failed or none was
// requested.
bool SaveGeometryImpexp(tmxglscene_impexp& scene, tmfilename binary_path, tmfilename text_path);
