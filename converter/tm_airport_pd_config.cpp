#include "converter/tm_airport_pd_config.h"

#include <cstdio>
#include <iterator>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tmsimulator_scenery_place.h"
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

constexpr tmhashname kChannel = "zuz_oz";
// The platforms' names, in the order of tmairport_pd_platform.
constexpr std::string_view kPlatformNames[] = {"desktop", "mobile", "ios"};
// The filter settings' names, in the order of tmairport_pd_filter_setting.
constexpr std::string_view kFilterSettingNames[] = {"", "include", "exclude", "tsc"};

// The records a user may give in place of a configuration by mistake, in the words a scenery maker knows.
struct other_record {
    const tmtype_desc* type;
    const char* words;
};

// What a file whose root record is not a configuration holds, in words that follow its name: "it is a
// placement file ('tm_airport_pd'), not a configuration ('tmairport_pd_configs')". The text form names the
// root type and the binary forms give its id (root_type_id: the name's hash in the text form).
tmstring8 OtherRecordReason(const tm2file& file) {
    const other_record kKnown[] = {
        {tm_airport_pd::GetTypeDesc(), "a placement file"},
        {tmworld_airport_base_list::GetTypeDesc(), "an airport base list"},
        {tmworld_airport_detailed::GetTypeDesc(), "a detailed airport file"},
        {tmsimulator_scenery_place::GetTypeDesc(), "a scenery place file"},
        {tmxglscene::GetTypeDesc(), "a scene file"},
        {tmxgl_animation::GetTypeDesc(), "an animation file"},
        {tmxglscene_impexp::GetTypeDesc(), "an interchange file"},
    };
    const tmtype_desc& configs = *tmairport_pd_configs::GetTypeDesc();
    tmstring8 reason;
    for (const other_record& known : kKnown) {
        if (file.root_type_id != known.type->id && file.root_type_id != known.type->name.hash) continue;
        tmsyslog::ConvertMessage("it is %s ('%s'), not a configuration ('%s')",
                                 tmsyslog::MakeArgs(known.words, known.type->name, configs.name), reason);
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

// load(file) reads into configs; every warning (an unknown key, a value its writer never writes, ...) and
// error line it logs refuses the configuration. A file of another record type is not read at all (the
// reader's own line names the type it holds) and is refused as what it is; one without a root record is
// refused too. The reason of a refusal goes to failure.
template <class Load>
bool LoadStrictly(const tmfilename& name, Load load, tmstring8* failure) {
    tm2file file;
    file.require_target_root = true;
    bool loaded = false;
    tmlist<tmstring8> lines;
    {
        tmsyslog_capture capture;
        loaded = load(file);
        lines = capture.Take();
    }
    const tmtype_desc& configs = *tmairport_pd_configs::GetTypeDesc();
    const bool other_root = file.root_type_id != 0 && file.root_type_id != configs.id;
    tmstring8 reason = other_root ? OtherRecordReason(file) : file.failure;
    if (loaded && file.root_type_id == 0) {
        tmsyslog::ConvertMessage("it holds no root record, not a '%s'", tmsyslog::MakeArgs(configs.name),
                                 reason);
    } else if (reason.IsEmpty() && !lines.IsEmpty()) {
        tmsyslog::ConvertMessage("it is read strictly: refused for the %u line(s) above",
                                 tmsyslog::MakeArgs(lines.Count()), reason);
    }
    if (reason.IsEmpty()) return true;
    if (loaded) tmsyslog::Error(kChannel, "(config file '%s': %s)\n", name, reason);
    if (failure) *failure = std::move(reason);
    return false;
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

bool LoadAirportPdConfigs(tmairport_pd_configs& configs, const tmfilename& path, tmstring8* failure) {
    return LoadStrictly(
        path, [&](tm2file& file) { return file.LoadFile(path, TmObjectRef(configs)); }, failure);
}

bool LoadAirportPdConfigsFromMemory(tmairport_pd_configs& configs, std::span<const uint8_t> bytes,
                                    const tmstring16& name, tmstring8* failure) {
    return LoadStrictly(
        tmfilename::FromView(name.View()),
        [&](tm2file& file) { return file.LoadFromMemory(bytes, name, TmObjectRef(configs)); }, failure);
}
