#include "converter/tmairport_pd_bundle.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tmsysfile_bundle.h"
#include "storage/tmsysfile_write_group.h"
#include "worlddb/tmworld_airport_detailed_file.h"

namespace {

constexpr tmhashname kBundleChannel = "application";

// "'<path>'" for a line; a line shows the bytes of a name that is not UTF-8 on disk as the Latin-1 letters
// of those bytes, which can look like another name: such a name is said to be one.
tmstring16 QuotedForLine(const tmfilename& path) {
    tmstring16 text = tmstring16::InitConcat8And16("'", path.View());
    text.AppendString8("'");
    if (std::any_of(path.begin(), path.end(), [](char16_t u) { return u >= 0xdc80 && u <= 0xdcff; }))
        text.AppendString8(" (its name is not UTF-8 on disk)");
    return text;
}

}  // namespace

uint64 BundleAirport(const tmstring8& name, const tmfilename& airport_folder,
                     const tmairport_pd_output_files& files, const tmworld_airport_detailed& detailed,
                     const tmairport_pd_export_settings& settings, tmsysfile_write_group& group,
                     tmairport_pd_export_result& result) {
    // The airport's files in the order of the folder's sorted listing, each read from what the group will
    // commit for it, or from the folder where it is kept as it is.
    tmlist<tmfilename> names;
    for (const tmstring8& file : files.names) names.Add(tmfilename::InitFromUtf8(file.View()));
    tmsysfile::SortFilenames(names, tmsysfile::CompareFilenames);
    // Two files whose names the bundle stores alike ("café.ttx" and the name of the Latin-1 byte
    // "caf\xE9.ttx", as archives made on Windows hold it) would be one entry, and look-ups would find the
    // first: the airport fails, naming both.
    std::unordered_map<std::string, const tmfilename*> stored_names;
    for (const tmfilename& file : names) {
        const auto [taken, fresh] =
            stored_names.try_emplace(std::string(tmstring8::InitStoredName(file.View()).View()), &file);
        if (fresh) continue;
        const tmfilename path = airport_folder.ConcatFilename(file);
        const tmfilename other = airport_folder.ConcatFilename(*taken->second);
        tmsyslog::Error(kBundleChannel,
                        "(files %s and %s of airport '%s' would be stored under one name in its bundle: the "
                        "airport is not written)\n",
                        QuotedForLine(other), QuotedForLine(path), name);
        tmstring16 text = tmstring16::InitConcat8And16("files '", other.View());
        text.AppendString8("' and '");
        text.AppendString16(path.View());
        text.AppendString8("' have one name in the bundle");
        result.errors.Add(std::move(text));
        return 0;
    }
    tmsysfile_bundle bundle;
    for (const tmfilename& file : names) {
        const tmfilename path = airport_folder.ConcatFilename(file);
        const tmfilename staged = group.Staged(path);
        tmbytes bytes;
        const int64_t read = tmsysfile::ReadFile(staged.IsEmpty() ? path : staged, bytes, 0, 0);
        if (read >= 1) {
            bundle.AddFile(tmstring8::InitStoredName(file.View()), {}, bytes);
        } else if (read != tmsysfile::kNothingAtOffset) {  // an empty file, which a bundle leaves out
            // A bundle missing one of the airport's files would look complete: none is written.
            tmsyslog::Error(kBundleChannel, "(file '%s' for the bundle of airport '%s' cannot be read: %s)\n",
                            path, name, tmsysfile::LastErrorText());
            AddFileError(result, "file for the bundle", path, "not read");
            return bundle.files.Count();
        }
    }

    const auto failed = [&](const char* what, const tmfilename& path) {
        ReportFileNotWritten(result, what, path, name);
        return bundle.files.Count();
    };
    const bool has_icao = !detailed.icao.View().empty();
    tmfilename first_bundle;
    tmfilename last_wad;
    for (const tmfilename* folder : {&settings.bundles, &settings.bundles_flat}) {
        if (folder->IsEmpty()) continue;
        const tmfilename target = AirportFilePath(*folder, name, ".tbf");
        if (!first_bundle.IsEmpty()) {
            const tmfilename source = group.Staged(first_bundle);
            if (!group.Write(target,
                             [&](const tmfilename& path) { return tmsysfile::CopyFile(source, path); }))
                return failed("bundle copy", target);
        } else if (!group.Write(target, [&](const tmfilename& path) { return bundle.Save(path); })) {
            return failed("bundle", target);
        } else {
            first_bundle = target;
        }
        if (!has_icao) continue;
        const tmfilename wad = AirportFilePath(*folder, name, ".wad");
        if (!group.Write(wad,
                         [&](const tmfilename& path) { return SaveAirportDetailed(detailed, path, false); }))
            return failed("detailed airport", wad);
        last_wad = wad;
    }
    if (!last_wad.IsEmpty()) {
        const tmfilename source = group.Staged(last_wad);
        for (const tmfilename* folder : {&settings.airports_db, &settings.airports_db_flat}) {
            if (folder->IsEmpty()) continue;
            const tmfilename copy = AirportFilePath(*folder, name, ".wad");
            if (!group.Write(copy, [&](const tmfilename& path) { return tmsysfile::CopyFile(source, path); }))
                return failed("database copy", copy);
        }
    }
    return bundle.files.Count();
}
