#pragma once
// The bundle step of an airport's export: the files the export wrote into the airport folder are packed
// into one file bundle ("<name>.tbf", reflection/tmsysfile_bundle.h) in each configured bundle folder, the
// detailed airport is written beside each bundle ("<name>.wad"), and the last ".wad" written is copied into
// the configured database folders.
//
//   const uint64 packed = BundleAirport(name, airport_folder, files, scene.detailed, settings, result);
//
// Only files the export wrote or found up to date are packed: what earlier runs left in the folder (the
// ".txt" twins of a debug run, textures of images that are gone) stays out. A detailed airport without an
// ICAO code is not written or copied anywhere. Folders are joined to the name without a separator, so they
// end with "/" (the configuration sees to it).
//
// Every file of the step must be read or written whole, and the bundles and database copies of an airport
// change together or not at all: each is written under a temporary name beside its target, and only when
// all were written are they moved into place (tmsysfile_write_group). A file of the airport folder that
// cannot be read, a bundle, its copy, a ".wad" or a database copy that cannot be written is an error of the
// result naming it; the step stops there, its temporary files go, and the bundle and database folders keep
// whatever an earlier run wrote for the airport, unchanged (the same as for an airport that fails before
// this step: it gets no new bundle).
//
// Threads: one call per airport on its export job's worker.

#include <cstdint>

#include "converter/tm_airport_pd_export.h"
#include "converter/tm_airport_pd_images.h"
#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "worlddb/tmworld_airport_detailed.h"

// Packs and copies as above into the settings' bundles, bundles_flat, airports_db and airports_db_flat;
// empty folders are left out. The first bundle is saved (compressed property file), the second is a copy
// of the first. Empty files stay out of the bundle; each file is packed under its name's stored form
// (tmstring8::InitStoredName). A failure logs an error line naming the file and the system's reason and
// appends "<what> '<path>' not written" (or "not read") to result.errors. Returns the number of files in
// the bundle.
uint64 BundleAirport(const tmstring8& name, const tmfilename& airport_folder,
                     const tmairport_pd_output_files& files, const tmworld_airport_detailed& detailed,
                     const tmairport_pd_export_settings& settings, tmairport_pd_export_result& result);
