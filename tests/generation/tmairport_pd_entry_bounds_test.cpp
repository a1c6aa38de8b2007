// Hostile values of a placement file, each bounded where it enters the conversion: one warning at the
// value's line naming it inside its element, the text cut or the entry left out (the placement record's own
// member set to 0), and the rest of the airport converted as ever. The airport is the sample airfield
// (examples/sample_airport/sample.tap) with one value changed at a time.

#include "generation/tmairport_pd_entry_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_problems.h"
#include "tests/foundation/log_capture.h"
#include "tests/generation/tmconvert_test_util.h"
#include "tests/reflection/tm2file_test_util.h"

namespace {

std::string SampleText() {
    std::ifstream in(std::string(TM_SOURCE_DIR) + "/examples/sample_airport/sample.tap", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line of the first `text` of the sample.
uint32_t LineOf(const std::string& text) {
    const std::string sample = SampleText();
    const size_t at = sample.find(text);
    return static_cast<uint32_t>(
        1 + std::count(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

struct converted {
    std::unique_ptr<tmairport_pd_convert_state> state = std::make_unique<tmairport_pd_convert_state>();
    std::unique_ptr<tmairport_pd_scene> scene = std::make_unique<tmairport_pd_scene>();
    std::vector<std::string> log;
    uint32_t line = 0;  // of the changed value
};

// The sample with the first `find` replaced by `with`, converted from a file (so that problems find their
// lines).
converted ConvertChanged(const std::string& find, const std::string& with, const std::string& marker = "") {
    std::string text = SampleText();
    size_t at = text.find(find);
    EXPECT_NE(at, std::string::npos) << find;
    converted out;
    if (at == std::string::npos) return out;
    text.replace(at, find.size(), with);
    at += with.find(marker);
    out.line = 1;
    for (size_t i = 0; i < at; ++i) out.line += text[i] == '\n' ? 1 : 0;
    scratch_folder folder;
    const tmfilename path = folder.File("xhv.tap");
    std::ofstream(std::string(path.ToString8().View()), std::ios::binary) << text;
    log_capture log;
    EXPECT_TRUE(ConvertAirport(*out.state, tmstring16::InitFromCString("xhv"), path,
                               tmairport_pd_convert_settings{}, tmfilename(), *out.scene));
    out.log = log.Messages();
    return out;
}

TEST(EntryBounds, EachHostileValueIsBoundedWithOneWarningAtItsLine) {
    const std::string huge(1000000, 'A');
    std::string many_elements;
    for (int e = 0; e < 100; ++e)
        many_elements += "<[tm_airport_pd_taxisign_element][element][" + std::to_string(e) +
                         "]<[string8u][type][location]><[string8u][value][B]>>";
    std::string million_points;
    for (int p = 0; p < 1000000; ++p) million_points += "(8.204 46.9004) ";
    using airport_check = std::function<void(const tm_airport_pd&)>;
    const tm_airport_pd intact = [] {
        tm_airport_pd airport;
        EXPECT_TRUE(LoadAirportPd(
            airport,
            tmfilename::InitFromString8(std::string(TM_SOURCE_DIR) + "/examples/sample_airport/sample.tap"),
            true));
        return airport;
    }();
    struct Case {
        const char* what;
        std::string find, with;
        const char* element;  // as the warning names it
        const char* kind;
        const char* words;  // what the warning says of it
        airport_check check;
        std::string marker{};   // where in `with` the value stands; empty: at its start
        std::string line_at{};  // a text of the file whose line the warning names; empty: the value's
        bool error = false;     // told as an error (the runway layout's own problem)
    };
    const Case kCases[] = {
        {"a sign text of a million letters", "<[string8u][value][A]>", "<[string8u][value][" + huge + "]>",
         "taxisigns[0].elements[0].value", "too_large",
         "holds 1000000 characters, more than the 128 a sign shows with its other texts: cut to its first "
         "128",
         [](const tm_airport_pd& a) { EXPECT_EQ(a.taxisigns[0].elements[0].value.Length(), 128u); }},
        {"a sign of a hundred elements", "<[string8u][value][09-27]>\n                    >",
         "<[string8u][value][09-27]>\n                    >" + many_elements, "taxisigns[0].elements[64]",
         "too_large",
         "the sign holds 102 elements, more than the 64 a sign shows: this one and those after it left out",
         [](const tm_airport_pd& a) { EXPECT_EQ(a.taxisigns[0].elements.Count(), 64u); },
         "<[tm_airport_pd_taxisign_element][element][0]<"},
        {"a ground text of a million letters", "<[string8u][value][APRON<arrowleft>]>",
         "<[string8u][value][" + huge + "]>", "groundtexts[0].value", "too_large",
         "holds 1000000 characters, more than the 128 a ground text shows: cut to its first 128",
         [](const tm_airport_pd& a) { EXPECT_EQ(a.groundtexts[0].value.Length(), 128u); }},
        {"a runway identifier of a million digits", "<[string8u][identifier][09]>",
         "<[string8u][identifier][" + std::string(1000000, '9') + "]>",
         "runway_pairs[0].runway_pair[0].identifier", "too_large",
         "holds 1000000 characters, more than the 256 any text of an airport holds: cut to its first 256",
         [](const tm_airport_pd& a) {
             EXPECT_EQ(a.runway_pairs[0].runway_pair[0].identifier.Length(), 256u);
         }},
        {"a line name of a million letters", "<[string8u][name][taxi_center_black]>",
         "<[string8u][name][" + huge + "]>", "lines[0].name", "too_large",
         "holds 1000000 characters, more than the 256 any text of an airport holds: cut to its first 256",
         [](const tm_airport_pd& a) { EXPECT_EQ(a.lines[0].name.Length(), 256u); }},
        {"a tarmac of a million points",
         "<[list_vector2_float64][points][(8.204 46.9004) (8.207 46.9004) (8.207 46.9011) (8.204 46.9011) ]>",
         "<[list_vector2_float64][points][" + million_points + "]>", "tarmacs[0].points", "left_out",
         "holds 1000000 points, more than the 100000 an entry may hold, at latitude 46.9004000, longitude "
         "8.2040000: left out",
         [&](const tm_airport_pd& a) { EXPECT_EQ(a.tarmacs.Count(), intact.tarmacs.Count() - 1); }},
        // A runway's value is refused, not the runway: the airport keeps being built around it.
        {"a runway extension of 1e308 m", "<[float64][xtension][60]>", "<[float64][xtension][1e308]>",
         "runway_pairs[0].runway_pair[0].xtension", "too_large",
         "holds 1e+308 m, beyond any airport (at most 10000 m), at latitude",
         [&](const tm_airport_pd& a) {
             EXPECT_EQ(a.runway_pairs.Count(), intact.runway_pairs.Count());
             EXPECT_EQ(a.runway_pairs[0].runway_pair[0].xtension, 0);
         }},
        {"a runway heading of a billion degrees", "<[float64][direction][90]>", "<[float64][direction][1e9]>",
         "runway_pairs[0].runway_pair[0].direction", "too_large",
         "holds 1000000000 degrees, beyond any airport (at most 3600 degrees)",
         [](const tm_airport_pd& a) { EXPECT_EQ(a.runway_pairs[0].runway_pair[0].direction, 0); }},
        {"a runway 1 km wide", "<[float64][width][23]>", "<[float64][width][1000.5]>", "runway_pairs[0]",
         "left_out", "its width of 1000.5 m is beyond any runway (at most 1000 m)",
         [&](const tm_airport_pd& a) { EXPECT_EQ(a.runway_pairs.Count(), intact.runway_pairs.Count()); }, "",
         "<[tm_airport_pd_rwy_pair][element][0]", true},
        {"ground text glyphs 10 km tall", "<[vector2_float64][size][1.5 2.5]>",
         "<[vector2_float64][size][1.5 10000]>", "groundtexts[0].size", "left_out",
         "holds 10000 m, beyond any airport (at most 100 m): left out",
         [](const tm_airport_pd& a) { EXPECT_TRUE(a.groundtexts.IsEmpty()); }},
        {"a building 100 km tall", "<[float64][height][8]>", "<[float64][height][1e5]>",
         "buildings[0].height", "left_out", "holds 1e+05 m, beyond any airport (at most 1000 m): left out",
         [&](const tm_airport_pd& a) { EXPECT_EQ(a.buildings.Count(), intact.buildings.Count() - 1); }},
        {"a tower a million metres tall", "<[float64][tower_height][12]>", "<[float64][tower_height][1e6]>",
         "tower_height", "too_large", "holds 1e+06 m, beyond any airport (at most 1000 m): set to 0",
         [](const tm_airport_pd& a) { EXPECT_EQ(a.tower_height, 0); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const converted r = ConvertChanged(c.find, c.with, c.marker);
        int told = 0;
        for (const tm_airport_pd_problem& p : r.state->problems) {
            if (ProblemElement(p).View() != c.element) continue;
            ++told;
            EXPECT_EQ(std::string(p.kind.View()), c.kind);
            EXPECT_EQ(p.level.View(), c.error ? kTmProblemError : kTmProblemWarning);
            EXPECT_EQ(p.file.View(), "xhv.tap");
            EXPECT_EQ(p.line, c.line_at.empty() ? r.line : LineOf(c.line_at)) << "the line of the value";
            EXPECT_NE(p.text.View().find(c.words), std::string::npos) << p.text.View();
        }
        EXPECT_EQ(told, 1);
        EXPECT_EQ(r.state->problems.Count(), 1u) << "nothing else of the airport has a problem";
        c.check(r.state->airport);
        EXPECT_EQ(convert_test::FirstNonFinite(*r.scene), "");
        // The rest of the airport converts: its tarmacs have their ground.
        ASSERT_EQ(r.scene->ground.geometry_list.Count(), 1u);
        bool tarmac = false;
        for (const tmxglpatch& patch : r.scene->ground.geometry_list[0].patch_list)
            tarmac = tarmac || patch.name.View() == "tarmac";
        EXPECT_TRUE(tarmac);
    }
}

// Every list of the placement record has a bound. A list beyond it keeps its first entries, and the origins
// of those, with one warning naming the first entry left out as its file does (an entry the addendum added by
// its index there); a list at its bound keeps every entry and tells nothing; a building's roof installations
// beyond theirs are cut alike.
TEST(EntryBounds, ListBeyondItsBoundKeepsItsFirstEntriesWithOneWarning) {
    const tmtype_desc& type = *tm_airport_pd::GetTypeDesc();
    tmairport_pd_convert_state state;
    state.tap_path = tmfilename::InitFromString8("/nowhere/x.tap");
    state.addendum_path = tmfilename::InitFromString8("/nowhere/x_addendum.tap");
    // Every list two beyond its bound, but helipads at theirs; the tarmacs' last 40,002 from the addendum.
    const uint64_t tarmacs_of_placement = AirportListBound("tarmacs") - 40000;
    std::vector<const tmmember_desc*> lists;
    for (uint64_t m = 0; m < type.MemberCount(); ++m) {
        const tmmember_desc& member = type.Member(m);
        if (!member.IsList() || !member.IsCompound()) continue;
        const std::string name(member.name.View());
        lists.push_back(&member);
        EXPECT_GT(AirportListBound(name), 0u) << name << " has a bound";
        const uint64_t count = AirportListBound(name) + (name == "helipads" ? 0 : 2);
        const uint64_t first = name == "tarmacs" ? tarmacs_of_placement : count;
        member.Reserve(&state.airport, count);
        for (uint64_t i = 0; i < first; ++i) member.AppendElement(&state.airport, nullptr);
    }
    state.origins.MarkPlacementEntries(state.airport);
    for (uint64_t i = tarmacs_of_placement; i < AirportListBound("tarmacs") + 2; ++i)
        state.airport.tarmacs.AddDefault();
    state.origins.Reset(state.airport);
    state.airport.buildings[0].roof_installations.Resize(kTmRoofInstallationsMost + 5);
    {
        log_capture log;
        tmairport_pd_problem_scope scope(state, tmstring16::InitFromCString("x"));
        BoundListLengths(state, tmstring16::InitFromCString("x"));
    }
    std::vector<std::string> told;
    for (const tm_airport_pd_problem& p : state.problems) {
        EXPECT_EQ(p.kind.View(), kTmProblemTooLarge);
        EXPECT_EQ(p.level.View(), kTmProblemWarning);
        told.emplace_back(p.file.View());
        told.back() += " ";
        told.back() += ProblemElement(p).View();
        told.back() += " ";
        told.back() += p.text.View();
    }
    std::vector<std::string> expected;
    for (const tmmember_desc* member : lists) {
        const std::string name(member->name.View());
        SCOPED_TRACE(name);
        const uint64_t most = AirportListBound(name);
        EXPECT_EQ(member->GetCount(&state.airport), most);
        ASSERT_NE(state.origins.Of(name), nullptr);
        EXPECT_EQ(state.origins.Of(name)->Count(), most);
        if (name == "helipads") continue;
        const bool addendum = name == "tarmacs";
        const uint64_t index = addendum ? most - tarmacs_of_placement : most;
        expected.push_back(std::string(addendum ? "x_addendum.tap " : "x.tap ") + name + "[" +
                           std::to_string(index) + "] the list holds " + std::to_string(most + 2) +
                           " entries, more than the " + std::to_string(most) +
                           " of any airport: this one and the 1 after it left out");
    }
    expected.push_back(
        "x.tap buildings[0].roof_installations[1000] the list holds 1005 entries, more than the "
        "1000 of any airport: this one and the 4 after it left out");
    std::sort(told.begin(), told.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
    EXPECT_EQ(state.airport.buildings[0].roof_installations.Count(), kTmRoofInstallationsMost);
    EXPECT_EQ(state.origins.FileIndex("tarmacs", tarmacs_of_placement - 1), tarmacs_of_placement - 1);
}

// The seed of the conversion's fuzz target with every hostile value at once (in the compressed form, 16 KB
// for a million letters of each text and a million points) converts with each bounded.
TEST(EntryBounds, FuzzSeedWithEveryHostileValueConverts) {
    const std::string path =
        std::string(TM_SOURCE_DIR) + "/fuzz/corpus/generation_convert/hostile_values.tap";
    tmairport_pd_convert_state state;
    tmairport_pd_scene scene;
    log_capture log;
    ASSERT_TRUE(ConvertAirport(state, tmstring16::InitFromCString("hostile"),
                               tmfilename::InitFromString8(path), tmairport_pd_convert_settings{},
                               tmfilename(), scene));
    std::vector<std::string> bounded;
    for (const tm_airport_pd_problem& p : state.problems) bounded.emplace_back(ProblemElement(p).View());
    std::sort(bounded.begin(), bounded.end());
    EXPECT_EQ(bounded, (std::vector<std::string>{"groundtexts[0].value", "lines[0].name",
                                                 "runway_pairs[0].runway_pair[0].identifier",
                                                 "runway_pairs[0].runway_pair[1].xtension",
                                                 "tarmacs[0].points", "taxisigns[0].elements[0].value"}));
    EXPECT_EQ(convert_test::FirstNonFinite(scene), "");
}

}  // namespace
