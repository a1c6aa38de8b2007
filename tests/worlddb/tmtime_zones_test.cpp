#include "worlddb/tmtime_zones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"

namespace {

time_zones MakeGrid(int32 size, uint64_t offsets) {
    time_zones grid;
    grid.Size = size;
    for (uint64_t i = 0; i < offsets; ++i) grid.Offset.Add(static_cast<uint8>(i * 7));
    return grid;
}

bool IsDefaultGrid(const time_zones& grid) {
    if (grid.Size != 24 || grid.Offset.Count() != 576) return false;
    for (uint64_t i = 0; i < 576; ++i) {
        if (grid.Offset[i] != 4 * (i % 24)) return false;
    }
    return true;
}

TEST(TimeZones, GridIsKeptOnlyWithAtLeastSizeSquaredOffsetsAndASaneSize) {
    struct Case {
        int32 size;
        uint64_t offsets;
        bool kept;
        std::string message;
    };
    const Case cases[] = {
        {3, 100, false, "ERROR:  (error loading time zones (3 100))"},
        {24, 15, false, "ERROR:  (error loading time zones (24 15))"},
        {4, 16, true, "(time zones=(4 16)) "},
        {5, 16, false, "ERROR:  (error loading time zones (5 16))"},
        {5, 30, true, "(time zones=(5 30)) "},
        {24, 576, true, "(time zones=(24 576)) "},
        {0, 0, false, "ERROR:  (error loading time zones (0 0))"},
        {-4, 16, false, "ERROR:  (error loading time zones (-4 16))"},
        {4097, 20, false, "ERROR:  (error loading time zones (4097 20))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.offsets));
        log_capture log;
        time_zones grid = MakeGrid(c.size, c.offsets);
        EXPECT_EQ(IsTimeZoneGridValid(grid), c.kept);
        EXPECT_EQ(AcceptTimeZones(grid), c.kept);
        if (c.kept) tmsyslog::Info("test", "\n");  // the information line leaves its line open
        if (c.kept) {
            EXPECT_EQ(grid.Size, c.size);
            EXPECT_EQ(grid.Offset.Count(), c.offsets);
            EXPECT_EQ(grid.Offset[c.offsets - 1], static_cast<uint8>((c.offsets - 1) * 7));
        } else {
            EXPECT_TRUE(IsDefaultGrid(grid));
        }
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{c.message}));
    }
}

TEST(TimeZones, LargestAcceptedGridNeedsAllItsCells) {
    time_zones grid;
    grid.Size = kTimeZoneGridMaxSize;
    grid.Offset.Resize(uint64_t{4096} * 4096 - 1);
    EXPECT_FALSE(IsTimeZoneGridValid(grid));
    grid.Offset.Add(0);
    EXPECT_TRUE(IsTimeZoneGridValid(grid));
}

TEST(TimeZones, DefaultGridRowsStepByFour) {
    time_zones grid = MakeGrid(3, 1000);
    SetDefaultTimeZoneGrid(grid);
    EXPECT_TRUE(IsDefaultGrid(grid));
    EXPECT_EQ(grid.Offset[23], 92);
    EXPECT_EQ(grid.Offset[24], 0);
    EXPECT_EQ(grid.Offset.Capacity(), 844u);  // grown from nothing: 64, 160, 304, 520, 844
}

}  // namespace
