#include "converter/tm_airport_pd_bundle.h"

#include "foundation/tmsysfile.h"
#include "reflection/tmsysfile_bundle.h"
#include "worlddb/tmworld_airport_detailed_file.h"

uint64 BundleAirport(const tmstring8& name, const tmfilename& airport_folder,
                     const tmairport_pd_output_files& files, const tmworld_airport_detailed& detailed,
                     const tmairport_pd_export_settings& settings, tmairport_pd_export_result& result) {
    tmsysfile_bundle bundle;
    for (const tmstring8& file : tmsysfile::ListFileNames8(airport_folder, u"*.*", true, true)) {
        if (!files.Has(file.View())) continue;
        const tmfilename path = AirportFilePath(airport_folder, file, "");
        tmbytes bytes;
        const int64_t read = tmsysfile::ReadFile(path, bytes, 0, 0);
        if (read >= 1) {
            bundle.AddFile(file, {}, bytes);
        } else if (read != -3) {  // -3: an empty file, which a bundle leaves out
            // A bundle missing one of the airport's files would look complete: none is written.
            AddFileError(result, "file for the bundle", path, "not read");
            return bundle.files.Count();
        }
    }

    // What this step wrote; a failure removes it again, so that the airport has no bundle and no database
    // copy of this run rather than some of them.
    tmlist<tmfilename> written;
    const auto failed = [&](const char* what, const tmfilename& path) {
        AddFileError(result, what, path, "not written");
        for (const tmfilename& file : written) tmsysfile::RemoveFile(file);
        return bundle.files.Count();
    };
    const bool has_icao = !detailed.icao.View().empty();
    tmfilename last_wad;
    for (const tmfilename* folder : {&settings.bundles, &settings.bundles_flat}) {
        if (folder->IsEmpty()) continue;
        const tmfilename target = AirportFilePath(*folder, name, ".tbf");
        if (!written.IsEmpty()) {
            if (!tmsysfile::CopyFile(written[0], target)) return failed("bundle copy", target);
        } else if (!bundle.Save(target)) {
            return failed("bundle", target);
        }
        written.Add(target);
        if (!has_icao) continue;
        const tmfilename wad = AirportFilePath(*folder, name, ".wad");
        if (!SaveAirportDetailed(detailed, wad, false)) return failed("detailed airport", wad);
        written.Add(wad);
        last_wad = wad;
    }
    if (last_wad.IsEmpty()) return bundle.files.Count();
    for (const tmfilename* folder : {&settings.airports_db, &settings.airports_db_flat}) {
        if (folder->IsEmpty()) continue;
        const tmfilename copy = AirportFilePath(*folder, name, ".wad");
        if (!tmsysfile::CopyFile(last_wad, copy)) return failed("database copy", copy);
        written.Add(copy);
    }
    return bundle.files.Count();
}
