#pragma once
// The time-zone grid: a square grid of offsets read from "world/time_zones.tmm". An unusable table is
// replaced by a default grid, so a loaded grid always holds at least Size x Size values.
//
// Every time_zones instance made through its type descriptor (tmtype_desc::Create) loads the table;
// instances constructed directly, and list elements, start empty.

#include <cstdint>

#include "foundation/tmlist.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmtype_desc.h"

struct time_zones {
    int32 Size = 0;        // edge length of the grid
    tmlist<uint8> Offset;  // the cells row by row, loaded and never interpreted

    static const tmtype_desc* GetTypeDesc();
};

// Relative path: resolved against the working directory of the process, not the program's folder.
inline constexpr char kTimeZonesPath[] = "world/time_zones.tmm";

inline constexpr int32 kTimeZoneGridMinSize = 4;
inline constexpr int32 kTimeZoneGridMaxSize = 4096;  // 16 MiB of cells: far beyond any real table
inline constexpr int32 kTimeZoneGridDefaultSize = 24;

// Loads kTimeZonesPath (any form) into the grid, then AcceptTimeZones: a missing or unusable table leaves
// the default grid.
void LoadTimeZones(time_zones& grid);

// True when Size lies within [4, 4096] and Offset holds at least Size x Size values.
bool IsTimeZoneGridValid(const time_zones& grid);
// Size 24; every row reads 0, 4, 8, ..., 92.
void SetDefaultTimeZoneGrid(time_zones& grid);
// Keeps a valid grid (information line "(time zones=(%u %u)) " with Size and the offset count; it ends
// without a line break, so the next message continues its line) or replaces it with the default grid (error
// line
// "(error loading time zones (%u %u))\n"), both on channel "tm_time_zones". Returns whether the grid was
// kept.
bool AcceptTimeZones(time_zones& grid);
