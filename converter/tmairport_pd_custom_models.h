#pragma once
// Custom models: the 3-D models a placement file lists (tm_airport_pd_custom_model) that lie beside it as
// geometry interchange files (".tgi") or scene files (".tmb"). The file export hands each one in turn to
// AddCustomModel with one context per airport; the model is loaded, prepared by its type, given collision
// meshes, tagged "type_<kind> <name>", merged into the airport's output scene and described by a scenery
// object. Object models loaded from ".tgi" files are placed on the earth first
// (tmairport_pd_custom_placement.h): their plant and light dummies join the cultivation and a tower geometry
// may give the tower position.
//
//   tmairport_pd_custom_model_context context =
//       MakeCustomModelContext(output_scene, airport_scene, name, input_folder, debug_verbose);
//   for (const tm_airport_pd_custom_model& model : airport.custom_models) AddCustomModel(context, model);
//   TowerFromCustomModelXrefs(context);           // after the last model
//   ... context.scenery_objects, context.custom_ground ...
//
// Types ("type" of the record; empty reads as "object", comparisons exact), as type: scenery object type,
// tag kind, processing:
//
//   ground                   ground, ground_with_runway, ground materials; replaces the generated ground
//   ground_mesh              ground_mesh, mesh_replacement, vertex colours to weights; replaces it too
//   object                   object, object_solid, textured patches only
//   decal                    decal, decal, decal uvs and textured patches only; no collision meshes
//   object_transparent_atc   the type for both, textured patches only (likewise _bac and _banc)
//   any other                object, object_solid, textured patches only
//
// Model files are looked up in the input folder with the case of their names ignored; a model name that
// could climb out of the folder is refused (the file layer's error line). An empty file is passed over for
// the other one; a model with neither file usable gets an error line naming both paths and what each is
// ("not found", "is empty", "cannot be read: <the system's reason>").
//
// Threads: one context belongs to one airport's export job; the texture cache and the log lock themselves.

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tmsimulator_scenery_place.h"
#include "converter/tmairport_pd_custom_placement.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "generation/tmairport_pd_convert_state.h"
#include "reflection/tmpointer_list.h"
#include "xgl/tmxglscene.h"

// The per-airport state of the custom models, shared by the calls of one export.
struct tmairport_pd_custom_model_context {
    tmxglscene* output = nullptr;  // every loaded model is merged into it
    tmairport_pd_scene* scene =
        nullptr;                 // dummies go to its cultivation, a found tower to its detailed record
    tmstring8 airport_name;      // for the log
    tmfilename input_folder;     // the placement file's folder, where model files are looked up
    bool debug_verbose = false;  // handed to the import (normal smoothing lines)
    tmlist<tmsimulator_scenery_object> scenery_objects;  // one per loaded model, in model order
    bool custom_ground = false;                          // a "ground" or "ground_mesh" model was loaded
    bool tower_found = false;  // the detailed record holds a usable tower; no further search
    uint64 custom_models = 0;  // models handed in, loaded or not
};

// A context for one airport; the tower flag starts as TowerPositionUsable(scene.detailed).
tmairport_pd_custom_model_context MakeCustomModelContext(tmxglscene& output, tmairport_pd_scene& scene,
                                                         const tmstring8& airport_name,
                                                         const tmfilename& input_folder, bool debug_verbose);

// What a model's type makes of it.
enum class tmcustom_model_processing : uint8_t {
    ground_materials,          // runway, apron and outside shaders; surface colours from texture names
    vertex_colors_to_weights,  // attribute slot 2 (a colour) becomes slot 3 (two weights)
    textured_patches,          // patches without a textured material are dropped
    decal,                     // slot 5 from the position halved, then as textured_patches
};

struct tmcustom_model_kind {
    std::string_view object_type;  // type of the scenery object
    std::string_view tag_kind;     // the geometries' tags are "type_" + tag kind + " " + model name
    tmcustom_model_processing processing = tmcustom_model_processing::textured_patches;
    bool custom_ground = false;  // the airport's generated ground is replaced
    bool collision_meshes = true;
};

// The row of the type table for a model's type text.
tmcustom_model_kind CustomModelKindOf(std::string_view type);

// Loads one model and, when it loads, prepares, tags and merges it into the output scene and appends its
// scenery object (position x, y in radians for "lonlat"; as written otherwise). True when the model was
// merged; false, nothing added, when it has no file, does not load or the merge is refused (each with its
// line). custom_models counts the call either way.
bool AddCustomModel(tmairport_pd_custom_model_context& context, const tm_airport_pd_custom_model& model);

// After the last model: while no tower was found, the first xref of the cultivation named as a tower gives
// it. True when the tower position was set here.
bool TowerFromCustomModelXrefs(tmairport_pd_custom_model_context& context);

// The geometries of a model named "<geometry>__collision", set apart from the scene (and deleted with
// this record), with their names indexed.
class tmcollision_geometries {
public:
    tmcollision_geometries() = default;
    // Not copyable: the index holds views of the names of the geometries this record owns.
    tmcollision_geometries(const tmcollision_geometries&) = delete;
    tmcollision_geometries& operator=(const tmcollision_geometries&) = delete;
    tmcollision_geometries(tmcollision_geometries&&) noexcept = default;
    tmcollision_geometries& operator=(tmcollision_geometries&&) noexcept = default;
    ~tmcollision_geometries() = default;

    // Takes geometry i out of the scene (the scene's last geometry takes its place).
    void TakeFrom(tmxglscene& scene, uint64 i);
    uint64 Count() const { return list_.Count(); }
    const tmxglgeometry& operator[](uint64 i) const { return list_[i]; }
    // The position of the first geometry in list order with exactly this name; kTmNotFound when none.
    uint64 IndexOf(std::string_view name) const;

private:
    tmpointer_list<tmxglgeometry> list_;
    std::unordered_map<std::string_view, uint64> first_by_name_;  // views into the geometries' names
};

// Sets apart every geometry whose name has at least 11 characters and ends with "__collision" (exact).
tmcollision_geometries SetApartCollisionGeometries(tmxglscene& scene);
// Every geometry of the scene gets a fresh collision mesh: the premade one ExtractCollisionMesh finds, else
// one built from its own patches.
void InstallCollisionMeshes(tmxglscene& scene, const tmcollision_geometries& collisions);

// Installs the mesh of the geometry's premade collision geometry: the first whose name is the geometry's
// followed by "__collision" or, with prefix_match, whose name less its last 16 characters begins the
// geometry's name. The mesh is brought into the geometry's frame (the collision geometry's matrix, then
// the inverse of the geometry's) and "'<geometry>' -> using premade collmesh '<collision>' (p=<points>
// f=<faces>)" goes to "application". False, geometry untouched, when none matches.
bool ExtractCollisionMesh(tmxglgeometry& geometry, bool prefix_match,
                          const tmcollision_geometries& collisions);

// The surface a ground texture name encodes: "<base>__type<surface>__brightness<nn><rest>" gives the name
// <base><rest> and BaseColorFromBrightnessLevel(surface, nn clamped to 0..7); without "__brightness" after
// "__type", "<base>__type...__variation<nn><rest>" gives <base><rest> and BaseColorFromVariation(nn clamped
// to 0..7). Markers in any case; "__type" must not open the name. False, outputs untouched, otherwise.
bool ParseCustomModelTextureName(std::string_view texture_name, tmstring8& new_name, vector4_float32& colour);

// Ground materials from their texture names: per material the first texture slot whose name
// ParseCustomModelTextureName reads gets a new texture of the plain name (clamped as the slot was), the
// shader "terrain_rwy_t1g1r0d1d1" becomes "terrain_rwy_t1g1r0d0d1", and every material but those with the
// outside shader "terrain_rwy_t1g0r0d0d0" gets the uniform "base_color" (white without a surface name).
void ParseCustomModelMaterialName(tmxglscene& scene);
