#include "generation/tmairport_pd_resources.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_rooftop.h"
#include "generation/tmairport_pd_runway_markings.h"
#include "xgl/tmxglscene_convert.h"

namespace {

constexpr tmhashname kResourcesChannel = "application";

// Largest cell of a decal grid, metres.
constexpr double kDecalCell = 10.0;
// Box heights of the rooftop collections 0..4, metres.
constexpr double kRoofObjectHeights[5] = {1.2, 1.8, 0.9, 1.6, 1.0};
// The texture repeats every 60 m; walls start on the row at 13/30, as the rooftop buildings' walls do.
constexpr double kRoofTextureMetres = 60.0;
constexpr double kRoofWallV = 13.0 / 30.0;
// The taxiway sign support: a square post below the case bottom (z = 0), metres.
constexpr double kSupportWidth = 0.06;
constexpr double kSupportLength = 0.6;

tmstring16 Text16(std::string_view text) {
    return tmstring16::InitFromString8(text);
}

// A material with one repeating texture in the channel.
tmxglmaterial_impexp* AddMaterial(tmxglscene_impexp& model, std::string_view name, std::string_view shader,
                                  std::string_view channel, std::string_view texture) {
    tmxglmaterial_impexp* material = model.material_list.Emplace(Text16(name));
    material->shader_hint = Text16(shader);
    tm_tmtexture_index_pair_impexp& entry = *material->texture_list.AddDefault();
    entry.channel = Text16(channel);
    entry.name = Text16(texture);
    entry.repeat_s = true;
    entry.repeat_t = true;
    return material;
}

// An empty patch of the material with the slots given (slot, components), laid out in that order.
tmxglpatch_impexp NewPatch(const tmxglscene_impexp& model, tmxglmaterial_impexp* material,
                           std::initializer_list<std::pair<int32, int32>> slots) {
    tmxglpatch_impexp patch;
    patch.material = material;
    patch.material_id = model.IndexOfMaterial(material);
    for (int s = 0; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
    int32 offset = 0;
    for (const auto& [slot, components] : slots) {
        patch.vertex_attrib_size[slot] = components;
        patch.vertex_attrib_offset[slot] = offset;
        offset += components;
    }
    patch.vertex_format_size = offset;
    return patch;
}

void AddVertex(tmxglpatch_impexp& patch, std::initializer_list<double> values) {
    for (const double value : values) patch.vertex_list.Add(value);
    ++patch.num_vertices;
}

void AddTriangle(tmxglpatch_impexp& patch, uint32 a, uint32 b, uint32 c) {
    for (const uint32 index : {a, b, c}) patch.index_list.Add(index);
    ++patch.num_faces;
}

// Position, normal and texture coordinates of one corner of a 32-byte vertex.
struct corner {
    vector3_float64 p;
    double u = 0, v = 0;
};

// A quad a, b, c, d, counterclockwise seen from the side its normal points to.
void AddQuad(tmxglpatch_impexp& patch, const corner (&quad)[4], const vector3_float64& normal) {
    const uint32 first = patch.num_vertices;
    for (const corner& c : quad)
        AddVertex(patch, {c.p.x, c.p.y, c.p.z, normal.x, normal.y, normal.z, c.u, c.v});
    AddTriangle(patch, first, first + 1, first + 2);
    AddTriangle(patch, first, first + 2, first + 3);
}

// One geometry "<name>_mesh" with the patch, identity matrices, the next id.
void AddGeometry(tmxglscene_impexp& model, std::string_view name, tmxglpatch_impexp&& patch) {
    tmxglgeometry_impexp& geometry = *model.geometry_list.AddDefault();
    geometry.id = static_cast<int32>(model.geometry_list.Count() - 1);
    geometry.name = Text16(name);
    geometry.name.AppendString8(kTmResourceMeshSuffix);
    geometry.patch_list.Add(std::move(patch));
}

// The four walls about the rectangle [-w/2, w/2] x [-l/2, l/2] from z0 up to z1, outward normals; each
// corner from corner_uv(position, metres along the walls from the first corner, 0 or 1 across its wall).
template <class CornerUv>
void AddWalls(tmxglpatch_impexp& patch, double w, double l, double z0, double z1, CornerUv corner_uv) {
    const vector2_float64 ring[4] = {{-w / 2, -l / 2}, {w / 2, -l / 2}, {w / 2, l / 2}, {-w / 2, l / 2}};
    double along = 0;
    for (int s = 0; s < 4; ++s) {
        const vector2_float64 p = ring[s];
        const vector2_float64 q = ring[(s + 1) % 4];
        const double length = s % 2 == 0 ? w : l;
        const vector3_float64 normal = {(q.y - p.y) / length, (p.x - q.x) / length, 0};
        const corner quad[4] = {
            corner_uv({p.x, p.y, z0}, along, 0.0), corner_uv({q.x, q.y, z0}, along + length, 1.0),
            corner_uv({q.x, q.y, z1}, along + length, 1.0), corner_uv({p.x, p.y, z1}, along, 0.0)};
        AddQuad(patch, quad, normal);
        along += length;
    }
}

// The rooftop objects: boxes of the collections' footprints standing on z = 0.
void BuildRoofObjects(tmxglscene_impexp& model) {
    tmxglmaterial_impexp* material =
        AddMaterial(model, "rooftop_objects_mat", "terrain_bldg", "diffuse", "corners_concrete_00_color");
    for (int32_t k = 0; k < 5; ++k) {
        std::string_view name;
        vector2_float64 footprint;
        RooftopCollectionSize(k, name, footprint);
        const double w = footprint.x;
        const double l = footprint.y;
        const double h = kRoofObjectHeights[k];
        tmxglpatch_impexp patch = NewPatch(model, material, {{0, 3}, {1, 3}, {4, 2}});
        AddWalls(patch, w, l, 0, h, [](const vector3_float64& p, double along, double) {
            return corner{p, along / kRoofTextureMetres, kRoofWallV + p.z / kRoofTextureMetres};
        });
        const double u0 = (2 * (w + l)) / kRoofTextureMetres;
        const corner top[4] = {
            {{-w / 2, -l / 2, h}, u0, kRoofWallV + h / kRoofTextureMetres},
            {{w / 2, -l / 2, h}, u0 + w / kRoofTextureMetres, kRoofWallV + h / kRoofTextureMetres},
            {{w / 2, l / 2, h}, u0 + w / kRoofTextureMetres, kRoofWallV + (h + l) / kRoofTextureMetres},
            {{-w / 2, l / 2, h}, u0, kRoofWallV + (h + l) / kRoofTextureMetres}};
        AddQuad(patch, top, {0, 0, 1});
        AddGeometry(model, name, std::move(patch));
    }
}

// The sign support: a square post from the case bottom (z = 0) down, its sides on the case texture's end
// cap cell (u 0.5 to 1.0 across a side, v 0 at the foot to 0.25 at the top).
void BuildTaxiSignObjects(tmxglscene_impexp& model) {
    tmxglmaterial_impexp* material =
        AddMaterial(model, "taxisign_support_mat", "terrain_bldg", "diffuse", "tap_taxisigns_case_color");
    tmxglpatch_impexp patch = NewPatch(model, material, {{0, 3}, {1, 3}, {4, 2}});
    AddWalls(patch, kSupportWidth, kSupportWidth, -kSupportLength, 0,
             [](const vector3_float64& p, double, double side) {
                 return corner{p, 0.5 + 0.5 * side, 0.25 * (p.z + kSupportLength) / kSupportLength};
             });
    AddGeometry(model, kTmTaxiSignObjectNames[0], std::move(patch));
}

// The marking or digit descriptor whose premodelled mesh is called name; none when no descriptor names it.
std::optional<tmairport_pd_decal_desc> RunwayDecalDesc(std::string_view name) {
    for (const bool contrast : {false, true}) {
        for (char digit = '0'; digit <= '9'; ++digit) {
            tmairport_pd_decal_desc_optional desc = MakeDigitDecal(digit, contrast);
            if (desc.valid && desc.desc.mesh_name.View() == name) return std::move(desc.desc);
        }
        for (int32_t type = kTmMarkingThresholdBar; type <= kTmMarkingSkidGrass; ++type) {
            tmairport_pd_decal_desc desc = MakeMarkingDecal(type, contrast);
            if (desc.mesh_name.View() == name) return desc;
        }
    }
    return std::nullopt;
}

// The material of a decal descriptor as an interchange material (no uniforms: the decal meshing takes
// them from the decal); an equal earlier one is shared.
tmxglmaterial_impexp* DecalMaterial(tmxglscene_impexp& model, const tmairport_pd_decal_material& source) {
    tmxglmaterial_impexp candidate(Text16(source.name.View()));
    candidate.shader_hint = Text16(source.shader_hint.View());
    for (const tm_tmtexture_index_pair& slot : source.texture_list) {
        tm_tmtexture_index_pair_impexp& entry = *candidate.texture_list.AddDefault();
        entry.channel = Text16(slot.GetChannel().View());
        entry.name.CopyAssign(slot.texture_name);
        entry.repeat_s = slot.repeat_s;
        entry.repeat_t = slot.repeat_t;
        entry.uvscaling = slot.uvscaling;
    }
    for (uint64_t m = 0; m < model.material_list.Count(); ++m) {
        const tmxglmaterial_impexp& known = model.material_list[m];
        bool same = known.name.Equals(candidate.name.View()) &&
                    known.shader_hint.Equals(candidate.shader_hint.View()) &&
                    known.texture_list.Count() == candidate.texture_list.Count();
        for (uint64_t t = 0; same && t < known.texture_list.Count(); ++t) {
            const tm_tmtexture_index_pair_impexp& a = known.texture_list[t];
            const tm_tmtexture_index_pair_impexp& b = candidate.texture_list[t];
            same = a.channel.Equals(b.channel.View()) && a.name.Equals(b.name.View()) &&
                   a.repeat_s == b.repeat_s && a.repeat_t == b.repeat_t && a.uvscaling == b.uvscaling;
        }
        if (same) return model.material_list.At(m);
    }
    return model.material_list.Emplace(std::move(candidate));
}

// A flat grid at z = 0 over the decal's nominal size, centred, cells of at most 10 m, vertices row by row
// (x fastest). Slot 4 shows the descriptor's texture rectangle as the decal drawn flat would (v stored
// flipped, as the decal meshing flips it back); slot 5 repeats slot 4.
void BuildRunwayDecal(tmxglscene_impexp& model, std::string_view name, const tmairport_pd_decal_desc& desc) {
    const vector2_float64 size = DecalElementSize(name);
    const int columns = std::max(1, static_cast<int>(std::ceil(size.x / kDecalCell)));
    const int rows = std::max(1, static_cast<int>(std::ceil(size.y / kDecalCell)));
    tmxglpatch_impexp patch =
        NewPatch(model, DecalMaterial(model, desc.material), {{0, 3}, {1, 3}, {4, 2}, {5, 2}});
    for (int j = 0; j <= rows; ++j) {
        const double fy = static_cast<double>(j) / rows;
        const double y = size.y * (fy - 0.5);
        const double v = 1 - (desc.v_start + fy * (desc.v_end - desc.v_start));
        for (int i = 0; i <= columns; ++i) {
            const double fx = static_cast<double>(i) / columns;
            const double x = size.x * (fx - 0.5);
            const double u = desc.u_start + fx * (desc.u_end - desc.u_start);
            AddVertex(patch, {x, y, 0, 0, 0, 1, u, v, u, v});
        }
    }
    const uint32 stride = static_cast<uint32>(columns + 1);
    for (uint32 j = 0; j < static_cast<uint32>(rows); ++j) {
        for (uint32 i = 0; i < static_cast<uint32>(columns); ++i) {
            const uint32 a = j * stride + i;
            AddTriangle(patch, a, a + 1, a + 1 + stride);
            AddTriangle(patch, a, a + 1 + stride, a + stride);
        }
    }
    AddGeometry(model, name, std::move(patch));
}

void BuildRunwayIdentifier(tmxglscene_impexp& model) {
    for (const std::string_view name : kTmRunwayIdentifierNames) {
        // Every listed name has its descriptor (the tests hold the lists together); a name without one would
        // have no texture rectangle and is left out.
        if (const std::optional<tmairport_pd_decal_desc> desc = RunwayDecalDesc(name))
            BuildRunwayDecal(model, name, *desc);
    }
}

tmfilename ResourcePath(const tmfilename& resource_folder, const tmairport_pd_resource_file& file) {
    tmfilename path = resource_folder;
    path.AppendString8(file.path);
    return path;
}

// The names as the generators look them up: the suffix cut, lower case.
void RenameResourceGeometries(tmxglscene& scene) {
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        tmxglgeometry& geometry = scene.geometry_list[g];
        tmstring8 name = geometry.name;
        const uint64_t length = name.Length();
        name.Truncate(length > kTmResourceMeshSuffix.size() ? length - kTmResourceMeshSuffix.size() : 0);
        name.ToLowerAscii();
        geometry.SetName(name);
    }
}

bool HasGeometryWithPatch(const tmxglscene& scene, std::string_view name) {
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        const tmxglgeometry& geometry = scene.geometry_list[g];
        if (geometry.name.View() == name && !geometry.patch_list.IsEmpty()) return true;
    }
    return false;
}

bool IsEmptyModel(const tmxglscene_impexp& model) {
    return model.geometry_list.IsEmpty() && model.material_list.Count() == 0 &&
           model.reference_geometry_list.IsEmpty() && model.virtual_geometry_list.IsEmpty();
}

}  // namespace

tmxglscene_impexp BuildResourceMeshes(const tmairport_pd_resource_file& file) {
    tmxglscene_impexp model;
    if (file.path == kTmResourceMeshFiles[0].path) BuildRoofObjects(model);
    if (file.path == kTmResourceMeshFiles[1].path) BuildTaxiSignObjects(model);
    if (file.path == kTmResourceMeshFiles[2].path) BuildRunwayIdentifier(model);
    return model;
}

bool SaveResourceMeshes(const tmfilename& resource_folder) {
    for (const tmairport_pd_resource_file& file : kTmResourceMeshFiles) {
        const tmfilename path = ResourcePath(resource_folder, file);
        tmsysfile::CreateFolderPath(path.GetFolder());
        tmxglscene_impexp model = BuildResourceMeshes(file);
        if (!SaveGeometryImpexp(model, tmfilename(), path)) return false;
    }
    return true;
}

tmxglscene LoadResourceScene(const tmfilename& resource_folder) {
    tmxglscene scene;
    for (const tmairport_pd_resource_file& file : kTmResourceMeshFiles) {
        tmxglscene part = ConvertImpexpToScene(LoadGeometryImpexp(ResourcePath(resource_folder, file)));
        scene.Merge(part);
    }
    RenameResourceGeometries(scene);
    return scene;
}

tmxglscene BuildResourceScene() {
    tmxglscene scene;
    for (const tmairport_pd_resource_file& file : kTmResourceMeshFiles) {
        tmxglscene part = ConvertImpexpToScene(BuildResourceMeshes(file));
        scene.Merge(part);
    }
    RenameResourceGeometries(scene);
    return scene;
}

bool CheckResourceMeshes(const tmfilename& resource_folder) {
    bool complete = true;
    for (const tmairport_pd_resource_file& file : kTmResourceMeshFiles) {
        const tmfilename path = ResourcePath(resource_folder, file);
        // A missing file is only reported here; the loader would add a line of its own.
        std::optional<tmxglscene_impexp> model;
        if (tmsysfile::GetFileSize(path) >= 1) model = LoadGeometryImpexp(path);
        if (!model || IsEmptyModel(*model)) {
            tmsyslog::Error(kResourcesChannel,
                            "(resource meshes '%s' cannot be loaded: %s will be missing)\n", path,
                            file.missing);
            complete = false;
            continue;
        }
        tmxglscene scene = ConvertImpexpToScene(*model);
        RenameResourceGeometries(scene);
        for (const std::string_view name : file.names) {
            if (HasGeometryWithPatch(scene, name)) continue;
            tmsyslog::Error(kResourcesChannel, "(resource mesh '%s' is missing from '%s')\n", name, path);
            complete = false;
        }
    }
    return complete;
}
