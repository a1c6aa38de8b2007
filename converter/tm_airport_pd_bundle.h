#pragma once
// The bundle step of an airport's export: the files the export wrote into the airport folder are packed
// into one file bundle ("<name>.tbf", reflection/tmsysfile_bundle.h) in each configured bundle folder, the
// detailed airport is written beside each bundle ("<name>.wad"), and the last ".wad" written is copied into
// the configured database folders.
//
//   const uint64 packed = BundleAirport(name, airport_folder, files, scene.detailed, bundles, bundles_flat,
//                                       airports_db, airports_db_flat);
//
// Only files the export wrote or found up to date are packed: what earlier runs left in the folder (the
// ".txt" twins of a debug run, textures of images that are gone) stays out. A detailed airport without an
// ICAO code is not written or copied anywhere. Folders are joined to the name without a separator, so they
// end with "/".
//
// Threads: one call per airport on its export job's worker.

#include <cstdint>

#include "converter/tm_airport_pd_images.h"
#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"
#include "worlddb/tmworld_airport_detailed.h"

// Packs and copies as above; empty folders are left out. The first bundle is saved (compressed property
// file), the second is a copy of the first when that was written, else saved too. Files that cannot be
// read or are empty stay out of the bundle; failing saves and copies are logged by the file functions and
// leave their targets missing. Returns the number of files in the bundle.
uint64 BundleAirport(const tmstring8& name, const tmfilename& airport_folder,
                     const tmairport_pd_output_files& files, const tmworld_airport_detailed& detailed,
                     const tmfilename& bundles, const tmfilename& bundles_flat, const tmfilename& airports_db,
                     const tmfilename& airports_db_flat);
