#include "converter/tm_airport_pd_config.h"

#include <cstdio>
#include <iterator>

#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"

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

// True when the root record the load met is a tmairport_pd_configs; else one error line naming the file and
// what it holds. The text form names its root type, the binary forms only give its id.
bool HoldsConfigs(const tm2file& file, const tmfilename& name) {
    const tmtype_desc& configs = *tmairport_pd_configs::GetTypeDesc();
    if (file.root_type_id == configs.id) return true;
    if (file.root_type_id == 0) {
        tmsyslog::Error(kChannel, "(config file '%s' holds no root record, not a '%s')\n", name,
                        configs.name);
    } else if (!file.root_type_name.IsEmpty()) {
        tmsyslog::Error(kChannel, "(config file '%s' holds a '%s', not a '%s')\n", name, file.root_type_name,
                        configs.name);
    } else {
        char id[24];
        std::snprintf(id, sizeof id, "0x%016llx", static_cast<unsigned long long>(file.root_type_id));
        tmsyslog::Error(kChannel, "(config file '%s' holds a record of type id %s, not a '%s')\n", name,
                        static_cast<const char*>(id), configs.name);
    }
    return false;
}

// load(file) reads into configs; every warning (an unknown key, a value its writer never writes, ...) and
// error line it logs refuses the configuration, as does another root type.
template <class Load>
bool LoadStrictly(const tmfilename& name, Load load) {
    tm2file file;
    bool loaded = false;
    tmlist<tmstring8> lines;
    {
        tmsyslog_capture capture;
        loaded = load(file);
        lines = capture.Take();
    }
    if (!loaded) return false;
    if (!lines.IsEmpty()) {
        tmsyslog::Error(kChannel, "(config file '%s' is read strictly: refused for the %u line(s) above)\n",
                        name, lines.Count());
    }
    return HoldsConfigs(file, name) && lines.IsEmpty();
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

bool LoadAirportPdConfigs(tmairport_pd_configs& configs, const tmfilename& path) {
    return LoadStrictly(path, [&](tm2file& file) { return file.LoadFile(path, TmObjectRef(configs)); });
}

bool LoadAirportPdConfigsFromMemory(tmairport_pd_configs& configs, std::span<const uint8_t> bytes,
                                    const tmstring16& name) {
    return LoadStrictly(tmfilename::FromView(name.View()), [&](tm2file& file) {
        return file.LoadFromMemory(bytes, name, TmObjectRef(configs));
    });
}
