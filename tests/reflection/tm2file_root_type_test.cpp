// The root record a load met, which the readers never compare with the target's type: kept for callers that
// must know what a file holds.
#include <gtest/gtest.h>

#include <string>

#include "reflection/tm2file.h"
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

}  // namespace
