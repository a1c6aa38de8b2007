#pragma once
// Premodelled resource meshes: the few meshes the generators place but do not model themselves (rooftop
// objects, the taxiway sign support, the runway designator and marking decals). They ship beside the program
// in three text ".tgi" files below the resource folder; this file holds their paths, the geometry names the
// generators look up in them, the in-memory scenes the files are made from, the loading for a conversion
// and the start-up check.
//
//   tmxglscene resources = LoadResourceScene(resource_folder);   // a conversion's resource scene
//   CheckResourceMeshes(resource_folder);                         // once at start-up; logs what is missing
//   tmxglscene_impexp model = BuildResourceMeshes(kTmResourceMeshFiles[0]);  // what the file holds
//
// In the files every geometry name is lower case and ends in "_mesh"; loading cuts the last five characters
// and folds to lower case, so the generators look the names below up without the suffix. Every matrix is
// the identity; the generators read only the patches' vertices, materials and triangles.
//
// The looked-up names are data of the generators that place them (rooftop objects, taxiway signs, decal
// meshes); the lists here are the one place they are gathered, for the files and for the check.
//
// Threads: the lists and BuildResourceMeshes are pure; loading touches the texture cache (its own lock) and
// the log.

#include <span>
#include <string_view>

#include "foundation/tmfilename.h"
#include "xgl/tmxglscene.h"
#include "xgl/tmxglscene_impexp.h"

// The rooftop objects of the collections 0..4 (RooftopCollectionSize), in collection order.
inline constexpr std::string_view kTmRoofObjectNames[] = {"collection_00", "collection_01", "collection_02",
                                                          "collection_03", "collection_04"};

// The support post under a taxiway sign case.
inline constexpr std::string_view kTmTaxiSignObjectNames[] = {"taxisign_support"};

// The premodelled runway decals (MakeDigitDecal, MakeMarkingDecal): designator digits and letters, aiming
// point, arrowhead and shaft, centre-line stripe, threshold stripe ("piano") and touchdown zone, each also
// in its contrast variant.
inline constexpr std::string_view kTmRunwayIdentifierNames[] = {
    "rwy_identifier_decal_0",
    "rwy_identifier_decal_1",
    "rwy_identifier_decal_2",
    "rwy_identifier_decal_3",
    "rwy_identifier_decal_4",
    "rwy_identifier_decal_5",
    "rwy_identifier_decal_6",
    "rwy_identifier_decal_7",
    "rwy_identifier_decal_8",
    "rwy_identifier_decal_9",
    "rwy_identifier_decal_c",
    "rwy_identifier_decal_h",
    "rwy_identifier_decal_l",
    "rwy_identifier_decal_r",
    "rwy_identifier_decal_t",
    "rwy_identifier_decal_aimpoint",
    "rwy_identifier_decal_arrowhead",
    "rwy_identifier_decal_arrowshaft",
    "rwy_identifier_decal_centerstripe",
    "rwy_identifier_decal_piano",
    "rwy_identifier_decal_tdzone",
    "rwy_identifier_decal_0_contrast",
    "rwy_identifier_decal_1_contrast",
    "rwy_identifier_decal_2_contrast",
    "rwy_identifier_decal_3_contrast",
    "rwy_identifier_decal_4_contrast",
    "rwy_identifier_decal_5_contrast",
    "rwy_identifier_decal_6_contrast",
    "rwy_identifier_decal_7_contrast",
    "rwy_identifier_decal_8_contrast",
    "rwy_identifier_decal_9_contrast",
    "rwy_identifier_decal_c_contrast",
    "rwy_identifier_decal_h_contrast",
    "rwy_identifier_decal_l_contrast",
    "rwy_identifier_decal_r_contrast",
    "rwy_identifier_decal_t_contrast",
    "rwy_identifier_decal_aimpoint_contrast",
    "rwy_identifier_decal_arrowhead_contrast",
    "rwy_identifier_decal_arrowshaft_contrast",
    "rwy_identifier_decal_centerstripe_contrast",
    "rwy_identifier_decal_piano_contrast",
    "rwy_identifier_decal_tdzone_contrast",
};

// One resource file: its path below the resource folder, what goes missing without it (for the check's
// line) and the geometry names looked up in it (after loading).
struct tmairport_pd_resource_file {
    std::string_view path;
    std::string_view missing;
    std::span<const std::string_view> names;
};

// The three files in load order.
inline constexpr tmairport_pd_resource_file kTmResourceMeshFiles[] = {
    {"tarmacker_objects/roof_objects/roof_objects.tgi", "rooftop objects", kTmRoofObjectNames},
    {"tarmacker_objects/taxisign_objects/taxisign_objects.tgi", "taxiway sign supports",
     kTmTaxiSignObjectNames},
    {"tarmacker_objects/runway_identifier/runway_identifier.tgi", "runway designators and markings",
     kTmRunwayIdentifierNames},
};

// The suffix every geometry name carries in the files.
inline constexpr std::string_view kTmResourceMeshSuffix = "_mesh";

// The interchange scene of one resource file, as the files are written: one geometry per looked-up name
// (the name followed by "_mesh", identity matrix, one patch), sizes and texture rectangles taken from the
// generators that place them. The same bytes on every call.
tmxglscene_impexp BuildResourceMeshes(const tmairport_pd_resource_file& file);

// Writes every file of kTmResourceMeshFiles below resource_folder (which ends in a separator) in text form,
// creating the folders: what tools/make_resource_meshes does at build time. False when a file could not be
// written (the writer logs why); the files written before it stay.
bool SaveResourceMeshes(const tmfilename& resource_folder);

// The resource scene of a conversion. resource_folder ends in a separator; each file of
// kTmResourceMeshFiles, in order, is resource_folder followed by its path: loaded (LoadGeometryImpexp),
// converted (ConvertImpexpToScene) and merged into one scene. Then every geometry loses the last five
// characters of its name (empty when shorter) and is folded to lower case. A missing or unreadable file
// adds nothing (the loader logs it) and the others still load.
tmxglscene LoadResourceScene(const tmfilename& resource_folder);

// The resource scene as LoadResourceScene makes it, from BuildResourceMeshes instead of the files (the same
// conversion, merge and renaming).
tmxglscene BuildResourceScene();

// The start-up check of the resource folder: every file is loaded and every looked-up name searched among
// its geometries (as renamed by LoadResourceScene, with at least one patch). Logs, as errors on
// "application", "(resource meshes '%s' cannot be loaded: %s will be missing)" for a file that is missing,
// empty or unreadable, and "(resource mesh '%s' is missing from '%s')" for each name a loaded file lacks.
// True when nothing is missing.
bool CheckResourceMeshes(const tmfilename& resource_folder);
