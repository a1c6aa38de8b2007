// The root record a load met, which the readers never compare with the target's type unless asked to: kept
// for callers that must know what a file holds, and refused before any member where the caller requires the
// target's own type.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "reflection/tm2file.h"
#include "reflection/tm2file_compressed.h"
#include "tests/common/tmtest_records.h"
#include "tests/foundation/log_capture.h"
#include "tm2file_test_util.h"

namespace {

// The bytes SaveFile writes for source in the given mode (0 binary, 1 lzham, 2 deflate).
tmbytes SavedBytes(tmobject_ref source, int32_t mode) {
    const scratch_folder folder;
    const tmfilename path = folder.File("saved.tmc");
    tm2file file;
    EXPECT_TRUE(file.SaveFile(path, source, mode, 3));
    tmbytes bytes;
    tmsysfile::ReadFile(path, bytes, 0, 0);
    return bytes;
}

// A runway end written in each form and read into another record type: the load succeeds (only matching
// names are filled) and names the runway end's type; the text form also gives the name as written.
TEST(PropertyFileRootType, LoadNamesTheRootTypeTheFileHoldsInEveryForm) {
    tmtest_rwy rwy;
    rwy.xtension = 12;
    const uint64_t rwy_id = tmtest_rwy::GetTypeDesc()->id;
    const std::string rwy_name(tmtest_rwy::GetTypeDesc()->name.View());
    struct Case {
        const char* form;
        tmbytes bytes;
        uint64_t id;
        std::string name;
    };
    const std::string text = TextForm(TmObjectRef(rwy));
    const std::string misspelt = "<[file][][]\n    <[tmtest_rwx][][]\n    >\n>\n";
    const Case kCases[] = {
        {"text", ToBytes(text), rwy_id, rwy_name},
        {"text with a byte-order mark", ToBytes("\xef\xbb\xbf" + text), rwy_id, rwy_name},
        {"text of an unregistered type", ToBytes(misspelt), TmHashUnits("tmtest_rwx", 10), "tmtest_rwx"},
        {"text without a root element", ToBytes("<[file][][]\n>\n"), 0, ""},
        {"binary", BinaryForm(TmObjectRef(rwy)), rwy_id, ""},
        {"compressed, lzham", SavedBytes(TmObjectRef(rwy), 1), rwy_id, ""},
        {"compressed, deflate", SavedBytes(TmObjectRef(rwy), 2), rwy_id, ""},
    };
    log_capture log;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.form);
        tm2file file;
        // What a load before left must not stay.
        tmtest_airport first;
        ASSERT_TRUE(
            file.LoadFromMemory(BinaryForm(TmObjectRef(first)).Span(), tmstring16(), TmObjectRef(first)));
        ASSERT_EQ(file.root_type_id, tmtest_airport::GetTypeDesc()->id);

        tmtest_airport airport;
        EXPECT_TRUE(
            file.LoadFromMemory(c.bytes.Span(), tmstring16::InitFromCString("memory"), TmObjectRef(airport)));
        EXPECT_EQ(file.root_type_id, c.id);
        EXPECT_EQ(std::string(file.root_type_name.View()), c.name);
    }
}

// Required root: a file of another record type fails in every form before any of its members is read, with
// one error line and no warning per member; a file of the target's type, a text without a root element and
// a text of a type whose id is not its name's hash (its name is what the text form gives) read as ever.
TEST(PropertyFileRootType, RequiredRootRefusesAnotherTypeInOneLine) {
    tmtest_rwy rwy;
    rwy.xtension = 12;
    rwy.identifier = tmstring8::InitFromCString("09L");
    tmtest_rwy_pair pair;
    pair.width = 45;
    char rwy_id[24];
    std::snprintf(rwy_id, sizeof rwy_id, "0x%016llx",
                  static_cast<unsigned long long>(tmtest_rwy::GetTypeDesc()->id));
    const std::string rwy_name(tmtest_rwy::GetTypeDesc()->name.View());
    const std::string pair_name(tmtest_rwy_pair::GetTypeDesc()->name.View());
    const std::string by_name = "it holds a '" + rwy_name + "', not a '" + pair_name + "'";
    const std::string by_id =
        std::string("it holds a record of type id ") + rwy_id + ", not a '" + pair_name + "'";
    struct Case {
        const char* form;
        tmbytes bytes;
        std::string failure;  // empty: the load succeeds and reads the pair's width
    };
    const Case kCases[] = {
        {"text", ToBytes(TextForm(TmObjectRef(rwy))), by_name},
        {"binary", BinaryForm(TmObjectRef(rwy)), by_id},
        {"compressed, lzham", SavedBytes(TmObjectRef(rwy), 1), by_id},
        {"compressed, deflate", SavedBytes(TmObjectRef(rwy), 2), by_id},
        {"text of the target's type", ToBytes(TextForm(TmObjectRef(pair))), ""},
        {"binary of the target's type", BinaryForm(TmObjectRef(pair)), ""},
        {"compressed of the target's type", SavedBytes(TmObjectRef(pair), 1), ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.form);
        log_capture log;
        tm2file file;
        file.require_target_root = true;
        tmtest_rwy_pair target;
        const bool loaded =
            file.LoadFromMemory(c.bytes.Span(), tmstring16::InitFromCString("memory"), TmObjectRef(target));
        EXPECT_EQ(loaded, c.failure.empty());
        EXPECT_EQ(std::string(file.failure.View()), c.failure);
        if (c.failure.empty()) {
            EXPECT_EQ(target.width, 45);
            EXPECT_TRUE(log.Messages().empty());
            continue;
        }
        EXPECT_EQ(target.width, 0);
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"ERROR:  (error loading file 'memory': " + c.failure + ")"});
    }

    log_capture log;
    tm2file file;
    file.require_target_root = true;
    tmtest_rwy_pair target;
    EXPECT_TRUE(file.LoadFromMemory(Bytes("<[file][][]\n>\n"), tmstring16::InitFromCString("memory"),
                                    TmObjectRef(target)));
    EXPECT_EQ(file.root_type_id, 0u);
    // tmfile_compressed is registered with a fixed id, not its name's hash.
    tmfile_compressed container;
    container.SizeUncompressed = 77;
    tmfile_compressed read_back;
    ASSERT_NE(tmfile_compressed::GetTypeDesc()->id, tmfile_compressed::GetTypeDesc()->name.hash);
    EXPECT_TRUE(file.LoadFromMemory(Bytes(TextForm(TmObjectRef(container))),
                                    tmstring16::InitFromCString("memory"), TmObjectRef(read_back)));
    EXPECT_EQ(read_back.SizeUncompressed, 77u);
}

}  // namespace
