// Runs over inputs and outputs on file systems unlike the machine's own: read-only images made again from
// an edited source and mounted again at the same place, and file systems that keep no permissions of their
// own (fusefat), where outputs are still written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "converter/tarmacker.h"
#include "foundation/tmsysfile.h"
#include "tests/converter/converter_test_util.h"
#include "tests/foundation/log_capture.h"
#include "tests/storage/mounted_image_test.h"

namespace {

using namespace converter_test;

struct run_result {
    int code = 0;
    std::vector<std::string> messages;
};

// The run's error and warning lines, for a failure's message.
std::string Problems(const run_result& run) {
    std::string lines;
    for (const std::string& line : run.messages) {
        if (line.find("ERROR") != std::string::npos || line.find("WARNING") != std::string::npos)
            lines += line + "\n";
    }
    return lines;
}

// Runs the configuration of one pair from input into output (both absolute), written as config.txt.
run_result RunPair(const scratch_folder& folder, const std::string& input, const std::string& output) {
    WriteFile(folder / "config.txt", ConfigText({JobText({{input, output, ""}})}));
    run_result run;
    log_capture log;
    run.code = RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2);
    run.messages = log.Messages();
    return run;
}

// The placement file of airport xa with a helipad of radius r (two digits: every radius gives one size).
std::string Placement(const std::string& radius) {
    std::string members = HelipadAndApronMembers();
    members.replace(members.find("[radius][10]"), 12, "[radius][" + radius + "]");
    return TapText("XA", members);
}

// A placement file on a read-only image, edited to the same size and modification time and the image made
// again and mounted again at the same place (with the same times on every file, as a reproducible build
// makes it): the airport is converted again, and its folder holds what a fresh run writes; the run after
// that finds it up to date.
TEST(TarmackerFileSystems, EditInAnImageMadeAgainConvertsTheAirportAgain) {
    for (const read_only_image& c : kReadOnlyImages) {
        SCOPED_TRACE(c.name);
        scratch_folder folder;
        mounted_image image;
        const std::string tap = (image.source / "xa.tap").string();
        WriteFile(tap, Placement("10"));
        const struct timespec times[2] = {{1'500'000'000, 0}, {1'500'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tap.c_str(), times, 0), 0);
        std::string why;
        if (!image.Mount(c.kind, why)) GTEST_SKIP() << why;
        const std::string input = image.path.string() + "/";
        ASSERT_EQ(RunPair(folder, input, folder / "out/").code, 0);

        WriteFile(tap, Placement("12"));
        ASSERT_EQ(::utimensat(AT_FDCWD, tap.c_str(), times, 0), 0);
        ASSERT_TRUE(image.Remount(why)) << why;
        const run_result again = RunPair(folder, input, folder / "out/");
        EXPECT_EQ(again.code, 0);
        EXPECT_TRUE(
            Contains(again.messages, "(airport 'xa' is converted again: '" + input + "xa.tap' has changed)"))
            << "found up to date";
        ASSERT_EQ(RunPair(folder, input, folder / "fresh/").code, 0);
        EXPECT_TRUE(FilesBelow(folder.path / "out") == FilesBelow(folder.path / "fresh"));

        const run_result third = RunPair(folder, input, folder / "out/");
        EXPECT_TRUE(Contains(third.messages, "airport 1/1:  name='xa'  up to date"));
    }
}

// Outputs on a file system that has no permissions call (fusefat answers ENOSYS; a seam stands for it where
// no FUSE mount can be made) are written: the airport converts, converts again over its earlier files once
// its placement file changed, and leaves what a fresh conversion writes; the next run finds it up to date.
// On fusefat, which has no hard links, exchanges or renames that refuse to replace either, the commit's
// journal and its switch are made all the same.
TEST(TarmackerFileSystems, OutputsAreWrittenWhereThePermissionsCallIsUnsupported) {
    struct Case {
        const char* what;
        bool fat;  // on a FAT image through fusefat, else through the seam
    };
    const Case cases[] = {{"the call refused as unsupported", false}, {"fusefat", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/xa.tap", Placement("10"));
        mounted_image fat;
        std::string output = folder / "out/";
        if (c.fat) {
            std::string why;
            if (!fat.Mount(mounted_image::kind::kFuseFat, why)) GTEST_SKIP() << why;
            output = fat.path.string() + "/out/";
        } else {
            tmsysfile::SetModeRefusal(ENOSYS);
        }
        const run_result first = RunPair(folder, folder / "in/", output);
        WriteFile(folder / "in/xa.tap", Placement("12"));
        const run_result changed = RunPair(folder, folder / "in/", output);
        const run_result again = RunPair(folder, folder / "in/", output);
        tmsysfile::SetModeRefusal(0);
        EXPECT_EQ(first.code, 0) << Problems(first);
        EXPECT_EQ(changed.code, 0) << Problems(changed);
        EXPECT_TRUE(Contains(changed.messages, "airport 1/1:  name='xa'  errors=0"));
        ASSERT_EQ(RunPair(folder, folder / "in/", folder / "fresh/").code, 0);
        EXPECT_TRUE(FilesBelow(output) == FilesBelow(folder.path / "fresh"));
        EXPECT_EQ(again.code, 0);
        EXPECT_TRUE(Contains(again.messages, "airport 1/1:  name='xa'  up to date"));
    }
}

}  // namespace
