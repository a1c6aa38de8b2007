#pragma once
// The conversion record of an airport: what its last conversion was made from and what it wrote, kept in
// its airport folder as "<name>.conversion_record" (a property file, binary form, root type
// tmairport_pd_record), so that a later run converts the airport again only when something it was made
// from, or something it wrote, has changed, as a build tool's log of commands and their inputs does.
//
//   tmairport_pd_record previous;
//   if (LoadAirportRecord(AirportRecordPath(folder, name), previous) &&
//       RecordMismatch(previous, identity, check).IsEmpty()) ...   // up to date: nothing to convert
//
// What it holds:
//   - program: the build of the program that converted it (tmsysprocess::GetProgramBuild);
//   - settings: the settings of its job and pair that shape its output, one "key=value" line each, and the
//     placement file it was converted from (RecordedSettings);
//   - inputs: everything its conversion and export read, looked at, listed or resolved, as the file layer
//     noted it (tmsysfile_read_log.h): each file's size, time and content digest; never its own outputs;
//   - textures: for each texture of the airport folder, what its conversion read (its image, an alpha
//     companion, ...), so that a texture is converted again exactly when one of these changed;
//   - outputs: the size and digest of every file it wrote or kept (airport folder, bundles, ".wad" beside
//     each bundle, database copies);
//   - problems: its error and warning lines, each also as a problem with its file line, element and places,
//     the data of its problems' drawing, and its counts, which the summary, the map and the report repeat for
//     an airport found up to date.
// A record that does not load, holds another root record or was written by another program build is no
// record: the airport is converted again.
//
// Threads: plain data; the functions may run on any thread (the check object locks itself).

#include <cstdint>

#include "airportdata/tm_airport_pd_problem.h"
#include "converter/tm_airport_pd_settings.h"
#include "converter/tmairport_pd_problems_drawing.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmtype_desc.h"
#include "storage/tmsysfile_read_log.h"

// One thing a conversion read (tmsysfile_read), as stored.
struct tmairport_pd_record_read {
    tmstring8 kind;   // "file", "entry", "listing" or "resolved"
    tmstring8 path;   // UTF-8
    tmstring8 name;   // listing: the pattern; resolved: the name looked for
    tmstring8 found;  // resolved: the path found (empty: none)
    int64 size = -1;
    int32 depth = -1;
    uint64 time = 0;
    tmstring8 digest;  // 32 hex digits; empty for an entry, a resolved name and a file of unknown content

    static const tmtype_desc* GetTypeDesc();
};

// One file a conversion wrote or kept.
struct tmairport_pd_record_output {
    tmstring8 path;  // UTF-8, as the settings' folders give it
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
    // Its problem lines as problems, its ICAO code and the data of its drawing (tm_airport_pd_export.h), for
    // the run's problems map and report: numbers and the problems' own texts, never markup.
    tmlist<tm_airport_pd_problem> located_problems;
    tmstring8 icao;
    tmairport_pd_problems_drawing drawing;
    // The counts of its result (tm_airport_pd_export.h) and of its bundle.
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

    static const tmtype_desc* GetTypeDesc();
};

// What a record is checked against: the program's build and the settings lines of the airport's job.
struct tmairport_pd_record_identity {
    tmstring8 program;
    tmlist<tmstring8> settings;
};

// "<airport folder><name>.conversion_record".
tmfilename AirportRecordPath(const tmfilename& airport_folder, const tmstring8& name);

// The settings lines of a pair that shape an airport's output ("platform=desktop", ...), and the placement
// file it is converted from.
tmlist<tmstring8> RecordedSettings(const tmairport_pd_export_settings& settings, const tmfilename& tap_path);

// The stored form of what a log noted, and back.
tmairport_pd_record_read RecordRead(const tmsysfile_read& read);
bool ReadOfRecord(const tmairport_pd_record_read& stored, tmsysfile_read& read);

// Loads the record at path without a line of its own: false when there is none, it does not load, it holds
// another record or anything in it is not as this program writes it (record is then left empty).
bool LoadAirportRecord(const tmfilename& path, tmairport_pd_record& record);
// Writes the record (binary form); false, with an error line naming the file, when it cannot be written.
bool SaveAirportRecord(const tmairport_pd_record& record, const tmfilename& path);

// Why the record no longer describes its airport, for a line: "the program has changed", "the settings have
// changed", "'<path>' has changed" (an input), "'<path>' is not as it was written" (an output); empty when
// it still does: the same program and settings, every input reads the same (check; a file's time counts as
// trustworthy only when it is older than record_time, the record's own write time, less two seconds) and
// every output is present with its recorded size and digest.
tmstring8 RecordMismatch(const tmairport_pd_record& record, const tmairport_pd_record_identity& identity,
                         tmsysfile_read_check& check, uint64_t record_time);
// True when every read still reads the same (RecordMismatch's rule for inputs).
bool RecordReadsUnchanged(const tmlist<tmairport_pd_record_read>& reads, tmsysfile_read_check& check,
                          uint64_t record_time);
