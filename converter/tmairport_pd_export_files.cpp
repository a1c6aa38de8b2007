#include "converter/tmairport_pd_export_files.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "airportdata/tmsimulator_scenery_place_file.h"
#include "converter/tmairport_pd_custom_models.h"
#include "converter/tmairport_pd_scenery_place.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "worlddb/tmlights_config.h"
#include "worlddb/tmworld_airport_detailed_file.h"
#include "xgl/tmmesh_optimize.h"
#include "xgl/tmxgl_animation.h"
#include "xgl/tmxglscene_convert.h"
#include "xgl/tmxglscene_file.h"
#include "xgl/tmxglscene_impexp.h"
#include "xgl/tmxglscene_import.h"

namespace {

constexpr tmhashname kExportFilesChannel = "application";
constexpr int32 kCompressedMode = 1;
constexpr int32 kCompressedLevel = 3;

tmfilename TextTwin(const tmfilename& path) {
    return path.ConcatLiteral(".txt");
}

// The writes of one export: each file goes into the airport's write group; a written file joins the list of
// the airport's files, one that could not be written is an error line and an error of the result.
struct write_log {
    tmsysfile_write_group& group;
    tmairport_pd_output_files* files = nullptr;
    tmairport_pd_export_result& result;
    const tmstring8& airport;

    // Stages path's new content, which write puts into the file it is given.
    void Write(const tmfilename& path, const tmsysfile_write_group::writer& write) {
        if (!group.Write(path, write)) {
            ReportFileNotWritten(result, "file", path, airport);
        } else if (files) {
            files->AddPath(path);
        }
    }
};

bool HasGeometry(const tmxglscene& scene) {
    return !scene.geometry_list.IsEmpty();
}

// A generated part, tagged, merged into the output scene and placed at the reference point.
void AddGeneratedPart(tmxglscene& output, tmxglscene& part, const char* tag, const char* type,
                      const vector2_float64& reference_point, tmsimulator_scenery_place& place) {
    part.SetTags(tmstring8::InitFromCString(tag));
    if (!output.Merge(part)) return;  // logged by the merge
    tmsimulator_scenery_object object;
    object.type = tmstring8::InitFromCString(type);
    object.position = {reference_point.x, reference_point.y, 0};
    object.coordinate_system = tmstring8::InitFromCString("flat");
    object.autoheight_override = -1;
    AddSceneryObject(place, object);
}

// The name of an animated object's file, or false (with a line naming the object) when the name from the
// placement file could leave a folder.
bool AnimatedFileName(const tmstring8& geometry, std::string_view extension, const tmstring8& airport,
                      tmstring16& name) {
    name = tmstring16::InitFromString8(geometry.View());
    name.AppendString8(extension);
    if (const char* reason = tmsysfile::UnsafeNameReason(name.View())) {
        tmsyslog::Error(kExportFilesChannel,
                        "(animated object '%s' of airport '%s' cannot name a file (%s): skipped)\n", geometry,
                        airport, reason);
        return false;
    }
    return true;
}

// The existing non-empty file of the name in the folder (case ignored), or false.
bool FindInput(const tmfilename& folder, const tmstring16& name, tmfilename& path) {
    return tmsysfile::ResolveNoCase(folder, name.View(), path) && tmsysfile::GetFileSize(path) > 0;
}

// The names of the files an export writes into its airport folder, each with what writes it, so that no
// model replaces a file of the airport or of another model. Names compare as the file layer compares them.
class airport_file_names {
public:
    // The airport's own files: its cultivation, scene, interchange file, detailed airport and scenery
    // place, with their text twins.
    explicit airport_file_names(const tmstring8& airport) {
        for (const char* suffix :
             {".toc", ".toc.txt", ".tmb", ".tmb.txt", ".tgi", ".wad", ".wad.txt", ".tsc", ".tsc.txt"}) {
            tmstring16 file = tmstring16::InitFromUtf8(airport.View());
            file.AppendString8(suffix);
            Add(file, tmstring8::InitFromCString("the airport"));
        }
    }

    // The owner of a file of that name taken already, or null.
    const tmstring8* OwnerOf(const tmstring16& file) const {
        const auto found = owners_.find(std::u16string(tmsysfile::FoldedName(file.View()).View()));
        return found == owners_.end() ? nullptr : &found->second.owner;
    }
    // The name as it was taken.
    const tmstring16& TakenAs(const tmstring16& file) const {
        return owners_.at(std::u16string(tmsysfile::FoldedName(file.View()).View())).name;
    }
    void Add(const tmstring16& file, const tmstring8& owner) {
        owners_.try_emplace(std::u16string(tmsysfile::FoldedName(file.View()).View()), taken{file, owner});
    }

private:
    struct taken {
        tmstring16 name;
        tmstring8 owner;
    };
    std::unordered_map<std::u16string, taken> owners_;
};

// Takes the names of an animated object's files ("<geometry>.tmb", "<geometry>.tma" and their twins) for
// it. False when the object is exported already (the place lists a model once per placement) or, with an
// error line naming both files, when one of them would replace a file the airport or another model writes.
bool TakeAnimatedFileNames(const tmstring8& geometry, const tmstring8& airport,
                           const tmfilename& airport_folder, airport_file_names& names) {
    tmstring8 owner = tmstring8::InitFromCString("animated object '");
    owner.AppendString8(geometry.View());
    owner.AppendString8("'");
    tmlist<tmstring16> files;
    for (const char* suffix : {".tmb", ".tmb.txt", ".tma", ".tma.txt"}) {
        tmstring16 file = tmstring16::InitFromString8(geometry.View());
        file.AppendString8(suffix);
        files.Add(std::move(file));
    }
    for (const tmstring16& file : files) {
        const tmstring8* taken_by = names.OwnerOf(file);
        if (!taken_by) continue;
        if (taken_by->Equals(owner.View())) return false;  // the same model, written already
        tmfilename ours = airport_folder;
        ours.AppendString16(file.View());
        tmfilename theirs = airport_folder;
        theirs.AppendString16(names.TakenAs(file).View());
        tmsyslog::Error(
            kExportFilesChannel,
            "(animated object '%s' of airport '%s' is not written: its file '%s' would replace '%s' "
            "of %s)\n",
            geometry, airport, ours, theirs, *taken_by);
        return false;
    }
    for (const tmstring16& file : files) names.Add(file, owner);
    return true;
}

// The model and animation of one animated object, from the input folder into the airport folder. A file
// that is missing gets an error line naming it; one that does not load gets its loader's.
void ExportAnimatedObject(const tmstring8& geometry, const tmfilename& input_folder,
                          const tmfilename& airport_folder, const tmstring8& airport,
                          const tmairport_pd_export_settings& settings, write_log& log) {
    tmstring16 tgi_name;
    tmstring16 tmb_name;
    tmstring16 tma_name;
    if (!AnimatedFileName(geometry, ".tgi", airport, tgi_name) ||
        !AnimatedFileName(geometry, ".tmb", airport, tmb_name) ||
        !AnimatedFileName(geometry, ".tma", airport, tma_name)) {
        return;
    }
    const auto find = [&](const tmstring16& name, tmfilename& path) {
        if (!tmsysfile::ResolveNoCase(input_folder, name.View(), path)) {
            tmsyslog::Error(kExportFilesChannel,
                            "(animated object '%s' of airport '%s':  '%s' not found in '%s')\n", geometry,
                            airport, name, input_folder);
            return false;
        }
        const int64_t size = tmsysfile::GetFileSize(path);
        if (size > 0) return true;
        tmsyslog::Error(kExportFilesChannel, "(animated object '%s' of airport '%s':  '%s' %s%s)\n", geometry,
                        airport, path, size == 0 ? "is empty" : "cannot be read: ",
                        size == 0 ? tmstring8() : tmsysfile::LastErrorText());
        return false;
    };
    tmfilename input;
    tmfilename output;
    if (find(tgi_name, input) && tmsysfile::JoinSafe(airport_folder, tmb_name.View(), output)) {
        tmxglscene model;
        if (ImportGeometry(input, model, true, settings.debug_verbose)) {
            {
                const tmcollision_geometries collisions = SetApartCollisionGeometries(model);
                InstallCollisionMeshes(model, collisions);
            }
            log.Write(output, [&](const tmfilename& path) { return SaveScene(path, model, true, false); });
            if (settings.debug_write) {
                log.Write(TextTwin(output),
                          [&](const tmfilename& path) { return SaveScene(path, model, false, true); });
            }
        }
    }
    if (find(tma_name, input) && tmsysfile::JoinSafe(airport_folder, tma_name.View(), output)) {
        tmxgl_animation animation;
        if (LoadAnimation(animation, input, nullptr)) {
            log.Write(output, [&](const tmfilename& path) { return SaveAnimation(animation, path, {}); });
            if (settings.debug_write) {
                log.Write(TextTwin(output),
                          [&](const tmfilename& path) { return SaveAnimation(animation, {}, path); });
            }
        }
    }
}

}  // namespace

double WrapLongitudeDegrees(double longitude) {
    if (longitude < -180) return longitude + 360 * std::trunc((180 - longitude) / 360);
    if (longitude > 180) return longitude - 360 * std::trunc((longitude + 180) / 360);
    return longitude;
}

bool ConvertCultivationToDegrees(tmairport_pd_scene& scene, const tmstring8& airport_name) {
    if (scene.cultivation_in_degrees) {
        tmsyslog::Error(kExportFilesChannel,
                        "(airport '%s' is exported already: its cultivation is in degrees)\n", airport_name);
        return false;
    }
    const auto degrees = [](auto& position) {
        position.x = WrapLongitudeDegrees(position.x * kTmDegreesPerRadian);
        position.y *= kTmDegreesPerRadian;
    };
    ::cultivation& c = scene.cultivation;
    for (xref& x : c.xref_list) {
        degrees(x.position);
        x.direction = static_cast<float32>(x.direction * kTmDegreesPerRadian);
    }
    for (plant& p : c.plant_list) degrees(p.position);
    for (light& l : c.light_list) degrees(l.position);
    for (airport_light& a : c.airport_light_list) {
        degrees(a.position);
        a.orientation = static_cast<float32>(a.orientation * kTmDegreesPerRadian);
    }
    scene.cultivation_in_degrees = true;
    return true;
}

uint64 DropGeometriesWithoutPatches(tmxglscene& scene) {
    uint64 dropped = 0;
    for (uint64 i = 0; i < scene.geometry_list.Count();) {
        tmxglgeometry& geometry = scene.geometry_list[i];
        if (!geometry.patch_list.IsEmpty()) {
            ++i;
            continue;
        }
        tmsyslog::Error(kExportFilesChannel, "(geometry '%s' is invalid. no patches!)\n", geometry.name);
        // A reference must not keep the address of a deleted geometry.
        for (tmxglgeometry_reference& reference : scene.reference_geometry_list) {
            if (reference.target == &geometry) reference.target = nullptr;
        }
        scene.geometry_list.RemoveMovingLast(i);
        ++dropped;
    }
    return dropped;
}

void OptimizeSceneMeshes(tmxglscene& scene) {
    for (uint64 g = 0; g < scene.geometry_list.Count(); ++g) {
        tmxglgeometry& geometry = scene.geometry_list[g];
        if (TmFindNoCase(geometry.tag.View(), "type_decal") != kTmNotFound) continue;
        const tmstring16 name = tmstring16::InitFromString8(geometry.name.View());
        for (tmxglpatch& patch : geometry.patch_list) {
            if (patch.index_list.IsEmpty()) continue;
            OptimizeGeometryMesh(patch, {}, name, false);
            if (!patch.strip_index_list.IsEmpty()) patch.FreeIndexList();
        }
    }
}

bool ApplyLightConfig(const tmfilename& input_folder, ::cultivation& cultivation) {
    tmfilename path;
    if (!FindInput(input_folder, tmstring16::InitFromCString("light_config.tmc"), path)) return false;
    tmlights_config config;
    if (!LoadLightsConfig(path, config)) return false;
    tmlist<lightc_group> groups;
    for (const tmlight_config_group& source : config.light_groups) {
        lightc_group& group = *groups.AddDefault();
        group.name = source.name;
        for (const tmlight_config_light& light : source.lights)
            group.lights.Add(static_cast<const lightc&>(light));
    }
    cultivation.SetLightcGroups(groups);
    return true;
}

bool ExportAirportFiles(const tmstring8& name, const tmfilename& input_folder,
                        const tmfilename& airport_folder, const tmairport_pd_export_settings& settings,
                        tmairport_pd_convert_state& state, tmairport_pd_scene& scene,
                        tmsysfile_write_group& group, tmairport_pd_export_result& result,
                        tmairport_pd_output_files* files, tmencode_slots* slots,
                        tmairport_pd_texture_sources* textures) {
    // Positions of the cultivation in degrees, as its file holds them and the custom models expect.
    if (!ConvertCultivationToDegrees(scene, name)) return false;
    const tm_airport_pd& airport = state.airport;

    // The result: the airport and its ground counts; the rest is counted as the files are written.
    result.name = name;
    result.input_folder = input_folder;
    result.ground_mesh_faces = state.ground_mesh.indices.Count() / 3;
    result.input_shapes = state.ground_shape_count;
    result.input_points = state.ground_point_count;
    result.custom_models = 0;
    result.auto_height = airport.auto_height;

    write_log log{group, files, result, name};

    // Custom models into the output scene, then the tower from an xref when none was found.
    tmxglscene output;
    tmairport_pd_custom_model_context models =
        MakeCustomModelContext(output, scene, name, input_folder, settings.debug_verbose);
    for (const tm_airport_pd_custom_model& model : airport.custom_models) AddCustomModel(models, model);
    TowerFromCustomModelXrefs(models);
    result.custom_models = airport.custom_models.Count();

    // The scenery place with the custom models' objects.
    const bool ground_present = models.custom_ground || HasGeometry(scene.ground);
    tmsimulator_scenery_place place = BuildSceneryPlace(
        state, scene.name, airport.auto_height && ground_present, airport.auto_height && !ground_present);
    for (const tmsimulator_scenery_object& object : models.scenery_objects) AddSceneryObject(place, object);

    // The generated parts, unless a custom ground replaces them.
    if (models.custom_ground) {
        place.SetAutoheight(airport.auto_height);
    } else {
        if (!HasGeometry(scene.ground)) place.SetAutoheight(airport.auto_height);
        if (HasGeometry(scene.ground)) {
            AddGeneratedPart(output, scene.ground, "type_ground_with_runway", "ground", state.reference_point,
                             place);
        }
        if (HasGeometry(scene.objects) || !scene.objects.virtual_geometry_list.IsEmpty()) {
            AddGeneratedPart(output, scene.objects, "type_object_solid", "object_solid",
                             state.reference_point, place);
        }
        if (HasGeometry(scene.decals)) {
            AddGeneratedPart(output, scene.decals, "type_decal", "decal", state.reference_point, place);
        }
    }

    // Cone lights from the light configuration; the cultivation file, or none in the place.
    ApplyLightConfig(input_folder, scene.cultivation);
    if (scene.cultivation.HasContent()) {
        const tmfilename toc = AirportFilePath(airport_folder, name, ".toc");
        const auto save = [&](bool text) {
            return [&, text](const tmfilename& path) {
                return SaveCultivation(scene.cultivation, path, text, kCompressedMode, kCompressedLevel);
            };
        };
        log.Write(toc, save(false));
        if (settings.debug_write) log.Write(TextTwin(toc), save(true));
    } else {
        place.ClearCultivationFiles();
    }

    // The output scene: geometries without patches dropped, meshes optimised (decals aside), counted.
    DropGeometriesWithoutPatches(output);
    OptimizeSceneMeshes(output);
    result.geometries = output.geometry_list.Count();
    result.patches = 0;
    result.faces = 0;
    for (uint64 g = 0; g < output.geometry_list.Count(); ++g) {
        for (const tmxglpatch& patch : output.geometry_list[g].patch_list) {
            ++result.patches;
            result.faces += patch.num_faces;
        }
    }

    // The scene file, with its text twin and interchange file when asked for, named in the place, when
    // the output scene holds anything.
    if (HasGeometry(output) || !output.reference_geometry_list.IsEmpty() ||
        !output.virtual_geometry_list.IsEmpty()) {
        // The place names the scene in the 8-bit form such files read back a unit per byte.
        place.SetGeometry(tmstring8::InitStoredName(tmstring16::InitFromUtf8(name.View()).View()));
        const tmfilename tmb = AirportFilePath(airport_folder, name, ".tmb");
        log.Write(tmb, [&](const tmfilename& path) { return SaveScene(path, output, true, false); });
        if (settings.debug_write) {
            log.Write(TextTwin(tmb),
                      [&](const tmfilename& path) { return SaveScene(path, output, false, true); });
        }
        if (settings.debug_write_tgi) {
            tmxglscene_impexp interchange = ConvertSceneToImpexp(output);
            const tmfilename tgi = AirportFilePath(airport_folder, name, ".tgi");
            log.Write(tgi, [&](const tmfilename& path) { return SaveGeometryImpexp(interchange, {}, path); });
        }
    }

    // Animated objects' models and animations, each model once, none over a file of the airport or of
    // another model.
    airport_file_names file_names(name);
    for (const tmsimulator_scenery_object_animated& animated : place.objects_animated) {
        if (!TakeAnimatedFileNames(animated.geometry, name, airport_folder, file_names)) continue;
        ExportAnimatedObject(animated.geometry, input_folder, airport_folder, name, settings, log);
    }

    // Textures of the input folder's images.
    ConvertAirportImages(input_folder, airport_folder, settings.platform, group, result, files, slots,
                         textures);

    // The detailed airport (an error of the result without an ICAO code) and the place, in degrees.
    place.ToDegrees();
    if (!scene.detailed.icao.View().empty()) {
        const tmfilename wad = AirportFilePath(airport_folder, name, ".wad");
        log.Write(wad,
                  [&](const tmfilename& path) { return SaveAirportDetailed(scene.detailed, path, false); });
        if (settings.debug_write) {
            log.Write(TextTwin(wad), [&](const tmfilename& path) {
                return SaveAirportDetailed(scene.detailed, path, true);
            });
        }
    } else {
        tmstring16 text = tmstring16::InitFromCString("world airport detailed has no icao. airport=");
        text.AppendString16(tmstring16::InitFromUtf8(name.View()));
        result.errors.Add(std::move(text));
    }
    const tmfilename tsc = AirportFilePath(airport_folder, name, ".tsc");
    log.Write(tsc, [&](const tmfilename& path) { return SaveSceneryPlace(place, path, false); });
    if (settings.debug_write) {
        log.Write(TextTwin(tsc), [&](const tmfilename& path) { return SaveSceneryPlace(place, path, true); });
    }
    return true;
}
