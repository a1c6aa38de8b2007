/*
 * Keeps an airport's conversion record and decides whether it still holds. The record blocks below
 * describe the four stored types to the reflection layer, which tm2file uses to load and save
 * them. RecordRead and ReadOfRecord turn the file layer's reads into text fields and back through
 * the kind-name table, and RecordedSettings builds the ordered settings lines. LoadAirportRecord
 * drops any record that reads imperfectly. RecordMismatch then compares the program, the settings,
 * each input through the check object, and each output's size and digest, and stops at the first
 * difference.
 */
#include "converter/tm_airport_pd_record.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"
#include "storage/tmdigest.h"

// The members of a stored read that the record file holds, one TM_MEMBER per field of the struct.
TM_RECORD_BEGIN(tmairport_pd_record_read)
    TM_MEMBER(kind)
    TM_MEMBER(path)
    TM_MEMBER(name)
    TM_MEMBER(found)
    TM_MEMBER(size)
    TM_MEMBER(depth)
    TM_MEMBER(time)
    TM_MEMBER(digest)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_pd_record_output)
    TM_MEMBER(path)
    TM_MEMBER(size)
    TM_MEMBER(digest)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_pd_record_texture)
    TM_MEMBER(file)
    TM_MEMBER(reads)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_pd_record)
    TM_MEMBER(program)
    TM_MEMBER(settings)
    TM_MEMBER(inputs)
    TM_MEMBER(textures)
    TM_MEMBER(outputs)
    TM_MEMBER(problems)
    TM_MEMBER(located_problems)
    TM_MEMBER(icao)
    TM_MEMBER(drawing)
    TM_MEMBER(input_shapes)
    TM_MEMBER(input_points)
    TM_MEMBER(ground_mesh_faces)
    TM_MEMBER(custom_models)
    TM_MEMBER(geometries)
    TM_MEMBER(patches)
    TM_MEMBER(faces)
    TM_MEMBER(auto_height)
    TM_MEMBER(bundled)
    TM_MEMBER(bundle_files)
TM_RECORD_END()

namespace {

// Used only for the error line of SaveAirportRecord.
constexpr tmhashname kChannel = "application";
// Two seconds in write-time ticks (tmsysfile_read_check's margin for a time that could hide a change).
constexpr uint64_t kRacyTicks = 20'000'000;

// The stored names of the read kinds, in the order of tmsysfile_read::kind.
constexpr std::string_view kKindNames[] = {"file", "entry", "listing", "resolved"};

tmstring8 Utf8(const tmfilename& path) {
    return path.ToUtf8();
}

tmfilename Path(const tmstring8& utf8) {
    return tmfilename::InitFromUtf8(utf8.View());
}

// "key=value" with value as UTF-8.
void AddSetting(tmlist<tmstring8>& lines, std::string_view key, std::string_view value) {
    // Add returns the new line itself, so the key, '=' and value are built in place in the list.
    tmstring8& line = lines.Add(tmstring8::FromView(key));
    line.AppendChar('=');
    line.AppendString8(value);
}

void AddSetting(tmlist<tmstring8>& lines, std::string_view key, bool value) {
    // Booleans are stored as "1" or "0", as in "debug_write=1".
    AddSetting(lines, key, value ? std::string_view("1") : std::string_view("0"));
}

// With an empty what, Quoted("", "a/b.png", "has changed") gives "'a/b.png' has changed".
tmstring8 Quoted(std::string_view what, const tmstring8& path, std::string_view how) {
    tmstring8 text = tmstring8::FromView(what);
    text.AppendString8("'");
    text.AppendString8(path.View());
    text.AppendString8("' ");
    text.AppendString8(how);
    return text;
}

}  // namespace

// Nothing is inserted between folder and name, so airport_folder must end with its separator:
// "out/EDDF/" and "EDDF" give "out/EDDF/EDDF.conversion_record".
tmfilename AirportRecordPath(const tmfilename& airport_folder, const tmstring8& name) {
    tmfilename path = airport_folder;
    path.AppendString16(tmstring16::InitFromUtf8(name.View()));
    path.AppendString8(".conversion_record");
    return path;
}

// The order of these lines matters, because RecordMismatch compares the lists line by line.
tmlist<tmstring8> RecordedSettings(const tmairport_pd_export_settings& settings, const tmfilename& tap_path) {
    tmlist<tmstring8> lines;
    AddSetting(lines, "placement_file", Utf8(tap_path).View());
    AddSetting(lines, "platform", AirportPdPlatformName(settings.platform));
    AddSetting(lines, "output_folder", Utf8(settings.output_folder).View());
    AddSetting(lines, "bundles", Utf8(settings.bundles).View());
    AddSetting(lines, "bundles_flat", Utf8(settings.bundles_flat).View());
    AddSetting(lines, "airports_db", Utf8(settings.airports_db).View());
    AddSetting(lines, "airports_db_flat", Utf8(settings.airports_db_flat).View());
    AddSetting(lines, "resource_folder", Utf8(settings.resource_folder).View());
    AddSetting(lines, "from_scene_folder", settings.convert.from_scene_folder);
    AddSetting(lines, "smooth_lines_and_areas", settings.convert.smooth_lines_and_areas);
    // The angle exactly, as its bits: a text of the number could round two settings into one.
    char angle[32];
    // "%a" prints the double in hexadecimal floating point, for example 20.0 as "0x1.4p+4", so it
    // can be read back without loss.
    std::snprintf(angle, sizeof angle, "%a", settings.convert.triangulate_min_angle);
    AddSetting(lines, "triangulate_min_angle", std::string_view(angle));
    AddSetting(lines, "fuse_close_ground_mesh_points", settings.convert.fuse_close_ground_mesh_points);
    AddSetting(lines, "debug_write", settings.debug_write);
    AddSetting(lines, "debug_write_tgi", settings.debug_write_tgi);
    AddSetting(lines, "debug_verbose", settings.debug_verbose);
    return lines;
}

tmairport_pd_record_read RecordRead(const tmsysfile_read& read) {
    tmairport_pd_record_read stored;
    // This indexes by the enum's value, so the table must list the kinds in the same order as
    // tmsysfile_read::kind.
    stored.kind = tmstring8::FromView(kKindNames[static_cast<size_t>(read.what)]);
    stored.path = Utf8(read.path);
    stored.name = Utf8(read.name);
    stored.found = Utf8(read.found);
    stored.size = read.size;
    stored.depth = read.depth;
    stored.time = read.time;
    // Only listings, and files whose content digest is known, get a digest; entries and resolved
    // names are stored with an empty one.
    const bool digested = read.what == tmsysfile_read::kind::kListing ||
                          (read.what == tmsysfile_read::kind::kFile && read.digest_known);
    if (digested) stored.digest = read.digest.ToText();
    return stored;
}

bool ReadOfRecord(const tmairport_pd_record_read& stored, tmsysfile_read& read) {
    // An unknown kind text makes the read unusable, and the callers then count the record as
    // changed.
    const auto* kind = std::find(std::begin(kKindNames), std::end(kKindNames), stored.kind.View());
    if (kind == std::end(kKindNames)) return false;
    // Reset first, so that no field of a previous read survives.
    read = {};
    read.what = static_cast<tmsysfile_read::kind>(kind - std::begin(kKindNames));
    read.path = Path(stored.path);
    read.name = Path(stored.name);
    read.found = Path(stored.found);
    read.size = stored.size;
    read.depth = stored.depth;
    read.time = stored.time;
    // Entries and resolved names have no digest to compare, so for them the digest counts as
    // known.
    read.digest_known = true;
    if (read.what == tmsysfile_read::kind::kFile || read.what == tmsysfile_read::kind::kListing) {
        // A file stored without a digest changed while it was read: it never counts as unchanged.
        read.digest_known = tmdigest::FromText(stored.digest.View(), read.digest);
        // A listing without a parsable digest cannot be checked at all, so it is rejected. A file
        // without one keeps digest_known false, and the check decides.
        if (!read.digest_known && read.what == tmsysfile_read::kind::kListing) return false;
    }
    return true;
}

bool LoadAirportRecord(const tmfilename& path, tmairport_pd_record& record) {
    record = {};
    // A size of zero or below counts as no record, and the reader is never run.
    if (tmsysfile::GetFileSize(path) <= 0) return false;
    // Quietly: a record is the program's own note; one it cannot read is simply no record, never a problem
    // of the airport. Whatever the reader would say about it makes it no record.
    const tmsyslog::quiet_scope quiet;
    tm2file file;
    const bool read = file.LoadFile(path, TmObjectRef(record));
    // Any line the reader tried to log, even a warning, makes the record count as not loaded.
    const bool said_nothing = quiet.Dropped() == 0;
    // A file holding another root type is refused even when it loads without a line.
    const bool loaded = read && said_nothing && file.root_type_id == tmairport_pd_record::GetTypeDesc()->id;
    // Cleared so that a partly loaded record never reaches the caller.
    if (!loaded) record = {};
    return loaded;
}

bool SaveAirportRecord(const tmairport_pd_record& record, const tmfilename& path) {
    tm2file file;
    if (file.SaveFile(path, {tmairport_pd_record::GetTypeDesc(), const_cast<tmairport_pd_record*>(&record)},
                      0, 0))
        return true;
    // The line names the file and the system's last error text.
    tmsyslog::Error(kChannel, "(conversion record '%s' cannot be written: %s)\n", path,
                    tmsysfile::LastErrorText());
    return false;
}

bool RecordReadsUnchanged(const tmlist<tmairport_pd_record_read>& reads, tmsysfile_read_check& check,
                          uint64_t record_time) {
    // A record time that is not above two seconds' worth of ticks gives 0, so no file time is
    // trusted. For example, a record time of 15,000,000 gives 0.
    const uint64_t trusted_before = record_time > kRacyTicks ? record_time : 0;
    for (const tmairport_pd_record_read& stored : reads) {
        tmsysfile_read read;
        // The first read that cannot be restored or that reads differently ends the loop with
        // false.
        if (!ReadOfRecord(stored, read) || !check.Unchanged(read, trusted_before)) return false;
    }
    return true;
}

tmstring8 RecordMismatch(const tmairport_pd_record& record, const tmairport_pd_record_identity& identity,
                         tmsysfile_read_check& check, uint64_t record_time) {
    // An empty program build never matches, even when the record's own build is empty too.
    if (!record.program.Equals(identity.program.View()) || identity.program.IsEmpty())
        return tmstring8::InitFromCString("the program has changed");
    // The counts are compared first, so std::equal never runs past the end of identity's list; the
    // comparison depends on order.
    const bool same_settings =
        record.settings.Count() == identity.settings.Count() &&
        std::equal(record.settings.begin(), record.settings.end(), identity.settings.begin(),
                   [](const tmstring8& a, const tmstring8& b) { return a.Equals(b.View()); });
    if (!same_settings) return tmstring8::InitFromCString("the settings have changed");
    const uint64_t trusted_before = record_time > kRacyTicks ? record_time : 0;
    // Inputs are checked before outputs, and only the first changed input is named.
    for (const tmairport_pd_record_read& stored : record.inputs) {
        tmsysfile_read read;
        if (!ReadOfRecord(stored, read) || !check.Unchanged(read, trusted_before))
            return Quoted("", stored.path, "has changed");
    }
    for (const tmairport_pd_record_output& output : record.outputs) {
        tmdigest now;
        tmdigest recorded;
        uint64_t size = 0;
        // An output fails when its recorded digest text does not parse, when the file cannot be
        // digested, or when its size or digest differs.
        if (!tmdigest::FromText(output.digest.View(), recorded) ||
            !TmDigestFile(Path(output.path), now, &size) || size != output.size || !(now == recorded))
            return Quoted("", output.path, "is not as it was written");
    }
    // The empty text is the answer "up to date".
    return {};
}
