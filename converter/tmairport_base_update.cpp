#include "converter/tmairport_base_update.h"

#include <algorithm>
#include <atomic>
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
#include "reflection/tm2file.h"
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
#include "worlddb/tmworld_file_forms.h"

namespace {

constexpr tmhashname kAirportBaseUpdateChannel = "zuz_oz";
constexpr int32_t kSearchDepth = 4;

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// The names, ASCII upper case, for lookups that ignore case.
std::unordered_set<std::string> UpperSet(const tmlist<tmstring8>* names) {
    std::unordered_set<std::string> set;
    if (names) {
        for (const tmstring8& name : *names) set.insert(UpperAscii(name.View()));
    }
    return set;
}

// Logs a line a capture kept (tmsyslog_capture::LineOf) at its own level, behind mark ("" or a note of
// where it comes from).
void LogKeptLine(const tmstring8& line, std::string_view mark) {
    tmsyslog_level level;
    const std::string_view message = tmsyslog_capture::MessageOf(line.View(), level);
    if (level == tmsyslog_level::kWarning) {
        tmsyslog::Warning(kAirportBaseUpdateChannel, "%s%s\n", mark, message);
    } else {
        tmsyslog::Error(kAirportBaseUpdateChannel, "%s%s\n", mark, message);
    }
}

void LogKeptLines(const tmlist<tmstring8>& lines) {
    for (const tmstring8& line : lines) LogKeptLine(line, {});
}

// Longitude (in (-180, 180]) and latitude of an earth-centred point, degrees; false when the point or the
// result is not finite (EcefToLonLat gives a finite pair for a NaN point).
bool DegreesOf(const vector3_float64& ecef, double& longitude, double& latitude) {
    const vector2_float64 lon_lat = EcefToLonLat(ecef);
    longitude = lon_lat.x * kTmDegreesPerRadian;
    if (longitude > 180) longitude -= 360;
    latitude = lon_lat.y * kTmDegreesPerRadian;
    return IsFinite(ecef) && std::isfinite(longitude) && std::isfinite(latitude);
}

// Loads the file and takes what the list and the overview need of it, its lines kept rather than logged
// (the step logs them where they belong). The overview's point: its reference position; for an airport
// that has none (no runway or helipad gave it one, so it holds the web-mercator origin) the tower it was
// stored with, which is where its conversion put it; else none. The tower is read before the record is
// completed, which moves a tower so far from the origin onto the origin. The entry is made of every file
// that loaded with an icao: whether the list wants it depends on the list, not on the file.
tmairport_base_list_file LoadFileFacts(const tmfilename& path) {
    tmairport_base_list_file file;
    tmworld_airport_detailed record;
    {
        tmsyslog_capture held(tmsyslog_capture::kHeld);
        const bool loaded = LoadAirportDetailedStored(path, record);
        file.load_lines = held.Take();
        if (!loaded) return file;
    }
    const vector2_float64 stored_tower = record.tower_position;
    {
        tmsyslog_capture held(tmsyslog_capture::kHeld);
        FinishAirportDetailed(record);
        file.finish_lines = held.Take();
    }
    const vector2_float64 origin = {0, 0};
    double longitude = 0;
    double latitude = 0;
    if (!(record.position == origin)) {
        file.loaded = DegreesOf(record.GetReferencePointEcef(), longitude, latitude);
        file.placed = file.loaded;
    } else if (!(stored_tower == origin)) {
        file.loaded = DegreesOf(WebMercatorToEcef(stored_tower, record.elevation), longitude, latitude);
        file.placed = file.loaded;
    } else {
        file.loaded = true;
    }
    if (file.placed) {
        file.longitude = longitude;
        file.latitude = latitude;
    }
    file.icao = tmstring8::FromView(record.icao.View());
    file.position = record.position;
    if (file.loaded && !file.icao.IsEmpty()) {
        tmsyslog_capture held(tmsyslog_capture::kHeld);
        file.has_entry = MakeBaseListEntry(record, path, file.entry);
        file.entry_lines = held.Take();
    }
    return file;
}

// The fields in which the list's entry and the one the converted airport's file gives disagree, in words
// ("runways, elevation"); empty when they agree (or the file gives no entry).
tmstring8 DisagreeingFields(const tmworld_airport_base& listed, const tmairport_base_list_file& file) {
    if (!file.has_entry) return {};
    const tmworld_airport_base& converted = file.entry;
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
    add(listed.uid != 0 && (!near(listed_position.x, file.position.x, kPackedStep) ||
                            !near(listed_position.y, file.position.y, kPackedStep)),
        "position");
    return fields;
}

// The airport names of the converted ones (ASCII upper case), for a file's name.
std::string FileAirport(const tmfilename& path) {
    return UpperAscii(path.GetFileStem().ToUtf8().View());
}

// A path as the step's memory keeps it: relative to the working folder, UTF-8.
tmstring8 StoredPath(const tmfilename& path) {
    return tmsysfile::RelativePath(tmfilename::FromView(u"./"), path).ToUtf8();
}

// What the step remembers of the database folder's files from an earlier step (tmairport_base_list_files,
// proved file by file), and how it judges them.
struct known_files {
    std::unordered_map<std::string_view, const tmairport_base_list_file*> by_path;
    tmsysfile_read_check* check = nullptr;
};

// True when the file at path holds what fact was taken from: its size and digest, by the check.
bool HoldsFactsOf(const tmairport_base_list_file& fact, const tmfilename& path, tmsysfile_read_check& check) {
    tmsysfile_read read;
    read.what = tmsysfile_read::kind::kFile;
    read.path = path;
    read.size = fact.size;
    return fact.size >= 0 && tmdigest::FromText(fact.digest.View(), read.digest) &&
           check.Change(read) == tmsysfile_read_change::kNone;
}

// Sets fact's size and digest from what loading it read, when that was the file at path alone, read whole
// (the only thing a later step can prove the facts by); false otherwise: such facts are not kept.
bool TakeContent(const tmlist<tmsysfile_read>& reads, const tmfilename& path,
                 tmairport_base_list_file& fact) {
    const tmfilename lexical = tmsysfile::LexicalPath(path);
    bool whole = false;
    for (const tmsysfile_read& read : reads) {
        if (!(tmsysfile::LexicalPath(read.path) == lexical)) return false;
        if (read.what != tmsysfile_read::kind::kFile) continue;
        if (!read.digest_known || read.size < 0) return false;
        fact.size = read.size;
        fact.digest = read.digest.ToText();
        whole = true;
    }
    return whole;
}

// The database folder as one step finds it: the files its listing gave, in order, with what each holds for
// the step, and what the listing could not take in.
struct database_scan {
    tmsysfile_listing_report report;
    tmlist<tmfilename> paths;
    tmlist<tmairport_base_list_file> files;  // one per path
    std::vector<uint8_t> keepable;           // per path: files[i] may be kept for a later step
    uint64_t loaded_now = 0;                 // files loaded in this step (the others were known)
};

// Lists the database folder and takes each file's facts: from known where its file still holds what they
// were taken from, else by loading it (on all hardware threads; the outcome does not depend on their
// number). Logs nothing: TellScan does.
database_scan ScanDatabaseFolder(const tmfilename& database_folder, const known_files* known) {
    database_scan scan;
    scan.paths = tmsysfile::ListFilesRecursive(database_folder, u"*.wad", kSearchDepth, &scan.report);
    // A database folder that is not there (yet) holds no airport; every other folder the listing could not
    // read or search lacks airports the list and the overview should have.
    scan.report.unreadable.RemoveIf(
        [](const tmsysfile_listing_report::unreadable_folder& folder) { return folder.error == ENOENT; });
    scan.files.Resize(scan.paths.Count());
    scan.keepable.assign(scan.paths.Count(), 0);
    std::atomic<uint64_t> loaded{0};
    tmsysthread_parallel_for::DoWorkAllThreads(scan.paths.Count(), [&](uint64_t i) {
        // As listed: the same text names the same file while the run's working folder stays.
        const tmstring8 stored = scan.paths[i].ToUtf8();
        if (known) {
            const auto at = known->by_path.find(stored.View());
            if (at != known->by_path.end() && HoldsFactsOf(*at->second, scan.paths[i], *known->check)) {
                scan.files[i] = *at->second;
                scan.keepable[i] = 1;
                return;
            }
        }
        tmsysfile_read_log reads;
        scan.files[i] = LoadFileFacts(scan.paths[i]);
        scan.files[i].path = stored;
        scan.keepable[i] = TakeContent(reads.Take(), scan.paths[i], scan.files[i]) ? 1 : 0;
        loaded.fetch_add(1, std::memory_order_relaxed);
    });
    scan.loaded_now = loaded.load();
    return scan;
}

// Logs what the listing could not take in and each file's loading and completion lines, in file order,
// but the completion's of a told airport, whose conversion told them by the airport's name. Returns the
// folders not read.
uint64_t TellScan(const database_scan& scan, const std::unordered_set<std::string>& told) {
    const uint64_t not_read = LogUnlistedFolders(
        scan.report, "detailed airport files are left out of the base list and the overview");
    for (const tmsysfile_listing_report::separator_name& entry : scan.report.separator_names) {
        if (!entry.is_folder)
            tmsyslog::Warning(kAirportBaseUpdateChannel,
                              "(detailed airport file '%s' is not read: its name holds '\\', which separates "
                              "folders here: left out)\n",
                              entry.folder.ConcatFilename(entry.name));
    }
    for (uint64_t i = 0; i < scan.files.Count(); ++i) {
        LogKeptLines(scan.files[i].load_lines);
        if (!told.contains(FileAirport(scan.paths[i]))) LogKeptLines(scan.files[i].finish_lines);
    }
    return not_read;
}

// Extends the list by the scan's airports it lacks (the first file of each icao, in file order, each with
// its line) and tells what it finds of each file; returns the overview's placemarks.
tmlist<tmairports_kml_placemark> MergeScan(const database_scan& scan, tmworld_airport_base_list& list,
                                           const std::unordered_set<std::string>& converted) {
    // The index of the list's first entry of each code (ASCII upper case), as the list was before.
    std::unordered_map<std::string, uint64_t> listed;
    listed.reserve(list.airports.Count() * 2);
    for (uint64_t i = 0; i < list.airports.Count(); ++i)
        listed.try_emplace(UpperAscii(list.airports[i].icao.View()), i);
    tmlist<tmairports_kml_placemark> placemarks;
    // The first file of each code met in this folder.
    std::unordered_map<std::string, uint64_t> first_of_code;
    for (uint64_t i = 0; i < scan.files.Count(); ++i) {
        const tmairport_base_list_file& file = scan.files[i];
        const tmfilename& path = scan.paths[i];
        if (!file.loaded) {
            tmsyslog::Error(kAirportBaseUpdateChannel,
                            "(detailed airport file '%s' does not load or has no position: left out)\n",
                            path);
            continue;
        }
        if (file.placed) {
            placemarks.Add({file.icao, file.longitude, file.latitude});
        } else {
            tmsyslog::Warning(kAirportBaseUpdateChannel,
                              "(airport '%s' of detailed airport file '%s' has no position and no tower: "
                              "left out of the overview)\n",
                              file.icao, path);
        }
        const std::string icao = UpperAscii(file.icao.View());
        if (icao.empty()) {
            tmsyslog::Error(kAirportBaseUpdateChannel,
                            "(detailed airport file '%s' has no icao: not added to the base list)\n", path);
            continue;
        }
        const auto [first, fresh] = first_of_code.try_emplace(icao, i);
        if (!fresh) {
            tmsyslog::Warning(kAirportBaseUpdateChannel,
                              "detailed airport files '%s' and '%s' both hold airport '%s': the base list "
                              "lists it once\n",
                              scan.paths[first->second], path, std::string_view(icao));
            continue;
        }
        const auto at = listed.find(icao);
        if (at != listed.end()) {
            // The list keeps its first entry of an airport; where the airport just converted gives another,
            // the list and the overview tell two things of it, which the user is told.
            if (!converted.contains(FileAirport(path))) continue;
            const tmstring8 fields = DisagreeingFields(list.airports[at->second], file);
            if (!fields.IsEmpty()) {
                tmsyslog::Warning(kAirportBaseUpdateChannel,
                                  "(airport '%s' of '%s' disagrees with its base list entry in %s: kept as "
                                  "listed)\n",
                                  std::string_view(icao), path, fields);
            }
            continue;
        }
        LogKeptLines(file.entry_lines);
        if (!file.has_entry) continue;
        list.airports.Add(file.entry);
        // An error line by the program's convention, though nothing failed: every airport a list gains is
        // named so (README, "airport not in database"), and a list that already holds it prints nothing.
        tmsyslog::Error(kAirportBaseUpdateChannel,
                        "(airport not in database:  icao='%s'  tbf='%s' -> loading wad file)\n",
                        std::string_view(icao), path);
    }
    return placemarks;
}

}  // namespace

tmlist<tmairports_kml_placemark> AddDetailedAirports(tmworld_airport_base_list& list,
                                                     const tmfilename& database_folder,
                                                     uint64_t* folders_not_read,
                                                     const tmlist<tmstring8>* converted_airports,
                                                     const tmlist<tmstring8>* told_airports) {
    const database_scan scan = ScanDatabaseFolder(database_folder, nullptr);
    const uint64_t not_read = TellScan(scan, UpperSet(told_airports));
    if (folders_not_read) *folders_not_read = not_read;
    return MergeScan(scan, list, UpperSet(converted_airports));
}

namespace {

// The digest of the list's binary form: the same list gives the same digest, and so the same files; false
// where the list holds a value that form cannot take (saving it then fails as well).
bool ListDigest(const tmworld_airport_base_list& list, tmdigest& digest) {
    tmbytes bytes;
    tmunwritable unwritable;
    tm2file::WriteBinary(bytes, TmConstObjectRef(list), &unwritable);
    if (unwritable.member) return false;
    digest = TmDigestOf(bytes.Span());
    return true;
}

// One step's work and what it leaves for its memory.
struct update_state {
    tmairport_base_update_outcome outcome;
    database_scan scan;
    tmworld_airport_base_list list;     // as saved (or as it would have been)
    std::optional<tmdigest> made_from;  // ListDigest of list, when it has one
    bool list_kept = false;             // the list and its twin were left as written from the same list
};

// Whether the list at output and its twin hold what an earlier step wrote there from the list whose digest
// is made_from (known's lists, by the check's stat cache).
bool WrittenFrom(const tmairport_base_list_files* memory, const tmfilename& output, const tmdigest& made_from,
                 tmsysfile_read_check& check) {
    if (!memory) return false;
    const tmstring8 path = StoredPath(output);
    const tmstring8 made = made_from.ToText();
    const auto holds = [&check](const tmfilename& file, uint64_t size, const tmstring8& text) {
        tmdigest recorded;
        tmdigest now;
        int64_t now_size = 0;
        return tmdigest::FromText(text.View(), recorded) && check.Cache().ContentOf(file, now, now_size) &&
               static_cast<uint64_t>(now_size) == size && now == recorded;
    };
    for (const tmairport_base_list_written& written : memory->lists) {
        if (!written.path.Equals(path.View()) || !written.made_from.Equals(made.View())) continue;
        return holds(output, written.size, written.digest) &&
               holds(output.ConcatLiteral(".txt"), written.text_size, written.text_digest);
    }
    return false;
}

// The update itself. known (with memory and check): what an earlier step took from the database folder's
// files, and the lists it wrote; a list that would be written again from the same list is left as it is.
void DoUpdate(const tmfilename& input, const tmfilename& output, const tmfilename& database_folder,
              const tmfilename& kml_path, const std::unordered_set<std::string>& converted,
              const std::unordered_set<std::string>& told, const known_files* known,
              const tmairport_base_list_files* memory, update_state& state) {
    tmworld_airport_base_list& list = state.list;
    tmairport_base_update_outcome& outcome = state.outcome;
    outcome.list_read = true;
    const int64_t size = tmsysfile::GetFileSize(input);
    if (size < 0 && tmsysfile::LastError() != ENOENT) {
        // A list that exists but cannot be read is not replaced by one made without it.
        tmsyslog::Error(kAirportBaseUpdateChannel,
                        "(airport base list '%s' cannot be read: %s: it is left as it is)\n", input,
                        tmsysfile::LastErrorText());
        outcome.list_read = false;
    } else if (size < 1) {
        tmsyslog::Info(kAirportBaseUpdateChannel, "(airport base list '%s' %s: starting an empty list)\n",
                       input, size == 0 ? "is empty" : "not found");
    } else if (!LoadAirportBaseList(list, input)) {
        tmsyslog::Error(kAirportBaseUpdateChannel,
                        "(airport base list '%s' does not load: it is left as it is)\n", input);
        outcome.list_read = false;
    }
    state.scan = ScanDatabaseFolder(database_folder, known);
    outcome.folders_not_read = TellScan(state.scan, told);
    const tmlist<tmairports_kml_placemark> placemarks = MergeScan(state.scan, list, converted);
    if (outcome.list_read) {
        tmdigest digest;
        if (ListDigest(list, digest)) state.made_from = digest;
        // Saving the list again from the same list would write the bytes it holds (the compression is most
        // of the step's time over a large list): it is left as it is.
        state.list_kept =
            known && state.made_from && WrittenFrom(memory, output, *state.made_from, *known->check);
    }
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
        tmsyslog::Error(kAirportBaseUpdateChannel, "(%s '%s' cannot be written: %s)\n", what, path,
                        tmsysfile::LastErrorText());
        return false;
    };
    bool written = true;
    if (outcome.list_read && !state.list_kept) {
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
        outcome.list_changed = outcome.list_read && !state.list_kept &&
                               (changes(output) || changes(output.ConcatLiteral(".txt")));
        outcome.kml_changed = changes(kml_path);
    }
    // What the commit puts in place, for the stat cache: a file the step looked at before (its record's
    // check) holds these bytes from now on.
    const int64_t digested_ns = tmsysfile::NowNs();
    std::vector<std::pair<tmfilename, tmdigest>> staged;
    for (const tmfilename& path : {output, output.ConcatLiteral(".txt"), kml_path}) {
        if (const tmsysfile_content* content = group.StagedContent(path))
            staged.emplace_back(path, content->digest);
    }
    if (written && !group.Commit()) {
        tmsyslog::Error(
            kAirportBaseUpdateChannel,
            "(the base list, its text and the overview cannot be moved into place: %s%s)\n",
            tmsysfile::LastErrorText(),
            group.NotPutBack().IsEmpty() ? tmstring16::InitFromCString("; they are as they were") : [&] {
                tmstring16 text = tmstring16::InitFromCString("; not every file can be put back: ");
                text.AppendString16(NotPutBackText(group.NotPutBack(), "this run's").View());
                text.AppendString8("; the next run puts them back");
                return text;
            }());
        written = false;
    } else if (written && known) {
        // Only a file the commit moved into place is this run's write, whose times tell the file system's
        // clock; one it left as it was keeps what the commit read of it.
        tmsysfile_stat_cache& cache = known->check->Cache();
        const tmlist<tmsysfile_write_group::unchanged_file>& unchanged = group.Unchanged();
        for (const std::pair<tmfilename, tmdigest>& target : staged) {
            const auto* left = std::find_if(
                unchanged.begin(), unchanged.end(),
                [&](const tmsysfile_write_group::unchanged_file& u) { return u.target == target.first; });
            if (left != unchanged.end()) {
                cache.Note(target.first, left->content);
            } else {
                cache.NoteWritten(target.first, target.second, digested_ns);
            }
        }
    }
    outcome.list_written = outcome.list_read && written;
    outcome.kml_written = written;
    outcome.kml_airports = placemarks.Count();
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
            tmsyslog::Info(kAirportBaseUpdateChannel,
                           "(the base list step is done again: its base list record '%s' %s)\n",
                           memory.record_path, damage);
            return std::nullopt;
        case tmairport_pd_record_load::kLoaded:
            break;
    }
    const tmstring8 why = RecordMismatch(record.program, record.settings, record.inputs, record.outputs,
                                         identity, roots, *memory.check);
    if (!why.IsEmpty()) {
        tmsyslog::Info(kAirportBaseUpdateChannel, "(the base list step is done again: %s)\n", why);
        return std::nullopt;
    }
    for (const tmstring8& line : record.problems) LogKeptLine(line, "(earlier base list step) ");
    tmairport_base_update_outcome outcome;
    outcome.list_read = true;
    outcome.list_written = true;
    outcome.kml_written = true;
    outcome.kml_airports = record.kml_airports;
    return outcome;
}

// What an earlier step of this program kept of the database folder's files, or nothing (a line says why
// where the file is there but no such record).
tmairport_base_list_files KeptFiles(const tmfilename& path, const tmstring8& program) {
    tmairport_base_list_files files;
    tmstring8 damage;
    switch (LoadBaseListFiles(path, files, &damage)) {
        case tmairport_pd_record_load::kNone:
            return {};
        case tmairport_pd_record_load::kDamaged:
            tmsyslog::Info(
                kAirportBaseUpdateChannel,
                "(the base list step loads every detailed airport file: its base list files record "
                "'%s' %s)\n",
                path, damage);
            return {};
        case tmairport_pd_record_load::kLoaded:
            break;
    }
    // Another program may take other facts from the same bytes.
    if (program.IsEmpty() || !files.program.Equals(program.View())) return {};
    return files;
}

// The lines the step tells over the list it wrote, with no airport converted: what the next step tells
// where the list is its own input. False when that step would not give the same list (it always does:
// the list it reads holds every airport this one added).
bool FixedPointLines(const update_state& state, const std::unordered_set<std::string>& told,
                     tmlist<tmstring8>& lines) {
    tmsyslog_capture held(tmsyslog_capture::kHeld);
    tmworld_airport_base_list again = state.list;
    TellScan(state.scan, told);
    MergeScan(state.scan, again, {});
    lines = held.Take();
    return again.airports.Count() == state.list.airports.Count();
}

// True when both paths name one file now (its device and inode).
bool SameFile(const tmfilename& a, const tmfilename& b) {
    tmsysfile_stat first;
    tmsysfile_stat second;
    return tmsysfile::StatOf(a, first) && tmsysfile::StatOf(b, second) && first.device == second.device &&
           first.inode == second.inode;
}

// The size and digest of the file at path now (by the stat cache), as a record keeps them.
bool ContentText(tmsysfile_stat_cache& cache, const tmfilename& path, uint64_t& size, tmstring8& digest) {
    tmdigest now;
    int64_t now_size = 0;
    if (!cache.ContentOf(path, now, now_size)) return false;
    size = static_cast<uint64_t>(now_size);
    digest = now.ToText();
    return true;
}

bool SameWritten(const tmairport_base_list_written& a, const tmairport_base_list_written& b) {
    return a.path.Equals(b.path.View()) && a.made_from.Equals(b.made_from.View()) && a.size == b.size &&
           a.digest.Equals(b.digest.View()) && a.text_size == b.text_size &&
           a.text_digest.Equals(b.text_digest.View());
}

// What this step keeps for the next: the facts of every file it could prove them by, in the folder's order,
// and the lists written: its own list's (when it was written or kept from made_from) first, then every
// earlier one at another path that still holds what was written there. Written only where it differs.
void KeepFiles(const tmairport_base_update_memory& memory, const tmairport_base_list_files& kept,
               update_state& state, const tmfilename& output) {
    tmairport_base_list_files next;
    next.program = memory.program;
    for (uint64_t i = 0; i < state.scan.files.Count(); ++i) {
        if (state.scan.keepable[i]) next.files.Add(std::move(state.scan.files[i]));
    }
    tmsysfile_stat_cache& cache = memory.check->Cache();
    const tmstring8 own_path = StoredPath(output);
    tmairport_base_list_written own;
    own.path = own_path;
    if (state.outcome.list_written && state.made_from && ContentText(cache, output, own.size, own.digest) &&
        ContentText(cache, output.ConcatLiteral(".txt"), own.text_size, own.text_digest)) {
        own.made_from = state.made_from->ToText();
        next.lists.Add(std::move(own));
    }
    for (const tmairport_base_list_written& earlier : kept.lists) {
        if (earlier.path.Equals(own_path.View())) continue;
        const tmfilename path = tmfilename::InitFromUtf8(earlier.path.View());
        tmairport_base_list_written now = earlier;
        if (ContentText(cache, path, now.size, now.digest) &&
            ContentText(cache, path.ConcatLiteral(".txt"), now.text_size, now.text_digest) &&
            SameWritten(now, earlier))
            next.lists.Add(earlier);
    }
    const bool same = state.scan.loaded_now == 0 && next.files.Count() == kept.files.Count() &&
                      next.lists.Count() == kept.lists.Count() &&
                      std::equal(next.lists.begin(), next.lists.end(), kept.lists.begin(), SameWritten);
    // One that cannot be written costs the next step the loading of every file, nothing else (its line
    // says so).
    if (!same) SaveBaseListFiles(next, memory.files_path);
}

}  // namespace

tmairport_base_update_outcome UpdateAirportBaseList(const tmfilename& input, const tmfilename& output,
                                                    const tmfilename& database_folder,
                                                    const tmfilename& kml_path,
                                                    const tmlist<tmstring8>* converted_airports,
                                                    const tmlist<tmstring8>* told_airports,
                                                    const tmairport_base_update_memory* memory) {
    const std::unordered_set<std::string> converted = UpperSet(converted_airports);
    const std::unordered_set<std::string> told = UpperSet(told_airports);
    update_state state;
    if (!memory || !memory->check) {
        DoUpdate(input, output, database_folder, kml_path, converted, told, nullptr, nullptr, state);
        return state.outcome;
    }
    const tmairport_pd_record_roots roots = BaseListRoots(input);
    // Read back, the outputs' paths are found from the working folder as they are spelt ("airports_all.kml").
    tmairport_pd_record_roots found_from = roots;
    found_from.airport_folder = {};
    const tmairport_pd_record_identity identity{
        memory->program, BaseListSettings(input, output, database_folder, kml_path, told_airports)};
    // An airport converted in this run may disagree with its entry, which the step tells: it is done again.
    if (converted.empty()) {
        if (std::optional<tmairport_base_update_outcome> remembered =
                RememberedOutcome(*memory, identity, found_from))
            return *remembered;
    }
    // The step is done again, but of the files an earlier step read it loads only those that changed.
    const tmairport_base_list_files kept = memory->files_path.IsEmpty()
                                               ? tmairport_base_list_files()
                                               : KeptFiles(memory->files_path, memory->program);
    known_files known;
    known.check = memory->check;
    for (const tmairport_base_list_file& file : kept.files)
        known.by_path.try_emplace(file.path.View(), &file);
    tmairport_base_list_record record;
    tmlist<tmsysfile_read> read;
    {
        const tmsysfile_read_log reads;
        tmsyslog_capture capture;
        DoUpdate(input, output, database_folder, kml_path, converted, told, &known, &kept, state);
        record.problems = capture.Take();
        read = reads.Take();
    }
    const tmairport_base_update_outcome outcome = state.outcome;
    if (!kept.files.IsEmpty()) {
        tmsyslog::Info(
            kAirportBaseUpdateChannel,
            "(base list step: %u of %u detailed airport files loaded, the others as '%s' keeps them)\n",
            state.scan.loaded_now, state.scan.paths.Count(), memory->files_path);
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
    // The files taken from the earlier step's facts were not read now; they are what the step was made from
    // all the same.
    for (uint64_t i = 0; i < state.scan.paths.Count(); ++i) {
        const tmairport_base_list_file& file = state.scan.files[i];
        tmsysfile_read each;
        each.path = state.scan.paths[i];
        each.size = file.size;
        if (state.scan.keepable[i] && tmdigest::FromText(file.digest.View(), each.digest))
            read.Add(std::move(each));
    }
    if (!outcome.Succeeded()) {
        // A step that did not finish keeps no record: the next run does it again. What it learnt of the
        // files holds all the same.
        ForgetRecord(memory->record_path);
        KeepFiles(*memory, kept, state, output);
        return outcome;
    }
    record.program = identity.program;
    record.settings = identity.settings;
    for (const tmfilename& path : outputs) {
        uint64_t size = 0;
        tmstring8 digest;
        if (!ContentText(cache, path, size, digest)) {
            ForgetRecord(memory->record_path);
            KeepFiles(*memory, kept, state, output);
            return outcome;
        }
        record.outputs.Add({RecordOutputPath(path, roots), size, digest});
    }
    // A list updated in place is the next step's input as this one wrote it, and that step, which finds
    // every airport this one added listed, gives the same list: the record says so (whichever way the step
    // looked at the file, by either of its spellings), with what that step tells (no "airport not in
    // database" lines), so that the next run is up to date.
    tmlist<tmstring8> fixed_point;
    tmsysfile_read as_written;
    as_written.path = input;
    as_written.size = static_cast<int64_t>(record.outputs[0].size);
    if (SameFile(input, output) && tmdigest::FromText(record.outputs[0].digest.View(), as_written.digest) &&
        FixedPointLines(state, told, fixed_point)) {
        read.RemoveIf(
            [&](const tmsysfile_read& each) { return tmsysfile::LexicalPath(each.path) == input_lexical; });
        read.Add(std::move(as_written));
        record.problems = std::move(fixed_point);
    }
    record.inputs = RecordReads(read.Span(), roots);
    SortRecordReads(record.inputs);
    record.kml_airports = outcome.kml_airports;
    // A record that cannot be written costs the next run the step, nothing else (its line says so).
    SaveBaseListRecord(record, memory->record_path);
    KeepFiles(*memory, kept, state, output);
    return outcome;
}
