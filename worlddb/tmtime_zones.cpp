/*
 * Gives time_zones a hand-written type descriptor whose instance construction loads the grid. It
 * also holds the load-and-check path: LoadTimeZones reads the file, then AcceptTimeZones either
 * keeps a grid that IsTimeZoneGridValid accepts or swaps in the default from
 * SetDefaultTimeZoneGrid. The descriptor is a function-local static, built on first use.
 */
#include "worlddb/tmtime_zones.h"

#include <new>

#include "foundation/tmfilename.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"

namespace {

constexpr tmhashname kTimeZonesChannel = "tm_time_zones";

// The descriptor of time_zones: an instance it creates has loaded the time-zone table.
class time_zones_desc final : public tmtype_desc {
    static_assert(alignof(time_zones) <= 16, "instances come from 16-byte aligned engine heap blocks");

public:
    time_zones_desc() : tmtype_desc("time_zones"_tmhash, "time_zones") {
        tmrecord_builder<time_zones> builder(*this);
        // The file names its members "Size" and "Offset", spelled exactly as the fields are.
        builder.Member("Size", &time_zones::Size);
        builder.Member("Offset", &time_zones::Offset);
    }

    uint64_t InstanceSize() const override { return sizeof(time_zones); }
    // The instance is constructed in place in storage sized by InstanceSize and then loaded, so a
    // failed load still leaves the default grid.
    void ConstructInstance(void* storage) const override { LoadTimeZones(*::new (storage) time_zones()); }
    void DestructInstance(void* instance) const override {
        static_cast<time_zones*>(instance)->~time_zones();
    }
};

}  // namespace

const tmtype_desc* time_zones::GetTypeDesc() {
    static const time_zones_desc desc;
    return &desc;
}
TM_RECORD_STARTUP_HOOK(time_zones)

void LoadTimeZones(time_zones& grid) {
    tm2file file;
    file.LoadFile(tmfilename::InitFromString8(kTimeZonesPath), TmObjectRef(grid));  // judged by its content
    AcceptTimeZones(grid);
}

bool IsTimeZoneGridValid(const time_zones& grid) {
    if (grid.Size < kTimeZoneGridMinSize || grid.Size > kTimeZoneGridMaxSize) return false;
    const uint64_t size = static_cast<uint64_t>(grid.Size);
    // Size is widened before squaring, so 4096 x 4096 = 16,777,216 is exact; more values than Size
    // x Size are accepted.
    return grid.Offset.Count() >= size * size;
}

void SetDefaultTimeZoneGrid(time_zones& grid) {
    grid.Offset.Destroy();  // what was read may be large; the default grid grows from nothing
    grid.Size = kTimeZoneGridDefaultSize;
    for (int32 row = 0; row < kTimeZoneGridDefaultSize; ++row) {
        for (int32 column = 0; column < kTimeZoneGridDefaultSize; ++column) {
            // Row values are 4 * column for columns 0 to 23, at most 92, so they fit in uint8.
            grid.Offset.Add(static_cast<uint8>(4 * column));
        }
    }
}

bool AcceptTimeZones(time_zones& grid) {
    if (IsTimeZoneGridValid(grid)) {
        tmsyslog::Info(kTimeZonesChannel, "(time zones=(%u %u)) ", grid.Size, grid.Offset.Count());
        return true;
    }
    tmsyslog::Error(kTimeZonesChannel, "(error loading time zones (%u %u))\n", grid.Size,
                    grid.Offset.Count());
    SetDefaultTimeZoneGrid(grid);
    return false;
}
