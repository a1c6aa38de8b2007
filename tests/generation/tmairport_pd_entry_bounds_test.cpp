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
#include "generation/tmairport_pd_resources.h"
#include "generation/tmairport_pd_taxisigns.h"
#include "planar/tmvertex_append.h"
#include "tests/foundation/log_capture.h"
#include "tests/generation/tmconvert_test_util.h"
#include "tests/generation/tmworld_sized_sign.h"
#include "tests/reflection/tm2file_test_util.h"

namespace {

// Reads the whole file in binary mode, so every byte, line endings included, stays as stored and
// the line counts below match the file.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Re-read on each call, so every case starts from the unchanged sample rather than from an earlier
// case's edit.
std::string SampleText() {
    return ReadText(std::string(TM_SOURCE_DIR) + "/examples/sample_airport/sample.tap");
}

// The line of the first `text` of the sample.
uint32_t LineOf(const std::string& text) {
    // Lines count from 1: the answer is one more than the newlines before the first match. Text on
    // the sample's third line has two newlines before it, giving 3.
    const std::string sample = SampleText();
    const size_t at = sample.find(text);
    return static_cast<uint32_t>(
        1 + std::count(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// One conversion's results. State and scene are held through unique_ptr, so returning this from
// ConvertChanged moves two pointers.
struct converted {
    std::unique_ptr<tmairport_pd_convert_state> state = std::make_unique<tmairport_pd_convert_state>();
    std::unique_ptr<tmairport_pd_scene> scene = std::make_unique<tmairport_pd_scene>();
    std::vector<std::string> log;
    // Stays 0 when `find` is not in the text and nothing is converted.
    uint32_t line = 0;  // of the changed value
};

// The airport (the sample unless given) with the first `find` replaced by `with`, converted from a file (so
// that problems find their lines).
converted ConvertChanged(const std::string& find, const std::string& with, const std::string& marker = "",
                         std::string text = SampleText()) {
    // Only the first match is replaced; later equal texts keep their values.
    size_t at = text.find(find);
    EXPECT_NE(at, std::string::npos) << find;
    converted out;
    if (at == std::string::npos) return out;
    text.replace(at, find.size(), with);
    // An empty marker is found at 0, so the line is where `with` starts. For the hundred-element
    // case, `with` begins with the sample's own value, a newline and the closing '>', and the
    // marker is the first added element. The line is therefore one past the line of `find`.
    at += with.find(marker);
    out.line = 1;
    // Counts the newlines before the value, as LineOf does, but in the changed text, since `with`
    // may itself hold newlines.
    for (size_t i = 0; i < at; ++i) out.line += text[i] == '\n' ? 1 : 0;
    // The changed text goes to a real file named xhv.tap, because the problems carry a file name
    // and a line, and the cases below expect "xhv.tap" and the value's line.
    scratch_folder folder;
    const tmfilename path = folder.File("xhv.tap");
    // Written in binary so no newline translation moves the lines counted above.
    std::ofstream(std::string(path.ToString8().View()), std::ios::binary) << text;
    // Captures what the conversion logs; the messages are kept in `out.log` for callers that check
    // them.
    log_capture log;
    // The conversion must still succeed with a hostile value in it: each value is bounded, not a
    // reason to fail the airport.
    EXPECT_TRUE(ConvertAirport(*out.state, tmstring16::InitFromCString("xhv"), path,
                               tmairport_pd_convert_settings{}, tmfilename(), *out.scene));
    out.log = log.Messages();
    return out;
}

// Each case changes one value of the sample, converts it from a file, and checks four things.
// There must be exactly one problem, naming the case's element with its kind, level, file, line
// and words. The case's own check of the bounded record must hold. The scene must hold no
// non-finite number. The tarmacs must still have their ground.
TEST(EntryBounds, EachHostileValueIsBoundedWithOneWarningAtItsLine) {
    // A million letters: far past the 1024 of a sign, the 256 of a ground text, and the 1024 of
    // any text or name.
    const std::string huge(1000000, 'A');
    // A hundred elements numbered 2 to 101, placed after the sample sign's two elements 0 and 1.
    // That makes the 102 the warning counts; the first 64 are kept and elements[64] to
    // elements[101] are left out.
    std::string many_elements;
    for (int e = 0; e < 100; ++e)
        many_elements += "<[tm_airport_pd_taxisign_element][element][" + std::to_string(e + 2) +
                         "]<[string8u][type][location]><[string8u][value][B]>>";
    std::string million_points;
    // A million copies of one point, ten times the 100000 points an entry may hold.
    for (int p = 0; p < 1000000; ++p) million_points += "(8.204 46.9004) ";
    using airport_check = std::function<void(const tm_airport_pd&)>;
    // The sample loaded unchanged, so a case can compare list counts and see that exactly one
    // entry was left out.
    const tm_airport_pd intact = [] {
        tm_airport_pd airport;
        EXPECT_TRUE(LoadAirportPd(
            airport,
            tmfilename::InitFromString8(std::string(TM_SOURCE_DIR) + "/examples/sample_airport/sample.tap"),
            true));
        return airport;
    }();
    // One hostile value. `find` is a text of the sample, and `with` replaces its first match.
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
    // Sign texts are bounded in glyphs, ground texts and identifiers in characters, names by
    // leaving the entry out, and numbers either set to 0 or 0.5 on their record or by leaving
    // their entry out.
    const Case kCases[] = {
        {"a sign text of a million letters", "<[string8u][value][A]>", "<[string8u][value][" + huge + "]>",
         "taxisigns[0].elements[0].value", "too_large",
         "the sign's texts show 1000005 glyphs, more than the 1024 a sign shows: cut to its first 1024 "
         "glyphs; "
         "elements[1] left out",
         [](const tm_airport_pd& a) {
             // 1000005 is the million letters plus the five glyphs of "09-27" in elements[1].
             // Cutting elements[0] to 1024 fills the sign, so elements[1] is left out and one
             // element remains.
             EXPECT_EQ(a.taxisigns[0].elements.Count(), 1u);
             EXPECT_EQ(a.taxisigns[0].elements[0].value.Length(), 1024u);
         }},
        {"a sign of a hundred elements", "<[string8u][value][09-27]>\n                    >",
         "<[string8u][value][09-27]>\n                    >" + many_elements, "taxisigns[0].elements[64]",
         "too_large",
         "the sign holds 102 elements, more than the 64 a sign shows: elements[64] to elements[101] left out",
         [](const tm_airport_pd& a) { EXPECT_EQ(a.taxisigns[0].elements.Count(), 64u); },
         "<[tm_airport_pd_taxisign_element][element][2]<"},
        {"a sign's '<' that no '>' closes", "<[string8u][value][A]>", "<[string8u][value][A<LEFT]>",
         "taxisigns[0].elements[0].value", "left_out",
         "holds a '<' at byte 1 without a '>' after it: the sign shows nothing from there on: cut there",
         [](const tm_airport_pd& a) { EXPECT_EQ(a.taxisigns[0].elements[0].value.View(), "A"); }},
        {"a ground text of a million letters", "<[string8u][value][APRON<arrowleft>]>",
         "<[string8u][value][" + huge + "]>", "groundtexts[0].value", "too_large",
         "holds 1000000 characters, more than the 256 a ground text shows: cut to its first 256",
         [](const tm_airport_pd& a) { EXPECT_EQ(a.groundtexts[0].value.Length(), 256u); }},
        {"a runway identifier of a million digits", "<[string8u][identifier][09]>",
         "<[string8u][identifier][" + std::string(1000000, '9') + "]>",
         "runway_pairs[0].runway_pair[0].identifier", "too_large",
         "holds 1000000 characters, more than the 1024 any text of an airport holds: cut to its first 1024",
         [](const tm_airport_pd& a) {
             // A runway identifier has no bound of its own; it falls under the 1024 of any text of
             // an airport.
             EXPECT_EQ(a.runway_pairs[0].runway_pair[0].identifier.Length(), 1024u);
         }},
        // A name no style, material or model file has: the entry left out in one line, not cut to fail its
        // look-up in a second.
        {"a line name of a million letters", "<[string8u][name][taxi_center_black]>",
         "<[string8u][name][" + huge + "]>", "lines[0].name", "left_out",
         "holds 1000000 characters, more than the 1024 any name holds: left out",
         [&](const tm_airport_pd& a) { EXPECT_EQ(a.lines.Count(), intact.lines.Count() - 1); }},
        {"a tarmac material of a million letters", "<[string8u][material][concrete_apron__typestd]>",
         "<[string8u][material][" + huge + "]>", "tarmacs[1].material", "left_out",
         "holds 1000000 characters, more than the 1024 any name holds: left out",
         [&](const tm_airport_pd& a) { EXPECT_EQ(a.tarmacs.Count(), intact.tarmacs.Count() - 1); }},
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
             // The runway pair stays, with only its extension set to 0.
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
        // A runway narrower than any is one line, not the failures of the markings it has no room for.
        {"a runway 1e-308 m wide", "<[float64][width][23]>", "<[float64][width][1e-308]>", "runway_pairs[0]",
         "left_out", "its width of 1e-308 m is narrower than any runway (at least 1 m)",
         [&](const tm_airport_pd& a) { EXPECT_EQ(a.runway_pairs.Count(), intact.runway_pairs.Count()); }, "",
         "<[tm_airport_pd_rwy_pair][element][0]", true},
        // A value the reader read otherwise than written, which a stage then refuses: the stage's one line
        // says what the reader read.
        {"a runway width that is no number", "<[float64][width][23]>", "<[float64][width][abc]>",
         "runway_pairs[0]", "left_out", "its width is not positive ('width': no number, read as 0: 'abc')",
         [&](const tm_airport_pd& a) { EXPECT_EQ(a.runway_pairs.Count(), intact.runway_pairs.Count()); }, "",
         "<[tm_airport_pd_rwy_pair][element][0]", true},
        {"a ground text cell of one number", "<[vector2_float64][size][1.5 2.5]>",
         "<[vector2_float64][size][1.5]>", "groundtexts[0]", "left_out",
         "its size or position is unusable ('size': missing components, read as 0: '1.5')",
         [](const tm_airport_pd& a) { EXPECT_EQ(a.groundtexts.Count(), 1u); }, "",
         "<[tm_airport_pd_groundtext][element][0]", true},
        {"ground text glyphs 1e-308 m wide", "<[vector2_float64][size][1.5 2.5]>",
         "<[vector2_float64][size][1e-308 2.5]>", "groundtexts[0].size", "left_out",
         "holds 1e-308 m, too small for any airport (at least 0.01 m): left out",
         [](const tm_airport_pd& a) { EXPECT_TRUE(a.groundtexts.IsEmpty()); }},
        {"a custom model at x = 1e308", "<[vector2_float64][position][68523.6406044444 46154.1558372428]>",
         "<[vector2_float64][position][1e308 46154.1558372428]>", "custom_models[0].position", "left_out",
         "holds 1e+308, beyond the web_mercator map (at most 131072): left out",
         [](const tm_airport_pd& a) { EXPECT_TRUE(a.custom_models.IsEmpty()); }},
        {"an animation of 1e308 s", "<[float64][duration][4]>", "<[float64][duration][1e308]>",
         "animated_objects[0].duration", "left_out",
         "holds 1e+308 s, beyond any airport (at most 86400 s): left out",
         [](const tm_airport_pd& a) { EXPECT_TRUE(a.animated_objects.IsEmpty()); }},
        {"an animation's time scale of 1e308", "<[float64][time_scale][1]>", "<[float64][time_scale][1e308]>",
         "animated_objects[0].time_scale", "left_out",
         "holds 1e+308, beyond any airport (at most 1000): left out",
         [](const tm_airport_pd& a) { EXPECT_TRUE(a.animated_objects.IsEmpty()); }},
        {"a runway's brightness of 1e308", "<[float64][brightness][0.6]>", "<[float64][brightness][1e308]>",
         "runway_pairs[0].brightness", "too_large",
         "holds 1e+308, beyond any airport (at most 10), at latitude",
         [](const tm_airport_pd& a) { EXPECT_EQ(a.runway_pairs[0].brightness, 0.5); }},
        {"a tarmac's brightness of -1e308", "<[float64][brightness][0.45]>",
         "<[float64][brightness][-1e308]>", "tarmacs[2].brightness", "too_large",
         "holds -1e+308, beyond any airport (at most 10): set to 0.5",
         [&](const tm_airport_pd& a) {
             // The tarmac stays, and its brightness becomes 0.5 rather than 0.
             EXPECT_EQ(a.tarmacs.Count(), intact.tarmacs.Count());
             EXPECT_EQ(a.tarmacs[2].brightness, 0.5);
         }},
        {"a light's height of 1e308 m", "[8.2 46.90012 0.3]", "[8.2 46.90012 1e308]", "lights[0].position",
         "left_out", "holds 1e+308 m, beyond any airport (at most 10000 m): left out",
         [&](const tm_airport_pd& a) { EXPECT_EQ(a.lights.Count(), intact.lights.Count() - 1); }},
        {"a light's intensity of 1e30", "<[float32][intensity][10]>", "<[float32][intensity][1e30]>",
         "lights[0].intensity", "left_out", "holds 1.0000000150474662e+30, beyond any airport (at most 1000)",
         [&](const tm_airport_pd& a) { EXPECT_EQ(a.lights.Count(), intact.lights.Count() - 1); }},
        {"a roof installation at longitude 1e308", "<[list_fixed_float64][params][8.2055 46.9012 30 ]>",
         "<[list_fixed_float64][params][1e308 46.9012 30 ]>", "buildings[0].roof_installations[0].params[0]",
         "left_out", "holds 1e+308 degrees, beyond any longitude (at most 360 degrees): left out",
         [&](const tm_airport_pd& a) { EXPECT_EQ(a.buildings.Count(), intact.buildings.Count() - 1); }},
    };
    // Each case converts its own changed copy; SCOPED_TRACE names the case in any failure.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const converted r = ConvertChanged(c.find, c.with, c.marker);
        int told = 0;
        // Only problems naming the case's element are counted here; the check after the loop
        // requires that there are no others.
        for (const tm_airport_pd_problem& p : r.state->problems) {
            if (ProblemElement(p).View() != c.element) continue;
            ++told;
            EXPECT_EQ(std::string(p.kind.View()), c.kind);
            EXPECT_EQ(p.level.View(), c.error ? kTmProblemError : kTmProblemWarning);
            EXPECT_EQ(p.file.View(), "xhv.tap");
            // Most warnings name the value's own line. The whole-runway and whole-ground-text
            // errors name their element's opening line, found with LineOf in the unchanged sample;
            // this works because those lines come before the changed value.
            EXPECT_EQ(p.line, c.line_at.empty() ? r.line : LineOf(c.line_at)) << "the line of the value";
            // A substring match, so a case may give just the start of a warning whose rest (such
            // as a position) it does not fix.
            EXPECT_NE(p.text.View().find(c.words), std::string::npos) << p.text.View();
        }
        EXPECT_EQ(told, 1);
        // The bounded value must cost no second problem anywhere else in the airport, for example
        // in markings built from a refused width.
        EXPECT_EQ(r.state->problems.Count(), 1u) << "nothing else of the airport has a problem";
        // No stage of the conversion may add a placed line for the bounded value either.
        EXPECT_EQ(r.state->placed_lines.Count(), 0u) << "and no stage logs a line of it";
        c.check(r.state->airport);
        // An empty answer means no value of the scene was found non-finite, so no huge number
        // reached the geometry.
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
    // The record is built in memory, with no file read, so each list can be made exactly as long
    // as the case needs.
    const tmtype_desc& type = *tm_airport_pd::GetTypeDesc();
    tmairport_pd_convert_state state;
    // The paths are never opened; only their file names appear in the warnings, as "x.tap" and
    // "x_addendum.tap".
    state.tap_path = tmfilename::InitFromString8("/nowhere/x.tap");
    state.addendum_path = tmfilename::InitFromString8("/nowhere/x_addendum.tap");
    // Every list two beyond its bound, but helipads at theirs; the tarmacs' last 40,002 from the addendum.
    const uint64_t tarmacs_of_placement = AirportListBound("tarmacs") - 40000;
    std::vector<const tmmember_desc*> lists;
    for (uint64_t m = 0; m < type.MemberCount(); ++m) {
        const tmmember_desc& member = type.Member(m);
        // Only lists of compound entries have a bound to test; other members are skipped.
        if (!member.IsList() || !member.IsCompound()) continue;
        const std::string name(member.name.View());
        lists.push_back(&member);
        EXPECT_GT(AirportListBound(name), 0u) << name << " has a bound";
        // Every list is set two past its bound, except helipads, which sit exactly at theirs to
        // show that a full list is told nothing.
        const uint64_t count = AirportListBound(name) + (name == "helipads" ? 0 : 2);
        // Tarmacs get only their placement-file share here; the addendum's share is added after
        // the entries are marked.
        const uint64_t first = name == "tarmacs" ? tarmacs_of_placement : count;
        member.Reserve(&state.airport, count);
        for (uint64_t i = 0; i < first; ++i) member.AppendElement(&state.airport, nullptr);
    }
    // Marks the entries appended so far as the placement file's. Only the tarmacs added next come
    // from the addendum.
    state.origins.MarkPlacementEntries(state.airport);
    for (uint64_t i = tarmacs_of_placement; i < AirportListBound("tarmacs") + 2; ++i)
        state.airport.tarmacs.AddDefault();
    state.origins.Reset(state.airport);
    // The roof installations of the first building are set five past their bound: 1005 against
    // 1000.
    state.airport.buildings[0].roof_installations.Resize(kTmRoofInstallationsMost + 5);
    {
        // Problems are read only after this block closes, once the scope for airport "x" and the
        // log capture have ended.
        log_capture log;
        tmairport_pd_problem_scope scope(state, tmstring16::InitFromCString("x"));
        BoundListLengths(state, tmstring16::InitFromCString("x"));
    }
    std::vector<std::string> told;
    // Each warning is flattened to "file element text" so that the set can be compared with the
    // expected one as whole strings.
    for (const tm_airport_pd_problem& p : state.problems) {
        EXPECT_EQ(p.kind.View(), kTmProblemTooLarge);
        EXPECT_EQ(p.level.View(), kTmProblemWarning);
        told.emplace_back(p.file.View());
        told.back() += " ";
        told.back() += ProblemElement(p).View();
        told.back() += " ";
        told.back() += p.text.View();
    }
    // One expected warning per list except helipads, plus one for the roof installations.
    std::vector<std::string> expected;
    for (const tmmember_desc* member : lists) {
        const std::string name(member->name.View());
        SCOPED_TRACE(name);
        const uint64_t most = AirportListBound(name);
        // Each list, and its origins, end at exactly the bound: the first entries are kept and the
        // two past it are dropped.
        EXPECT_EQ(member->GetCount(&state.airport), most);
        ASSERT_NE(state.origins.Of(name), nullptr);
        EXPECT_EQ(state.origins.Of(name)->Count(), most);
        // Helipads, at their bound, keep every entry and are told nothing, so no warning is
        // expected for them.
        if (name == "helipads") continue;
        const bool addendum = name == "tarmacs";
        // The first tarmac left out is at record index `most`. The addendum's entries start at
        // `tarmacs_of_placement`, so its file index there is most − tarmacs_of_placement, which is
        // 40000.
        const uint64_t index = addendum ? most - tarmacs_of_placement : most;
        expected.push_back(std::string(addendum ? "x_addendum.tap " : "x.tap ") + name + "[" +
                           std::to_string(index) + "] the list holds " + std::to_string(most + 2) +
                           " entries, more than the " + std::to_string(most) +
                           " of any airport: this one and the 1 after it left out");
    }
    expected.push_back(
        "x.tap buildings[0].roof_installations[1000] the list holds 1005 entries, more than the "
        "1000 of any airport: this one and the 4 after it left out");
    // Both sides are sorted, so the order in which lists are bounded does not matter.
    std::sort(told.begin(), told.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
    EXPECT_EQ(state.airport.buildings[0].roof_installations.Count(), kTmRoofInstallationsMost);
    // The last placement-file tarmac keeps its own index as its file index: cutting the list's end
    // did not shift its origins.
    EXPECT_EQ(state.origins.FileIndex("tarmacs", tarmacs_of_placement - 1), tarmacs_of_placement - 1);
}

// The seed of the conversion's fuzz target with every hostile value at once (in the compressed form, 16 KB
// for a million letters of each text and a million points) converts with each bounded.
TEST(EntryBounds, FuzzSeedWithEveryHostileValueConverts) {
    // The seed holds every hostile value at once. Its conversion must succeed and tell exactly one
    // problem for each of the six values, and no other.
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
    // Exactly these six, sorted; any further problem, or a missing one, fails the test.
    EXPECT_EQ(bounded, (std::vector<std::string>{"groundtexts[0].value", "lines[0].name",
                                                 "runway_pairs[0].runway_pair[0].identifier",
                                                 "runway_pairs[0].runway_pair[1].xtension",
                                                 "tarmacs[0].points", "taxisigns[0].elements[0].value"}));
    // As for single values, no non-finite number reaches the scene.
    EXPECT_EQ(convert_test::FirstNonFinite(scene), "");
}

}  // namespace

namespace {

// The airport (the sample unless given) with the first `find` replaced by `with`, loaded as the conversion
// loads it and bounded on its own: the problems the bounds told, and the record before and after.
struct bounded {
    // Unlike `converted`, this has no scene: only the entry bounds run on the loaded record.
    std::unique_ptr<tmairport_pd_convert_state> state = std::make_unique<tmairport_pd_convert_state>();
    std::string before;  // the loaded record's text form
    std::string after;   // the bounded record's
};

// Loads from memory, with "xhv.tap" as the file name, and runs only BoundEntryValues, not a whole
// conversion. An empty `find` matches at 0 and, with an empty `with`, leaves the sample as it is.
bounded BoundChanged(const std::string& find, const std::string& with, std::string text = SampleText()) {
    const size_t at = text.find(find);
    EXPECT_NE(at, std::string::npos) << find;
    if (at != std::string::npos) text.replace(at, find.size(), with);
    bounded out;
    log_capture log;
    EXPECT_TRUE(LoadAirportPdFromMemory(out.state->airport,
                                        {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                        tmstring16::InitFromCString("xhv.tap"), true));
    // The text form before and after bounding shows whether the bounds changed anything at all,
    // not just the value under test.
    out.before = TextForm(TmObjectRef(out.state->airport));
    // The origins are reset to the record as loaded before the bounds run on it.
    out.state->origins.Reset(out.state->airport);
    BoundEntryValues(*out.state, tmstring16::InitFromCString("xhv"));
    out.after = TextForm(TmObjectRef(out.state->airport));
    return out;
}

// Joins `n` copies of `piece`. For example, Repeated("<hold0>", 341) gives 341 hold tokens.
std::string Repeated(const std::string& piece, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += piece;
    return text;
}

// "<[tm_airport_pd_taxisign_element][element][i]..." for each value, as the sample's sign lists them.
std::string SignElements(const std::vector<std::pair<std::string, std::string>>& elements) {
    // Elements are numbered from 0, in the form and order the sample's sign uses.
    std::string text;
    for (size_t e = 0; e < elements.size(); ++e)
        text += "<[tm_airport_pd_taxisign_element][element][" + std::to_string(e) + "]<[string8u][type][" +
                elements[e].first + "]><[string8u][value][" + elements[e].second + "]>>";
    return text;
}

// The sample's sign with these elements in place of its own.
std::pair<std::string, std::string> SignWith(
    const std::vector<std::pair<std::string, std::string>>& elements) {
    // The sample's first sign element list. Its elements start after the end of the list's opening
    // line and end before the newline and 16-space indent of the '>' closing the list.
    const std::string sample = SampleText();
    const size_t list = sample.find("<[list_tm_airport_pd_taxisign_element][elements][]");
    const size_t begin = sample.find('\n', list) + 1;
    const size_t end = sample.find("\n                >", begin);
    // Returns the sample's own elements text as `find` and the new elements as `with`, ready for
    // BoundChanged or ConvertChanged.
    return {sample.substr(begin, end - begin), SignElements(elements)};
}

// Every bound lets a value just under it through unchanged, and the value just over it costs one line
// naming it.
TEST(EntryBounds, ValueJustUnderEachBoundIsUnchangedAndJustOverIsTold) {
    const std::string points =
        "<[list_vector2_float64][points][(8.204 46.9004) (8.207 46.9004) (8.207 46.9011) "
        "(8.204 46.9011) ]>";
    // A list of `n` points alternating between two corners of the sample's first tarmac, so 100000
    // points is at the bound and 100001 is one over.
    const auto ring = [](size_t n) {
        std::string text = "<[list_vector2_float64][points][";
        for (size_t k = 0; k < n; ++k) text += k % 2 ? "(8.207 46.9004) " : "(8.204 46.9011) ";
        return text + "]>";
    };
    const auto sign = [](const std::vector<std::pair<std::string, std::string>>& elements) {
        return SignWith(elements);
    };
    // The sample's custom model, and the same at a position in another coordinate system.
    const std::string kModel =
        "<[vector2_float64][position][68523.6406044444 46154.1558372428]>\n"
        "                <[float64][elevation][452]>\n"
        "                <[string8u][coordinate_system][web_mercator]>";
    // The single-line form of a model's position, elevation and coordinate system, with the system
    // switched to swiss or lonlat; it replaces the sample's three-line kModel.
    const auto Model = [](const std::string& position, const std::string& system) {
        return "<[vector2_float64][position][" + position +
               "]><[float64][elevation][452]><[string8u][coordinate_system][" + system + "]>";
    };
    // 64 elements fill the sign's element bound; 65 is one over, so elements[64] is named.
    std::vector<std::pair<std::string, std::string>> elements64(64, {"location", "B"});
    std::vector<std::pair<std::string, std::string>> elements65(65, {"location", "B"});
    struct Case {
        const char* bound;
        std::string find, under, over;
        const char* element;  // the value over the bound, as its line names it
    };
    // Bounds hold on both sides: the elevation case tests −10000 and the time-scale case −1000,
    // not only large positive values.
    const Case kCases[] = {
        {"kTmAirportMaxMetres", "<[float64][elevation][452]>", "<[float64][elevation][-9999.5]>",
         "<[float64][elevation][-10000.5]>", "elevation"},
        {"kTmAirportMaxExtent", "<[float64][radius][10]>", "<[float64][radius][999.5]>",
         "<[float64][radius][1000.5]>", "helipads[0].radius"},
        {"kTmAirportMaxDegrees", "<[float64][direction][90]>", "<[float64][direction][3599]>",
         "<[float64][direction][3601]>", "runway_pairs[0].runway_pair[0].direction"},
        {"kTmAirportMaxBrightness", "<[float64][brightness][0.45]>", "<[float64][brightness][10]>",
         "<[float64][brightness][10.5]>", "tarmacs[2].brightness"},
        {"kTmLightMaxColor", "<[vector3_float32][color][1 1 1]>", "<[vector3_float32][color][1 10 1]>",
         "<[vector3_float32][color][1 10.5 1]>", "lights[0].color"},
        {"kTmLightMaxIntensity", "<[float32][intensity][10]>", "<[float32][intensity][999.5]>",
         "<[float32][intensity][1000.5]>", "lights[0].intensity"},
        {"kTmLightMaxFlashing", "<[vector4_float32][flashing][1 0.5 1 0]>",
         "<[vector4_float32][flashing][1000 0.5 1 0]>", "<[vector4_float32][flashing][1000.5 0.5 1 0]>",
         "lights[1].flashing"},
        {"kTmAnimationMaxSeconds", "<[float64][duration][4]>", "<[float64][duration][86400]>",
         "<[float64][duration][86400.5]>", "animated_objects[0].duration"},
        {"kTmAnimationMaxTimeScale", "<[float64][time_scale][1]>", "<[float64][time_scale][-1000]>",
         "<[float64][time_scale][-1000.5]>", "animated_objects[0].time_scale"},
        {"kTmWebMercatorPlacementSize", "[68523.6406044444 46154.1558372428]", "[68523.6406044444 131072]",
         "[68523.6406044444 131072.5]", "custom_models[0].position"},
        {"kTmSwissGridMaxMetres", kModel, Model("2600000 1200000", "swiss"),
         Model("3000000.5 1200000", "swiss"), "custom_models[0].position"},
        {"a custom model's latitude", kModel, Model("8.2 -180", "lonlat"), Model("8.2 -180.5", "lonlat"),
         "custom_models[0].position"},
        {"kTmGroundTextMaxCell", "<[vector2_float64][size][1.5 2.5]>", "<[vector2_float64][size][1.5 100]>",
         "<[vector2_float64][size][1.5 100.5]>", "groundtexts[0].size"},
        {"kTmGroundTextMinCell", "<[vector2_float64][size][1.5 2.5]>", "<[vector2_float64][size][0.01 2.5]>",
         "<[vector2_float64][size][0.0099 2.5]>", "groundtexts[0].size"},
        {"a roof installation's size", "[8.2061 46.9012 40 12 90 ]", "[8.2061 46.9012 1000 12 90 ]",
         "[8.2061 46.9012 1000.5 12 90 ]", "buildings[0].roof_installations[1].params[2]"},
        {"a roof installation's longitude", "[8.2055 46.9012 30 ]", "[-360 46.9012 30 ]",
         "[-360.5 46.9012 30 ]", "buildings[0].roof_installations[0].params[0]"},
        {"kTmAirportMaxText", "<[string8u][identifier][09]>",
         "<[string8u][identifier][" + std::string(1024, '9') + "]>",
         "<[string8u][identifier][" + std::string(1025, '9') + "]>",
         "runway_pairs[0].runway_pair[0].identifier"},
        {"kTmGroundTextMaxCharacters", "<[string8u][value][APRON<arrowleft>]>",
         "<[string8u][value][" + std::string(256, 'B') + "]>",
         "<[string8u][value][" + std::string(257, 'B') + "]>", "groundtexts[0].value"},
        {"kTmTaxiSignMaxGlyphs", sign({}).first,
         sign({{"destination", Repeated("<leftdown>", 512)},
               {"destination", std::string(509, 'C')},
               {"runway", "<hold0>"}})
             .second,
         sign({{"destination", Repeated("<leftdown>", 512)},
               {"destination", std::string(510, 'C')},
               {"runway", "<hold0>"}})
             .second,
         "taxisigns[0].elements[2]"},
        {"kTmTaxiSignMaxElements", sign({}).first, sign(elements64).second, sign(elements65).second,
         "taxisigns[0].elements[64]"},
        {"kTmEntryMaxPoints", points, ring(100000), ring(100001), "tarmacs[0].points"},
    };
    // The unchanged sample's text form, against which each case checks that its changed value
    // really was read.
    const std::string original = BoundChanged("", "").before;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bound);
        const bounded under = BoundChanged(c.find, c.under);
        // The message is printed only when there is a problem; otherwise a default problem is
        // formatted, so an empty list is never indexed.
        EXPECT_TRUE(under.state->problems.IsEmpty())
            << ProblemMessage(under.state->problems.IsEmpty() ? tm_airport_pd_problem()
                                                              : under.state->problems[0])
                   .View();
        // A value inside the bound must leave the whole record unchanged, not just avoid a
        // warning.
        EXPECT_TRUE(under.after == under.before) << "the value under the bound converts unchanged";
        EXPECT_NE(under.before, original) << "the changed value was read";
        const bounded over = BoundChanged(c.find, c.over);
        // Just over the bound costs exactly one problem, naming the value's own element.
        ASSERT_EQ(over.state->problems.Count(), 1u);
        EXPECT_EQ(ProblemElement(over.state->problems[0]).View(), c.element);
    }
}

// Where a sign's bound falls decides what it keeps: a value is cut after its last whole glyph, never inside
// a token ('<...>') or a colour mark ('{...}'), a value that keeps nothing is left out with the elements
// after it, and the one line names every element left out.
TEST(EntryBounds, SignCutKeepsWholeGlyphsAndNamesTheElementsLeftOut) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> elements;
        const char* element;  // the line's
        const char* words;
        std::vector<std::string> kept;  // the values kept
    };
    const std::string a1023(1023, 'A');
    const std::string a1024(1024, 'A');
    // Glyphs counted here: each token such as "<leftdown>" is one glyph, a hold marking is three,
    // and each plain letter is one.
    const Case kCases[] = {
        {"arrows: the cut falls between two tokens",
         {{"destination", Repeated("<leftdown>", 1025)}},
         "taxisigns[0].elements[0].value",
         "the sign's texts show 1025 glyphs, more than the 1024 a sign shows: cut to its first 1024 glyphs",
         {Repeated("<leftdown>", 1024)}},
        {"a hold marking draws three glyphs: it does not fit in the last one",
         {{"runway", Repeated("<hold0>", 341) + "<HOLD1>"}},
         "taxisigns[0].elements[0].value",
         "the sign's texts show 1026 glyphs, more than the 1024 a sign shows: cut to its first 1023 glyphs",
         {Repeated("<hold0>", 341)}},
        {"a colour mark is not cut open",
         {{"destination", a1023 + "{@Y}B"}, {"location", "C"}, {"location", "D"}},
         "taxisigns[0].elements[0].value",
         "the sign's texts show 1030 glyphs, more than the 1024 a sign shows: cut to its first 1023 glyphs; "
         "elements[1] to elements[2] left out",
         {a1023}},
        {"the bound falls at an element's end",
         {{"destination", a1024}, {"location", "B"}},
         "taxisigns[0].elements[1]",
         "the sign's texts show 1025 glyphs, more than the 1024 a sign shows: elements[1] left out",
         {a1024}},
        {"a value that keeps no glyph goes with the rest",
         {{"destination", a1023}, {"runway", "<hold1>"}, {"linebreak", ""}, {"location", "C"}},
         "taxisigns[0].elements[1]",
         "the sign's texts show 1027 glyphs, more than the 1024 a sign shows: elements[1] to elements[3] "
         "left out",
         {a1023}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The sample's own sign elements are replaced by the case's elements.
        const auto [find, with] = SignWith(c.elements);
        const bounded r = BoundChanged(find, with);
        ASSERT_EQ(r.state->problems.Count(), 1u);
        const tm_airport_pd_problem& p = r.state->problems[0];
        EXPECT_EQ(ProblemElement(p).View(), c.element);
        EXPECT_EQ(p.kind.View(), kTmProblemTooLarge);
        // Compared exactly, unlike the substring match of the first test, because these texts hold
        // no position.
        EXPECT_EQ(p.text.View(), c.words);
        // Only the kept values are listed: elements cut to nothing are gone from the list, not
        // left empty.
        const tmlist<tm_airport_pd_taxisign_element>& kept = r.state->airport.taxisigns[0].elements;
        ASSERT_EQ(kept.Count(), c.kept.size());
        for (size_t e = 0; e < c.kept.size(); ++e) EXPECT_EQ(kept[e].value.View(), c.kept[e]) << e;
    }
}

// The vertices of every patch of the scene's signs, in order.
std::vector<std::vector<float>> SignVertices(const tmxglscene& scene) {
    // Only geometries named "taxi_sign" are read. Patches keep their order and vertices, so two
    // scenes compare equal only when their signs are drawn alike.
    std::vector<std::vector<float>> patches;
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        const tmxglgeometry& geometry = scene.geometry_list[g];
        if (geometry.name.View() != "taxi_sign") continue;
        for (const tmxglpatch& patch : geometry.patch_list)
            patches.emplace_back(patch.vertices.begin(), patch.vertices.end());
    }
    return patches;
}

// A sign as large as the world's largest (ebbr's two-sided signs: 12 elements, 167 bytes with arrows written
// "<leftdown>", 82 glyphs), in the sample and in a real airport (lsgy, whose sign list is empty), converts
// without a line and draws every element: the bounds leave the record as it was read, so the scene is what a
// conversion without them makes, and the sign's geometry is what the sign builder makes of the file's sign.
TEST(EntryBounds, SignAsLargeAsTheWorldsLargestConvertsWhole) {
    std::vector<std::pair<std::string, std::string>> elements;
    size_t bytes = 0;
    // Builds the element list from kTmWorldSizedSign and adds up the bytes of its values.
    for (const auto& [type, value] : kTmWorldSizedSign) {
        elements.emplace_back(type, value);
        bytes += value.size();
    }
    // 12 elements, with bytes matching kTmWorldSizedSignBytes, so the sign tested really is of the
    // world's largest size.
    ASSERT_EQ(elements.size(), 12u);
    ASSERT_EQ(bytes, kTmWorldSizedSignBytes);
    // lsgy's empty sign list, as its file writes it, is replaced by one sign holding the
    // world-sized elements.
    const std::string empty_signs = "<[list_tm_airport_pd_taxisign][taxisigns][]\n        >";
    struct Case {
        const char* airport;
        std::string text, find, with;
    };
    // For the sample, the sample's own sign elements are replaced by the world-sized ones.
    const auto [sample_find, sample_with] = SignWith(elements);
    const Case kCases[] = {
        {"sample", SampleText(), sample_find, sample_with},
        {"lsgy", ReadText(std::string(TM_TEST_DATA_DIR) + "/airportdata/lsgy.tap"), empty_signs,
         "<[list_tm_airport_pd_taxisign][taxisigns][]<[tm_airport_pd_taxisign][element][0]"
         "<[vector2_float64][position][6.6125 46.7615]><[float64][direction][45]><[int32][sizetype][2]>"
         "<[list_tm_airport_pd_taxisign_element][elements][]" +
             TmWorldSizedSignElements() + ">>>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.airport);
        // Bounding alone must tell nothing and change nothing in the record.
        const bounded b = BoundChanged(c.find, c.with, c.text);
        EXPECT_TRUE(b.state->problems.IsEmpty());
        EXPECT_TRUE(b.after == b.before) << "the bounds leave the record as read";
        // The same change is then converted from a file, and the whole conversion must also tell
        // no problem and place no line.
        const converted r = ConvertChanged(c.find, c.with, "", c.text);
        EXPECT_TRUE(r.state->problems.IsEmpty());
        EXPECT_TRUE(r.state->placed_lines.IsEmpty());
        // No line about the sign (where the test runs, the resource meshes may be missing: lines of their
        // own).
        for (const std::string& line : r.log) {
            // Only log lines that start with WARNING or ERROR count as problems, and only those
            // about a taxi sign fail the test.
            const bool problem = line.find("WARNING") == 0 || line.find("ERROR") == 0;
            EXPECT_FALSE(problem && line.find("taxi sign") != std::string::npos) << line;
            EXPECT_FALSE(problem && line.find("taxisigns[") != std::string::npos) << line;
        }
        // Every element comes through with its value exactly as written.
        ASSERT_EQ(r.state->airport.taxisigns.Count(), 1u);
        ASSERT_EQ(r.state->airport.taxisigns[0].elements.Count(), elements.size());
        for (size_t e = 0; e < elements.size(); ++e)
            EXPECT_EQ(r.state->airport.taxisigns[0].elements[e].value.View(), elements[e].second);

        // A scene built directly by CreateTaxiSigns from the converted record's signs, outside the
        // conversion. Its log is captured so it stays out of the way.
        tmxglscene unbounded;
        {
            log_capture quiet;
            CreateTaxiSigns(unbounded, tmstring16::InitFromCString("xhv"), r.state->airport.taxisigns,
                            r.state->reference_point, LoadResourceScene(tmfilename()));
        }
        // The conversion's scene must draw at least one sign patch, with vertices equal to those
        // of the directly built scene.
        const std::vector<std::vector<float>> drawn = SignVertices(r.scene->objects);
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn == SignVertices(unbounded));
        // Both faces show their glyphs: a quad for each glyph and frame mark of the eleven text elements.
        EXPECT_EQ(drawn[0].size() / kTmPlainVertexFloats, 4u * (kTmWorldSizedSignGlyphs + 2 * 11));
    }
}

}  // namespace
