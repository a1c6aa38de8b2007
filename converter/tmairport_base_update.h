#pragma once
// The last step of a run: the airports of a database folder's detailed airport files (".wad") that the
// airport base list lacks are added to it, the list is saved in compressed form and as a text twin, and
// the KML overview of all those files is written. The three files are one write group
// (storage/tmsysfile_write_group.h, its journal in the list's folder and the overview's): they replace the
// earlier ones together or not at all, also when the run ends in the middle.
//
// Each file is loaded at most once (on all hardware threads; the outcome does not depend on their number;
// with the step's memory only the files that changed since an earlier step, UpdateAirportBaseList). Its
// lines come out in file order, each where a step that loads every file tells it. A file
// that does not load, or whose reference point gives no finite longitude and latitude, is named in an
// error line and left out of both the list and the overview. An airport without a reference position (no
// runway or helipad gave it one) is placed in the overview at the tower its file holds, or, without one,
// left out of it with a warning naming its icao and file; never at a position it does not have. An airport
// counts as listed when an entry's icao equals the icao the file holds, ASCII case ignored (whatever the file
// is called); a file without an icao is named in an error line and not listed. Two files of one icao give one
// entry and a warning naming both.

#include "converter/tmairports_kml.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "worlddb/tmworld_airport_base.h"

class tmsysfile_read_check;

// The middle of the update: every "*.wad" below database_folder (4 levels) is loaded; the airports that
// list lacks are appended in file order (the first file of each icao), each with an error line naming it.
// A folder of database_folder (itself included, when it exists) that cannot be read, with the system's
// reason, or is not searched ('\' in its name) is named in an error line and counted in folders_not_read
// (when given): its airports are in neither the list nor the overview. A file whose name holds '\' is left
// out of both with a warning naming it. A file of an airport of converted_airports (names, ASCII case
// ignored, as the file is named "<name>.wad") whose icao the list has is compared with the entry kept: where
// the entry that file would give differs in its runways, elevation or position, one warning names the
// airport, the file and the fields, and the entry is kept as listed. A file of an airport of told_airports
// (named alike: the run's airports that were converted or found up to date, whose problems the run told
// with their names) is completed quietly: what its derived values tell (a runway whose thresholds
// coincide) was told of the airport already. Returns the overview's placemarks, one per file that loaded
// with a position or a tower, in file order.
tmlist<tmairports_kml_placemark> AddDetailedAirports(tmworld_airport_base_list& list,
                                                     const tmfilename& database_folder,
                                                     uint64_t* folders_not_read = nullptr,
                                                     const tmlist<tmstring8>* converted_airports = nullptr,
                                                     const tmlist<tmstring8>* told_airports = nullptr);

// What the update did, for the run's last line: each part true when it was done.
struct tmairport_base_update_outcome {
    bool list_read = false;         // the list loaded, or there was none and an empty one was started
    bool list_written = false;      // the list and its text twin were saved
    bool kml_written = false;       // the overview was written
    bool list_changed = false;      // the list or its twin holds other bytes than before (else both stay)
    bool kml_changed = false;       // the overview holds other bytes than before (else it stays)
    uint64_t kml_airports = 0;      // the airports the overview places (those of the database folder)
    uint64_t folders_not_read = 0;  // folders of the database folder whose airports both lack

    bool Succeeded() const { return list_read && list_written && kml_written && folders_not_read == 0; }
};

// How the step remembers what it did (tmairport_base_list_record and tmairport_base_list_files,
// converter/tmairport_pd_record.h).
struct tmairport_base_update_memory {
    tmfilename record_path;                 // the step's record ("tm.base_list_record" in the working folder)
    tmstring8 program;                      // the program's identity (ProgramIdentity)
    tmsysfile_read_check* check = nullptr;  // judges the recorded files (the run's stat cache)
    // What the step took from each detailed airport file and the lists it wrote ("tm.base_list_files"
    // beside the record; empty: nothing is kept).
    tmfilename files_path;
};

// The update. input: the list to extend (missing or empty: an empty list); output: where the list goes,
// its text twin at output + ".txt"; database_folder: searched for "*.wad" down to 4 levels; kml_path: the
// overview. A list that exists but cannot be read or does not load is left as it is (nothing is saved,
// list_written stays false), the overview is still written; a folder of the database folder that cannot be
// read leaves its airports out of both, which are written all the same. The list, its twin and the
// overview are committed together: a part that cannot be written leaves all three as they were (neither
// list_written nor kml_written); a part whose bytes stay the same is left as it is (list_changed, kml_changed
// false). Every part that fails has its error line. converted_airports: the airports converted in this run;
// told_airports: those converted or found up to date (AddDetailedAirports).
// With memory, the step is done only when it has to be: where no airport was converted and the record at
// memory->record_path still holds (the same program and paths, every file it read reading the same, the
// list, its twin and the overview as it wrote them), nothing is read or written but the record's files'
// stat data: its error and warning lines are repeated marked "(earlier base list step)" and the outcome is
// the record's (everything done, nothing changed). Else a line says why the step is done again (nothing
// for a first run) and, when it succeeds, its record is written anew. The told airports are part of what
// the record holds: a run that tells other airports' problems does the step again.
// Done again, the step loads only the detailed airport files whose bytes are not those an earlier step took
// its facts from (memory->files_path: the entry each gives, its point and its lines; of the same program
// only, each proved by its file's size and digest), with a line saying how many it loaded; and it leaves
// the list and its twin as they are where they hold what it wrote earlier from the same list (the digest of
// the list's binary form), which saves compressing a large list again. The outcome, the files and the
// lines are those of a step without memory. Where the list is updated in place (input and output one
// file), the record takes the list as written for the next step's input, with the lines that step tells
// (it finds every airport this one added listed), so that a run that converts nothing next is up to date.
tmairport_base_update_outcome UpdateAirportBaseList(const tmfilename& input, const tmfilename& output,
                                                    const tmfilename& database_folder,
                                                    const tmfilename& kml_path,
                                                    const tmlist<tmstring8>* converted_airports = nullptr,
                                                    const tmlist<tmstring8>* told_airports = nullptr,
                                                    const tmairport_base_update_memory* memory = nullptr);
