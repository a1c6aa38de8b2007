// The program on a processor without FMA, AVX2 and AVX-512, as the C library sees one when GLIBC_TUNABLES
// masks those features (what an older processor or a virtual machine's processor model gives): the C
// library's maths then runs other code with other last bits, the program's own maths does not. The detailed
// airports (the sample of examples/, lsgy and nffn, xpro with its problems) for every platform write the
// same bytes with and without the mask, and a folder converted without it is up to date under it. And the
// program on the first x86-64 processor, emulated by qemu-user (Debian package qemu-user): it runs there
// (nothing in it needs more than the instructions every x86-64 processor has), and the sample airport's
// files, its textures for desktop and mobile included, are those of a run on this processor.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/converter/converter_test_util.h"

namespace tarmacker_processor_test {

namespace {

using namespace converter_test;

// The prefix of RunProgram that masks the features (one literal: g++ 12 warns falsely about a string joined
// to another inside a large unit).
std::string MaskedPrefix() {
    return "env GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F";
}

// The C library's maths digest in a process with the prefix.
std::string CLibraryMathsDigest(const std::string& prefix) {
    const std::string command = prefix + " '" TM_C_LIBRARY_MATHS_DIGEST_PATH "' > digest.txt";
    if (std::system(command.c_str()) != 0) return "failed";
    return ReadFile("digest.txt");
}

// True when the mask changes what the C library computes on this processor (it has FMA or AVX2); why says
// otherwise.
bool MaskReachesTheCLibrary(std::string& why) {
    const std::string plain = CLibraryMathsDigest("");
    const std::string masked = CLibraryMathsDigest(MaskedPrefix());
    if (plain == "failed" || masked == "failed") {
        why = "the C library's maths digest could not be run";
        return false;
    }
    if (plain == masked) {
        why =
            "this processor has neither FMA nor AVX2 for the mask to take away: both runs would run the "
            "same code of the C library";
        return false;
    }
    return true;
}

// The airports, under <root>/in/, and <root>/config.txt converting them for every platform, each into
// folders of its own under out/.
void WriteAirports(const fs::path& root) {
    fs::create_directories(root / "in/sample");
    fs::copy(fs::path(TM_SOURCE_DIR) / "examples/sample_airport", root / "in/sample",
             fs::copy_options::recursive);
    for (const std::string real : {"lsgy", "nffn"}) {
        fs::create_directories(root / "in" / real);
        fs::copy_file(fs::path(TM_TEST_DATA_DIR) / "airportdata" / (real + ".tap"),
                      root / "in" / real / (real + ".tap"));
    }
    fs::create_directories(root / "in/xpro");
    fs::copy(fs::path(TM_TEST_DATA_DIR) / "converter/xpro", root / "in/xpro", fs::copy_options::recursive);
    std::vector<std::string> jobs;
    for (const char* platform : {"desktop", "mobile", "ios"}) {
        const std::string out = "out/" + std::string(platform) + "/";
        jobs.push_back(JobText({{"in/", out + "airports/", ""}},
                               "                <[string8u][platform][" + std::string(platform) + "]>\n" +
                                   "                <[string8][folder_output_file_bundles][" + out +
                                   "bundles/]>\n" + "                <[string8][folder_output_airports_db][" +
                                   out + "db/]>\n"));
    }
    WriteFile((root / "config.txt").string(), ConfigText(jobs));
}

// Every file below the folder (relative path to bytes), but the run's own log and stat cache and the
// programs' output files.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        const std::string name = fs::relative(e.path(), folder).string();
        if (name == "tm.log" || name == "tm.stat_cache" || name == "stdout.txt" || name == "stderr.txt" ||
            name == "digest.txt")
            continue;
        files[name] = ReadFile(e.path().string());
    }
    return files;
}

struct file_state {
    ino_t inode = 0;
    int64_t time = 0;
    bool operator==(const file_state&) const = default;
};

std::map<std::string, file_state> States(const fs::path& folder) {
    std::map<std::string, file_state> states;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        struct stat st {};
        EXPECT_EQ(stat(e.path().c_str(), &st), 0);
        states[fs::relative(e.path(), folder).string()] = {
            st.st_ino, st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec};
    }
    return states;
}

// Runs the program on config.txt in the folder (its working folder), with the prefix.
program_run RunIn(const fs::path& folder, const std::string& prefix) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    program_run run = RunProgram({"config.txt"}, prefix);
    fs::current_path(previous);
    return run;
}

// The runs' summary line: every airport of every platform converted (or up to date), nothing failed.
std::string SummaryLine(const fs::path& root) {
    const std::vector<std::string> log = LogMessages(ReadFile((root / "tm.log").string()));
    return log.empty() ? "" : log.back();
}

TEST(TarmackerProcessor, MaskedFeaturesWriteTheSameBytes) {
    const scratch_folder folder;
    std::string why;
    if (!MaskReachesTheCLibrary(why)) GTEST_SKIP() << why;
    const fs::path plain = folder.path / "plain";
    const fs::path masked = folder.path / "masked";
    for (const fs::path& root : {plain, masked}) WriteAirports(root);

    const program_run first = RunIn(plain, "");
    const program_run second = RunIn(masked, MaskedPrefix());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(
        SummaryLine(plain),
        "run:  9 airports converted, 3 converted with problems, 0 failed, 0 folders failed:  exit code 0");
    EXPECT_EQ(SummaryLine(masked), SummaryLine(plain));

    const std::map<std::string, std::string> written = Files(plain);
    EXPECT_GT(written.size(), 60u);
    const std::map<std::string, std::string> written_masked = Files(masked);
    ASSERT_EQ(written.size(), written_masked.size());
    size_t differ = 0;
    for (const auto& [name, bytes] : written) {
        const auto other = written_masked.find(name);
        ASSERT_NE(other, written_masked.end()) << name << " only without the mask";
        if (other->second != bytes) {
            ++differ;
            ADD_FAILURE() << name << " differs under the mask";
        }
    }
    EXPECT_EQ(differ, 0u);
}

// A folder converted as the processor is counts as converted by the same program under the mask: every
// airport is up to date and no file is written again.
TEST(TarmackerProcessor, FolderConvertedWithoutTheMaskIsUpToDateUnderIt) {
    const scratch_folder folder;
    std::string why;
    if (!MaskReachesTheCLibrary(why)) GTEST_SKIP() << why;
    WriteAirports(folder.path);
    const program_run first = RunIn(folder.path, "");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::map<std::string, file_state> before = States(folder.path / "out");

    const program_run second = RunIn(folder.path, MaskedPrefix());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(
        SummaryLine(folder.path),
        "run:  9 airports converted (9 up to date), 3 converted with problems (3 up to date), 0 failed, "
        "0 folders failed:  exit code 0");
    EXPECT_EQ(States(folder.path / "out"), before);
}

// qemu-user's model of the first x86-64 processor (AMD's Opteron 240: SSE2, no SSE3, SSSE3 or SSE 4.1,
// POPCNT, AVX or FMA) as the prefix of RunProgram; false, with why set, where it cannot be had.
bool OldestProcessorPrefix(std::string& prefix, std::string& why) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    why = "the sanitizers' runtimes do not run under qemu-user's emulation";
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    why = "the sanitizers' runtimes do not run under qemu-user's emulation";
    return false;
#endif
#endif
    if (std::system("command -v qemu-x86_64 > /dev/null 2>&1") != 0) {
        why = "qemu-x86_64 (Debian package qemu-user) is not installed";
        return false;
    }
    prefix = "qemu-x86_64 -cpu Opteron_G1";
    if (std::system((prefix + " /bin/true > /dev/null 2>&1").c_str()) != 0) {
        why = "qemu-x86_64 cannot run a program here";
        return false;
    }
    return true;
}

TEST(TarmackerProcessor, FirstX86ProcessorWritesTheSameBytes) {
    const scratch_folder folder;
    std::string prefix, why;
    if (!OldestProcessorPrefix(prefix, why)) GTEST_SKIP() << why;
    const fs::path native = folder.path / "native";
    const fs::path emulated = folder.path / "emulated";
    for (const fs::path& root : {native, emulated}) {
        fs::create_directories(root / "in/sample");
        fs::copy(fs::path(TM_SOURCE_DIR) / "examples/sample_airport", root / "in/sample",
                 fs::copy_options::recursive);
        std::vector<std::string> jobs;
        for (const char* platform : {"desktop", "mobile"}) {
            const std::string out = "out/" + std::string(platform) + "/";
            jobs.push_back(JobText({{"in/", out + "airports/", ""}},
                                   "                <[string8u][platform][" + std::string(platform) + "]>\n" +
                                       "                <[string8][folder_output_file_bundles][" + out +
                                       "bundles/]>\n"));
        }
        WriteFile((root / "config.txt").string(), ConfigText(jobs));
    }
    const program_run first = RunIn(native, "");
    const program_run second = RunIn(emulated, prefix);
    ASSERT_EQ(first.status, 0) << first.err;
    // A processor that lacks an instruction the program uses ends it with SIGILL (132 through the shell).
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(SummaryLine(emulated), SummaryLine(native));
    EXPECT_EQ(
        SummaryLine(native),
        "run:  2 airports converted, 0 converted with problems, 0 failed, 0 folders failed:  exit code 0");

    const std::map<std::string, std::string> written = Files(native);
    const std::map<std::string, std::string> written_emulated = Files(emulated);
    size_t textures = 0;
    for (const auto& [name, bytes] : written) textures += name.ends_with(".ttx");
    EXPECT_GE(textures, 4u);  // the hangar's two images, for each platform
    ASSERT_EQ(written.size(), written_emulated.size());
    for (const auto& [name, bytes] : written) {
        const auto other = written_emulated.find(name);
        ASSERT_NE(other, written_emulated.end()) << name << " only on this processor";
        EXPECT_TRUE(other->second == bytes) << name << " differs on the first x86-64 processor";
    }
}

}  // namespace

}  // namespace tarmacker_processor_test
