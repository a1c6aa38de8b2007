/*
 * Checks that a time-zone grid, Size rows of Size byte offsets, is kept only when its size lies in
 * the accepted range and it holds at least Size squared offsets. Otherwise it is replaced by a 24
 * by 24 default whose rows count up in steps of four. MakeGrid builds candidate grids and
 * IsDefaultGrid recognizes the replacement, so each case can tell a kept grid from a reset one and
 * match the single log line it produces. The file tests go through scratch_working_folder, which
 * writes world/time_zones.tmm into a temporary working directory before LoadTimeZones or a
 * descriptor-created instance reads it.
 */
#include "worlddb/tmtime_zones.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"

namespace {

// Offset i holds i * 7 wrapped to a byte, e.g. offset 40 holds 280 - 256 = 24, so the last offset
// shows whether a grid's own data was kept.
time_zones MakeGrid(int32 size, uint64_t offsets) {
    time_zones grid;
    grid.Size = size;
    for (uint64_t i = 0; i < offsets; ++i) grid.Offset.Add(static_cast<uint8>(i * 7));
    return grid;
}

// The default has 576 = 24 * 24 cells and cell i holds 4 * (i % 24), so every row runs 0, 4, ...,
// 92; e.g. cell 25 holds 4.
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
    // Size 3 is refused even though 100 >= 9 offsets, and -4 even though (-4) squared is 16, so
    // both sizes fall outside the accepted range; {5, 16} fails on 16 < 25, while {5, 30} passes,
    // so extra offsets are allowed.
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
        // AcceptTimeZones validates and, on refusal, resets the grid in place, which the branches
        // below check.
        EXPECT_EQ(AcceptTimeZones(grid), c.kept);
        if (c.kept) tmsyslog::Info("test", "\n");  // the information line leaves its line open
        if (c.kept) {
            EXPECT_EQ(grid.Size, c.size);
            EXPECT_EQ(grid.Offset.Count(), c.offsets);
            // The last offset still holding (count - 1) * 7, e.g. 105 for 16 offsets, shows the
            // data was left as built.
            EXPECT_EQ(grid.Offset[c.offsets - 1], static_cast<uint8>((c.offsets - 1) * 7));
        } else {
            EXPECT_TRUE(IsDefaultGrid(grid));
        }
        // Each case logs exactly one line: an information line with size and count when kept, an
        // ERROR quoting them when refused.
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{c.message}));
    }
}

// The test takes kTimeZoneGridMaxSize as 4096, so the grid needs 4096 * 4096 = 16,777,216 offsets;
// one fewer is refused and the added cell makes it valid.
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
    // SetDefaultTimeZoneGrid overwrites the grid whatever it holds, here 1000 offsets that would
    // have covered a 3 by 3 grid.
    SetDefaultTimeZoneGrid(grid);
    EXPECT_TRUE(IsDefaultGrid(grid));
    EXPECT_EQ(grid.Offset[23], 92);
    // Cell 23 ends the first row at 4 * 23 = 92 and cell 24 starts the second row again at 0.
    EXPECT_EQ(grid.Offset[24], 0);
    EXPECT_EQ(grid.Offset.Capacity(), 844u);  // grown from nothing: 64, 160, 304, 520, 844
}

// Makes a scratch folder the working directory for the object's lifetime.
class scratch_working_folder {
public:
    // folder_ is declared before previous_, so the scratch folder exists before previous_ records
    // the old directory and the body moves into it.
    scratch_working_folder() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder_.path);
    }
    // The old directory is restored before folder_ is destroyed, so the scratch folder is no
    // longer the working directory when it goes away.
    ~scratch_working_folder() { std::filesystem::current_path(previous_); }
    // Copies are deleted because each one would restore the directory again when destroyed.
    scratch_working_folder(const scratch_working_folder&) = delete;
    scratch_working_folder& operator=(const scratch_working_folder&) = delete;

    // Writes a table to world/time_zones.tmm: as text for mode -1, else SaveFile in that mode.
    void WriteTable(int32 size, uint64_t offsets, int32 mode = 0) {
        // The loader reads world/time_zones.tmm relative to the working directory, so the
        // subfolder has to exist before saving.
        std::filesystem::create_directories(folder_.path / "world");
        time_zones table = MakeGrid(size, offsets);
        const tmfilename path = folder_.File("world/time_zones.tmm");
        tm2file file;
        // ASSERT_TRUE in a void helper only ends WriteTable, not the calling test.
        ASSERT_TRUE(mode < 0 ? file.SaveFileText(path, TmObjectRef(table))
                             : file.SaveFile(path, TmObjectRef(table), mode, 3));
    }

private:
    scratch_folder folder_;
    std::filesystem::path previous_;
};

TEST(TimeZonesFile, TableIsLoadedFromTheWorkingDirectoryOrReplacedByTheDefault) {
    struct Case {
        int32 size;
        uint64_t offsets;
        bool kept;
        int32 mode;  // the table's form: -1 text, 0 binary, 1 and 2 compressed
    };
    // Kept and refused tables appear across the text, binary and both compressed forms, so
    // validation is seen to apply whatever form the file has.
    const Case cases[] = {{3, 100, false, 0}, {24, 15, false, 1}, {4, 16, true, 1},
                          {5, 16, false, 2},  {6, 40, true, -1},  {4, 16, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.offsets) + " mode " +
                     std::to_string(c.mode));
        scratch_working_folder folder;
        folder.WriteTable(c.size, c.offsets, c.mode);
        log_capture log;
        time_zones grid;
        LoadTimeZones(grid);
        if (c.kept) {
            EXPECT_EQ(grid.Size, c.size);
            EXPECT_EQ(grid.Offset.Count(), c.offsets);
            // Ends the open information line so it is captured as one message.
            tmsyslog::Info("test", "\n");
        } else {
            EXPECT_TRUE(IsDefaultGrid(grid));
        }
        // A successful read adds no message of its own: only the validation line is expected.
        EXPECT_EQ(log.Messages().size(), 1u);
    }
}

// With no file, the load failure is logged first; then the empty grid is refused as (0 0) and the
// default replaces it.
TEST(TimeZonesFile, MissingTableGivesTheDefaultGridAndReportsZeroes) {
    scratch_working_folder folder;
    log_capture log;
    time_zones grid;
    LoadTimeZones(grid);
    EXPECT_TRUE(IsDefaultGrid(grid));
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("tm2file::LoadFile failed"), std::string::npos);
    EXPECT_EQ(messages[1], "ERROR:  (error loading time zones (0 0))");
}

// Create on the type descriptor loads the table from the working directory and gives the written 4
// by 4 grid, while the plain constructor below leaves the grid empty.
TEST(TimeZonesFile, InstancesCreatedThroughTheDescriptorLoadTheTable) {
    scratch_working_folder folder;
    folder.WriteTable(4, 16);
    log_capture log;
    const tmtype_desc* desc = time_zones::GetTypeDesc();
    auto* grid = static_cast<time_zones*>(desc->Create(nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Size, 4);
    EXPECT_EQ(grid->Offset.Count(), 16u);
    // Destroyed through the same descriptor that created it.
    desc->DestroyInstance(grid);
    tmsyslog::Info("test", "\n");

    const time_zones constructed;  // direct construction reads nothing
    EXPECT_EQ(constructed.Size, 0);
    EXPECT_TRUE(constructed.Offset.IsEmpty());
}

}  // namespace
