// The readers' warnings held for the caller: each kept with the element it is about, in the text and the
// binary form alike, the same words as a logged line, nothing logged; a load that fails logs what it held
// before its error line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "reflection/tm2file.h"
#include "tests/common/tmtest_records.h"
#include "tests/foundation/log_capture.h"
#include "tm2file_test_util.h"

namespace {

// An airport of two runway pairs whose second pair's second end gives a misspelt key and a number
// with text after it, and whose first pair gives a member twice.
const std::string kAirport =
    "<[file][][]\n"
    "    <[tmtest_airport][][]\n"
    "        <[list_tm_airport_pd_rwy_pair][runway_pairs][]\n"
    "            <[tm_airport_pd_rwy_pair][element][0]\n"
    "                <[float64][width][30]>\n"
    "                <[float64][width][31]>\n"
    "            >\n"
    "            <[tm_airport_pd_rwy_pair][element][1]\n"
    "                <[array_tm_airport_pd_rwy][runway_pair][]\n"
    "                    <[tm_airport_pd_rwy][element][0]\n"
    "                    >\n"
    "                    <[tm_airport_pd_rwy][element][1]\n"
    "                        <[float64][xtensoin][0]>\n"
    "                        <[float64][xtension][60 m]>\n"
    "                    >\n"
    "                >\n"
    "            >\n"
    "        >\n"
    "    >\n"
    ">\n";

struct held_read {
    bool loaded = false;
    std::vector<std::string> logged;
    std::vector<std::pair<std::string, std::string>> held;  // path, message
};

held_read ReadHeld(std::span<const uint8_t> bytes, bool hold) {
    held_read r;
    tmtest_airport airport;
    tmlist<tm2file_warning> warnings;
    log_capture log;
    tm2file file;
    if (hold) file.held_warnings = &warnings;
    r.loaded = file.LoadFromMemory(bytes, tmstring16::InitFromCString("a.tap"), TmObjectRef(airport));
    r.logged = log.Messages();
    for (const tm2file_warning& w : warnings) {
        r.held.emplace_back(w.path.View(), w.message.View());
        EXPECT_TRUE(std::string_view(w.message.View()).ends_with(w.words.View())) << "the words end the line";
    }
    return r;
}

TEST(HeldWarnings, TextWarningsNameTheirElementWithTheWordsOfTheLoggedLine) {
    const held_read logged = ReadHeld(Bytes(kAirport), false);
    const held_read held = ReadHeld(Bytes(kAirport), true);
    ASSERT_TRUE(held.loaded);
    EXPECT_TRUE(held.logged.empty()) << "nothing logged while held";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"runway_pairs[0].width", "a.tap:6:  'width': given again, the later one stands: '31'"},
        {"runway_pairs[1].runway_pair[1].xtensoin", "a.tap:13:  unknown key 'xtensoin' skipped"},
        {"runway_pairs[1].runway_pair[1].xtension",
         "a.tap:14:  'xtension': text after the number not read: '60 m'"},
    };
    EXPECT_EQ(held.held, expected);
    // The same lines as the reader logs when nothing holds them.
    ASSERT_EQ(logged.logged.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(logged.logged[i], "WARNING:  " + expected[i].second);
}

// The binary form names the record that holds an unknown member (its name is only a hash) and the member a
// payload of another form is about.
TEST(HeldWarnings, BinaryWarningsNameTheirElement) {
    tmtest_airport airport;
    airport.runway_pairs.AddDefault();
    airport.runway_pairs.AddDefault()->runway_pair[1].identifier = tmstring8::InitFromCString("27");
    std::string bytes = ToString(BinaryForm(TmObjectRef(airport)));
    // The last end's identifier, the one of the second pair's second end.
    ASSERT_TRUE(RenameBinaryMember(bytes, "identifier", "identifeir", true));
    const held_read held = ReadHeld(Bytes(bytes), true);
    ASSERT_TRUE(held.loaded);
    EXPECT_TRUE(held.logged.empty());
    ASSERT_EQ(held.held.size(), 1u);
    EXPECT_EQ(held.held[0].first, "runway_pairs[1].runway_pair[1]");
    EXPECT_EQ(held.held[0].second.find(
                  "file 'a.tap': property not found in this context tm_airport_pd_rwy: name hash"),
              0u)
        << held.held[0].second;
}

// A text that has no reading after a warning: the warning is logged before the error line, in file order,
// and nothing is left held.
TEST(HeldWarnings, FailedLoadLogsWhatItHeldFirst) {
    const std::string cut = kAirport.substr(0, kAirport.find("<[float64][xtension]"));
    tmtest_airport airport;
    tmlist<tm2file_warning> warnings;
    log_capture log;
    tm2file file;
    file.held_warnings = &warnings;
    EXPECT_FALSE(file.LoadFromMemory(Bytes(cut), tmstring16::InitFromCString("a.tap"), TmObjectRef(airport)));
    EXPECT_TRUE(warnings.IsEmpty());
    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "WARNING:  a.tap:6:  'width': given again, the later one stands: '31'");
    EXPECT_EQ(lines[1], "WARNING:  a.tap:13:  unknown key 'xtensoin' skipped");
    EXPECT_EQ(lines[2].find("ERROR:  (error loading file 'a.tap': line "), 0u) << lines[2];
}

}  // namespace
