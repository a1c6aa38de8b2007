// What a run tells of an input it cannot read: the check that failed, in words, in the line naming the
// file, in the lines a user reads (the configuration's last line, the placement file's error in the batch
// summary, a scene file's problem line), and the exit code; and what a run short of memory tells.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd.h"
#include "converter/tarmacker.h"
#include "converter/tmairport_pd_config.h"
#include "converter_test_util.h"
#include "reflection/tm2file.h"

namespace {

using namespace converter_test;

// The bytes of a valid configuration of one pair from in/ to out/, in binary form.
std::string BinaryConfig(const scratch_folder& folder) {
    tmairport_pd_configs configs;
    tmairport_pd_config_folder_pair& pair = *configs.configs.AddDefault()->folder_pairs.AddDefault();
    pair.input_folder = tmstring16::InitFromString8(folder / "in/");
    pair.output_folder = tmstring16::InitFromString8(folder / "out/");
    tmbytes bytes;
    tm2file::WriteBinary(bytes, TmObjectRef(configs));
    return std::string(reinterpret_cast<const char*>(bytes.data), bytes.Size());
}

// A placement file's text as UTF-16 (little-endian, with its byte-order mark), which the text form is not.
std::string Utf16(const std::string& text) {
    std::string utf16 = "\xff\xfe";
    for (const char c : text) utf16 += std::string{c, '\0'};
    return utf16;
}

const std::string kZip("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00\xdf\xa4\xd2lZ\x01", 20);
const std::string kZipStarts =
    R"(it is neither text, compressed nor binary property data (it starts with "PK\x03\x04\x14\x00\x06\x00)"
    R"(\x08\x00\x00\x00!\x00\xdf\xa4"...))";
const std::string kGzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00", 17);
const std::string kBeforeRoot = "text property data begins with it";

// A file of the given size holding nothing (sparse: no disk space taken).
void MakeSparse(const std::string& path, uint64_t size) {
    WriteFile(path, "");
    fs::resize_file(path, size);
}

// A configuration that has no reading ends the run with -13 (243 to the shell) before anything is done; its
// last line names the file and the check it failed.
TEST(TarmackerReasons, ConfigurationWithoutAReadingSaysWhichCheckFailed) {
    struct Case {
        const char* what;
        std::function<void(const scratch_folder&, const std::string& path)> make;
        std::string reason;  // "<n>" stands for a size the case computes
    };
    const auto bytes = [](std::function<std::string(const scratch_folder&)> content) {
        return [content](const scratch_folder& folder, const std::string& path) {
            WriteFile(path, content(folder));
        };
    };
    const auto text = [](const scratch_folder& folder) {
        return ConfigText({JobText({{folder / "in/", folder / "out/", ""}})});
    };
    const Case kCases[] = {
        {"empty", bytes([](const scratch_folder&) { return std::string(); }), "it is empty"},
        {"too short", bytes([](const scratch_folder&) { return std::string("<[file][]"); }),
         "it is too short to be a property file (9 bytes)"},
        {"a zip archive", bytes([](const scratch_folder&) { return kZip; }), kZipStarts},
        {"gzip data", bytes([](const scratch_folder&) { return kGzip; }),
         "it is gzip data, not property data"},
        {"UTF-16 text", bytes([&](const scratch_folder& f) { return Utf16(text(f)); }),
         "it is UTF-16 text: text property data is UTF-8"},
        {"a blank line before the root", bytes([&](const scratch_folder& f) { return "\n" + text(f); }),
         "it has a blank line before \"<[file][\" on line 2: " + kBeforeRoot},
        {"a comment before the root",
         bytes([&](const scratch_folder& f) { return "// the nightly run\n" + text(f); }),
         "it has a comment line before \"<[file][\" on line 2: " + kBeforeRoot},
        {"binary cut short", bytes([](const scratch_folder& f) {
             const std::string whole = BinaryConfig(f);
             return whole.substr(0, whole.size() - 8);
         }),
         "its size field says <n> bytes, the file has <n-8>"},
        {"binary with bytes appended",
         bytes([](const scratch_folder& f) { return BinaryConfig(f) + "appended"; }),
         "its size field says <n> bytes, the file has <n+8>"},
        {"300 MiB",
         [](const scratch_folder&, const std::string& path) { MakeSparse(path, uint64_t{300} << 20); },
         "it is 300 MiB, more than the 256 MiB a property file may hold"},
        {"a folder", [](const scratch_folder&, const std::string& path) { fs::create_directories(path); },
         "Is a directory"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in/a.tap", TapText("XA"));
        const std::string config = folder / "config.cfg";
        c.make(folder, config);
        std::string reason = c.reason;
        const std::string n = std::to_string(BinaryConfig(folder).size());
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>{"<n-8>", std::to_string(std::stoul(n) - 8)},
              {"<n+8>", std::to_string(std::stoul(n) + 8)},
              {"<n>", n}}) {
            if (const size_t at = reason.find(mark); at != std::string::npos)
                reason.replace(at, mark.size(), value);
        }
        const program_run run = RunProgram({config});
        EXPECT_EQ(run.status, 243);
        const std::string line = "ERROR:  (failed to load config file '" + config + "': " + reason + ")";
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(folder / "out"));
    }
}

// A placement file that has no reading fails its airport: the loader's line and the airport's error in the
// batch summary give the check it failed, and the run ends with -104 (152). A scene file beside a placement
// file that has none is a problem of its airport, named with its reason; the airport converts.
TEST(TarmackerReasons, InputFileWithoutAReadingIsNamedWithTheCheckInTheSummary) {
    struct Case {
        const char* what;
        const char* file;  // below in/
        std::function<void(const std::string& path)> make;
        std::string reason;
        int status;
        std::string summary_line;  // "$" for the file's path, "%" for the reason
    };
    const auto bytes = [](const std::string& content) {
        return [content](const std::string& path) { WriteFile(path, content); };
    };
    const std::string kTapError = "    ERROR = 'error loading tap '$': %'";
    const Case kCases[] = {
        {"an empty placement file", "xa.tap", bytes(""), "it is empty", 152, kTapError},
        {"a zip archive named .tap", "xa.tap", bytes(kZip), kZipStarts, 152, kTapError},
        {"a placement file in UTF-16", "xa.tap", bytes(Utf16(TapText("XA"))),
         "it is UTF-16 text: text property data is UTF-8", 152, kTapError},
        {"a placement file of 3 GiB", "xa.tap",
         [](const std::string& path) { MakeSparse(path, uint64_t{3} << 30); },
         "it is 3 GiB, more than the 256 MiB a property file may hold", 152, kTapError},
        {"a scene file that is gzip data", "xa.tsc", bytes(kGzip), "it is gzip data, not property data", 0,
         "    LINE = 'ERROR:  (error loading '$': %)'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        if (std::string(c.file) != "xa.tap")
            WriteFile(folder / "in/xa.tap", TapText("XA", HelipadAndApronMembers()));
        const std::string path = folder / "in/" + std::string(c.file);
        c.make(path);
        WriteFile(folder / "config.txt", ConfigText({JobText({{folder / "in/", folder / "out/", ""}})}));
        const program_run run = RunProgram({folder / "config.txt"});
        EXPECT_EQ(run.status, c.status);
        const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
        std::string summary = c.summary_line;
        summary.replace(summary.find('$'), 1, path);
        summary.replace(summary.find('%'), 1, c.reason);
        EXPECT_TRUE(Contains(log, summary)) << ReadFile(folder / "tm.log");
        EXPECT_TRUE(Contains(log, "'" + path + "': " + c.reason + ")")) << "the loader's line";
    }
}

// What a placement file's reader meets inside its values is told where the user can find it: a value that
// cannot be true fails the airport with one error naming the file, the file line (in the text form), the
// member as a path and the value, in the summary's = ERRORS block; a TAB or a lone CR inside a value is a
// problem naming its line, marked as the warning it is, in the = PROBLEMS block; a CR LF inside a value is
// one line break and no problem.
TEST(TarmackerReasons, ReadingsOfPlacementFilesNameTheirLineInTheSummary) {
    scratch_folder folder;
    const std::string kOutside = ": a position outside [-360, 360] x [-180, 180] degrees'";
    const std::string range_members =  // the bad point's value on line 6
        "        <[list_tm_airport_pd_tarmac][tarmacs][]\n"
        "            <[tm_airport_pd_tarmac][element][0]\n"
        "                <[list_vector2_float64][points][(8.2 46.9) (400 46.9) (8.3 47)]>\n"
        "            >\n        >\n";
    const auto named = [](const std::string& value) {
        return "        <[string8][name][" + value + "]>\n" + HelipadAndApronMembers();  // the name on line 4
    };
    tm_airport_pd binary;
    tm2file reader;
    const std::string range_text = TapText("XRB", range_members);
    ASSERT_TRUE(
        reader.LoadFromMemory({reinterpret_cast<const uint8_t*>(range_text.data()), range_text.size()},
                              tmstring16(), TmObjectRef(binary)));
    tmbytes binary_bytes;
    tm2file::WriteBinary(binary_bytes, TmObjectRef(binary));
    struct Case {
        const char* file;
        std::string content;
        std::string summary_line;  // "$" for the file's path; empty: no problem names the file
    };
    const Case kCases[] = {
        {"xrt.tap", TapText("XRT", range_members),
         "    ERROR = 'error loading tap '$': line 6: 'tarmacs[0].points[1]' = (400 46.9)" + kOutside},
        {"xrb.tap", std::string(reinterpret_cast<const char*>(binary_bytes.data), binary_bytes.Size()),
         "    ERROR = 'error loading tap '$': 'tarmacs[0].points[1]' = (400 46.9)" + kOutside},
        {"xnul.tap", TapText("XNUL", named(std::string("Sample\0Field", 12))),
         "    ERROR = 'error loading tap '$': line 4: 'name' holds a NUL character (U+0000), which the "
         "airport's "
         "output files cannot hold'"},
        {"xtab.tap", TapText("XTAB", named("Sample\tField")),
         "    LINE = 'WARNING:  $:4:  'name': a TAB inside the value, read as a blank: 'Sample Field''"},
        {"xcr.tap", TapText("XCR", named("Sample\rField")),
         "    LINE = 'WARNING:  $:4:  'name': a CR inside the value, read as a line break: 'Sample Field''"},
        {"xcrlf.tap", TapText("XCRLF", named("Sample\r\nField")), ""},
    };
    for (const Case& c : kCases) WriteFile(folder / "in/" + std::string(c.file), c.content);
    WriteFile(folder / "config.txt", ConfigText({JobText({{folder / "in/", folder / "out/", ""}})}));
    RunProgram({folder / "config.txt"});
    const std::string text = ReadFile(folder / "tm.log");
    const std::vector<std::string> log = LogMessages(text);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder / "in/" + std::string(c.file);
        if (c.summary_line.empty()) {
            for (const std::string& line : log) {
                const bool problem =
                    line.find("WARNING:") != std::string::npos || line.find("ERROR") != std::string::npos;
                EXPECT_FALSE(problem && line.find(path) != std::string::npos) << line;
            }
            continue;
        }
        std::string line = c.summary_line;
        line.replace(line.find('$'), 1, path);
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << text;
    }
    EXPECT_TRUE(Contains(log, "  6 airports:  1 converted, 2 converted with problems, 3 failed")) << text;
}

// An input folder that cannot be reached because a folder above it cannot be searched is named so, with
// the system's reason, not as missing.
TEST(TarmackerReasons, InputFolderBelowAFolderThatCannotBeSearchedSaysSo) {
    scratch_folder folder;
    WriteFile(folder / "locked/in/a.tap", TapText("XA"));
    WriteFile(folder / "config.txt", ConfigText({JobText({{folder / "locked/in/", folder / "out/", ""}})}));
    std::string prefix;
    std::string why;
    if (!UnprivilegedPrefix(folder.path, prefix, why)) GTEST_SKIP() << why;
    ASSERT_EQ(::chmod((folder / "locked").c_str(), 0), 0);
    const program_run run = RunProgram({folder / "config.txt"}, prefix);
    ::chmod((folder / "locked").c_str(), 0755);
    EXPECT_EQ(run.status, 152);
    EXPECT_NE(
        run.err.find("ERROR:  (input folder '" + (folder / "locked/in/") +
                     "' of folder pair 1 of job 1 cannot be searched: Permission denied: nothing of it is "
                     "converted)"),
        std::string::npos)
        << run.err;
}

// The lines of the text that hold the words.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& words) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.find(words) != std::string::npos) found.push_back(line);
    }
    return found;
}

// Under an address-space limit (ulimit -v) the run starts but the codecs cannot get their tables: the
// airport whose files cannot be compressed fails naming "out of memory" (never a codec's bare status number
// or "Success"), and the run's last line and exit code say so. The limits tried go from too little for the
// codecs to enough for the whole run (where they fall depends on the machine's threads); at some of them
// memory runs out first where there is no failure to report but an end: the containers' out-of-memory
// handler (tmsysmemory::OutOfMemory, which aborts) or lzham's own failure exit (status 1, where its
// compressor cannot fail softly), each of which says so on the console.
TEST(TarmackerReasons, RunUnderAnAddressSpaceLimitNamesOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space an address-space limit would take from them";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers reserve address space an address-space limit would take from them";
#endif
#endif
    int failed_for_memory = 0;
    for (const int megabytes : {32, 48, 64, 96, 128, 192, 256}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MiB");
        scratch_folder folder;
        WriteFile(folder / "in/xa.tap", TapText("XA", HelipadAndApronMembers()));
        WriteFile(folder / "config.txt", ConfigText({JobText({{folder / "in/", folder / "out/", ""}})}));
        const program_run run =
            RunProgram({folder / "config.txt"}, "ulimit -v " + std::to_string(megabytes * 1024) + ";");
        if (run.status != 0 && run.status != 152) {
            const bool containers_handler =
                (run.signal == SIGABRT || run.status == 128 + SIGABRT) &&
                run.err.find("ERROR:  out of memory (request of ") != std::string::npos;
            const bool library_exit =
                run.status == 1 && (run.out + run.err).find("lzham") != std::string::npos;
            EXPECT_TRUE(containers_handler || library_exit)
                << "status " << run.status << ", signal " << run.signal << "\n"
                << run.out << run.err;
            continue;
        }
        const std::vector<std::string> log = LogMessages(ReadFile(folder / "tm.log"));
        ASSERT_FALSE(log.empty());
        const std::string& last = log.back();
        const std::vector<std::string> console = LogMessages(run.out);
        ASSERT_FALSE(console.empty());
        EXPECT_EQ(console.back(), last) << "the console's last line is the log's";
        EXPECT_TRUE(last.starts_with("run:  ")) << last;
        EXPECT_TRUE(last.ends_with(run.status == 0 ? ":  exit code 0" : ":  exit code -104")) << last;
        EXPECT_TRUE(LinesWith(log, "Success").empty());
        for (const std::string& line : LinesWith(log, "status "))
            EXPECT_NE(line.find("(out of memory)"), std::string::npos) << line;
        if (run.status == 0) continue;
        ++failed_for_memory;
        EXPECT_NE(last.find(", 1 failed,"), std::string::npos) << last;
        const std::vector<std::string> unwritten = LinesWith(log, "' cannot be written: ");
        EXPECT_FALSE(unwritten.empty());
        for (const std::string& line : unwritten)
            EXPECT_NE(line.find("' cannot be written: out of memory)"), std::string::npos) << line;
    }
    EXPECT_GT(failed_for_memory, 0) << "no limit tried let the run start and left the codecs without memory";
}

}  // namespace
