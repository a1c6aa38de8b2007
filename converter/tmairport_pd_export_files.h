#pragma once
// The files of one converted airport, staged for its airport folder in this order (name = the airport's
// name; every ".txt" twin only with debug_write):
//
//   name.toc (.txt)         the cultivation, in degrees; not written when it holds nothing
//   name.tmb (.txt)         the output scene: custom models, then the generated ground, objects and decals
//   name.tgi                the output scene as interchange records, only with debug_write_tgi
//   <geometry>.tmb (.txt)   the model of each animated object, imported from <geometry>.tgi
//   <geometry>.tma (.txt)   its animation, from <geometry>.tma
//   <image>.ttx             the textures of the input folder's images (tmairport_pd_images.h)
//   name.wad (.txt)         the detailed airport; not written without an ICAO code (an error of the result)
//   name.tsc (.txt)         the scenery place (tmairport_pd_scenery_place.h), in degrees
//
//   tmsysfile_write_group group;
//   tmairport_pd_output_files files;
//   ExportAirportFiles(name, input_folder, airport_folder, settings, state, scene, group, result, &files);
//   if (!result.Failed()) group.Commit();  // every file moves into place, or none
//
// Files are read from the placement file's folder: custom models, animated objects' models and animations
// with the case of their names ignored; a name from the placement file that could leave a folder is
// refused with an error line and its object skipped; an animated object's model or animation that is
// missing, empty or unreadable gets an error line naming it and which of these it is. Every file is written
// into the airport's write group (foundation/tmsysfile.h), under a temporary name beside its target:
// nothing in the airport folder changes before the caller commits the group, so that an airport that fails
// anywhere keeps what an earlier run wrote. A file that cannot be written is an error line naming it with
// the system's reason ("(file '<path>' of airport '<name>' cannot be written: <reason>)", besides its
// writer's own line) and an error of the result naming it ("file '<path>' not written"), which fails the
// airport.
//
// The export changes the scene: its cultivation is turned into degrees (once: a second export of the same
// scene is refused) and its parts are merged into the output scene.
//
// Threads: one call per airport on its export job's worker; the image conversion runs its own loop.

#include <cstdint>

#include "converter/tmairport_pd_export.h"
#include "converter/tmairport_pd_images.h"
#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"
#include "generation/tmairport_pd_convert_state.h"
#include "worlddb/tmterrain_cultivation.h"
#include "xgl/tmxglscene.h"

// Longitude in degrees brought into [-180, 180] by whole turns.
double WrapLongitudeDegrees(double longitude);

// Turns the positions (longitude, latitude) of the cultivation's xrefs, plants, lights and airport lights
// from radians into degrees, longitudes into [-180, 180], and the xrefs' headings and the airport lights'
// directions (rounded to single precision) into degrees. False, with an error line and nothing changed,
// when the scene's cultivation was turned already.
bool ConvertCultivationToDegrees(tmairport_pd_scene& scene, const tmstring8& airport_name);

// Removes the geometries without patches, each with "(geometry '%s' is invalid. no patches!)" on
// "application"; the last geometry takes each one's place. References to a removed geometry lose their
// target. Returns how many went.
uint64 DropGeometriesWithoutPatches(tmxglscene& scene);

// Every patch with triangles of every geometry whose tag does not hold "type_decal" (ASCII case ignored)
// is optimised (OptimizeGeometryMesh); a patch that gains a strip keeps only the strip.
void OptimizeSceneMeshes(tmxglscene& scene);

// The cone-light groups of "light_config.tmc" in the input folder (case of the name ignored) replace the
// cultivation's, when the file holds bytes and loads. True when they were replaced.
bool ApplyLightConfig(const tmfilename& input_folder, ::cultivation& cultivation);

// Stages the airport's files (see above) in group as the settings' platform, debug_write, debug_write_tgi
// and debug_verbose say, fills the result (names, ground counts, custom models, written scene counts,
// auto_height, errors: the files not written, the images not converted, a missing ICAO) and lists every
// file staged, and every texture found up to date, in files (optional); textures (optional) judges the
// textures by the previous conversion record and gets what each is made from (ConvertAirportImages). The
// airport folder must exist.
// False, nothing staged, only when the scene was exported before.
bool ExportAirportFiles(const tmstring8& name, const tmfilename& input_folder,
                        const tmfilename& airport_folder, const tmairport_pd_export_settings& settings,
                        tmairport_pd_convert_state& state, tmairport_pd_scene& scene,
                        tmsysfile_write_group& group, tmairport_pd_export_result& result,
                        tmairport_pd_output_files* files, tmencode_slots* slots = &EncodeSlots(),
                        tmairport_pd_texture_sources* textures = nullptr);
