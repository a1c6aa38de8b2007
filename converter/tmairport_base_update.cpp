#include "converter/tmairport_base_update.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "converter/tmairport_pd_export_batch.h"
#include "converter/tmairport_pd_record.h"
#include "converter/tmairport_pd_run_journals.h"
#include "converter/tmairports_kml.h"
#include "foundation/tmgeodesy.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "foundation/tmsysthread_parallel_for.h"
#include "storage/tmdigest.h"
#include "storage/tmsysfile_content.h"
#include "storage/tmsysfile_folder.h"
#include "storage/tmsysfile_read_log.h"
#include "storage/tmsysfile_stat_cache.h"
#include "storage/tmsysfile_write_group.h"
#include "worlddb/tmworld_airport_base_build.h"
#include "worlddb/tmworld_airport_base_file.h"
#include "worlddb/tmworld_airport_detailed_file.h"
#include "worlddb/tmworld_airport_detailed_finish.h"

namespace {

constexpr tmhashname kChannel = "zuz_oz";
constexpr int32_t kSearchDepth = 4;

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// What one detailed airport file gave.
struct wad_file {
    bool loaded = false;                 // it loaded with finite values
    bool placed = false;                 // it has a point for the overview
    tmairports_kml_placemark placemark;  // its code and that point
    std::string icao;                    // the record's, ASCII upper case
    bool wanted = false;                 // the list as loaded lacks icao: record is kept for an entry
    bool converted = false;  // its airport was converted in this run and the list has it: record is kept
    tmworld_airport_detailed record;
};

// Longitude (in (-180, 180]) and latitude of an earth-centred point, degrees; false when the point or the
// result is not finite (EcefToLonLat gives a finite pair for a NaN point).
bool DegreesOf(const vector3_float64& ecef, double& longitude, double& latitude) {
    const vector2_float64 lon_lat = EcefToLonLat(ecef);
    longitude = lon_lat.x * kTmDegreesPerRadian;
    if (longitude > 180) longitude -= 360;
    latitude = lon_lat.y * kTmDegreesPerRadian;
    return IsFinite(ecef) && std::isfinite(longitude) && std::isfinite(latitude);
}

// Loads the file and finds the airport's point for the overview: its reference position; for an airport
// that has none (no runway or helipad gave it one, so it holds the web-mercator origin) the tower it was
// stored with, which is where its conversion put it; else none. The tower is read before the record is
// completed, which moves a tower so far from the origin onto the origin.
void LoadWadFile(const tmfilename& path, wad_file& file, bool told) {
    if (!LoadAirportDetailedStored(path, file.record)) return;
    const vector2_float64 stored_tower = file.record.tower_position;
    if (told) {
        // Its airport's conversion told what the completion would tell again, by the airport's name.
        const tmsyslog::quiet_scope quiet;
        FinishAirportDetailed(file.record);
    } else {
        FinishAirportDetailed(file.record);
    }
    const vector2_float64 origin = {0, 0};
    double longitude = 0;
    double latitude = 0;
    if (!(file.record.position == origin)) {
        file.loaded = DegreesOf(file.record.GetReferencePointEcef(), longitude, latitude);
        file.placed = file.loaded;
    } else if (!(stored_tower == origin)) {
        file.loaded = DegreesOf(WebMercatorToEcef(stored_tower, file.record.elevation), longitude, latitude);
        file.placed = file.loaded;
    } else {
        file.loaded = true;
    }
    file.placemark = {tmstring8::FromView(file.record.icao.View()), longitude, latitude};
    file.icao = UpperAscii(file.record.icao.View());
}

// The fields in which the list's entry and the one the converted airport's file gives disagree, in words
// ("runways, elevation"); empty when they agree (or the file gives no entry).
tmstring8 DisagreeingFields(const tmworld_airport_base& listed, const tmworld_airport_detailed& record,
                            const tmfilename& path) {
    tmworld_airport_base converted;
    {
        // A file that gives no entry is told where the list would take it from; here it only says nothing.
        const tmsyslog::quiet_scope quiet;
        if (!MakeBaseListEntry(record, path, converted)) return {};
    }
    const auto near = [](double a, double b, double within) { return std::fabs(a - b) <= within; };
    bool runways = listed.rwys.Count() != converted.rwys.Count();
    for (uint64_t i = 0; !runways && i < listed.rwys.Count(); ++i) {
        const tmworld_airport_base_rwy& a = listed.rwys[i];
        const tmworld_airport_base_rwy& b = converted.rwys[i];
        // Web-mercator units of about a centimetre, and centimetres.
        constexpr double kUnits = 1e-6;
        runways = !near(a.threshold0.x, b.threshold0.x, kUnits) ||
                  !near(a.threshold0.y, b.threshold0.y, kUnits) ||
                  !near(a.threshold1.x, b.threshold1.x, kUnits) ||
                  !near(a.threshold1.y, b.threshold1.y, kUnits) || !near(a.length, b.length, 0.01);
    }
    tmstring8 fields;
    const auto add = [&](bool differs, const char* field) {
        if (!differs) return;
        if (!fields.IsEmpty()) fields.AppendString8(", ");
        fields.AppendString8(field);
    };
    add(runways, "runways");
    add(!near(listed.elevation, converted.elevation, 0.01), "elevation");
    // An entry's position is its uid's (1/256 web-mercator units); one without (0) has none to disagree.
    const vector2_float64 listed_position = DecodePackedCoordinate(listed.uid);
    constexpr double kPackedStep = 1.0 / 256;
    add(listed.uid != 0 && (!near(listed_position.x, record.position.x, kPackedStep) ||
                            !near(listed_position.y, record.position.y, kPackedStep)),
        "position");
    return fields;
}

// The airport names of the converted ones (ASCII upper case), for a file's name.
std::string FileAirport(const tmfilename& path) {
    return UpperAscii(path.GetFileStem().ToUtf8().View());
}

}  // namespace

tmlist<tmairports_kml_placemark> AddDetailedAirports(tmworld_airport_base_list& list,
                                                     const tmfilename& database_folder,
                                                     uint64_t* folders_not_read,
                                                     const tmlist<tmstring8>* converted_airports,
                                                     const tmlist<tmstring8>* told_airports) {
    std::unordered_set<std::string> converted;
    if (converted_airports) {
        for (const tmstring8& name : *converted_airports) converted.insert(UpperAscii(name.View()));
    }
    std::unordered_set<std::string> told;
    if (told_airports) {
        for (const tmstring8& name : *told_airports) told.insert(UpperAscii(name.View()));
    }
    // The index of the list's first entry of each code (ASCII upper case).
    std::unordered_map<std::string, uint64_t> listed;
    listed.reserve(list.airports.Count() * 2);
    for (uint64_t i = 0; i < list.airports.Count(); ++i)
        listed.try_emplace(UpperAscii(list.airports[i].icao.View()), i);

    tmsysfile_listing_report report;
    const tmlist<tmfilename> paths =
        tmsysfile::ListFilesRecursive(database_folder, u"*.wad", kSearchDepth, &report);
    // A database folder that is not there (yet) holds no airport; every other folder the listing could not
    // read or search lacks airports the list and the overview should have.
    report.unreadable.RemoveIf(
        [](const tmsysfile_listing_report::unreadable_folder& folder) { return folder.error == ENOENT; });
    const uint64_t not_read =
        LogUnlistedFolders(report, "detailed airport files are left out of the base list and the overview");
    if (folders_not_read) *folders_not_read = not_read;
    for (const tmsysfile_listing_report::separator_name& entry : report.separator_names) {
        if (!entry.is_folder)
            tmsyslog::Warning(kChannel,
                              "(detailed airport file '%s' is not read: its name holds '\\', which separates "
                              "folders here: left out)\n",
                              entry.folder.ConcatFilename(entry.name));
    }
    tmlist<wad_file> files;
    files.Resize(paths.Count());
    // The set is only read while the files load.
    tmsysthread_parallel_for::DoWorkAllThreads(paths.Count(), [&](uint64_t i) {
        wad_file& file = files[i];
        LoadWadFile(paths[i], file, told.contains(FileAirport(paths[i])));
        file.wanted = file.loaded && !file.icao.empty() && !listed.contains(file.icao);
        file.converted =
            file.loaded && !file.wanted && !file.icao.empty() && converted.contains(FileAirport(paths[i]));
        if (!file.wanted && !file.converted) file.record = tmworld_airport_detailed();
    });

    tmlist<tmairports_kml_placemark> placemarks;
    // The first file of each code met in this folder.
    std::unordered_map<std::string, uint64_t> first_of_code;
    for (uint64_t i = 0; i < files.Count(); ++i) {
        wad_file& file = files[i];
        if (!file.loaded) {
            tmsyslog::Error(kChannel,
                            "(detailed airport file '%s' does not load or has no position: left out)\n",
                            paths[i]);
            continue;
        }
        if (file.placed) {
            placemarks.Add(std::move(file.placemark));
        } else {
            tmsyslog::Warning(kChannel,
                              "(airport '%s' of detailed airport file '%s' has no position and no tower: "
                              "left out of the overview)\n",
                              file.placemark.icao, paths[i]);
        }
        if (file.icao.empty()) {
            tmsyslog::Error(
                kChannel, "(detailed airport file '%s' has no icao: not added to the base list)\n", paths[i]);
            continue;
        }
        const auto [first, fresh] = first_of_code.try_emplace(file.icao, i);
        if (!fresh) {
            tmsyslog::Warning(kChannel,
                              "detailed airport files '%s' and '%s' both hold airport '%s': the base list "
                              "lists it once\n",
                              paths[first->second], paths[i], std::string_view(file.icao));
            continue;
        }
        // A converted file's code is listed (it is not wanted).
        if (const auto at = listed.find(file.icao); file.converted && at != listed.end()) {
            // The list keeps its first entry of an airport; where the airport just converted gives another,
            // the list and the overview tell two things of it, which the user is told.
            const tmworld_airport_base& entry = list.airports[at->second];
            const tmstring8 fields = DisagreeingFields(entry, file.record, paths[i]);
            if (!fields.IsEmpty()) {
                tmsyslog::Warning(kChannel,
                                  "(airport '%s' of '%s' disagrees with its base list entry in %s: kept as "
                                  "listed)\n",
                                  std::string_view(file.icao), paths[i], fields);
            }
        }
        if (!file.wanted) continue;
        tmworld_airport_base entry;
        if (!MakeBaseListEntry(file.record, paths[i], entry)) continue;
        list.airports.Add(entry);
        // An error line by the program's convention, though nothing failed: every airport a list gains is
        // named so (README, "airport not in database"), and a list that already holds it prints nothing.
        tmsyslog::Error(kChannel, "(airport not in database:  icao='%s'  tbf='%s' -> loading wad file)\n",
                        std::string_view(file.icao), paths[i]);
    }
    return placemarks;
}

namespace {

// The update itself (UpdateAirportBaseList without its memory).
tmairport_base_update_outcome DoUpdate(const tmfilename& input, const tmfilename& output,
                                       const tmfilename& database_folder, const tmfilename& kml_path,
                                       const tmlist<tmstring8>* converted_airports,
                                       const tmlist<tmstring8>* told_airports) {
    tmworld_airport_base_list list;
    tmairport_base_update_outcome outcome;
    outcome.list_read = true;
    const int64_t size = tmsysfile::GetFileSize(input);
    if (size < 0 && tmsysfile::LastError() != ENOENT) {
        // A list that exists but cannot be read is not replaced by one made without it.
        tmsyslog::Error(kChannel, "(airport base list '%s' cannot be read: %s: it is left as it is)\n", input,
                        tmsysfile::LastErrorText());
        outcome.list_read = false;
    } else if (size < 1) {
        tmsyslog::Info(kChannel, "(airport base list '%s' %s: starting an empty list)\n", input,
                       size == 0 ? "is empty" : "not found");
    } else if (!LoadAirportBaseList(list, input)) {
        tmsyslog::Error(kChannel, "(airport base list '%s' does not load: it is left as it is)\n", input);
        outcome.list_read = false;
    }
    const tmlist<tmairports_kml_placemark> placemarks = AddDetailedAirports(
        list, database_folder, &outcome.folders_not_read, converted_airports, told_airports);
    // The list, its twin and the overview replace the earlier ones together; the journal lies beside the
    // list (and beside the overview), in folders the run holds.
    const tmfilename list_folder = output.GetFolder();
    tmstring8 label = tmstring8::InitFromCString("the base list '");
    label.AppendString8(output.ToUtf8().View());
    label.AppendChar('\'');
    tmsysfile_write_group group(list_folder.IsEmpty() ? tmfilename::FromView(u"./") : list_folder,
                                label.View());
    const auto write = [&group](const tmfilename& path, const char* what,
                                const tmsysfile_write_group::writer& writer) {
        if (group.Write(path, writer)) return true;
        tmsyslog::Error(kChannel, "(%s '%s' cannot be written: %s)\n", what, path,
                        tmsysfile::LastErrorText());
        return false;
    };
    bool written = true;
    if (outcome.list_read) {
        const tmfilename text = output.ConcatLiteral(".txt");
        written = write(output, "airport base list",
                        [&](const tmfilename& path) { return SaveAirportBaseList(list, path, false); }) &&
                  write(text, "airport base list",
                        [&](const tmfilename& path) { return SaveAirportBaseList(list, path, true); });
    }
    written = written && write(kml_path, "airport overview", [&](const tmfilename& path) {
                  return tmsysfile::WriteTextUtf8(path, MakeAirportsKml(placemarks.Span()).View());
              });
    // Whether the bytes of the list, its twin and the overview stay as they are (the commit leaves those as
    // they are), for the run's last line; the staged side as the group took it when it was written.
    const auto changes = [&group](const tmfilename& path) {
        const tmsysfile_content* staged = group.StagedContent(path);
        tmdigest now;
        uint64_t size = 0;
        return !(staged && TmDigestFile(path, now, &size) &&
                 static_cast<uint64_t>(staged->stat.size) == size && staged->digest == now);
    };
    if (written) {
        outcome.list_changed =
            outcome.list_read && (changes(output) || changes(output.ConcatLiteral(".txt")));
        outcome.kml_changed = changes(kml_path);
    }
    if (written && !group.Commit()) {
        tmsyslog::Error(
            kChannel, "(the base list, its text and the overview cannot be moved into place: %s%s)\n",
            tmsysfile::LastErrorText(),
            group.NotPutBack().IsEmpty() ? tmstring16::InitFromCString("; they are as they were") : [&] {
                tmstring16 text = tmstring16::InitFromCString("; not every file can be put back: ");
                text.AppendString16(NotPutBackText(group.NotPutBack(), "this run's").View());
                text.AppendString8("; the next run puts them back");
                return text;
            }());
        written = false;
    }
    outcome.list_written = outcome.list_read && written;
    outcome.kml_written = written;
    outcome.kml_airports = placemarks.Count();
    return outcome;
}

// Removes the step's record (a step that did not finish keeps none), as far as it can.
void ForgetRecord(const tmfilename& path) {
    tmsysfile_folder folder;
    const tmfilename parent = path.GetFolder();
    if (folder.Open(parent.IsEmpty() ? tmfilename::FromView(u"./") : parent))
        folder.Remove(path.GetFileName());
}

// The roots of the step's record: the list's input from its own folder, everything else (the database
// folder, the outputs) from the working folder.
tmairport_pd_record_roots BaseListRoots(const tmfilename& input) {
    return {input.GetFolder(), {}, tmfilename::FromView(u"./"), {}};
}

// The step's paths as its record keeps them: relative to the working folder, so that the same step run
// from another folder (whose overview and database folder are others) is another step; and the airports
// whose problems the run told (the step keeps quiet of them), as the digest of their names in ASCII upper
// case, sorted.
tmlist<tmstring8> BaseListSettings(const tmfilename& input, const tmfilename& output,
                                   const tmfilename& database_folder, const tmfilename& kml_path,
                                   const tmlist<tmstring8>* told_airports) {
    const tmfilename working = tmfilename::FromView(u"./");
    tmlist<tmstring8> lines;
    const std::pair<const char*, const tmfilename*> paths[] = {{"input=", &input},
                                                               {"output=", &output},
                                                               {"database_folder=", &database_folder},
                                                               {"kml=", &kml_path}};
    for (const auto& [key, path] : paths) {
        tmstring8& line = lines.Add(tmstring8::InitFromCString(key));
        line.AppendString8(tmsysfile::RelativePath(working, *path).ToUtf8().View());
    }
    std::vector<std::string> told;
    if (told_airports) {
        for (const tmstring8& name : *told_airports) told.push_back(UpperAscii(name.View()));
    }
    std::sort(told.begin(), told.end());
    tmdigest_stream stream;
    for (const std::string& name : told)
        stream.Update({reinterpret_cast<const uint8_t*>(name.data()), name.size() + 1});  // with its zero
    tmstring8& line = lines.Add(tmstring8::InitFromCString("told="));
    line.AppendString8(stream.Final().ToText().View());
    return lines;
}

// The outcome of a step its record says is done, its lines repeated; none when the record does not hold.
std::optional<tmairport_base_update_outcome> RememberedOutcome(const tmairport_base_update_memory& memory,
                                                               const tmairport_pd_record_identity& identity,
                                                               const tmairport_pd_record_roots& roots) {
    tmairport_base_list_record record;
    tmstring8 damage;
    switch (LoadBaseListRecord(memory.record_path, record, &damage)) {
        case tmairport_pd_record_load::kNone:
            return std::nullopt;
        case tmairport_pd_record_load::kDamaged:
            tmsyslog::Info(kChannel, "(the base list step is done again: its base list record '%s' %s)\n",
                           memory.record_path, damage);
            return std::nullopt;
        case tmairport_pd_record_load::kLoaded:
            break;
    }
    const tmstring8 why = RecordMismatch(record.program, record.settings, record.inputs, record.outputs,
                                         identity, roots, *memory.check);
    if (!why.IsEmpty()) {
        tmsyslog::Info(kChannel, "(the base list step is done again: %s)\n", why);
        return std::nullopt;
    }
    for (const tmstring8& line : record.problems) {
        tmsyslog_level level;
        const tmstring8 rest = tmstring8::FromView(tmsyslog_capture::MessageOf(line.View(), level));
        if (level == tmsyslog_level::kWarning) {
            tmsyslog::Warning(kChannel, "(earlier base list step) %s\n", rest);
        } else {
            tmsyslog::Error(kChannel, "(earlier base list step) %s\n", rest);
        }
    }
    tmairport_base_update_outcome outcome;
    outcome.list_read = true;
    outcome.list_written = true;
    outcome.kml_written = true;
    outcome.kml_airports = record.kml_airports;
    return outcome;
}

}  // namespace

tmairport_base_update_outcome UpdateAirportBaseList(const tmfilename& input, const tmfilename& output,
                                                    const tmfilename& database_folder,
                                                    const tmfilename& kml_path,
                                                    const tmlist<tmstring8>* converted_airports,
                                                    const tmlist<tmstring8>* told_airports,
                                                    const tmairport_base_update_memory* memory) {
    if (!memory || !memory->check)
        return DoUpdate(input, output, database_folder, kml_path, converted_airports, told_airports);
    const tmairport_pd_record_roots roots = BaseListRoots(input);
    // Read back, the outputs' paths are found from the working folder as they are spelt ("airports_all.kml").
    tmairport_pd_record_roots found_from = roots;
    found_from.airport_folder = {};
    const tmairport_pd_record_identity identity{
        memory->program, BaseListSettings(input, output, database_folder, kml_path, told_airports)};
    // An airport converted in this run may disagree with its entry, which the step tells: it is done again.
    if (!converted_airports || converted_airports->IsEmpty()) {
        if (std::optional<tmairport_base_update_outcome> remembered =
                RememberedOutcome(*memory, identity, found_from))
            return *remembered;
    }
    tmairport_base_list_record record;
    tmairport_base_update_outcome outcome;
    tmlist<tmsysfile_read> read;
    {
        const tmsysfile_read_log reads;
        tmsyslog_capture capture;
        outcome = DoUpdate(input, output, database_folder, kml_path, converted_airports, told_airports);
        record.problems = capture.Take();
        read = reads.Take();
    }
    if (!outcome.Succeeded()) {
        // A step that did not finish keeps no record: the next run does it again.
        ForgetRecord(memory->record_path);
        return outcome;
    }
    // What the step read of its own outputs (whether they were there before it wrote them) is no input of
    // it; its list's input is, also where the list is updated in place.
    const tmfilename outputs[] = {output, output.ConcatLiteral(".txt"), kml_path};
    const tmfilename input_lexical = tmsysfile::LexicalPath(input);
    read.RemoveIf([&](const tmsysfile_read& each) {
        const tmfilename lexical = tmsysfile::LexicalPath(each.path);
        return !(lexical == input_lexical) &&
               std::any_of(std::begin(outputs), std::end(outputs),
                           [&](const tmfilename& o) { return tmsysfile::LexicalPath(o) == lexical; });
    });
    tmsysfile_stat_cache& cache = memory->check->Cache();
    for (const tmsysfile_read& each : read) {
        if (each.what == tmsysfile_read::kind::kFile && each.digest_known)
            cache.Note(each.path, {each.stat, each.digest, each.read_ns});
    }
    record.program = identity.program;
    record.settings = identity.settings;
    record.inputs = RecordReads(read.Span(), roots);
    for (const tmfilename& path : outputs) {
        tmdigest digest;
        int64_t size = 0;
        if (!cache.ContentOf(path, digest, size)) {
            ForgetRecord(memory->record_path);
            return outcome;
        }
        record.outputs.Add({RecordOutputPath(path, roots), static_cast<uint64_t>(size), digest.ToText()});
    }
    record.kml_airports = outcome.kml_airports;
    // A record that cannot be written costs the next run the step, nothing else (its line says so).
    SaveBaseListRecord(record, memory->record_path);
    return outcome;
}
