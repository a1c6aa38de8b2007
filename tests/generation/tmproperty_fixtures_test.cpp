// Every property file of the test data and the examples is the writer's own form (or a hand-written file
// that keeps to it): it loads without a single log line, and so do its text, binary and compressed saves,
// which read back to the same record. The readers name every reading their writer would never produce, so a
// line here is either a reader that names the writer's own output or a fixture that is not what it claims.
// Here because this folder's tests link the readers of every record type the fixtures hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd.h"
#include "airportdata/tmsimulator_scenery_place.h"
#include "foundation/tmsyslog_capture.h"
#include "tests/reflection/tm2file_test_util.h"
#include "texture/tmtexture.h"
#include "worlddb/tmlights_config.h"
#include "worlddb/tmworld_airport_base.h"
#include "worlddb/tmworld_airport_detailed.h"
#include "xgl/tmxgl_animation.h"
#include "xgl/tmxglscene_impexp.h"

namespace {

// Fixtures that read otherwise than their writer wrote them on purpose, with the test that pins how.
const char* const kOddByDesign[] = {
    "worlddb/five_runways.txt",  // a fifth runway (AirportBaseFile.StoredListReplacesTheEntries...)
    "converter/xrwf/xrwf.tap",   // a misspelt list (TarmackerProgram.WarningOfAMisspeltList...)
};

// The record types the fixtures hold, by the root type name their text form gives.
const tmtype_desc* TypeNamed(std::string_view name) {
    for (const tmtype_desc* type :
         {tm_airport_pd::GetTypeDesc(), tmsimulator_scenery_place::GetTypeDesc(),
          tmworld_airport_detailed::GetTypeDesc(), tmworld_airport_base_list::GetTypeDesc(),
          tmlights_config::GetTypeDesc(), tmxglscene_impexp::GetTypeDesc(), tmxgl_animation::GetTypeDesc(),
          tmtexturevalue::GetTypeDesc()}) {
        if (type->name.View() == name) return type;
    }
    return nullptr;
}

// The root type name in a text file's second element, or "" for other files.
std::string RootTypeName(const std::string& bytes) {
    if (!tm2file::StartsAsText(Bytes(bytes))) return {};
    const size_t root = bytes.find("<[", bytes.find("]\n"));
    if (root == std::string::npos) return {};
    return bytes.substr(root + 2, bytes.find(']', root) - root - 2);
}

// A default instance of a type, destroyed with the holder.
struct instance {
    explicit instance(const tmtype_desc& type) : type(type), object(type.Create(nullptr)) {}
    ~instance() { type.DestroyInstance(object); }
    instance(const instance&) = delete;
    instance& operator=(const instance&) = delete;
    tmobject_ref Ref() const { return {&type, object}; }

    const tmtype_desc& type;
    void* object;
};

// The error and warning lines of loading the bytes into a fresh record of the type; the record's binary
// form goes to `binary`.
std::vector<std::string> LoadLines(const std::string& bytes, const tmtype_desc& type, bool& loaded,
                                   std::string& binary) {
    instance record(type);
    tmsyslog_capture capture;
    loaded = LoadBytes(bytes, record.Ref());
    binary = ToString(BinaryForm(record.Ref()));
    std::vector<std::string> lines;
    for (const tmstring8& line : capture.Take()) lines.emplace_back(line.View());
    return lines;
}

TEST(PropertyFixtures, EveryFixtureAndItsSavesLoadWithoutALine) {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {TM_TEST_DATA_DIR, TM_SOURCE_DIR "/examples"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    int checked = 0;
    for (const std::filesystem::path& path : files) {
        const std::string name = path.string();
        bool odd = false;
        for (const char* skipped : kOddByDesign) odd = odd || name.ends_with(skipped);
        tmbytes raw;
        if (odd || tmsysfile::ReadFile(tmfilename::InitFromString8(name), raw, 0, 0) <= 0) continue;
        const std::string bytes = ToString(raw);
        const std::string root = RootTypeName(bytes);
        if (root.empty()) continue;  // images, scripts and other files
        SCOPED_TRACE(name);
        const tmtype_desc* type = TypeNamed(root);
        ASSERT_NE(type, nullptr) << "a fixture of the type " << root << ", which this test does not know yet";
        bool loaded = false;
        std::string binary;
        EXPECT_EQ(LoadLines(bytes, *type, loaded, binary), std::vector<std::string>{});
        ASSERT_TRUE(loaded);
        ++checked;

        // The saves of what was read, in each form.
        instance record(*type);
        ASSERT_TRUE(LoadBytes(bytes, record.Ref()));
        scratch_folder folder;
        tm2file file;
        const tmfilename text_path = folder.File("saved.txt");
        const tmfilename binary_path = folder.File("saved.bin");
        const tmfilename compressed_path = folder.File("saved.tmc");
        ASSERT_TRUE(file.SaveFileText(text_path, record.Ref()));
        ASSERT_TRUE(file.SaveFile(binary_path, record.Ref(), 0, 3));
        ASSERT_TRUE(file.SaveFile(compressed_path, record.Ref(), 1, 3));
        for (const tmfilename& saved : {text_path, binary_path, compressed_path}) {
            SCOPED_TRACE(std::string(saved.ToString8().View()));
            tmbytes saved_bytes;
            ASSERT_GT(tmsysfile::ReadFile(saved, saved_bytes, 0, 0), 0);
            bool again = false;
            std::string again_binary;
            EXPECT_EQ(LoadLines(ToString(saved_bytes), *type, again, again_binary),
                      std::vector<std::string>{});
            EXPECT_TRUE(again);
            if (!(saved == text_path)) {
                EXPECT_TRUE(again_binary == binary) << "the same record";
            }
        }
    }
    EXPECT_GE(checked, 16);
}

}  // namespace
