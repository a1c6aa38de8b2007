#pragma once
// The configuration of the converter program: one property file (text, binary or compressed) whose root
// record is a tmairport_pd_configs. It lists conversion jobs; each names its target platform, an airport
// filter, processing switches, bundle and database folders and the folder pairs it converts. Nothing else
// configures the program.
//
//   tmairport_pd_configs configs;                        // constructed with the defaults below
//   if (!LoadAirportPdConfigs(configs, path)) ...       // read strictly; the reasons are logged
//
// The configuration decides where files go, so it is read strictly: what a lenient read would pass over
// with a warning (an unknown key, a value its writer never writes) refuses it, and so does a file of
// another root type, which would load as a configuration without jobs. Such a file (a placement file
// given by mistake, a base list) is not read beyond its root: it is refused as what it is, in one line,
// not with a warning for every member it holds.
//
// The records hold the configuration as written: the program checks it as a whole before any work
// (tarmacker.h) and reads what each folder pair is set to do into its settings (tmairport_pd_settings.h),
// where "%USERNAME%" in a pair's output folder and in the two bundle folders becomes the user's name and
// every folder gets its final "/". Records are plain data, owned by the caller, one thread at a time.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmtype_desc.h"

// One folder pair of a job.
struct tmairport_pd_config_folder_pair {
    tmstring16 input_folder;         // searched recursively for placement files (or scene folders: "tsc")
    tmstring16 intermediate_folder;  // "tsc": where placement files made from scene folders go
    tmstring16 output_folder;        // root of the per-airport output folders
    // "include" / "exclude": the job's airports_filter selects or drops airports; "tsc": scene folders are
    // converted first; empty: neither. ASCII case ignored; any other text refuses the configuration.
    tmstring8 airports_filter_setting;

    static const tmtype_desc* GetTypeDesc();
};

// One conversion job.
struct tmairport_pd_config {
    tmlist<tmstring8> airports_filter;  // texts looked for in a placement file's path, ASCII case ignored
    tmlist<tmairport_pd_config_folder_pair> folder_pairs;
    tmstring8 platform = tmstring8::InitFromCString("desktop");  // "desktop", "mobile" or "ios", exactly
    tmstring16 folder_output_file_bundles;
    tmstring16 folder_output_file_bundles_flat;
    tmstring16 folder_output_airports_db;
    tmstring16 folder_output_airports_db_flat;
    bool overwrite = true;  // stored; nothing depends on it
    bool smooth_lines_and_areas = true;
    float64 triangulate_min_angle = 0.1;
    bool fuse_close_ground_mesh_points = false;
    bool force_tap_ground_from_c4d = false;  // no airport of the job is exported
    bool debug_write = false;
    bool debug_write_tgi = false;
    bool debug_verbose = false;

    static const tmtype_desc* GetTypeDesc();
};

// The root record of a configuration file.
struct tmairport_pd_configs {
    tmstring16 world_airports_base_db_input;   // empty: no base list update and no KML overview
    tmstring16 world_airports_base_db_output;  // the compressed list; its text twin gets ".txt" appended
    tmlist<tmairport_pd_config> configs;       // processed in order

    static const tmtype_desc* GetTypeDesc();
};

// What a folder pair's airports_filter_setting asks for. The configuration names it by text; the program
// reads that text once (CheckAirportPdConfigs refuses one it does not know) and carries the setting on as
// one of these.
enum class tmairport_pd_filter_setting : uint8_t {
    kNone,     // empty: every placement file of the input folder
    kInclude,  // the placement files whose path holds a text of the job's airports_filter
    kExclude,  // the placement files whose path holds none of them
    kTsc,      // scene folders: converted into the intermediate folder first, then exported (no filter)
};

// The setting the text names, ASCII case ignored: "" (none), "include", "exclude" or "tsc"; none for any
// other text.
std::optional<tmairport_pd_filter_setting> AirportsFilterSettingOf(std::string_view text);
// The setting's name as the configuration writes it ("" for none).
std::string_view AirportsFilterSettingName(tmairport_pd_filter_setting setting);

// The platforms a job converts for. The configuration names them by text (tmairport_pd_config::platform);
// the program checks that text once before any work and carries the platform on as one of these.
enum class tmairport_pd_platform : uint8_t { kDesktop, kMobile, kIos };

// The platform the text names: exactly "desktop", "mobile" or "ios" (case and length count); none for any
// other text.
std::optional<tmairport_pd_platform> AirportPdPlatformOf(std::string_view name);
// The platform's name as the configuration writes it.
std::string_view AirportPdPlatformName(tmairport_pd_platform platform);

// Loads the configuration file at path into configs (constructed with its defaults) strictly: false when the
// file cannot be read or does not load, when the load names any reading its writer would not have produced
// (an unknown key, in the root, a job or a folder pair; a type tag other than the key's; a value its writer
// never writes), or when the file's root record is not a tmairport_pd_configs. Each such reading is named
// in its line with the file and its line and what to write instead (tm2file::strict: "unknown key
// 'output_fodler' in 'tmairport_pd_config_folder_pair': did you mean 'output_folder'?", "'platform': its
// type tag is 'string8u', not 'string8': write <[string8u][platform][mobile]>"). A root of another type is
// not read at all, so that it gets no line per member. Every refusal ends in one error line, "(failed to
// load config file '<path>': <reason>)", the only line that gives its reason: "it is empty", "No such file
// or directory: no file '/home/me/my_config.txt'" (a missing file: the path it was looked for at,
// resolved), "line 11: the text ends inside an open element", "it is read strictly: refused for the 2
// lines above", "it is a placement file ('tm_airport_pd'), not a configuration ('tmairport_pd_configs'):
// its folder belongs in the input_folder of a configuration's folder pair" (placement file, airport base
// list, detailed airport, scenery place, scene, animation and interchange files are named so, other types
// by their type name or id; the first two with where they belong), "it holds no root record, not a
// 'tmairport_pd_configs'". The caller then must not use configs. failure, when given, receives the reason;
// blank, when given, is set when the file gives no configuration at all (it is empty or holds only blanks and
// line ends, or holds no root record), so that the caller can show one that works (kAirportPdSmallestConfig).
bool LoadAirportPdConfigs(tmairport_pd_configs& configs, const tmfilename& path, tmstring8* failure = nullptr,
                          bool* blank = nullptr);
// The same over configuration bytes held in memory; name stands for the file in the lines.
bool LoadAirportPdConfigsFromMemory(tmairport_pd_configs& configs, std::span<const uint8_t> bytes,
                                    const tmstring16& name, tmstring8* failure = nullptr,
                                    bool* blank = nullptr);

// The smallest configuration that converts airports, in text form: one job with one folder pair, every other
// key at its default (platform "desktop", no bundle step, no base list). Its input_folder stands for the
// folder of the user's placement files, its output_folder is "output/" below the working folder. The program
// shows it after a configuration that gives it nothing to do.
inline constexpr char kAirportPdSmallestConfig[] =
    "<[file][][]\n"
    "    <[tmairport_pd_configs][][]\n"
    "        <[list_tmairport_pd_config][configs][]\n"
    "            <[tmairport_pd_config][element][0]\n"
    "                <[list_tmairport_pd_config_folder_pair][folder_pairs][]\n"
    "                    <[tmairport_pd_config_folder_pair][element][0]\n"
    "                        <[string8][input_folder][/home/me/airports/]>\n"
    "                        <[string8][output_folder][output/]>\n"
    "                    >\n"
    "                >\n"
    "            >\n"
    "        >\n"
    "    >\n"
    ">\n";
