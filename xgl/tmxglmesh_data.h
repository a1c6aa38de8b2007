#pragma once
// tmxglmesh_data: one piece of generated mesh handed to the scene's geometry builder: a vertex layout
// (format words and header, filled by the producer), float vertices, triangles, the name of the material
// to use or make, its shader hint, texture slots and uniforms, and whether the vertices are to be
// optimised. Plain data, not stored in files.

#include <utility>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmprimitives.h"
#include "xgl/tmtexture_slot.h"
#include "xgl/tmxglmaterial.h"
#include "xgl/tmxglmesh.h"

struct tmxglmesh_data {
    tmstring8 name;
    tmxglvertex_format format;
    bool optimise = false;
    tmlist<float32> vertices;
    tmlist<uint32> indices;  // three per triangle
    tmstring8 material_name;
    tmstring8 shader_hint;
    tmlist<tm_tmtexture_index_pair> textures;
    tmlist<tm_shader_fixed_uniform, 1> uniforms;

    // The names and the whole format copied, the vertex and index lists taken over (the caller's lists are
    // left empty); no texture slots or uniforms.
    static tmxglmesh_data InitMove(const tmstring8& name, const tmstring8& material_name,
                                   const tmstring8& shader_hint, const tmxglvertex_format& format,
                                   tmlist<float32>&& vertices, tmlist<uint32>&& indices, bool optimise) {
        tmxglmesh_data data = Init(name, material_name, shader_hint, format, optimise);
        data.vertices = std::move(vertices);
        data.indices = std::move(indices);
        return data;
    }
    // True when the two can share one patch: equal shader hints; texture slot lists of equal length whose
    // slots at each position hold the same texture object (or none), slot number, uniform name, kind, mode,
    // index-name hash, texture name, repeat flags and uv scaling; uniform lists of equal length with equal
    // names and values; and the same format (vertex size, packed table and words). Material names are not
    // compared. Floats compare by TmSameFloat.
    static bool CanMerge(const tmxglmesh_data& a, const tmxglmesh_data& b);

    // As InitMove with copies of the vertex and index lists.
    static tmxglmesh_data InitCopy(const tmstring8& name, const tmstring8& material_name,
                                   const tmstring8& shader_hint, const tmxglvertex_format& format,
                                   const tmlist<float32>& vertices, const tmlist<uint32>& indices,
                                   bool optimise) {
        tmxglmesh_data data = Init(name, material_name, shader_hint, format, optimise);
        data.vertices = vertices;
        data.indices = indices;
        return data;
    }

private:
    static tmxglmesh_data Init(const tmstring8& name, const tmstring8& material_name,
                               const tmstring8& shader_hint, const tmxglvertex_format& format,
                               bool optimise) {
        tmxglmesh_data data;
        data.name.CopyAssign(name);
        data.format = format;
        data.optimise = optimise;
        data.material_name.CopyAssign(material_name);
        data.shader_hint.CopyAssign(shader_hint);
        return data;
    }
};
