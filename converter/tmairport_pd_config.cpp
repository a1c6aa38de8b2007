#include "converter/tmairport_pd_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tmsimulator_scenery_place.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "foundation/tmsyslog_format.h"
#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"
#include "worlddb/tmworld_airport_base.h"
#include "worlddb/tmworld_airport_detailed.h"
#include "xgl/tmxgl_animation.h"
#include "xgl/tmxglscene.h"
#include "xgl/tmxglscene_impexp.h"

// The descriptors are built during start-up in this order: job, folder pair, root.
TM_RECORD_BEGIN(tmairport_pd_config)
    TM_MEMBER(airports_filter)
    TM_MEMBER(folder_pairs)
    TM_MEMBER(platform)
    TM_MEMBER(folder_output_file_bundles)
    TM_MEMBER(folder_output_file_bundles_flat)
    TM_MEMBER(folder_output_airports_db)
    TM_MEMBER(folder_output_airports_db_flat)
    TM_MEMBER(overwrite)
    TM_MEMBER(smooth_lines_and_areas)
    TM_MEMBER(triangulate_min_angle)
    TM_MEMBER(fuse_close_ground_mesh_points)
    TM_MEMBER(force_tap_ground_from_c4d)
    TM_MEMBER(debug_write)
    TM_MEMBER(debug_write_tgi)
    TM_MEMBER(debug_verbose)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_pd_config_folder_pair)
    TM_MEMBER(input_folder)
    TM_MEMBER(intermediate_folder)
    TM_MEMBER(output_folder)
    TM_MEMBER(airports_filter_setting)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_pd_configs)
    TM_MEMBER(world_airports_base_db_input)
    TM_MEMBER(world_airports_base_db_output)
    TM_MEMBER(configs)
TM_RECORD_END()

namespace {

constexpr tmhashname kConfigChannel = "zuz_oz";
// The platforms' names, in the order of tmairport_pd_platform.
constexpr std::string_view kPlatformNames[] = {"desktop", "mobile", "ios"};
// The filter settings' names, in the order of tmairport_pd_filter_setting.
constexpr std::string_view kFilterSettingNames[] = {"", "include", "exclude", "tsc"};

// The records a user may give in place of a configuration by mistake, in the words a scenery maker knows,
// and where such a file belongs instead (empty: nowhere in a configuration).
struct other_record {
    const tmtype_desc* type;
    const char* words;
    const char* belongs;
};

// What a file whose root record is not a configuration holds, in words that follow its name: "it is a
// placement file ('tm_airport_pd'), not a configuration ('tmairport_pd_configs'): its folder belongs in the
// input_folder of a configuration's folder pair". The text form names the root type and the binary forms
// give its id (root_type_id: the name's hash in the text form).
tmstring8 OtherRecordReason(const tm2file& file) {
    const other_record kKnown[] = {
        {tm_airport_pd::GetTypeDesc(), "a placement file",
         ": its folder belongs in the input_folder of a configuration's folder pair"},
        {tmworld_airport_base_list::GetTypeDesc(), "an airport base list",
         ": it belongs in the world_airports_base_db_input of a configuration"},
        {tmworld_airport_detailed::GetTypeDesc(), "a detailed airport file", ""},
        {tmsimulator_scenery_place::GetTypeDesc(), "a scenery place file", ""},
        {tmxglscene::GetTypeDesc(), "a scene file", ""},
        {tmxgl_animation::GetTypeDesc(), "an animation file", ""},
        {tmxglscene_impexp::GetTypeDesc(), "an interchange file", ""},
    };
    const tmtype_desc& configs = *tmairport_pd_configs::GetTypeDesc();
    tmstring8 reason;
    for (const other_record& known : kKnown) {
        if (file.root_type_id != known.type->id && file.root_type_id != known.type->name.hash) continue;
        tmsyslog::ConvertMessage(
            "it is %s ('%s'), not a configuration ('%s')%s",
            tmsyslog::MakeArgs(known.words, known.type->name, configs.name, known.belongs), reason);
        return reason;
    }
    if (!file.root_type_name.IsEmpty()) {
        tmsyslog::ConvertMessage("it holds a '%s', not a configuration ('%s')",
                                 tmsyslog::MakeArgs(file.root_type_name, configs.name), reason);
    } else {
        char id[24];
        std::snprintf(id, sizeof id, "0x%016llx", static_cast<unsigned long long>(file.root_type_id));
        tmsyslog::ConvertMessage("it holds a record of type id %s, not a configuration ('%s')",
                                 tmsyslog::MakeArgs(static_cast<const char*>(id), configs.name), reason);
    }
    return reason;
}

// The one line of a configuration refused: "(failed to load config file '<name>': <reason>)"; the reason
// goes to failure too. False.
bool Refuse(const tmfilename& name, tmstring8 reason, tmstring8* failure) {
    tmsyslog::Error(kConfigChannel, "(failed to load config file '%s': %s)\n", name, reason);
    if (failure) *failure = std::move(reason);
    return false;
}

// Reads the configuration bytes into configs strictly (the text reader's strict lines: what to write
// instead). The first read is quiet: a configuration that loads as its writer writes it logs nothing, and
// one without a reading, or of another record type, is refused in one line that says why, not after the
// reader's own line with the same reason. Only when the first read met readings the writer would not have
// produced is the text read again aloud, so that each of them is named in its line (with file and line,
// and what to write instead) before the one line that refuses the configuration for them.
bool LoadStrictly(tmairport_pd_configs& configs, std::span<const uint8_t> bytes, const tmfilename& name,
                  tmstring8* failure, bool* blank) {
    if (blank) {
        *blank = std::all_of(bytes.begin(), bytes.end(), [](uint8_t byte) {
            return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
        });
    }
    const tmstring16 source = name.ToString16();
    const auto load = [&](tm2file& file, tmairport_pd_configs& target) {
        file.require_target_root = true;
        file.strict = true;
        return file.LoadFromMemory(bytes, source, TmObjectRef(target));
    };
    tm2file file;
    bool loaded = false;
    uint64_t departures = 0;
    {
        // Lines of other threads are not quieted: a capture counts them (they are logged as ever).
        const tmsyslog::quiet_scope quiet;
        tmsyslog_capture capture;
        loaded = load(file, configs);
        departures = quiet.Dropped() + capture.Take().Count();
    }
    const tmtype_desc& configs_type = *tmairport_pd_configs::GetTypeDesc();
    if (file.root_type_id != 0 && file.root_type_id != configs_type.id)
        return Refuse(name, OtherRecordReason(file), failure);
    if (!loaded) return Refuse(name, std::move(file.failure), failure);
    tmstring8 reason;
    if (file.root_type_id == 0) {
        if (blank) *blank = true;
        tmsyslog::ConvertMessage("it holds no root record, not a '%s'", tmsyslog::MakeArgs(configs_type.name),
                                 reason);
        return Refuse(name, std::move(reason), failure);
    }
    if (departures == 0) return true;
    uint64_t lines = 0;
    {
        tm2file aloud;
        tmairport_pd_configs again;
        tmsyslog_capture capture;
        load(aloud, again);
        lines = capture.Take().Count();
    }
    if (lines <= 1) {
        reason = tmstring8::InitFromCString("it is read strictly: refused for the line above");
    } else {
        tmsyslog::ConvertMessage("it is read strictly: refused for the %u lines above",
                                 tmsyslog::MakeArgs(lines), reason);
    }
    return Refuse(name, std::move(reason), failure);
}

// Why the configuration file could not be read, in words that follow its name: the system's reason, and for
// a file that is not there the path it was looked for at, resolved from the working folder.
tmstring8 UnreadableReason(const tmfilename& path, int64_t read, uint64_t size) {
    tmstring8 reason;
    if (read == tmsysfile::kOverLimit) {
        tmsyslog::ConvertMessage(
            "it is %s, more than the %s a property file may hold",
            tmsyslog::MakeArgs(tmsysfile::SizeText(size), tmsysfile::SizeText(kTmPropertyFileLimit)), reason);
        return reason;
    }
    if (read == tmsysfile::kNothingAtOffset) return tmstring8::InitFromCString("it is empty");
    const int error = tmsysfile::LastError();
    const tmstring8 system = tmsysfile::LastErrorText();
    if (error != ENOENT && error != ENOTDIR) return system;
    const tmfilename folder = path.GetFolder();
    const tmfilename resolved =
        tmsysfile::ResolveFolder(folder.IsEmpty() ? tmfilename::FromView(u"./") : folder);
    if (resolved.IsEmpty()) return system;
    tmsyslog::ConvertMessage("%s: no file '%s'",
                             tmsyslog::MakeArgs(system, resolved.ConcatFilename(path.GetFileName())), reason);
    return reason;
}

}  // namespace

std::optional<tmairport_pd_filter_setting> AirportsFilterSettingOf(std::string_view text) {
    tmstring8 lower = tmstring8::FromView(text);
    lower.ToLowerAscii();
    for (size_t i = 0; i < std::size(kFilterSettingNames); ++i) {
        if (lower.View() == kFilterSettingNames[i]) return static_cast<tmairport_pd_filter_setting>(i);
    }
    return std::nullopt;
}

std::string_view AirportsFilterSettingName(tmairport_pd_filter_setting setting) {
    return kFilterSettingNames[static_cast<size_t>(setting)];
}

std::optional<tmairport_pd_platform> AirportPdPlatformOf(std::string_view name) {
    for (size_t i = 0; i < std::size(kPlatformNames); ++i) {
        if (name == kPlatformNames[i]) return static_cast<tmairport_pd_platform>(i);
    }
    return std::nullopt;
}

std::string_view AirportPdPlatformName(tmairport_pd_platform platform) {
    return kPlatformNames[static_cast<size_t>(platform)];
}

bool LoadAirportPdConfigs(tmairport_pd_configs& configs, const tmfilename& path, tmstring8* failure,
                          bool* blank) {
    // Read here rather than by tm2file::LoadFile: a file that cannot be read is told in the configuration's
    // one line, with where it was looked for.
    tmbytes bytes;
    uint64_t size = 0;
    const int64_t read = tmsysfile::ReadFileWithin(path, bytes, kTmPropertyFileLimit, &size);
    if (blank) *blank = read == tmsysfile::kNothingAtOffset;
    if (read <= 0) return Refuse(path, UnreadableReason(path, read, size), failure);
    return LoadStrictly(configs, bytes.Span(), path, failure, blank);
}

bool LoadAirportPdConfigsFromMemory(tmairport_pd_configs& configs, std::span<const uint8_t> bytes,
                                    const tmstring16& name, tmstring8* failure, bool* blank) {
    return LoadStrictly(configs, bytes, tmfilename::FromView(name.View()), failure, blank);
}
