#include "converter/tmairport_pd_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "converter/tmsysprocess.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_resources.h"
#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"
#include "storage/tmdigest.h"
#include "storage/tmsysfile_stat_cache.h"

TM_RECORD_BEGIN(tmairport_pd_record_read)
    TM_MEMBER(kind)
    TM_MEMBER(root)
    TM_MEMBER(path)
    TM_MEMBER(name)
    TM_MEMBER(found)
    TM_MEMBER(size)
    TM_MEMBER(depth)
    TM_MEMBER(digest)
    TM_MEMBER(names)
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
    TM_MEMBER(check_sum)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_base_list_file)
    TM_MEMBER(path)
    TM_MEMBER(size)
    TM_MEMBER(digest)
    TM_MEMBER(loaded)
    TM_MEMBER(placed)
    TM_MEMBER(longitude)
    TM_MEMBER(latitude)
    TM_MEMBER(icao)
    TM_MEMBER(position)
    TM_MEMBER(has_entry)
    TM_MEMBER(entry)
    TM_MEMBER(load_lines)
    TM_MEMBER(finish_lines)
    TM_MEMBER(entry_lines)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_base_list_written)
    TM_MEMBER(path)
    TM_MEMBER(made_from)
    TM_MEMBER(size)
    TM_MEMBER(digest)
    TM_MEMBER(text_size)
    TM_MEMBER(text_digest)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_base_list_files)
    TM_MEMBER(program)
    TM_MEMBER(files)
    TM_MEMBER(lists)
    TM_MEMBER(check_sum)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_base_list_record)
    TM_MEMBER(program)
    TM_MEMBER(settings)
    TM_MEMBER(inputs)
    TM_MEMBER(outputs)
    TM_MEMBER(problems)
    TM_MEMBER(kml_airports)
    TM_MEMBER(check_sum)
TM_RECORD_END()

namespace {

constexpr tmhashname kRecordChannel = "application";
// The digits of the check sum, which end the file.
constexpr uint64_t kCheckSumDigits = 32;

// The stored names of the read kinds, in the order of tmsysfile_read::kind.
constexpr std::string_view kKindNames[] = {"file", "entry", "listing", "resolved"};
constexpr std::string_view kInputRoot = "input";
constexpr std::string_view kResourceRoot = "resources";
constexpr std::string_view kWorkingRoot = "working";

tmfilename PathFromUtf8(const tmstring8& utf8) {
    return tmfilename::InitFromUtf8(utf8.View());
}

tmstring8 Quoted(const tmfilename& path, std::string_view how) {
    tmstring8 text = tmstring8::InitFromCString("'");
    text.AppendString8(path.ToUtf8().View());
    text.AppendString8("' ");
    text.AppendString8(how);
    return text;
}

tmstring8 Bit(bool value) {
    return tmstring8::InitFromCString(value ? "1" : "0");
}

// A configured folder as the record keeps it: relative to the airport folder, empty when it is not set.
tmstring8 FolderSetting(const tmfilename& folder, const tmfilename& airport_folder) {
    if (folder.IsEmpty()) return {};
    return tmsysfile::RelativePath(airport_folder, folder).ToUtf8();
}

// A recorded key and how its value comes from a pair's settings.
struct recorded_key {
    tmairport_pd_record_key key;
    tmstring8 (*value)(const tmairport_pd_export_settings& settings, const tmfilename& airport_folder);
};

constexpr std::string_view kJob = "tmairport_pd_config";
constexpr std::string_view kPair = "tmairport_pd_config_folder_pair";
constexpr std::string_view kRoot = "tmairport_pd_configs";

// Every key that shapes an airport's output, as the record keeps its value.
const recorded_key kRecordedKeys[] = {
    {{kJob, "platform", "the platform's name: the textures it makes"},
     [](const tmairport_pd_export_settings& s, const tmfilename&) {
         return tmstring8::FromView(AirportPdPlatformName(s.platform));
     }},
    {{kJob, "folder_output_file_bundles", "relative to the airport folder: where its bundle goes"},
     [](const tmairport_pd_export_settings& s, const tmfilename& airport) {
         return FolderSetting(s.bundles, airport);
     }},
    {{kJob, "folder_output_file_bundles_flat",
      "relative to the airport folder: where its second bundle goes"},
     [](const tmairport_pd_export_settings& s, const tmfilename& airport) {
         return FolderSetting(s.bundles_flat, airport);
     }},
    {{kJob, "folder_output_airports_db",
      "relative to the airport folder, with a bundle step (without one it gets nothing): its database copy"},
     [](const tmairport_pd_export_settings& s, const tmfilename& airport) {
         return s.BundleStep() ? FolderSetting(s.airports_db, airport) : tmstring8();
     }},
    {{kJob, "folder_output_airports_db_flat", "as folder_output_airports_db: its second database copy"},
     [](const tmairport_pd_export_settings& s, const tmfilename& airport) {
         return s.BundleStep() ? FolderSetting(s.airports_db_flat, airport) : tmstring8();
     }},
    {{kJob, "smooth_lines_and_areas", "0 or 1: the outlines of its ground"},
     [](const tmairport_pd_export_settings& s, const tmfilename&) {
         return Bit(s.convert.smooth_lines_and_areas);
     }},
    {{kJob, "triangulate_min_angle",
      "its bits (C's %a): a text of the number could round two angles into one"},
     [](const tmairport_pd_export_settings& s, const tmfilename&) {
         char angle[32];
         std::snprintf(angle, sizeof angle, "%a", s.convert.triangulate_min_angle);
         return tmstring8::InitFromCString(angle);
     }},
    {{kJob, "fuse_close_ground_mesh_points", "0 or 1: the points of its ground mesh"},
     [](const tmairport_pd_export_settings& s, const tmfilename&) {
         return Bit(s.convert.fuse_close_ground_mesh_points);
     }},
    {{kJob, "debug_write", "0 or 1: the text twins it writes"},
     [](const tmairport_pd_export_settings& s, const tmfilename&) { return Bit(s.debug_write); }},
    {{kJob, "debug_write_tgi", "0 or 1: the interchange file it writes"},
     [](const tmairport_pd_export_settings& s, const tmfilename&) { return Bit(s.debug_write_tgi); }},
    {{kJob, "debug_verbose", "0 or 1: the lines of its custom models' import, which the record keeps"},
     [](const tmairport_pd_export_settings& s, const tmfilename&) { return Bit(s.debug_verbose); }},
    {{kPair, "airports_filter_setting",
      "\"tsc\" or nothing: an airport of scene folders is converted as such"},
     [](const tmairport_pd_export_settings& s, const tmfilename&) {
         return tmstring8::InitFromCString(s.convert.from_scene_folder ? "tsc" : "");
     }},
};

// Every key that shapes no output of an airport, and why.
constexpr tmairport_pd_record_key kKeysShapingNoOutput[] = {
    {kRoot, "world_airports_base_db_input", "the base list step, after every airport, reads their outputs"},
    {kRoot, "world_airports_base_db_output", "the base list step, after every airport, reads their outputs"},
    {kRoot, "configs", "the jobs: their keys are those of tmairport_pd_config"},
    {kJob, "airports_filter", "chooses which placement files are converted, not what one becomes"},
    {kJob, "folder_pairs", "the folder pairs: their keys are those of tmairport_pd_config_folder_pair"},
    {kJob, "overwrite", "kept for older configurations: it changes nothing"},
    {kJob, "force_tap_ground_from_c4d",
     "shapes the placement files a scene pair makes, which are inputs recorded by content; no airport of "
     "such a job is exported"},
    {kPair, "input_folder",
     "where placement files are found: an airport's inputs are recorded by content, relative to its "
     "placement file's folder"},
    {kPair, "intermediate_folder",
     "where a scene pair's placement files go: inputs, recorded by content, relative to their folder"},
    {kPair, "output_folder",
     "holds the airport folder, where the record lies: its outputs are recorded relative to that folder"},
};

const recorded_key* RecordedKey(std::string_view record, std::string_view key) {
    for (const recorded_key& recorded : kRecordedKeys) {
        if (recorded.key.record == record && recorded.key.key == key) return &recorded;
    }
    return nullptr;
}

bool ShapesNoOutput(std::string_view record, std::string_view key) {
    return std::any_of(std::begin(kKeysShapingNoOutput), std::end(kKeysShapingNoOutput),
                       [&](const tmairport_pd_record_key& k) { return k.record == record && k.key == key; });
}

// True for a path the file layer takes relative to the working folder (an empty one is that folder).
bool SpeltRelative(const tmfilename& path) {
    return path.IsEmpty() || (path[0] != u'/' && path[0] != u'\\');
}

// The roots' folders as the file layer takes them apart (tmsysfile::LexicalPath), taken once for the reads
// of an airport, as they are spelt, and whether each is spelt relative to the working folder.
struct lexical_roots {
    explicit lexical_roots(const tmairport_pd_record_roots& roots)
        : input(tmsysfile::LexicalPath(roots.input_folder)),
          resources(tmsysfile::LexicalPath(roots.resource_folder)),
          working(tmsysfile::LexicalPath(roots.working_folder.IsEmpty() ? tmfilename::FromView(u"./")
                                                                        : roots.working_folder)),
          input_spelt(roots.input_folder),
          resources_spelt(roots.resource_folder),
          working_spelt(roots.working_folder),
          has_resources(!roots.resource_folder.IsEmpty()),
          input_relative(SpeltRelative(roots.input_folder)),
          resources_relative(SpeltRelative(roots.resource_folder)) {}

    tmfilename input;
    tmfilename resources;
    tmfilename working;
    tmfilename input_spelt;
    tmfilename resources_spelt;
    tmfilename working_spelt;  // empty: the working folder itself, by which every relative path is found
    bool has_resources;
    bool input_relative;
    bool resources_relative;
};

// True when path is spelt as folder followed by its names ('/' and '\\' alike): the conversion looked it up
// by that folder (it joins a name to the folder it looks in). An empty folder begins every path.
bool SpeltBelow(const tmfilename& path, const tmfilename& folder) {
    const std::u16string_view p = path.View();
    const std::u16string_view f = folder.View();
    if (p.size() < f.size() || !std::equal(f.begin(), f.end(), p.begin(), [](char16_t a, char16_t b) {
            return a == b || (TmIsPathSeparator(a) && TmIsPathSeparator(b));
        }))
        return false;
    return f.empty() || TmIsPathSeparator(f.back()) || p.size() == f.size() || TmIsPathSeparator(p[f.size()]);
}

// The root a read belongs to and its path from there. A path spelt relative is found from the working
// folder of the run that reads it, an absolute one wherever the run starts: a root counts only for paths
// spelt as it is (a relative input folder moves with the working folder, an absolute one does not). Of the
// roots the path lies below, the one it was looked up by holds it (the path is spelt as that root's folder
// and names), also where two roots are one folder (a texture name looked for in the working folder, which
// is the placement file's folder too, stays the working folder's when the placement file moves); among
// those, the deepest (the input folder on a tie). A relative path below none is the working folder's, an
// absolute one the input folder's, with "../" steps.
void RootOf(const tmfilename& read_path, const lexical_roots& roots, tmairport_pd_record_read& stored) {
    // An empty folder is the working folder, as the file layer takes it.
    const bool relative = SpeltRelative(read_path);
    const tmfilename lexical =
        tmsysfile::LexicalPath(read_path.IsEmpty() ? tmfilename::FromView(u"./") : read_path);
    struct candidate {
        std::string_view name;
        const tmfilename* folder;
        const tmfilename* spelt;
        bool counts;
    };
    const candidate candidates[] = {
        {kInputRoot, &roots.input, &roots.input_spelt, roots.input_relative == relative},
        {kResourceRoot, &roots.resources, &roots.resources_spelt,
         roots.has_resources && roots.resources_relative == relative},
        {kWorkingRoot, &roots.working, &roots.working_spelt, relative},
    };
    const auto rank = [&](const candidate& c) {
        return std::pair{SpeltBelow(read_path, *c.spelt), c.folder->Length()};
    };
    const candidate* held = nullptr;
    for (const candidate& c : candidates) {
        if (!c.counts || c.folder->IsEmpty() || !lexical.View().starts_with(c.folder->View())) continue;
        if (!held || rank(c) > rank(*held)) held = &c;
    }
    if (!held) held = relative ? &candidates[2] : &candidates[0];
    stored.root = tmstring8::FromView(held->name);
    // Both are lexical already (or empty, which gives an empty path): taken apart again as they are, with no
    // look at the working folder.
    stored.path = tmsysfile::RelativePath(*held->folder, lexical).ToUtf8();
}

// The folder a stored root names; false for another text.
bool RootFolder(const tmstring8& root, const tmairport_pd_record_roots& roots, tmfilename& folder) {
    if (root.View() == kInputRoot) {
        folder = roots.input_folder;
    } else if (root.View() == kResourceRoot) {
        folder = roots.resource_folder;
    } else if (root.View() == kWorkingRoot) {
        // Empty: the process's working folder, as the file layer takes a relative path.
        folder = roots.working_folder;
    } else {
        return false;
    }
    if (!folder.IsEmpty() && folder[folder.Length() - 1] != u'/') folder.AppendChar(u'/');
    return true;
}

// A stored relative path: never absolute (a record names nothing outside its roots by itself).
bool IsRelative(const tmstring8& path) {
    return path.IsEmpty() || (path[0] != '/' && path[0] != '\\');
}

tmstring8 Folded(const tmfilename& name) {
    return tmsysfile::FoldedName(name.View()).ToUtf8();
}

// RecordRead with the roots taken apart already.
tmairport_pd_record_read StoredRead(const tmsysfile_read& read, const lexical_roots& roots) {
    tmairport_pd_record_read stored;
    stored.kind = tmstring8::FromView(kKindNames[static_cast<size_t>(read.what)]);
    RootOf(read.path, roots, stored);
    stored.size = read.size;
    stored.depth = read.depth;
    switch (read.what) {
        case tmsysfile_read::kind::kFile:
            if (read.digest_known) stored.digest = read.digest.ToText();
            break;
        case tmsysfile_read::kind::kEntry:
            break;
        case tmsysfile_read::kind::kListing:
            // Listings match names without regard to ASCII case: one pattern, however it is spelt.
            stored.name = Folded(read.name);
            stored.digest = read.digest.ToText();
            for (const tmfilename& name : read.names) stored.names.Add(name.ToUtf8());
            break;
        case tmsysfile_read::kind::kResolved:
            stored.name = Folded(read.name);
            stored.found = read.found.ToUtf8();
            break;
    }
    return stored;
}

}  // namespace

tmfilename AirportRecordPath(const tmfilename& airport_folder, const tmstring8& name) {
    tmfilename path = airport_folder;
    path.AppendString16(tmstring16::InitFromUtf8(name.View()));
    path.AppendString8(".conversion_record");
    return path;
}

tmstring8 ProgramIdentity(const tmfilename& resource_folder) {
    // Sorted, so that the same objects give the same identity whatever order they were loaded in.
    std::vector<std::string> parts;
    const tmlist<tmsysprocess_object> objects = tmsysprocess::GetLoadedObjects();
    for (const tmsysprocess_object& object : objects) {
        tmdigest digest;
        if (!object.build_id.IsEmpty()) {
            parts.push_back("build-id:" + std::string(object.build_id.View()));
        } else if (!object.path.IsEmpty() && TmDigestFile(object.path, digest)) {
            parts.push_back("digest:" + std::string(digest.ToText().View()));
        } else {
            parts.push_back("name:" + std::string(object.path.ToUtf8().View()));
        }
    }
    // The processor counts for nothing: the codecs' faster code, which it picks, writes what their plain code
    // writes, and the maths is the same code everywhere.
    std::sort(parts.begin(), parts.end());
    for (const tmairport_pd_resource_file& file : kTmResourceMeshFiles) {
        tmfilename path = resource_folder;
        path.AppendString8(file.path);
        tmdigest digest;
        parts.push_back("resource:" + std::string(file.path) + "=" +
                        (TmDigestFile(path, digest) ? std::string(digest.ToText().View()) : "missing"));
    }
    tmdigest_stream stream;
    for (const std::string& part : parts) {
        stream.Update({reinterpret_cast<const uint8_t*>(part.data()), part.size() + 1});  // with its zero
    }
    tmstring8 identity = tmstring8::InitFromCString("objects:");
    identity.AppendString8(tmstring8::InitFromUint64(objects.Count()).View());
    identity.AppendChar(' ');
    identity.AppendString8(stream.Final().ToText().View());
    return identity;
}

std::span<const tmairport_pd_record_key> RecordedSettingKeys() {
    static const std::vector<tmairport_pd_record_key> keys = [] {
        std::vector<tmairport_pd_record_key> all;
        for (const recorded_key& recorded : kRecordedKeys) all.push_back(recorded.key);
        return all;
    }();
    return keys;
}

std::span<const tmairport_pd_record_key> SettingKeysShapingNoOutput() {
    return kKeysShapingNoOutput;
}

tmlist<tmstring8> RecordedSettings(const tmairport_pd_export_settings& settings,
                                   const tmfilename& airport_folder) {
    tmlist<tmstring8> lines;
    for (const tmtype_desc* type : {tmairport_pd_configs::GetTypeDesc(), tmairport_pd_config::GetTypeDesc(),
                                    tmairport_pd_config_folder_pair::GetTypeDesc()}) {
        const std::string_view record = type->name.View();
        for (uint64_t i = 0; i < type->MemberCount(); ++i) {
            const std::string_view key = type->Member(i).name.View();
            const recorded_key* recorded = RecordedKey(record, key);
            if (!recorded && ShapesNoOutput(record, key)) continue;
            tmstring8& line = lines.Add(tmstring8::FromView(key));
            line.AppendChar('=');
            line.AppendString8(recorded ? recorded->value(settings, airport_folder).View() : "?");
        }
    }
    return lines;
}

void SortRecordReads(tmlist<tmairport_pd_record_read>& reads) {
    const auto key = [](const tmairport_pd_record_read& r) {
        return std::make_tuple(std::find(std::begin(kKindNames), std::end(kKindNames), r.kind.View()),
                               r.kind.View(), r.root.View(), r.path.View(), r.name.View(), r.depth);
    };
    std::stable_sort(reads.begin(), reads.end(),
                     [&](const tmairport_pd_record_read& a, const tmairport_pd_record_read& b) {
                         return key(a) < key(b);
                     });
    tmlist<tmairport_pd_record_read> unique;
    unique.Reserve(reads.Count());
    for (tmairport_pd_record_read& stored : reads) {
        if (!unique.IsEmpty() && key(unique.Last()) == key(stored)) continue;
        unique.Add(std::move(stored));
    }
    reads = std::move(unique);
}

tmairport_pd_record_read RecordRead(const tmsysfile_read& read, const tmairport_pd_record_roots& roots) {
    return StoredRead(read, lexical_roots(roots));
}

tmlist<tmairport_pd_record_read> RecordReads(std::span<const tmsysfile_read> reads,
                                             const tmairport_pd_record_roots& roots) {
    const lexical_roots lexical(roots);
    tmlist<tmairport_pd_record_read> stored;
    stored.Reserve(reads.size());
    for (const tmsysfile_read& read : reads) stored.Add(StoredRead(read, lexical));
    return stored;
}

bool ReadOfRecord(const tmairport_pd_record_read& stored, const tmairport_pd_record_roots& roots,
                  tmsysfile_read& read) {
    const auto* kind = std::find(std::begin(kKindNames), std::end(kKindNames), stored.kind.View());
    tmfilename folder;
    if (kind == std::end(kKindNames) || !RootFolder(stored.root, roots, folder) || !IsRelative(stored.path) ||
        !IsRelative(stored.found))
        return false;
    read = {};
    read.what = static_cast<tmsysfile_read::kind>(kind - std::begin(kKindNames));
    read.path = folder;
    read.path.AppendString16(PathFromUtf8(stored.path).View());
    read.name = PathFromUtf8(stored.name);
    read.found = PathFromUtf8(stored.found);
    read.size = stored.size;
    read.depth = stored.depth;
    read.digest_known = true;
    for (const tmstring8& name : stored.names) read.names.Add(PathFromUtf8(name));
    if (read.what == tmsysfile_read::kind::kFile || read.what == tmsysfile_read::kind::kListing) {
        // A file stored without a digest changed while it was read: it never counts as unchanged.
        read.digest_known = tmdigest::FromText(stored.digest.View(), read.digest);
        if (!read.digest_known && read.what == tmsysfile_read::kind::kListing) return false;
    }
    return true;
}

tmstring8 RecordOutputPath(const tmfilename& path, const tmairport_pd_record_roots& roots) {
    return tmsysfile::RelativePath(roots.airport_folder, path).ToUtf8();
}

tmfilename OutputOfRecord(const tmstring8& stored, const tmairport_pd_record_roots& roots) {
    if (stored.IsEmpty() || !IsRelative(stored)) return {};
    tmfilename path = roots.airport_folder;
    path.AppendString16(PathFromUtf8(stored).View());
    return path;
}

namespace {

// Records this program keeps (Record: a root record whose last member is its check_sum), read and written
// as LoadAirportRecord and SaveAirportRecord say; what names the record in why ("a conversion record") and
// in lines ("conversion record").

// Every byte of the record's file but the check sum's digits, then those digits; false, with an error line
// naming path and what, when a value cannot be written.
template <class Record>
bool CheckedBytes(const Record& record, const tmfilename& path, std::string_view what, tmbytes& bytes) {
    Record copy = record;
    copy.check_sum = tmstring8::FromView(std::string(kCheckSumDigits, '0'));
    tmunwritable unwritable;
    bytes.Clear();
    tm2file::WriteBinary(bytes, TmObjectRef(copy), &unwritable);
    if (unwritable.member) {
        TmLogUnwritable("SaveFile", path, unwritable);
        return false;
    }
    TmLogNarrowed(path, unwritable);
    // The check sum is the last member, its digits the file's last bytes: they are put in place.
    const uint64_t n = bytes.Size();
    if (n < kCheckSumDigits ||
        std::string_view(reinterpret_cast<const char*>(bytes.data + n - kCheckSumDigits), kCheckSumDigits) !=
            copy.check_sum.View()) {
        tmsysfile::SetLastError(EINVAL, "the check sum does not end the record");
        tmsyslog::Error(kRecordChannel, "(%s '%s' cannot be written: %s)\n", what, path,
                        tmsysfile::LastErrorText());
        return false;
    }
    const tmstring8 sum = TmDigestOf(std::span<const uint8_t>(bytes.data, n - kCheckSumDigits)).ToText();
    std::memcpy(bytes.data + n - kCheckSumDigits, sum.View().data(), kCheckSumDigits);
    return true;
}

template <class Record>
tmairport_pd_record_load LoadCheckedFromBytes(std::span<const uint8_t> bytes, const tmfilename& name,
                                              Record& record, std::string_view what, tmstring8* why) {
    // reason, followed by what when it ends with a blank ("does not load as a conversion record").
    const auto damaged = [&](std::string_view reason) {
        record = {};
        if (why) {
            *why = tmstring8::FromView(reason);
            if (reason.ends_with(' ')) why->AppendString8(what);
        }
        return tmairport_pd_record_load::kDamaged;
    };
    record = {};
    if (bytes.empty()) return damaged("is empty");
    // Every byte but the check sum's own digits is what they sum up.
    tmdigest stored;
    const std::string_view digits =
        bytes.size() < kCheckSumDigits
            ? std::string_view()
            : std::string_view(reinterpret_cast<const char*>(bytes.data() + bytes.size() - kCheckSumDigits),
                               kCheckSumDigits);
    if (digits.empty() || !tmdigest::FromText(digits, stored) ||
        !(TmDigestOf(bytes.first(bytes.size() - kCheckSumDigits)) == stored))
        return damaged("fails its check sum");
    // Quietly: whatever the reader would say about it makes it no record.
    const tmsyslog::quiet_scope quiet;
    tm2file file;
    const bool loaded = file.LoadFromMemory(bytes, tmstring16::FromView(name.View()), TmObjectRef(record));
    if (!loaded || quiet.Dropped() != 0) return damaged("does not load as ");
    if (file.root_type_id != Record::GetTypeDesc()->id) return damaged("holds another record than ");
    // A record is exactly what this program writes of what it holds: any other bytes, whatever the reader
    // makes of them, are another writer's.
    tmbytes written;
    // Written again, the record takes the bytes it was read from: room for them at once.
    written.Reserve(bytes.size());
    if (!CheckedBytes(record, name, what, written) || written.Size() != bytes.size() ||
        !std::equal(bytes.begin(), bytes.end(), written.data))
        return damaged("is not as this program writes ");
    return tmairport_pd_record_load::kLoaded;
}

template <class Record>
tmairport_pd_record_load LoadChecked(const tmfilename& path, Record& record, std::string_view what,
                                     tmstring8* why) {
    record = {};
    tmbytes bytes;
    uint64_t owner = 0;
    const int64_t read = tmsysfile::ReadFileWithin(path, bytes, kTmPropertyFileLimit, nullptr, &owner);
    if (read == tmsysfile::kCannotOpen && tmsysfile::LastError() == ENOENT)
        return tmairport_pd_record_load::kNone;
    if (read < 0 && read != tmsysfile::kNothingAtOffset) {
        if (why) {
            *why = tmstring8::InitFromCString("cannot be read: ");
            why->AppendString8(tmsysfile::LastErrorText().View());
        }
        return tmairport_pd_record_load::kDamaged;
    }
    // Another user's record is that user's word on what this user's files were made from and wrote.
    if (const tmstring8 others = tmsysfile::NotOwnReason(path, owner); !others.IsEmpty()) {
        if (why) *why = others;
        return tmairport_pd_record_load::kDamaged;
    }
    return LoadCheckedFromBytes(bytes.Span(), path, record, what, why);
}

template <class Record>
bool SaveChecked(const Record& record, const tmfilename& path, std::string_view what) {
    tmbytes bytes;
    if (!CheckedBytes(record, path, what, bytes)) return false;
    // Read back only as this user's own file: another user's of the same bytes is written anew.
    if (tmsysfile::WriteOwnFile(path, bytes)) return true;
    tmsyslog::Error(kRecordChannel, "(%s '%s' cannot be written: %s)\n", what, path,
                    tmsysfile::LastErrorText());
    return false;
}

constexpr std::string_view kConversionRecord = "a conversion record";
constexpr std::string_view kConversionRecordFile = "conversion record";
constexpr std::string_view kBaseListRecord = "a base list record";
constexpr std::string_view kBaseListRecordFile = "base list record";
constexpr std::string_view kBaseListFiles = "a base list files record";
constexpr std::string_view kBaseListFilesFile = "base list files record";

}  // namespace

tmairport_pd_record_load LoadAirportRecord(const tmfilename& path, tmairport_pd_record& record,
                                           tmstring8* why) {
    return LoadChecked(path, record, kConversionRecord, why);
}

tmairport_pd_record_load LoadAirportRecordFromBytes(std::span<const uint8_t> bytes, const tmfilename& name,
                                                    tmairport_pd_record& record, tmstring8* why) {
    return LoadCheckedFromBytes(bytes, name, record, kConversionRecord, why);
}

bool AirportRecordBytes(const tmairport_pd_record& record, const tmfilename& path, tmbytes& bytes) {
    return CheckedBytes(record, path, kConversionRecordFile, bytes);
}

bool SaveAirportRecord(const tmairport_pd_record& record, const tmfilename& path) {
    return SaveChecked(record, path, kConversionRecordFile);
}

tmairport_pd_record_load LoadBaseListRecord(const tmfilename& path, tmairport_base_list_record& record,
                                            tmstring8* why) {
    return LoadChecked(path, record, kBaseListRecord, why);
}

bool SaveBaseListRecord(const tmairport_base_list_record& record, const tmfilename& path) {
    return SaveChecked(record, path, kBaseListRecordFile);
}

tmairport_pd_record_load LoadBaseListFiles(const tmfilename& path, tmairport_base_list_files& files,
                                           tmstring8* why) {
    return LoadChecked(path, files, kBaseListFiles, why);
}

tmairport_pd_record_load LoadBaseListFilesFromBytes(std::span<const uint8_t> bytes, const tmfilename& name,
                                                    tmairport_base_list_files& files, tmstring8* why) {
    return LoadCheckedFromBytes(bytes, name, files, kBaseListFiles, why);
}

bool BaseListFilesBytes(const tmairport_base_list_files& files, const tmfilename& path, tmbytes& bytes) {
    return CheckedBytes(files, path, kBaseListFilesFile, bytes);
}

bool SaveBaseListFiles(const tmairport_base_list_files& files, const tmfilename& path) {
    return SaveChecked(files, path, kBaseListFilesFile);
}

namespace {

// Why a read no longer reads the same, for a line; empty when it does.
tmstring8 ReadChange(const tmairport_pd_record_read& stored, const tmairport_pd_record_roots& roots,
                     tmsysfile_read_check& check) {
    tmsysfile_read read;
    if (!ReadOfRecord(stored, roots, read)) {
        tmfilename folder;
        RootFolder(stored.root, roots, folder);
        return Quoted(folder, "is named in a form the record does not take");
    }
    tmfilename which;
    switch (check.Change(read, &which)) {
        case tmsysfile_read_change::kNone:
            return {};
        case tmsysfile_read_change::kChanged:
            return Quoted(which, "has changed");
        case tmsysfile_read_change::kAppeared:
            return Quoted(which, "has appeared");
        case tmsysfile_read_change::kWent:
            return Quoted(which, "has gone");
    }
    return Quoted(which, "has changed");
}

}  // namespace

bool RecordReadsUnchanged(const tmlist<tmairport_pd_record_read>& reads,
                          const tmairport_pd_record_roots& roots, tmsysfile_read_check& check) {
    return std::all_of(reads.begin(), reads.end(), [&](const tmairport_pd_record_read& stored) {
        return ReadChange(stored, roots, check).IsEmpty();
    });
}

bool RecordOutputAsWritten(const tmairport_pd_record_output& output, const tmfilename& path,
                           tmsysfile_read_check& check) {
    tmdigest recorded;
    tmdigest now;
    int64_t size = 0;
    return tmdigest::FromText(output.digest.View(), recorded) && check.Cache().ContentOf(path, now, size) &&
           static_cast<uint64_t>(size) == output.size && now == recorded;
}

bool RecordOutputAsWritten(const tmairport_pd_record& record, const tmfilename& path,
                           const tmairport_pd_record_roots& roots, tmsysfile_read_check& check) {
    const tmstring8 stored = RecordOutputPath(path, roots);
    for (const tmairport_pd_record_output& output : record.outputs) {
        if (output.path.Equals(stored.View())) return RecordOutputAsWritten(output, path, check);
    }
    return false;
}

tmstring8 RecordMismatch(const tmstring8& program, const tmlist<tmstring8>& settings,
                         const tmlist<tmairport_pd_record_read>& inputs,
                         const tmlist<tmairport_pd_record_output>& outputs,
                         const tmairport_pd_record_identity& identity, const tmairport_pd_record_roots& roots,
                         tmsysfile_read_check& check) {
    if (!program.Equals(identity.program.View()) || identity.program.IsEmpty())
        return tmstring8::InitFromCString("the program has changed");
    const bool same_settings =
        settings.Count() == identity.settings.Count() &&
        std::equal(settings.begin(), settings.end(), identity.settings.begin(),
                   [](const tmstring8& a, const tmstring8& b) { return a.Equals(b.View()); });
    if (!same_settings) return tmstring8::InitFromCString("the settings have changed");
    for (const tmairport_pd_record_read& stored : inputs) {
        tmstring8 why = ReadChange(stored, roots, check);
        if (!why.IsEmpty()) return why;
    }
    for (const tmairport_pd_record_output& output : outputs) {
        const tmfilename path = OutputOfRecord(output.path, roots);
        if (path.IsEmpty() || !RecordOutputAsWritten(output, path, check))
            return Quoted(path.IsEmpty() ? PathFromUtf8(output.path) : path, "is not as it was written");
    }
    return {};
}

tmstring8 RecordMismatch(const tmairport_pd_record& record, const tmairport_pd_record_identity& identity,
                         const tmairport_pd_record_roots& roots, tmsysfile_read_check& check) {
    return RecordMismatch(record.program, record.settings, record.inputs, record.outputs, identity, roots,
                          check);
}
