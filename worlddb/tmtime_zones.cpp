#include "worlddb/tmtime_zones.h"

#include "foundation/tmsyslog.h"
#include "reflection/tmrecord_desc.h"

namespace {
constexpr tmhashname kChannel = "tm_time_zones";
}

TM_RECORD_BEGIN(time_zones)
    TM_MEMBER(Size)
    TM_MEMBER(Offset)
TM_RECORD_END()

bool IsTimeZoneGridValid(const time_zones& grid) {
    if (grid.Size < kTimeZoneGridMinSize || grid.Size > kTimeZoneGridMaxSize) return false;
    const uint64_t size = static_cast<uint64_t>(grid.Size);
    return grid.Offset.Count() >= size * size;
}

void SetDefaultTimeZoneGrid(time_zones& grid) {
    grid.Offset.Destroy();  // what was read may be large; the default grid grows from nothing
    grid.Size = kTimeZoneGridDefaultSize;
    for (int32 row = 0; row < kTimeZoneGridDefaultSize; ++row) {
        for (int32 column = 0; column < kTimeZoneGridDefaultSize; ++column) {
            grid.Offset.Add(static_cast<uint8>(4 * column));
        }
    }
}

bool AcceptTimeZones(time_zones& grid) {
    if (IsTimeZoneGridValid(grid)) {
        tmsyslog::Info(kChannel, "(time zones=(%u %u)) ", grid.Size, grid.Offset.Count());
        return true;
    }
    tmsyslog::Error(kChannel, "(error loading time zones (%u %u))\n", grid.Size, grid.Offset.Count());
    SetDefaultTimeZoneGrid(grid);
    return false;
}
