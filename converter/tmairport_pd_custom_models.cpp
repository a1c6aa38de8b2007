/*
 * Loads each custom model named in an airport's placement data from its input folder, reshapes it
 * by its type, merges it into one output scene and records a scenery object for it.
 * MakeCustomModelContext builds the context once per airport; AddCustomModel is then called per
 * model and accumulates the model count, the custom-ground flag, the scenery objects and whether a
 * tower position is known. Geometries named with the collision suffix are set apart before a model
 * is processed, so they are neither processed nor merged; they serve only as premade collision
 * meshes. TowerFromCustomModelXrefs is a last tower source, and it does nothing once a tower has
 * been found.
 */
#include "converter/tmairport_pd_custom_models.h"

#include <algorithm>
#include <array>

#include "foundation/tmcurves.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmnumtext.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_colors.h"
#include "texture/tmtexture_cache.h"
#include "xgl/tmxglscene_file.h"
#include "xgl/tmxglscene_import.h"

namespace {

constexpr tmhashname kCustomModelsChannel = "application";
// A geometry whose name ends in this is a premade collision mesh for the geometry named without
// it.
constexpr std::string_view kCollisionSuffix = "__collision";
// Set on runway and apron materials, and it replaces the hint "terrain_rwy_t1g1r0d1d1" in
// ParseCustomModelMaterialName.
constexpr std::string_view kRunwayShader = "terrain_rwy_t1g1r0d0d1";
// Materials with this hint lose their textures and are the only ones that get no base_color
// uniform.
constexpr std::string_view kOutsideShader = "terrain_rwy_t1g0r0d0d0";

// The number in the two characters from start (cut at the end of the text), clamped to 0..7.
int32_t ReadLevel(std::string_view text, size_t start) {
    // A start at or past the end gives an empty field. The parsed value is clamped, so a field
    // reading 12 gives 7 and a negative one gives 0.
    const std::string_view field = start < text.size() ? text.substr(start, 2) : std::string_view();
    int64_t cursor = 0;
    return static_cast<int32_t>(std::clamp<int64_t>(TmParseInt64At(field, cursor, field.size()), 0, 7));
}

// Checks the start first because substr throws when it starts past the end.
std::string_view TailFrom(std::string_view text, size_t start) {
    return start < text.size() ? text.substr(start) : std::string_view();
}

// Exact names only: an unknown type becomes an "object" kind in CustomModelKindOf, but it gets no
// dummy conversion or tower search here.
bool IsPlacedObjectType(std::string_view type) {
    return type == "object" || type == "object_transparent_atc" || type == "object_transparent_bac" ||
           type == "object_transparent_banc";
}

tmstring16 FileName16(const tmstring8& name, std::string_view extension) {
    tmstring16 text = tmstring16::InitFromString8(name.View());
    text.AppendString8(extension);
    return text;
}

// What a model file that cannot be used is, for a line: "not found", "is empty" or "cannot be read: <the
// system's reason>" (error: the reason its size query left).
tmstring8 FileState(bool exists, int64_t size, int error) {
    if (!exists) return tmstring8::FromView("not found");
    if (size == 0) return tmstring8::FromView("is empty");
    char reason[256];
    tmstring8 state = tmstring8::FromView("cannot be read: ");
    state.AppendString8(TmErrorText(error, reason));
    return state;
}

// Finds the model's file: the ".tgi" (imported) before the ".tmb" (loaded), each with the case of its name
// ignored and only when it holds bytes. False, with an error line, when the model is not loaded.
bool LoadCustomModel(tmairport_pd_custom_model_context& context, const tm_airport_pd_custom_model& model,
                     tmxglscene& scene) {
    const tmstring16 tgi_name = FileName16(model.name, ".tgi");
    const tmstring16 tmb_name = FileName16(model.name, ".tmb");
    tmfilename tgi_path;
    tmfilename tmb_path;
    // A name that could climb out of the folder is refused here, with the file layer's line.
    if (!tmsysfile::JoinSafe(context.input_folder, tgi_name.View(), tgi_path) ||
        !tmsysfile::JoinSafe(context.input_folder, tmb_name.View(), tmb_path)) {
        return false;
    }
    tmfilename found;
    // found is filled with the on-disk spelling of the name and is reused for the .tmb lookup
    // below.
    const bool tgi_exists = tmsysfile::ResolveNoCase(context.input_folder, tgi_name.View(), found);
    const int64_t tgi_size = tgi_exists ? tmsysfile::GetFileSize(found) : tmsysfile::kCannotOpen;
    // Taken right after this size query so that the .tmb queries below cannot overwrite the reason
    // given for the .tgi.
    const int tgi_error = tmsysfile::LastError();
    // A .tgi that is empty or cannot be opened falls through to the .tmb. A .tgi that holds bytes
    // but fails to import returns false without trying the .tmb.
    if (tgi_size > 0) {
        const std::string_view type = model.type.View();
        // The third argument is false only for decals.
        if (!ImportGeometry(found, scene, type != "decal", context.debug_verbose)) return false;
        if (IsPlacedObjectType(type)) {
            tmairport_pd_dummy_context dummies;
            if (InitDummyContext(dummies, model, context.scene->cultivation)) {
                // Only the first placed object whose geometry yields a tower sets it, and none
                // does when the detailed airport already had a usable one.
                if (!context.tower_found) {
                    context.tower_found =
                        TowerFromModelGeometry(scene, dummies, context.scene->detailed, context.airport_name);
                }
                ConvertVirtualDummies(scene.virtual_geometry_list, dummies);
                RemoveDeprecatedModels(scene.virtual_geometry_list);
            }
        }
        return true;
    }
    const bool tmb_exists = tmsysfile::ResolveNoCase(context.input_folder, tmb_name.View(), found);
    const int64_t tmb_size = tmb_exists ? tmsysfile::GetFileSize(found) : tmsysfile::kCannotOpen;
    const int tmb_error = tmsysfile::LastError();
    if (tmb_size > 0) {
        const tmfilename folders[] = {context.input_folder};
        // The input folder is the only folder searched for what the scene refers to; success needs
        // LoadScene to return more than zero.
        return LoadScene(found, nullptr, folders, true, {}, scene) > 0;
    }
    // An empty file or one that cannot be opened is passed over for the other one, and named with what it
    // is when neither can be used.
    if (tgi_exists || tmb_exists) {
        tmsyslog::Error(kCustomModelsChannel, "(custom model '%s' of airport '%s':  '%s' %s, '%s' %s)\n",
                        model.name, context.airport_name, tgi_path,
                        FileState(tgi_exists, tgi_size, tgi_error), tmb_path,
                        FileState(tmb_exists, tmb_size, tmb_error));
        return false;
    }
    tmsyslog::Error(kCustomModelsChannel,
                    "(custom model '%s' of airport '%s':  neither '%s' nor '%s' found)\n", model.name,
                    context.airport_name, tgi_path, tmb_path);
    return false;
}

// Names are matched lowercased, so "Hangar__Airport__Apron" gets the runway hint. The outside test
// comes last, so a name that holds both runway and outside ends up an outside material. The hints
// must be set before ParseCustomModelMaterialName runs, because that function skips outside
// materials.
void SetGroundMaterials(tmxglscene& scene) {
    const tmstring8 runway = tmstring8::FromView(kRunwayShader);
    const tmstring8 outside = tmstring8::FromView(kOutsideShader);
    for (tmxglmaterial& material : scene.material_list) {
        tmstring8 name = material.name;
        name.ToLowerAscii();
        if (name.Find("__airport__runway") != kTmNotFound) material.SetShaderHint(runway);
        if (name.Find("__airport__apron") != kTmNotFound) material.SetShaderHint(runway);
        if (name.Find("__airport__outside") != kTmNotFound) {
            material.SetShaderHint(outside);
            material.ClearTextures();
        }
    }
    ParseCustomModelMaterialName(scene);
}

void VertexColorsToWeights(tmxglscene& scene, const tm_airport_pd_custom_model& model) {
    tmsyslog::Info(kCustomModelsChannel,
                   "custom_model '%s':  type='%s' -> %u.  converting vertex colors to 2 weights\n",
                   model.name, model.type, 1u);
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g) {
        for (tmxglpatch& patch : scene.geometry_list[g].patch_list) {
            // Only patches that have attribute 2 and do not yet have attribute 3 are converted;
            // all others are left as they are.
            if (!patch.HasAttribute(2) || patch.HasAttribute(3)) continue;
            patch.AddAttribute(3, 2);
            const uint32 count = patch.VertexCount();
            for (uint32 v = 0; v < count; ++v) {
                const vector4_float32 c = patch.GetAttribute2(v);
                // For example, a colour with x 0.8 and w 0.25 gives the weights {0.75, 0.8}.
                const float32 weights[2] = {1.0f - c.w, c.x};
                patch.SetAttribute3(v, weights);
            }
            patch.RemoveAttribute(2);
        }
    }
}

void DecalCoordinates(tmxglscene& scene) {
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g) {
        for (tmxglpatch& patch : scene.geometry_list[g].patch_list) {
            // A patch for which AddAttribute fails keeps whatever attribute 5 it had.
            if (!patch.AddAttribute(5, 2)) continue;
            const uint32 count = patch.VertexCount();
            for (uint32 v = 0; v < count; ++v) {
                const vector3_float32 p = patch.GetPosition(v);
                // Planar coordinates from the position: (4, -2, z) gives (2, -1).
                const float32 uv[2] = {0.5f * p.x, 0.5f * p.y};
                patch.SetAttribute5(v, uv);
            }
        }
    }
}

void KeepTexturedPatches(tmxglscene& scene) {
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g) {
        tmxglgeometry& geometry = scene.geometry_list[g];
        tmlist<tmxglpatch> kept;
        for (tmxglpatch& patch : geometry.patch_list) {
            const tmxglmaterial* material = scene.GetMaterial(patch.material_id);
            // A patch is dropped when its material is not found or has no texture; a geometry may
            // be left with no patches.
            if (material && !material->texture_list.IsEmpty()) kept.Add(std::move(patch));
        }
        geometry.SetPatchList(std::move(kept));
    }
}

}  // namespace

// Any type not matched here, "object" included, falls to the last case with the object type
// "object_solid".
tmcustom_model_kind CustomModelKindOf(std::string_view type) {
    using p = tmcustom_model_processing;
    if (type == "ground") return {"ground", "ground_with_runway", p::ground_materials, true, true};
    if (type == "ground_mesh")
        return {"ground_mesh", "mesh_replacement", p::vertex_colors_to_weights, true, true};
    if (type == "decal") return {"decal", "decal", p::decal, false, false};
    for (const std::string_view same :
         {"object_transparent_atc", "object_transparent_bac", "object_transparent_banc"}) {
        if (type == same) return {same, same, p::textured_patches, false, true};
    }
    return {"object", "object_solid", p::textured_patches, false, true};
}

tmairport_pd_custom_model_context MakeCustomModelContext(tmxglscene& output, tmairport_pd_scene& scene,
                                                         const tmstring8& airport_name,
                                                         const tmfilename& input_folder, bool debug_verbose) {
    tmairport_pd_custom_model_context context;
    context.output = &output;
    context.scene = &scene;
    context.airport_name = airport_name;
    context.input_folder = input_folder;
    context.debug_verbose = debug_verbose;
    // True at the start when the detailed airport already has a usable tower, so that no model
    // replaces it. output and scene are kept as pointers and must outlive the context.
    context.tower_found = TowerPositionUsable(scene.detailed);
    return context;
}

bool AddCustomModel(tmairport_pd_custom_model_context& context, const tm_airport_pd_custom_model& model) {
    // Counted even when loading or merging fails.
    ++context.custom_models;
    tmxglscene scene;
    if (!LoadCustomModel(context, model, scene)) return false;

    const tmcustom_model_kind kind = CustomModelKindOf(model.type.View());
    {
        // Collision geometries are split off before processing, so texture filtering and attribute
        // changes never touch them.
        const tmcollision_geometries collisions = SetApartCollisionGeometries(scene);
        switch (kind.processing) {
            case tmcustom_model_processing::ground_materials:
                SetGroundMaterials(scene);
                break;
            case tmcustom_model_processing::vertex_colors_to_weights:
                VertexColorsToWeights(scene, model);
                break;
            case tmcustom_model_processing::decal:
                DecalCoordinates(scene);
                KeepTexturedPatches(scene);
                break;
            case tmcustom_model_processing::textured_patches:
                KeepTexturedPatches(scene);
                break;
        }
        if (kind.collision_meshes) InstallCollisionMeshes(scene, collisions);
    }  // the collision geometries are deleted here

    // A "decal" model named "hangar_a" gets the tag "type_decal hangar_a".
    tmstring8 tag = tmstring8::FromView("type_");
    tag.AppendString8(kind.tag_kind);
    tag.AppendString8(" ");
    tag.AppendString8(model.name.View());
    scene.SetTags(tag);
    // On a failed merge no scenery object is added and custom_ground stays as it was.
    if (!context.output->Merge(scene)) return false;
    if (kind.custom_ground) context.custom_ground = true;

    tmsimulator_scenery_object& object = *context.scenery_objects.AddDefault();
    object.type = tmstring8::FromView(kind.object_type);
    object.tag = model.name;
    // Only "lonlat" positions are converted from degrees to radians, so an x of 8.5 becomes about
    // 0.1484. The elevation is never scaled.
    const double factor = model.coordinate_system.View() == "lonlat" ? kTmRadiansPerDegree : 1.0;
    object.position = {model.position.x * factor, model.position.y * factor, model.elevation};
    object.coordinate_system = model.coordinate_system;
    object.autoheight_override = model.autoheight_override;
    return true;
}

bool TowerFromCustomModelXrefs(tmairport_pd_custom_model_context& context) {
    // Returns true only when this call finds the tower.
    if (context.tower_found) return false;
    if (!TowerFromXref(context.scene->cultivation, context.scene->detailed, context.airport_name))
        return false;
    context.tower_found = true;
    return true;
}

void tmcollision_geometries::TakeFrom(tmxglscene& scene, uint64 i) {
    // The last geometry of the scene takes slot i, which is why the caller does not advance past
    // i.
    scene.geometry_list.MoveOutMovingLast(i, list_);
    const uint64 index = list_.Count() - 1;
    // try_emplace keeps the first index, so of two collision geometries with the same name, the
    // first one set apart is found.
    first_by_name_.try_emplace(list_[index].name.View(), index);
}

uint64 tmcollision_geometries::IndexOf(std::string_view name) const {
    const auto found = first_by_name_.find(name);
    return found == first_by_name_.end() ? kTmNotFound : found->second;
}

tmcollision_geometries SetApartCollisionGeometries(tmxglscene& scene) {
    tmcollision_geometries collisions;
    // For [a, b__collision, c], b is taken and c moves into slot 1, which is examined next.
    for (uint64 i = 0; i < scene.geometry_list.Count();) {
        const std::string_view name = scene.geometry_list[i].name.View();
        if (name.size() >= kCollisionSuffix.size() && name.ends_with(kCollisionSuffix)) {
            collisions.TakeFrom(scene, i);  // the last geometry moved here is examined next
        } else {
            ++i;
        }
    }
    return collisions;
}

void InstallCollisionMeshes(tmxglscene& scene, const tmcollision_geometries& collisions) {
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g) {
        tmxglgeometry& geometry = scene.geometry_list[g];
        // The collision mesh is reset first so that a mesh from an earlier pass cannot survive.
        // Without a premade match, the geometry's own mesh is used.
        geometry.mesh_collision = tmxglmesh();
        if (!ExtractCollisionMesh(geometry, false, collisions))
            geometry.mesh_collision = geometry.BuildMesh();
    }
}

bool ExtractCollisionMesh(tmxglgeometry& geometry, bool prefix_match,
                          const tmcollision_geometries& collisions) {
    tmstring8 wanted = geometry.name;
    wanted.AppendString8(kCollisionSuffix);
    uint64 match = collisions.IndexOf(wanted.View());
    // With prefix matching, a collision name longer than 16 characters matches any geometry that
    // starts with that name minus its last 16 characters. A name of 20 characters therefore
    // matches on its first 4. Only entries before the exact match, or all entries when there is
    // none, are scanned.
    if (prefix_match) {
        // A prefix match earlier in the list comes first. A name of 16 characters or fewer leaves no prefix.
        const uint64 end = std::min(match, collisions.Count());
        for (uint64 i = 0; i < end; ++i) {
            const std::string_view name = collisions[i].name.View();
            if (name.size() > 16 && geometry.name.View().starts_with(name.substr(0, name.size() - 16))) {
                match = i;
                break;
            }
        }
    }
    if (match == kTmNotFound) return false;

    const tmxglgeometry& collision = collisions[match];
    tmxglmesh mesh = collision.BuildMesh();
    matrix4_float64 to_geometry;
    // The inverse of the geometry's matrix combined with the collision's matrix carries the mesh
    // from the collision's space into the geometry's own space.
    MultiplyMatrix4(InvertMatrix4(geometry.matrix), to_geometry, collision.matrix);
    mesh.Transform(to_geometry);
    tmsyslog::Info(kCustomModelsChannel, "'%s' -> using premade collmesh '%s' (p=%u  f=%u)\n", geometry.name,
                   collision.name, mesh.point_list.Count(), mesh.face_indices_list.Count() / 3);
    geometry.mesh_collision = std::move(mesh);
    return true;
}

bool ParseCustomModelTextureName(std::string_view texture_name, tmstring8& new_name,
                                 vector4_float32& colour) {
    const uint64_t e = TmFindNoCase(texture_name, "__type");
    // "__type" must have at least one character before it. Markers are found with case ignored,
    // and those found before "__type" do not count.
    if (e == kTmNotFound || e < 1) return false;
    const uint64_t f = TmFindNoCase(texture_name, "__brightness");
    const uint64_t g = TmFindNoCase(texture_name, "__variation");
    tmstring8 name;
    name.AppendString8(texture_name.substr(0, e));
    // For "asphalt__typeconcrete__brightness03_x", e is 7 and f is 21. The surface is "concrete",
    // the level is read from "03" (3), and the new name is "asphalt_x". Brightness wins when both
    // markers follow "__type".
    if (f != kTmNotFound && f > e) {
        const std::string_view surface = texture_name.substr(e + 6, f > e + 6 ? f - (e + 6) : 0);
        const int32_t level = ReadLevel(texture_name, f + 12);
        name.AppendString8(TailFrom(texture_name, f + 14));
        colour = BaseColorFromBrightnessLevel(surface, level);
    } else if (g != kTmNotFound && g > e) {
        const int32_t level = ReadLevel(texture_name, g + 11);
        name.AppendString8(TailFrom(texture_name, g + 13));
        colour = BaseColorFromVariation(level);
    } else {
        // On false, new_name and colour are left untouched.
        return false;
    }
    new_name = std::move(name);
    return true;
}

void ParseCustomModelMaterialName(tmxglscene& scene) {
    const tmstring8 runway = tmstring8::FromView(kRunwayShader);
    for (tmxglmaterial& material : scene.material_list) {
        // Stays white when no texture name of the material parses.
        vector4_float32 colour{1, 1, 1, 1};
        for (tm_tmtexture_index_pair& slot : material.texture_list) {
            // As UTF-8 there and back, so that the texture named beyond Latin-1 is the one looked for.
            const tmstring8 texture_name = tmstring8::InitUtf8(slot.GetTextureName().View());
            tmstring8 new_name;
            if (!ParseCustomModelTextureName(texture_name.View(), new_name, colour)) continue;
            tmtexturevalue value(slot.GetClampS() ? 1u : 0u, slot.GetClampT() ? 1u : 0u, 1.0f,
                                 tmfilename::InitFromUtf8(new_name.View()));
            slot.SetTexture(tmtexture_cache::Add(std::move(value)));
            // Only the first texture slot whose name parses is replaced, and the new texture keeps
            // the slot's clamp flags.
            break;
        }
        if (material.shader_hint.View() == "terrain_rwy_t1g1r0d1d1") material.SetShaderHint(runway);
        // Every material except outside ones gets a base_color uniform, white when no texture name
        // set the colour.
        if (material.shader_hint.View() == kOutsideShader) continue;
        tm_shader_fixed_uniform uniform;
        uniform.uniform_name = tmstring8::FromView("base_color");
        const float32 values[4] = {colour.x, colour.y, colour.z, colour.w};
        for (const float32 v : values) uniform.value_list.Add(v);
        material.AddUniform(std::move(uniform));
    }
}
