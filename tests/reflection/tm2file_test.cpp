// The property-file front door: form detection, loading and saving files, and whole-record round trips.
#include "reflection/tm2file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/tmtest_records.h"
#include "tests/foundation/log_capture.h"
#include "tm2file_test_util.h"

namespace {

// Reads a whole file into a string so that a saved file can be compared byte for byte with what
// TextForm or BinaryForm give for the same record.
std::string ReadWhole(const tmfilename& path) {
    tmbytes bytes;
    tmsysfile::ReadFile(path, bytes, 0, 0);
    return ToString(bytes);
}

// Text is read, written as binary, read again and written as text. Both the final text and a fresh
// binary must equal the first ones, so neither form drops or changes a value in the rich record.
TEST(PropertyFile, RichRecordRoundTripsTextBinaryText) {
    tmtest_schema rich;
    TmTestFillRich(rich);
    const std::string text = TextForm(TmObjectRef(rich));

    tmtest_schema from_text;
    ASSERT_TRUE(LoadBytes(text, TmObjectRef(from_text)));
    const tmbytes binary = BinaryForm(TmObjectRef(from_text));
    tmtest_schema from_binary;
    ASSERT_TRUE(LoadBytes(binary, TmObjectRef(from_binary)));
    EXPECT_EQ(TextForm(TmObjectRef(from_binary)), text);
    EXPECT_EQ(ToString(BinaryForm(TmObjectRef(from_binary))), ToString(binary));
    EXPECT_EQ(from_binary.f32, rich.f32) << "float32 is read back bit for bit";
    EXPECT_EQ(from_binary.owned.Count(), 2u);
}

// Each case is fed to LoadBytes, which must pick the reader from the leading bytes alone. The
// cases show the boundaries: 11 bytes are refused and 12 bytes of text are accepted.
TEST(PropertyFile, FormIsDetectedFromTheFirstBytes) {
    tmtest_rwy source;
    source.xtension = 42;
    const std::string binary = ToString(BinaryForm(TmObjectRef(source)));
    const std::string text = TextForm(TmObjectRef(source));
    std::string utf16;
    // Each character is followed by a zero byte. For the ASCII text form this gives little-endian
    // UTF-16, which does not start with "<[" and so is not taken as text.
    for (const char c : text) utf16 += std::string{c, '\0'};
    std::string compressed = binary;
    const uint64_t compressed_id = kTmFileCompressedId;
    // Overwrites the first eight bytes, which are the binary root type id, with the compressed
    // container's id. Detection then takes the record as compressed, but the bytes after it are
    // not a compressed container, so the load fails.
    compressed.replace(0, 8, reinterpret_cast<const char*>(&compressed_id), 8);

    struct Case {
        const char* what;
        std::string bytes;
        bool result;
        double xtension;  // after the load; 0 is the default
    };
    // Both 12-byte texts load with xtension still 0: a file element with no root element, or one
    // cut right after its fields, is an empty but valid file.
    const Case kCases[] = {
        {"11 bytes", "<[file][][]", false, 0},
        {"12 bytes of text without a root element", "<[file][][]>", true, 0},
        {"12 bytes of text that end after the file element's fields", "<[file][][]\n", true, 0},
        {"text", text, true, 42},
        {"text after a byte-order mark", "\xef\xbb\xbf" + text, true, 42},
        {"text in UTF-16 is taken as binary", utf16, false, 0},
        {"binary", binary, true, 42},
        {"binary with one byte appended", binary + "x", false, 0},
        {"binary with the last byte cut", binary.substr(0, binary.size() - 1), false, 0},
        {"binary whose root type id is the compressed container's", compressed, false, 0},
        {"an empty buffer", "", false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_capture log;  // the compressed reader's line
        tmtest_rwy read;
        // Every failing case must leave xtension at its default 0, which shows that a refused load
        // writes nothing into the target.
        EXPECT_EQ(LoadBytes(c.bytes, TmObjectRef(read)), c.result);
        EXPECT_EQ(read.xtension, c.xtension);
    }
}

// Every load that fails says which check failed, in words, in one error line naming the file, and keeps
// the same words for the caller's line (tm2file::failure); the target is left as it was.
TEST(PropertyFile, FailedLoadsSayWhichCheckFailed) {
    tmtest_rwy source;
    source.xtension = 42;
    const std::string text = TextForm(TmObjectRef(source));
    const std::string binary = ToString(BinaryForm(TmObjectRef(source)));
    std::string utf16;
    for (const char c : text) utf16 += std::string{c, '\0'};
    // A long identifier that compresses well: a small file whose content is large.
    tmtest_rwy big;
    big.identifier = tmstring8::FromView(std::string(4000, 'a'));
    // The folder object is static, so it outlives the lambda and the packed path stays usable for
    // the cases below.
    const tmfilename packed_path = [] {
        static scratch_folder packed_folder;
        return packed_folder.File("packed.tap");
    }();
    {
        tm2file saver;
        // Mode 1 is lzham. The 4000-character identifier packs small, so the content can be over a
        // 1 KiB limit while the file itself is under it.
        ASSERT_TRUE(saver.SaveFile(packed_path, TmObjectRef(big), 1, 3));
    }
    tmbytes packed_bytes;
    ASSERT_GT(tmsysfile::ReadFile(packed_path, packed_bytes, 0, 0), 0);
    const std::string packed = ToString(packed_bytes);
    // Worked numbers for the limit case: the file is under 1000 bytes, its content is reported as
    // 4.1 KiB, and the limit is set to 1024 bytes.
    ASSERT_LT(packed.size(), 1000u);
    std::string packed_first_id_damaged = packed;
    // Flips the lowest bit of the first byte, changing the first record's type id by one bit. The
    // compressed reader then reports its container as damaged.
    packed_first_id_damaged[0] ^= 1;

    // The shared tail of the four reasons about lines before "<[file][".
    const std::string kOnlyBlanksBefore = "text property data begins with it";
    // Whose line tells the failure: LoadFile's (the file could not be read), the form detection's and the
    // readers' "(error loading file ...)", or the compressed reader's.
    enum class teller { kLoad, kParse, kCompressed };
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: no file
        std::string reason;                  // the words of the line, after the file's name
        // The default limit; only the two size cases lower it.
        uint64_t size_limit = kTmPropertyFileLimit;
        teller line = teller::kParse;
    };
    const Case kCases[] = {
        {"missing", std::nullopt, "No such file or directory", kTmPropertyFileLimit, teller::kLoad},
        {"empty", "", "it is empty", kTmPropertyFileLimit, teller::kLoad},
        {"shorter than any property file", "<[file][][]", "it is too short to be a property file (11 bytes)"},
        {"a zip archive",
         std::string("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00\xdf\xa4\xd2lZ\x01", 20),
         R"(it is neither text, compressed nor binary property data (it starts with "PK\x03\x04\x14\x00\x06)"
         R"(\x00\x08\x00\x00\x00!\x00\xdf\xa4"...))"},
        {"zero bytes", std::string(40, '\0'),
         R"(it is neither text, compressed nor binary property data (it starts with "\x00\x00\x00\x00\x00)"
         R"(\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"...))"},
        {"quotes and backslashes shown escaped", "say \"hi\" \\ there, world",
         R"(it is neither text, compressed nor binary property data (it starts with "say \"hi\" \\ there"...))"},
        {"gzip data", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00", 17),
         "it is gzip data, not property data"},
        {"UTF-16 text with a byte-order mark", "\xff\xfe" + utf16,
         "it is UTF-16 text: text property data is UTF-8"},
        {"UTF-16 text without one", utf16, "it is UTF-16 text: text property data is UTF-8"},
        {"a blank line before the text", "\n" + text,
         "it has a blank line before \"<[file][\" on line 2: " + kOnlyBlanksBefore},
        {"a comment before the text", "// runway of the week\r\n\r\n" + text,
         "it has a comment line before \"<[file][\" on line 3: " + kOnlyBlanksBefore},
        {"lines ended by lone CRs before the text", "// one\r// two\r\r" + text,
         "it has a comment line before \"<[file][\" on line 4: " + kOnlyBlanksBefore},
        {"blanks before the text", "  " + text,
         "it has blanks before \"<[file][\" on line 1: " + kOnlyBlanksBefore},
        {"binary cut short", binary.substr(0, binary.size() - 8),
         "its size field says " + std::to_string(binary.size()) + " bytes, the file has " +
             std::to_string(binary.size() - 8)},
        {"binary with bytes appended", binary + "appended",
         "its size field says " + std::to_string(binary.size()) + " bytes, the file has " +
             std::to_string(binary.size() + 8)},
        {"larger than the limit", text,
         "it is " + std::to_string(text.size()) + " bytes, more than the 64 bytes a property file may hold",
         64, teller::kLoad},
        {"compressed, its content larger than the limit", packed,
         "its content is 4.1 KiB, more than the 1 KiB a property file may hold", 1024, teller::kCompressed},
        {"compressed, its first record's type id damaged", packed_first_id_damaged,
         "its compressed container is damaged (its first record's type id)", kTmPropertyFileLimit,
         teller::kCompressed},
    };
    // Each case gets a fresh folder and context, so no file, failure text or log line carries over
    // from one case to the next.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        const tmfilename path = folder.File("file.tap");
        // Cases with no content write no file, which gives the "missing" case its system error.
        if (c.content) std::ofstream(folder.path / "file.tap", std::ios::binary) << *c.content;
        log_capture log;
        tm2file file;
        file.size_limit = c.size_limit;
        tmtest_rwy read;
        // Seven is a marker: any partial read would overwrite it before the load fails.
        read.xtension = 7;
        EXPECT_FALSE(file.LoadFile(path, TmObjectRef(read)));
        EXPECT_EQ(read.xtension, 7) << "a refused file leaves the target as it was";
        EXPECT_EQ(std::string(file.failure.View()), c.reason);
        const std::string name = std::string(path.ToString8().View());
        // There are three line shapes. LoadFile's adds the "tm2file::LoadFile failed." prefix
        // inside parentheses. The parse line has only the parentheses. The compressed reader's
        // line has no parentheses and two blanks after the colon.
        const std::string line =
            c.line == teller::kLoad
                ? "ERROR:  (tm2file::LoadFile failed. error loading file '" + name + "': " + c.reason + ")"
            : c.line == teller::kParse ? "ERROR:  (error loading file '" + name + "': " + c.reason + ")"
                                       : "ERROR:  error loading file '" + name + "':  " + c.reason;
        EXPECT_EQ(log.Messages(), std::vector<std::string>{line});
    }
}

// A text the reader has no reading for fails with the line and the words of the reader, which say where.
TEST(PropertyFile, TextWithoutAReadingSaysWhere) {
    tmtest_rwy source;
    const std::string text = TextForm(TmObjectRef(source));
    log_capture log;
    tm2file file;
    tmtest_rwy read;
    // Cutting the last 8 bytes leaves an element unclosed. The reader's own failure words, with
    // their line number, become both file.failure and the logged reason.
    EXPECT_FALSE(file.LoadFromMemory(Bytes(text.substr(0, text.size() - 8)),
                                     tmstring16::InitFromCString("cut.tap"), TmObjectRef(read)));
    EXPECT_EQ(std::string(file.failure.View()), "line 6: the text ends inside an open element");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  (error loading file 'cut.tap': " +
                                                       std::string(file.failure.View()) + ")"});
}

// A file beyond the limit is refused by its size: nothing of it is read or allocated, however large it is.
TEST(PropertyFile, FileBeyondTheLimitIsRefusedBeforeItIsRead) {
    scratch_folder folder;
    const std::filesystem::path huge = folder.path / "huge.tap";
    std::ofstream(huge).close();
    // 3 << 30 bytes is 3 GiB. The expected reason shows the size in GiB against the default 256
    // MiB limit.
    std::filesystem::resize_file(huge, uint64_t{3} << 30);  // sparse: no disk space taken
    log_capture log;
    tm2file file;
    tmtest_rwy read;
    EXPECT_FALSE(file.LoadFile(folder.File("huge.tap"), TmObjectRef(read)));
    EXPECT_EQ(std::string(file.failure.View()),
              "it is 3 GiB, more than the 256 MiB a property file may hold");
    // A buffer still under 1 MiB shows the 3 GiB file was refused from its size alone, before any
    // of it was read or allocated.
    EXPECT_LT(file.buffer.Capacity(), uint64_t{1} << 20);
}

// Mode 0 writes exactly BinaryForm's bytes and SaveFileText writes exactly TextForm's. Both files
// then load through LoadFile's form detection and give the same text.
TEST(PropertyFile, SavedFilesHoldTheFormsAndLoadBack) {
    scratch_folder folder;
    tmtest_schema rich;
    TmTestFillRich(rich);
    tm2file file;

    const tmfilename binary_path = folder.File("rich.bin");
    ASSERT_TRUE(file.SaveFile(binary_path, TmObjectRef(rich), 0, 3));
    EXPECT_EQ(ReadWhole(binary_path), ToString(BinaryForm(TmObjectRef(rich))));
    const tmfilename text_path = folder.File("rich.txt");
    ASSERT_TRUE(file.SaveFileText(text_path, TmObjectRef(rich)));
    const std::string text = TextForm(TmObjectRef(rich));
    EXPECT_EQ(ReadWhole(text_path), text);

    for (const tmfilename* path : {&binary_path, &text_path}) {
        tmtest_schema read;
        ASSERT_TRUE(file.LoadFile(*path, TmObjectRef(read)));
        EXPECT_EQ(TextForm(TmObjectRef(read)), text);
    }
}

// Both save kinds log their own prefix followed by the system's reason for the missing folder, one
// line each.
TEST(PropertyFile, SaveIntoAMissingFolderFailsWithALine) {
    scratch_folder folder;
    const tmfilename path = folder.File("no/such/folder/x.bin");
    tmtest_rwy record;
    log_capture log;
    tm2file file;
    EXPECT_FALSE(file.SaveFile(path, TmObjectRef(record), 0, 3));
    EXPECT_FALSE(file.SaveFileText(path, TmObjectRef(record)));
    const std::string name(path.ToString8().View());
    const std::vector<std::string> expected = {
        "ERROR:  (tm2file::SaveFile failed. error writing file '" + name + "': No such file or directory)",
        "ERROR:  (tm2file::SaveFileText failed. error writing file '" + name +
            "': No such file or directory)"};
    EXPECT_EQ(log.Messages(), expected);
}

// A save that fails without a failing system call keeps its own reason as the thread's last error (what the
// callers' lines show), also after an unrelated failure on the same thread; one that fails for the system's
// reason keeps the system's.
TEST(PropertyFile, FailedSavesKeepTheirOwnReason) {
    scratch_folder folder;
    tmtest_schema bracket;
    // A name holding ']' is what the text form cannot hold, so SaveFileText must refuse it.
    bracket.code.AssignName("Gate ]A[");
    tmtest_rwy record;
    struct Case {
        const char* what;
        std::function<bool(tm2file&)> save;
        const char* reason;
        std::string line;  // the save's own line, "$" for the path; empty: none
    };
    const tmfilename path = folder.File("saved.tmc");
    const Case kCases[] = {
        {"no record",
         [&](tm2file& f) {
             // An empty object reference, with both pointers null.
             return f.SaveFile(path, {nullptr, nullptr}, 1, 3);
         },
         "there is no record to save", ""},
        {"no record as text",
         [&](tm2file& f) {
             return f.SaveFileText(path, {nullptr, nullptr});
         },
         "there is no record to save", ""},
        {"a value the text form cannot hold",
         [&](tm2file& f) { return f.SaveFileText(path, TmObjectRef(bracket)); },
         "a value would not read back as it is (the line names it)",
         "ERROR:  (tm2file::SaveFileText failed. error writing file '$': property 'code' of type "
         "'tmtest_schema' "
         "holds ']', which the text form cannot hold)"},
        {"a missing folder",
         [&](tm2file& f) { return f.SaveFile(folder.File("none/saved.tmc"), TmObjectRef(record), 1, 3); },
         "No such file or directory", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Setting ENOSPC first means a save that left the thread's last error alone would show "no
        // space" instead. Passing shows each save set its own reason or the system's.
        tmsysfile::SetLastError(ENOSPC);  // an earlier failure, of another file
        log_capture log;
        tm2file file;
        EXPECT_FALSE(c.save(file));
        EXPECT_EQ(tmsysfile::LastErrorText().View(), c.reason);
        // An empty expected line means the save's log output is not checked.
        if (!c.line.empty()) {
            std::string line = c.line;
            // Puts the saved path in place of the '$' marker.
            line.replace(line.find('$'), 1, std::string(path.ToString8().View()));
            EXPECT_EQ(log.Messages(), std::vector<std::string>{line});
        }
    }
    // No failed save left a file at saved.tmc, not even the text save that refused the bracket
    // value.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "saved.tmc"));
}

TEST(PropertyFile, LoadFromMemoryTakesTheContextsOwnBufferAndKeepsItsFileName) {
    tmtest_rwy source;
    source.identifier.AssignName("36R");
    tm2file file;
    file.file_name = tmfilename::InitFromString8("earlier.tap");
    // Writes the binary form into the context's own buffer and then loads from a span of that same
    // buffer. The context must read from it and not replace it before reading.
    tm2file::WriteBinary(file.buffer, TmObjectRef(source));
    tmtest_rwy read;
    ASSERT_TRUE(
        file.LoadFromMemory(file.buffer.Span(), tmstring16::InitFromCString("inner"), TmObjectRef(read)));
    EXPECT_EQ(std::string(read.identifier.View()), "36R");
    // The name passed to LoadFromMemory is not kept: file_name still holds what was set before.
    EXPECT_TRUE(file.file_name.EqualsLiteral("earlier.tap"));

    // A part of the buffer: the text after some leading bytes.
    file.buffer.Clear();
    const std::string text = "xxxx" + TextForm(TmObjectRef(source));
    file.buffer.AppendBytes(text.data(), text.size());
    tmtest_rwy from_part;
    // subspan(4) skips the "xxxx" prefix, so detection sees "<[file][" first. The empty name shows
    // a name is not needed for a load that succeeds.
    ASSERT_TRUE(file.LoadFromMemory(file.buffer.Span().subspan(4), tmstring16(), TmObjectRef(from_part)));
    EXPECT_EQ(std::string(from_part.identifier.View()), "36R");
}

}  // namespace
