/*
 * Packs an airport's exported files into one in-memory bundle, then writes that bundle, the
 * detailed airport and their copies as a single write group. Files are read from the airport
 * folder and filtered by the export's output list. Each target is then staged in the group, and
 * later copies read the staged first file. One Commit moves every staged file into place. Every
 * failure logs, records an error in the result and returns the packed count without committing.
 */
#include "converter/tm_airport_pd_bundle.h"

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tmsysfile_bundle.h"
#include "worlddb/tmworld_airport_detailed_file.h"

namespace {

constexpr tmhashname kChannel = "application";

}  // namespace

uint64 BundleAirport(const tmstring8& name, const tmfilename& airport_folder,
                     const tmairport_pd_output_files& files, const tmworld_airport_detailed& detailed,
                     const tmairport_pd_export_settings& settings, tmairport_pd_export_result& result) {
    tmsysfile_bundle bundle;
    for (const tmfilename& file : tmsysfile::ListFiles(airport_folder, u"*.*")) {
        // Only names the export listed are packed; the listing's name is compared in its UTF-8
        // form.
        if (!files.Has(file.ToUtf8().View())) continue;
        const tmfilename path = airport_folder.ConcatFilename(file);
        tmbytes bytes;
        const int64_t read = tmsysfile::ReadFile(path, bytes, 0, 0);
        // A positive count means bytes were read; kNothingAtOffset marks an empty file, which is
        // passed over without an error.
        if (read >= 1) {
            bundle.AddFile(tmstring8::InitStoredName(file.View()), {}, bytes);
        } else if (read != tmsysfile::kNothingAtOffset) {  // an empty file, which a bundle leaves out
            // A bundle missing one of the airport's files would look complete: none is written.
            tmsyslog::Error(kChannel, "(file '%s' for the bundle of airport '%s' cannot be read: %s)\n", path,
                            name, tmsysfile::LastErrorText());
            AddFileError(result, "file for the bundle", path, "not read");
            // Returning before any group write leaves every bundle and database folder untouched;
            // the count is that of the files packed so far.
            return bundle.files.Count();
        }
    }

    // Every file of the step is written as a temporary file first and all are moved into place together,
    // so that a failure anywhere leaves what an earlier run wrote as it was and this run's files nowhere.
    tmsysfile_write_group group;
    // Each write failure returns through here, so Commit is skipped and nothing staged by this run
    // is moved into place.
    const auto failed = [&](const char* what, const tmfilename& path) {
        tmsyslog::Error(kChannel, "(%s '%s' of airport '%s' cannot be written: %s)\n", what, path, name,
                        tmsysfile::LastErrorText());
        AddFileError(result, what, path, "not written");
        return bundle.files.Count();
    };
    const bool has_icao = !detailed.icao.View().empty();
    tmfilename first_bundle;
    tmfilename last_wad;
    // Folders are visited as bundles, then bundles_flat. With both set, the first is saved from
    // the in-memory bundle and the second is copied from its staged file; with only bundles_flat
    // set, that one is saved.
    for (const tmfilename* folder : {&settings.bundles, &settings.bundles_flat}) {
        if (folder->IsEmpty()) continue;
        const tmfilename target = AirportFilePath(*folder, name, ".tbf");
        if (!first_bundle.IsEmpty()) {
            // The first bundle sits under its temporary name until Commit, so the copy has to read
            // the staged file, not the target.
            const tmfilename source = group.Staged(first_bundle);
            if (!group.Write(target,
                             [&](const tmfilename& path) { return tmsysfile::CopyFile(source, path); }))
                return failed("bundle copy", target);
        } else if (!group.Write(target, [&](const tmfilename& path) { return bundle.Save(path); })) {
            return failed("bundle", target);
        } else {
            first_bundle = target;
        }
        // Without an ICAO code no .wad is staged, so last_wad stays empty and no database copy
        // follows.
        if (!has_icao) continue;
        const tmfilename wad = AirportFilePath(*folder, name, ".wad");
        if (!group.Write(wad,
                         [&](const tmfilename& path) { return SaveAirportDetailed(detailed, path, false); }))
            return failed("detailed airport", wad);
        // Remembered so the database copies come from the .wad of the last bundle folder written
        // (bundles_flat when both are set).
        last_wad = wad;
    }
    // Database folders get copies only when some .wad was staged: with airports_db set but both
    // bundle folders empty, nothing is copied.
    if (!last_wad.IsEmpty()) {
        const tmfilename source = group.Staged(last_wad);
        for (const tmfilename* folder : {&settings.airports_db, &settings.airports_db_flat}) {
            if (folder->IsEmpty()) continue;
            const tmfilename copy = AirportFilePath(*folder, name, ".wad");
            if (!group.Write(copy, [&](const tmfilename& path) { return tmsysfile::CopyFile(source, path); }))
                return failed("database copy", copy);
        }
    }
    if (!group.Commit()) {
        // The folders changed under the run: the targets keep their old contents.
        tmsyslog::Error(kChannel,
                        "(bundles and database copies of airport '%s' cannot be moved into place: %s)\n",
                        name, tmsysfile::LastErrorText());
        AddFileError(result, "bundles and database copies of", airport_folder, "not moved into place");
    }
    // The count is returned whether or not Commit succeeded; only the result's errors tell the two
    // apart.
    return bundle.files.Count();
}
