#pragma once
// The bundle step of an airport's export: the files the export staged for the airport folder are packed
// into one file bundle ("<name>.tbf", reflection/tmsysfile_bundle.h) in each configured bundle folder, the
// detailed airport is written beside each bundle ("<name>.wad"), and the last ".wad" written is copied into
// the configured database folders. All of it is staged in the airport's write group, beside the airport
// folder's files, and moves into place with them when the caller commits the group.
//
//   BundleAirport(name, airport_folder, files, scene.detailed, settings, group, result);
//   if (!result.Failed()) group.Commit();
//
// Only files the export wrote or found up to date are packed, each as the group will commit it (or, for a
// file found up to date, as the folder holds it): folder and bundle always come from one run. What earlier
// runs left in the folder (the ".txt" twins of a debug run, textures of images that are gone) stays out. A
// detailed airport without an ICAO code is not written or copied anywhere. Folders are joined to the name
// without a separator, so they end with "/" (the configuration sees to it).
//
// A file of the airport that cannot be read, a bundle, its copy, a ".wad" or a database copy that cannot be
// written is an error of the result naming it; the step stops there, and the caller, seeing the airport
// failed, ends the group without a commit: the airport folder, the bundle and the database folders keep
// whatever an earlier run wrote for the airport, unchanged.
//
// Threads: one call per airport on its export job's worker.

#include <cstdint>

#include "converter/tmairport_pd_export.h"
#include "converter/tmairport_pd_images.h"
#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"
#include "worlddb/tmworld_airport_detailed.h"

// Packs and copies as above into the settings' bundles, bundles_flat, airports_db and airports_db_flat,
// staged in group; empty folders are left out. The files are packed in the order of their names (code
// units). The first bundle is saved (compressed property file), the second is a copy of the first. Empty
// files stay out of the bundle; each file is packed under its name's stored form
// (tmstring8::InitStoredName). Two files whose stored names are equal ("café.ttx" and the Latin-1 byte name
// "caf\xE9.ttx") fail the airport before anything is packed: an error line names both, and the result's
// error "files '<path>' and '<path>' have one name in the bundle". A failure logs an error line naming the
// file and the system's reason and appends "<what> '<path>' not written" (or "not read") to result.errors.
// Returns the number of files in the bundle.
uint64 BundleAirport(const tmstring8& name, const tmfilename& airport_folder,
                     const tmairport_pd_output_files& files, const tmworld_airport_detailed& detailed,
                     const tmairport_pd_export_settings& settings, tmsysfile_write_group& group,
                     tmairport_pd_export_result& result);
