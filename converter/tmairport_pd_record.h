#pragma once
// The conversion record of an airport: what its last conversion was made from and what it wrote, kept in
// its airport folder as "<name>.conversion_record" (a property file, binary form, root type
// tmairport_pd_record), so that a later run converts the airport again only when something it was made
// from, or something it wrote, has changed, as a build tool's log of commands and their inputs does.
//
//   tmairport_pd_record previous;
//   tmstring8 damage;
//   if (LoadAirportRecord(AirportRecordPath(folder, name), previous, &damage) == kLoaded &&
//       RecordMismatch(previous, identity, roots, check).IsEmpty()) ...   // up to date: nothing to convert
//
// What it holds:
//   - program: the identity of the program that converted it (ProgramIdentity): every object the process
//     had loaded and the content of its resource files;
//   - settings: the settings of its job and pair that shape its output, one "key=value" line each
//     (RecordedSettings), taken key by key from the configuration's records;
//   - inputs: everything its conversion and export read, looked at, listed or resolved, as the file layer
//     noted it (storage/tmsysfile_read_log.h): each file's size and content digest, each path relative to
//     the placement file's folder, to the resource folder or to the working folder (where the file layer
//     looks for a relative name, such as a model's texture name), as the conversion spelt it; never its own
//     outputs;
//   - textures: for each texture of the airport folder, what its conversion read (its image, an alpha
//     companion, ...), so that a texture is kept exactly when the files it would be made from now are those
//     it was made from;
//   - outputs: the size and digest of every file it wrote or kept (airport folder, bundles, ".wad" beside
//     each bundle, database copies), each path relative to the airport folder;
//   - problems: its error and warning lines, each also as a problem with its file line, element and places,
//     the data of its problems' drawing, and its counts, which the summary, the map and the report repeat for
//     an airport found up to date;
//   - check_sum: the digest of the file's every other byte.
// It holds content alone: no time, inode or absolute path of this machine (those are the stat cache's,
// storage/tmsysfile_stat_cache.h), so that the same inputs, settings and program give the same record on
// any machine and in any folder. A record is outside input like any stored file: one that does not load,
// fails its check sum, holds another root record or anything this program does not write is no record (the
// airport is converted again, with a line saying why).
//
// Threads: plain data; the functions may run on any thread (the check object locks itself).

#include <cstdint>
#include <span>
#include <string_view>

#include "airportdata/tm_airport_pd_problem.h"
#include "converter/tmairport_pd_problems_drawing.h"
#include "converter/tmairport_pd_settings.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmtype_desc.h"
#include "storage/tmsysfile_read_log.h"
#include "worlddb/tmworld_airport_base.h"

// One thing a conversion read (tmsysfile_read), as stored.
struct tmairport_pd_record_read {
    tmstring8 kind;  // "file", "entry", "listing" or "resolved"
    // What path is relative to: "input" (the placement file's folder), "resources" or "working" (the folder
    // the run starts in, where names the file layer takes as relative are looked for: texture names of
    // meshes and models).
    tmstring8 root;
    tmstring8 path;   // UTF-8, relative and normalised ("tex0.png", "models/x.tgi", "../light_config.tmc")
    tmstring8 name;   // listing: the pattern; resolved: the name looked for (both in ASCII lower case)
    tmstring8 found;  // resolved: the path found below path (empty: none)
    int64 size = -1;
    int32 depth = -1;
    tmstring8 digest;  // 32 hex digits; empty for an entry, a resolved name and a file of unknown content
    tmlist<tmstring8> names;  // listing: the names found

    static const tmtype_desc* GetTypeDesc();
};

// One file a conversion wrote or kept.
struct tmairport_pd_record_output {
    tmstring8 path;  // UTF-8, relative to the airport folder ("x.tmb", "../../tbf/x.tbf")
    uint64 size = 0;
    tmstring8 digest;

    static const tmtype_desc* GetTypeDesc();
};

// What one texture of the airport folder was made from.
struct tmairport_pd_record_texture {
    tmstring8 file;  // its name in the airport folder
    tmlist<tmairport_pd_record_read> reads;

    static const tmtype_desc* GetTypeDesc();
};

// The root record.
struct tmairport_pd_record {
    tmstring8 program;
    tmlist<tmstring8> settings;
    tmlist<tmairport_pd_record_read> inputs;
    tmlist<tmairport_pd_record_texture> textures;
    tmlist<tmairport_pd_record_output> outputs;
    tmlist<tmstring8> problems;
    // Its problem lines as problems, its ICAO code and the data of its drawing (tmairport_pd_export.h), for
    // the run's problems map and report: numbers and the problems' own texts, never markup.
    tmlist<tm_airport_pd_problem> located_problems;
    tmstring8 icao;
    tmairport_pd_problems_drawing drawing;
    // The counts of its result (tmairport_pd_export.h) and of its bundle.
    uint64 input_shapes = 0;
    uint64 input_points = 0;
    uint64 ground_mesh_faces = 0;
    uint64 custom_models = 0;
    uint64 geometries = 0;
    uint64 patches = 0;
    uint64 faces = 0;
    bool auto_height = true;
    bool bundled = false;
    uint64 bundle_files = 0;
    // The XXH3-128 digest of every byte of the file before its own 32 hex digits, which end the file
    // (SaveAirportRecord writes it, LoadAirportRecord checks it); the last member.
    tmstring8 check_sum;

    static const tmtype_desc* GetTypeDesc();
};

// The record of a run's base list step (converter/tmairport_base_update.h): what the list, its text twin and
// the overview were made from and what they hold, so that a run in which no airport was converted does not
// do the step again while the record holds (as an airport's record, the same rules). Kept in the working
// folder as "tm.base_list_record"; paths are relative to the working folder (the list's own input relative
// to its folder, as an airport's inputs are to theirs).
struct tmairport_base_list_record {
    tmstring8 program;
    tmlist<tmstring8> settings;  // the step's paths, relative to the working folder ("output=base.tbl")
    tmlist<tmairport_pd_record_read> inputs;
    tmlist<tmairport_pd_record_output> outputs;
    tmlist<tmstring8> problems;  // the step's error and warning lines
    uint64 kml_airports = 0;     // the airports the overview places
    tmstring8 check_sum;         // as a conversion record's; the last member

    static const tmtype_desc* GetTypeDesc();
};

// What one detailed airport file of the database folder gave the base list step (tmairport_base_update.h),
// kept by the file's content: a later step takes it from here while the file holds the same bytes.
struct tmairport_base_list_file {
    tmstring8 path;            // UTF-8, as the database folder's listing spelt it (from the working folder)
    int64 size = -1;           // of the file read
    tmstring8 digest;          // of its content: 32 hex digits
    bool loaded = false;       // it loaded with a finite point (or none to place)
    bool placed = false;       // it has a point for the overview
    float64 longitude = 0;     // degrees, in (-180, 180]; 0 where it has no point
    float64 latitude = 0;      // degrees
    tmstring8 icao;            // as the file holds it
    vector2_float64 position;  // its reference position once completed, web-mercator units
    bool has_entry = false;    // it gives a base list entry
    tmworld_airport_base entry;
    // Its error and warning lines, each where the step tells it: its loading's, its completion's (not
    // told again of an airport whose conversion told them) and its entry's (told where the list gains it).
    tmlist<tmstring8> load_lines;
    tmlist<tmstring8> finish_lines;
    tmlist<tmstring8> entry_lines;

    static const tmtype_desc* GetTypeDesc();
};

// A base list the step wrote, and its text twin: what they were made from and what they hold.
struct tmairport_base_list_written {
    tmstring8 path;       // UTF-8, relative to the working folder; the twin's is path + ".txt"
    tmstring8 made_from;  // the digest of the list's binary form (tm2file::WriteBinary)
    uint64 size = 0;      // the list as written
    tmstring8 digest;
    uint64 text_size = 0;  // its twin as written
    tmstring8 text_digest;

    static const tmtype_desc* GetTypeDesc();
};

// What the base list step keeps of the files it read, for a later step, as "tm.base_list_files" beside its
// record: the facts of each detailed airport file, in the folder's order, and the lists it wrote. Kept by
// content alone, none of it tied to a configuration: whatever a step finds here it proves first (a file's
// size and digest against the file, a written list's against the files at its path), and only of this very
// program.
struct tmairport_base_list_files {
    tmstring8 program;
    tmlist<tmairport_base_list_file> files;
    tmlist<tmairport_base_list_written> lists;
    tmstring8 check_sum;  // as a conversion record's; the last member

    static const tmtype_desc* GetTypeDesc();
};

// What a record is checked against: the program's identity and the settings lines of the airport's job.
struct tmairport_pd_record_identity {
    tmstring8 program;
    tmlist<tmstring8> settings;
};

// The folders a record's paths are relative to, for one airport of one run.
struct tmairport_pd_record_roots {
    tmfilename input_folder;     // the folder of the placement file the airport is converted from now
    tmfilename resource_folder;  // the program's (ending with "/")
    tmfilename airport_folder;   // where its files go (ending with "/")
    // The folder relative paths are taken from: empty for the process's working folder, as the file layer
    // takes them (a record's working root then names paths as the conversion spelt them).
    tmfilename working_folder;
};

// "<airport folder><name>.conversion_record".
tmfilename AirportRecordPath(const tmfilename& airport_folder, const tmstring8& name);

// The identity of the running program: a digest of every object the process has loaded
// (tmsysprocess::GetLoadedObjects), each by its build identifier, or by the digest of its file where it has
// none, and of the content of the resource files below resource_folder (kTmResourceMeshFiles, each by its
// name and digest, or as missing). Neither the objects' paths, the resource folder nor the processor count:
// the program copied with its resources elsewhere is the same program, and so is the program on another
// x86-64 processor, where the codecs pick other code that writes the same bytes (tmcodecs_cpu_features).
// "objects:<n> <32 hex digits>".
tmstring8 ProgramIdentity(const tmfilename& resource_folder);

// How a key of the configuration's records shapes an airport's output.
struct tmairport_pd_record_key {
    std::string_view record;  // the record type that registers the key
    std::string_view key;
    // Recorded keys: how the value is written (nothing else counts); keys that shape no output: why not.
    std::string_view how;
};
// The keys whose values are recorded, and the keys that shape no output of an airport, each with its reason.
// Between them they hold every key of tmairport_pd_configs, tmairport_pd_config and
// tmairport_pd_config_folder_pair (a test walks the registry).
std::span<const tmairport_pd_record_key> RecordedSettingKeys();
std::span<const tmairport_pd_record_key> SettingKeysShapingNoOutput();

// The settings lines of a pair that shape its airports' output, one per recorded key in the order the
// records register their keys ("platform=desktop", "folder_output_file_bundles=../../tbf/"); a folder is
// written relative to airport_folder (empty where it is not set), so that the same folders spelt another
// way, or moved with the output folder, are the same settings. A key on neither list is written as
// "<key>=?": it reads the same whatever its value, until it is placed on one of them.
tmlist<tmstring8> RecordedSettings(const tmairport_pd_export_settings& settings,
                                   const tmfilename& airport_folder);

// Puts stored reads in the order a record keeps them (by kind, root, path, name, depth), one entry per
// thing: of several entries of one thing, the first given stays.
void SortRecordReads(tmlist<tmairport_pd_record_read>& reads);

// The stored form of what a log noted, relative to the roots, and back.
tmairport_pd_record_read RecordRead(const tmsysfile_read& read, const tmairport_pd_record_roots& roots);
// RecordRead of each read, in order, the roots taken apart once for all of them.
tmlist<tmairport_pd_record_read> RecordReads(std::span<const tmsysfile_read> reads,
                                             const tmairport_pd_record_roots& roots);
bool ReadOfRecord(const tmairport_pd_record_read& stored, const tmairport_pd_record_roots& roots,
                  tmsysfile_read& read);
// The path of an output as stored (relative to the airport folder), and back.
tmstring8 RecordOutputPath(const tmfilename& path, const tmairport_pd_record_roots& roots);
tmfilename OutputOfRecord(const tmstring8& stored, const tmairport_pd_record_roots& roots);

// What LoadAirportRecord found.
enum class tmairport_pd_record_load : uint8_t {
    kNone,     // no file there
    kLoaded,   // a record this program wrote, whole
    kDamaged,  // a file that is no such record (why says what it is)
};

// Loads the record at path without a line of its own. kDamaged, record left empty and why (when given) in
// words that follow "its conversion record" ("fails its check sum", "does not load as a conversion
// record", "belongs to another user (user id 4242), whose word this run does not take"), when the file
// cannot be read, is owned by (or reached through a link of) another user than this process's and root,
// fails its check sum, does not load, holds another record, or is not byte for byte what this program
// writes of what it holds.
tmairport_pd_record_load LoadAirportRecord(const tmfilename& path, tmairport_pd_record& record,
                                           tmstring8* why = nullptr);
// The same over the bytes of a record file (kNone never); name stands for the file.
tmairport_pd_record_load LoadAirportRecordFromBytes(std::span<const uint8_t> bytes, const tmfilename& name,
                                                    tmairport_pd_record& record, tmstring8* why = nullptr);
// The bytes of the record's file: its binary form with check_sum set; false, with an error line naming
// path, when a value of it cannot be written.
bool AirportRecordBytes(const tmairport_pd_record& record, const tmfilename& path, tmbytes& bytes);
// Writes the record (AirportRecordBytes); false, with an error line naming the file, when it cannot be
// written.
bool SaveAirportRecord(const tmairport_pd_record& record, const tmfilename& path);

// LoadAirportRecord and SaveAirportRecord for the base list step's record ("its base list record ...",
// "base list record '<path>' cannot be written").
tmairport_pd_record_load LoadBaseListRecord(const tmfilename& path, tmairport_base_list_record& record,
                                            tmstring8* why = nullptr);
bool SaveBaseListRecord(const tmairport_base_list_record& record, const tmfilename& path);
// The same for what the step keeps of its files ("its base list files record ...", "base list files record
// '<path>' cannot be written").
tmairport_pd_record_load LoadBaseListFiles(const tmfilename& path, tmairport_base_list_files& files,
                                           tmstring8* why = nullptr);
tmairport_pd_record_load LoadBaseListFilesFromBytes(std::span<const uint8_t> bytes, const tmfilename& name,
                                                    tmairport_base_list_files& files,
                                                    tmstring8* why = nullptr);
bool BaseListFilesBytes(const tmairport_base_list_files& files, const tmfilename& path, tmbytes& bytes);
bool SaveBaseListFiles(const tmairport_base_list_files& files, const tmfilename& path);

// Why the record no longer describes its airport, for a line: "the program has changed", "the settings have
// changed", "'<path>' has changed", "'<path>' has appeared" or "'<path>' has gone" (an input, or a name of a
// listing), "'<path>' is not as it was written" (an output); empty when it still does: the same program and
// settings, every input reads the same (check: stat data first, digests on doubt) and every output is
// present with its recorded size and digest.
tmstring8 RecordMismatch(const tmairport_pd_record& record, const tmairport_pd_record_identity& identity,
                         const tmairport_pd_record_roots& roots, tmsysfile_read_check& check);
// The same over a record's parts (a base list record's: its outputs relative to roots.airport_folder).
tmstring8 RecordMismatch(const tmstring8& program, const tmlist<tmstring8>& settings,
                         const tmlist<tmairport_pd_record_read>& inputs,
                         const tmlist<tmairport_pd_record_output>& outputs,
                         const tmairport_pd_record_identity& identity, const tmairport_pd_record_roots& roots,
                         tmsysfile_read_check& check);
// True when every read still reads the same (RecordMismatch's rule for inputs).
bool RecordReadsUnchanged(const tmlist<tmairport_pd_record_read>& reads,
                          const tmairport_pd_record_roots& roots, tmsysfile_read_check& check);
// True when the file at path holds what the record says was written there (by the check's stat cache).
bool RecordOutputAsWritten(const tmairport_pd_record& record, const tmfilename& path,
                           const tmairport_pd_record_roots& roots, tmsysfile_read_check& check);
// The same for one output of a record, at path (OutputOfRecord of its path).
bool RecordOutputAsWritten(const tmairport_pd_record_output& output, const tmfilename& path,
                           tmsysfile_read_check& check);
