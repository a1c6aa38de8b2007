// The airport base list file: the forms it is read and written in, its failures and its fixed runway list.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"
#include "tests/worlddb/world_test_util.h"
#include "worlddb/tmworld_airport_base.h"
#include "worlddb/tmworld_airport_base_file.h"

namespace {

// Ends in a slash, so ConcatString8 with a bare file name yields a path inside the fixture folder.
const tmfilename kFixtures = tmfilename::InitFromString8(TM_TEST_DATA_DIR "/worlddb/");

// Two entries with every field set (values exact in "%.15g") and a default one.
tmworld_airport_base_list SampleList() {
    tmworld_airport_base_list list;
    tmworld_airport_base_rwy runways[] = {
        tmworld_airport_base_rwy::InitWith({34323.5, 43405.5}, {34333.5, 43405.25}, 3999.5f),
        tmworld_airport_base_rwy::InitWith({34329, 43407}, {34329, 43407}, 15),
    };
    // identifier0 and tags are set only on this runway, so their round trip is checked while the
    // other runway keeps the zeros InitWith gives.
    runways[1].identifier0 = 7;
    runways[1].tags = 0x1234;
    tmworld_airport_base& eddf = list.airports.Add(tmworld_airport_base::InitWithLocalName(
        0x0086183f8f280000ull, tmstring8::InitFromCString("EDDF"), tmstring8::InitFromCString("FRA"),
        tmstring16::InitFromCString("Frankfurt Main"), tmstring16::InitFromCString("Frankfurt am Main"),
        tmstring8::InitFromCString("DE"), 111.25f, 1, runways));
    // Tags with the top bit set and a priority above 2^31 would change under a signed or narrower
    // store, so they show whether each form keeps full widths.
    eddf.tags = 0x8000000000000001ull;
    eddf.priority = 4000000000u;
    eddf.connections = 65535;
    list.airports.Add(tmworld_airport_base::InitWithStrings(
        0, tmstring8::InitFromCString("NZCH"), tmstring8::InitFromCString("CHC"),
        tmstring16::InitFromCString("Christchurch"), tmstring8::InitFromCString("NZ"), -0.5f, 0, 0, 0, 12,
        {}));
    // A default entry checks that unset fields survive each form too.
    list.airports.AddDefault();
    return list;
}

void ExpectSameEntries(const tmworld_airport_base_list& a, const tmworld_airport_base_list& b) {
    // ASSERT stops the test before the loop could index past the shorter list.
    ASSERT_EQ(a.airports.Count(), b.airports.Count());
    for (uint64_t i = 0; i < a.airports.Count(); ++i) {
        // Entries hold zeroed unused characters and runway slots: equal entries agree in all of them.
        EXPECT_EQ(WholeEntry(a.airports[i]), WholeEntry(b.airports[i])) << i;
    }
}

std::string ReadText(const tmfilename& path) {
    // Binary mode keeps the file's bytes as written, so searches see the exact saved text.
    std::ifstream in(std::string(path.ToString8().View()), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Both files go to the same LoadAirportBaseList call with only a path, so the loader tells text
// from binary by the content.
TEST(AirportBaseFile, TextAndBinaryFormsGiveBackTheSameEntries) {
    scratch_folder folder;
    const tmworld_airport_base_list saved = SampleList();
    const tmfilename text = folder.File("base.txt");
    ASSERT_TRUE(SaveAirportBaseList(saved, text, true));
    tmworld_airport_base_list from_text;
    ASSERT_TRUE(LoadAirportBaseList(from_text, text));
    ExpectSameEntries(from_text, saved);

    const tmfilename binary = folder.File("base.bin");
    tm2file file;
    // The binary form is written straight through tm2file in mode 0.
    ASSERT_TRUE(file.SaveFile(binary, TmObjectRef(const_cast<tmworld_airport_base_list&>(saved)), 0, 0));
    tmworld_airport_base_list from_binary;
    ASSERT_TRUE(LoadAirportBaseList(from_binary, binary));
    ExpectSameEntries(from_binary, saved);
}

TEST(AirportBaseFile, TextAndCompressedSavesLoadAsTheSameEntries) {
    scratch_folder folder;
    const tmworld_airport_base_list saved = SampleList();
    const tmfilename text = folder.File("base.tmc.txt");
    const tmfilename compressed = folder.File("base.tmc");
    ASSERT_TRUE(SaveAirportBaseList(saved, text, true));
    // With false the list is saved compressed, as the file's first word shows below.
    ASSERT_TRUE(SaveAirportBaseList(saved, compressed, false));
    tmbytes head;
    // Reads 8 bytes from offset 0; the compressed-file id is the word at the start.
    ASSERT_EQ(tmsysfile::ReadFile(compressed, head, 0, 8), 8);
    EXPECT_EQ(WordAt(head, 0), kTmFileCompressedId);
    tmworld_airport_base_list from_text;
    tmworld_airport_base_list from_compressed;
    ASSERT_TRUE(LoadAirportBaseList(from_text, text));
    ASSERT_TRUE(LoadAirportBaseList(from_compressed, compressed));
    // Comparing with the text load as well as with the original ties both forms to the same
    // entries.
    ExpectSameEntries(from_compressed, from_text);
    ExpectSameEntries(from_compressed, saved);
}

TEST(AirportBaseFile, UnsetTimeZoneIsWrittenAsMinusHundred) {
    scratch_folder folder;
    tmworld_airport_base_list list;
    list.airports.AddDefault();
    const tmfilename path = folder.File("default.txt");
    ASSERT_TRUE(SaveAirportBaseList(list, path, true));
    // The default entry's time zone is saved as -100 in text, the same value entries built from
    // detailed airports carry.
    EXPECT_NE(ReadText(path).find("<[int8][time_zone][-100]>"), std::string::npos);
}

// An entry stored with five runways keeps four: the fifth is read into the fourth slot, the last one read
// standing, and the reading is named.
TEST(AirportBaseFile, StoredListReplacesTheEntriesAndAFifthRunwayIsReadIntoTheFourth) {
    // The list starts with SampleList's three entries, so a count of two shows that loading
    // replaces the entries rather than adding to them.
    tmworld_airport_base_list list = SampleList();
    log_capture log;
    ASSERT_TRUE(LoadAirportBaseList(list, kFixtures.ConcatString8("five_runways.txt")));
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "WARNING:  " + std::string(kFixtures.ConcatString8("five_runways.txt").ToString8().View()) +
                  ":20:  'rwys': element 4 beyond its capacity, read into the "
                  "last element: '4'"});
    ASSERT_EQ(list.airports.Count(), 2u);
    const tmworld_airport_base& lfpg = list.airports[0];
    EXPECT_EQ(lfpg.icao.View(), "LFPG");
    EXPECT_EQ(lfpg.name.View(), "Paris Charles de Gaulle");
    EXPECT_EQ(lfpg.time_zone, -100);
    ASSERT_EQ(lfpg.rwys.Count(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lfpg.rwys[i].length, 1000.0f + i) << i;
    EXPECT_EQ(lfpg.rwys[3].length, 1004.0f);
    EXPECT_EQ(list.airports[1].icao.View(), "LFPO");
    EXPECT_EQ(list.airports[1].rwys.Count(), 0u);
}

TEST(AirportBaseFile, FailuresAreLoggedWithThePath) {
    scratch_folder folder;
    log_capture log;
    tmworld_airport_base_list list = SampleList();
    const tmfilename missing = folder.File("missing.tmc");
    // A failed load leaves the list as it was: the three sample entries remain.
    EXPECT_FALSE(LoadAirportBaseList(list, missing));
    EXPECT_EQ(list.airports.Count(), 3u);
    // The missing folders are not created for it, so this save fails.
    const tmfilename unwritable = folder.File("no/such/folder/base.txt");
    EXPECT_FALSE(SaveAirportBaseList(list, unwritable, true));
    // Both errors quote the full path; the load error adds the system reason for the missing file.
    const std::string text = log.Text();
    EXPECT_NE(text.find("ERROR:  (error loading airport base list file '" +
                        std::string(missing.ToString8().View()) + "': No such file or directory)"),
              std::string::npos);
    EXPECT_NE(text.find("ERROR:  (error saving airport base list file '" +
                        std::string(unwritable.ToString8().View()) + "')"),
              std::string::npos);
}

TEST(AirportBaseFile, BytesThatAreNotAPropertyFileFailToLoad) {
    log_capture log;
    tmworld_airport_base_list list;
    const std::string junk = "not a property file at all";
    // The given name is the one quoted in the error; the bytes themselves come from memory.
    EXPECT_FALSE(LoadAirportBaseListFromMemory(list, Bytes(junk), tmstring16::InitFromCString("junk.tmc")));
    EXPECT_TRUE(list.airports.IsEmpty());
    // The message quotes the first 16 bytes, "not a property f", and the list above stays empty.
    EXPECT_NE(log.Text().find(
                  "(error loading airport base list file 'junk.tmc': it is neither text, compressed nor "
                  "binary property data (it starts with \"not a property f\"...))"),
              std::string::npos)
        << log.Text();
}

}  // namespace
