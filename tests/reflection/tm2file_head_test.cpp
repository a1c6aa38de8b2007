// Reading the head of a property file: the value members stored whole within its first bytes, in the
// binary and compressed forms without reading the rest; the text form read whole.
#include "reflection/tm2file_head.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/tmsysfile.h"
#include "reflection/tm2file.h"
#include "tests/common/tmtest_records.h"
#include "tm2file_test_util.h"

namespace {

// The object record's header takes 32 bytes and each of the first members (one number each) 40: a head
// of 200 bytes holds i8, u8, u16 and i32, one of 232 u32 as well.
TEST(FileHead, ValueMembersWithinTheHeadAreReadInEveryForm) {
    scratch_folder folder;
    tmtest_schema rich;
    TmTestFillRich(rich);
    struct Case {
        const char* what;
        int32_t mode;  // SaveFile's mode; -1: the text form
        uint64_t head_bytes;
        bool u32_read;      // the fifth member
        bool code_read;     // a string far behind
        bool records_read;  // the record lists
    };
    const Case kCases[] = {
        {"binary, four members", 0, 200, false, false, false},
        {"binary, five members", 0, 232, true, false, false},
        {"binary, everything", 0, 1 << 20, true, true, false},
        {"lzham, four members", 1, 200, false, false, false},
        {"lzham, everything", 1, 1 << 20, true, true, false},
        {"deflate, five members", 2, 232, true, false, false},
        {"text: read whole", -1, 200, true, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const tmfilename path = folder.File("rich.bin");
        tm2file writer;
        ASSERT_TRUE(c.mode < 0 ? writer.SaveFileText(path, TmObjectRef(rich))
                               : writer.SaveFile(path, TmObjectRef(rich), c.mode, 3));
        tmtest_schema head;
        const tmtest_schema defaults;
        ASSERT_TRUE(TmLoadFileHead(path, TmObjectRef(head), c.head_bytes));
        EXPECT_EQ(head.i8, rich.i8);
        EXPECT_EQ(head.i32, rich.i32);
        EXPECT_EQ(head.u32, c.u32_read ? rich.u32 : defaults.u32);
        EXPECT_EQ(std::string(head.code.View()), std::string((c.code_read ? rich : defaults).code.View()));
        EXPECT_EQ(head.elements.Count(), (c.records_read ? rich : defaults).elements.Count());
    }
}

// The start of a compressed file (here all but its last byte) gives the head when it holds the head's part
// of the stream; a start too short gives false. A file whose first record lost the container's id is no head
// either (the full reader refuses it too).
TEST(FileHead, StartOfACompressedFileGivesTheHead) {
    scratch_folder folder;
    tmtest_schema rich;
    TmTestFillRich(rich);
    const tmfilename path = folder.File("rich.lzham");
    tm2file writer;
    ASSERT_TRUE(writer.SaveFile(path, TmObjectRef(rich), 1, 3));
    tmbytes bytes;
    ASSERT_GT(tmsysfile::ReadFile(path, bytes, 0, 0), 1000);

    tmtest_schema head;
    ASSERT_TRUE(TmReadFileHead(bytes.Span().first(bytes.Size() - 1), TmObjectRef(head), 232));
    EXPECT_EQ(head.u32, rich.u32);
    EXPECT_FALSE(TmReadFileHead(bytes.Span().first(300), TmObjectRef(head), 232));

    bytes.data[0] ^= 0x01;  // the top_level record's type id
    tmtest_schema damaged;
    EXPECT_FALSE(TmReadFileHead(bytes.Span(), TmObjectRef(damaged), 232));
    EXPECT_EQ(damaged.i32, tmtest_schema().i32);
}

// What is no property file, or not one that can be read, gives false and leaves the target as it was.
TEST(FileHead, FilesThatAreNoPropertyFilesGiveFalse) {
    scratch_folder folder;
    const std::string junk(5000, '\x17');
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {{"empty.bin", ""}, {"short.bin", "tiny"}, {"junk.bin", junk}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const tmfilename path = folder.File(c.name);
        tmbytes bytes;
        bytes.AppendBytes(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(tmsysfile::WriteFile(path, bytes));
        tmtest_schema head;
        EXPECT_FALSE(TmLoadFileHead(path, TmObjectRef(head), 512));
        EXPECT_EQ(head.i32, tmtest_schema().i32);
    }
    tmtest_schema head;
    EXPECT_FALSE(TmLoadFileHead(folder.File("missing.bin"), TmObjectRef(head), 512));
}

}  // namespace
