#include "converter/tm_airport_pd_bundle.h"

#include "foundation/tmsysfile.h"
#include "reflection/tmsysfile_bundle.h"
#include "worlddb/tmworld_airport_detailed_file.h"

namespace {

tmfilename FileIn(const tmfilename& folder, const tmstring8& name, std::string_view suffix) {
    tmfilename path = folder;
    path.AppendString8(name.View());
    path.AppendString8(suffix);
    return path;
}

}  // namespace

uint64 BundleAirport(const tmstring8& name, const tmfilename& airport_folder,
                     const tmairport_pd_output_files& files, const tmworld_airport_detailed& detailed,
                     const tmfilename& bundles, const tmfilename& bundles_flat, const tmfilename& airports_db,
                     const tmfilename& airports_db_flat) {
    tmsysfile_bundle bundle;
    for (const tmstring8& file : tmsysfile::ListFileNames8(airport_folder, u"*.*", true, true)) {
        if (!files.Has(file.View())) continue;
        tmbytes bytes;
        if (tmsysfile::ReadFile(FileIn(airport_folder, file, ""), bytes, 0, 0) >= 1)
            bundle.AddFile(file, {}, bytes);
    }

    const bool has_icao = !detailed.icao.View().empty();
    tmfilename first_bundle;
    tmfilename last_wad;
    for (const tmfilename* folder : {&bundles, &bundles_flat}) {
        if (folder->IsEmpty()) continue;
        const tmfilename target = FileIn(*folder, name, ".tbf");
        if (!first_bundle.IsEmpty()) {
            tmsysfile::CopyFile(first_bundle, target);
        } else if (bundle.Save(target)) {
            first_bundle = target;
        }
        if (!has_icao) continue;
        const tmfilename wad = FileIn(*folder, name, ".wad");
        if (SaveAirportDetailed(detailed, wad, false)) last_wad = wad;
    }
    if (!last_wad.IsEmpty()) {
        for (const tmfilename* folder : {&airports_db, &airports_db_flat}) {
            if (!folder->IsEmpty()) tmsysfile::CopyFile(last_wad, FileIn(*folder, name, ".wad"));
        }
    }
    return bundle.files.Count();
}
