// The property-file front door: form detection, loading and saving files, and whole-record round trips.
#include "reflection/tm2file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/common/tmtest_records.h"
#include "tests/foundation/log_capture.h"
#include "tm2file_test_util.h"

namespace {

std::string ReadWhole(const tmfilename& path) {
    tmbytes bytes;
    tmsysfile::ReadFile(path, bytes, 0, 0);
    return ToString(bytes);
}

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

TEST(PropertyFile, FormIsDetectedFromTheFirstBytes) {
    tmtest_rwy source;
    source.xtension = 42;
    const std::string binary = ToString(BinaryForm(TmObjectRef(source)));
    const std::string text = TextForm(TmObjectRef(source));
    std::string utf16;
    for (const char c : text) utf16 += std::string{c, '\0'};
    std::string compressed = binary;
    const uint64_t compressed_id = kTmFileCompressedId;
    compressed.replace(0, 8, reinterpret_cast<const char*>(&compressed_id), 8);

    struct Case {
        const char* what;
        std::string bytes;
        bool result;
        double xtension;  // after the load; 0 is the default
    };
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
        EXPECT_EQ(LoadBytes(c.bytes, TmObjectRef(read)), c.result);
        EXPECT_EQ(read.xtension, c.xtension);
    }
}

TEST(PropertyFile, FailedLoadsSayWhyOnlyWhenTheFileCannotBeRead) {
    scratch_folder folder;
    const tmfilename empty = folder.File("empty.tap");
    std::ofstream(folder.path / "empty.tap").close();
    const tmfilename short_file = folder.File("short.tap");
    std::ofstream(folder.path / "short.tap") << "<[file][][]";
    const tmfilename missing = folder.File("missing.tap");

    struct Case {
        const tmfilename& path;
        const char* reason;  // null: nothing is logged
    };
    const Case kCases[] = {
        {missing, "No such file or directory"}, {empty, "the file is empty"}, {short_file, nullptr}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.path.ToString8().View()));
        log_capture log;
        tm2file file;
        tmtest_rwy read;
        EXPECT_FALSE(file.LoadFile(c.path, TmObjectRef(read)));
        EXPECT_TRUE(file.file_name == c.path);
        std::vector<std::string> expected;
        if (c.reason) {
            expected.push_back("ERROR:  (tm2file::LoadFile failed. error loading file '" +
                               std::string(c.path.ToString8().View()) + "': " + c.reason + ")");
        }
        EXPECT_EQ(log.Messages(), expected);
    }
}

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

TEST(PropertyFile, LoadFromMemoryTakesTheContextsOwnBufferAndKeepsItsFileName) {
    tmtest_rwy source;
    source.identifier.AssignName("36R");
    tm2file file;
    file.file_name = tmfilename::InitFromString8("earlier.tap");
    tm2file::WriteBinary(file.buffer, TmObjectRef(source));
    tmtest_rwy read;
    ASSERT_TRUE(
        file.LoadFromMemory(file.buffer.Span(), tmstring16::InitFromCString("inner"), TmObjectRef(read)));
    EXPECT_EQ(std::string(read.identifier.View()), "36R");
    EXPECT_TRUE(file.file_name.EqualsLiteral("earlier.tap"));

    // A part of the buffer: the text after some leading bytes.
    file.buffer.Clear();
    const std::string text = "xxxx" + TextForm(TmObjectRef(source));
    file.buffer.AppendBytes(text.data(), text.size());
    tmtest_rwy from_part;
    ASSERT_TRUE(file.LoadFromMemory(file.buffer.Span().subspan(4), tmstring16(), TmObjectRef(from_part)));
    EXPECT_EQ(std::string(from_part.identifier.View()), "36R");
}

}  // namespace
