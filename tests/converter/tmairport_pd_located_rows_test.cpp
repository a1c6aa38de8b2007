// Damaged copies of a real airport (tests/data/airportdata/lsgy.tap, a small grass field) run through the
// program at once: every row of the problems map names its file, and its line where the file is text (its
// offset where it is binary), and the element where one is at fault; a runway extension of 1e308 is left
// out at its line while the tarmacs keep their ground; a position out of range is the one row of its
// airport's failed load. Entries moved far from real airports (a threshold typed at longitude 0, nffn's
// sign, helipad, parking position, lights, windsock and tower 835 km south) are one located row each.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "converter/tarmacker.h"
#include "converter_test_util.h"
#include "reflection/tm2file.h"
#include "tests/foundation/log_capture.h"
#include "xgl/tmxglscene_file.h"

namespace {

using namespace converter_test;

const std::string kRealAirport = TM_TEST_DATA_DIR "/airportdata/lsgy.tap";
// A real airport with every kind of positioned entry: runways, signs, helipads, parking, windsocks, tower.
const std::string kLargerAirport = TM_TEST_DATA_DIR "/airportdata/nffn.tap";

// One row of the problems map, the fields these tests read.
struct map_row {
    std::string airport, kind, file, element, message;
    long line = 0;
    long offset = -1;  // null: -1
};

// The text of a JSON string field ("name":"...") of a feature line, its escapes of '"' and '\' undone.
std::string Field(const std::string& feature, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    size_t at = feature.find(key);
    if (at == std::string::npos) return "";
    std::string text;
    for (at += key.size(); at < feature.size() && feature[at] != '"'; ++at) {
        if (feature[at] == '\\' && at + 1 < feature.size()) ++at;
        text += feature[at];
    }
    return text;
}

long Number(const std::string& feature, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = feature.find(key);
    if (at == std::string::npos || feature.compare(at + key.size(), 4, "null") == 0) return -1;
    return std::stol(feature.substr(at + key.size()));
}

std::vector<map_row> MapRows(const std::string& map) {
    std::vector<map_row> rows;
    size_t start = 0;
    for (size_t end = map.find('\n'); end != std::string::npos;
         start = end + 1, end = map.find('\n', start)) {
        const std::string feature = map.substr(start, end - start);
        if (feature.find("\"type\":\"Feature\"") == std::string::npos) continue;
        rows.push_back({Field(feature, "airport"), Field(feature, "kind"), Field(feature, "file"),
                        Field(feature, "element"), Field(feature, "message"), Number(feature, "line"),
                        Number(feature, "offset")});
    }
    return rows;
}

// The real airport's text with the first `find` replaced by `with`; line receives the line of the change.
std::string Changed(const std::string& find, const std::string& with, long& line) {
    std::string text = ReadFile(kRealAirport);
    const size_t at = text.find(find);
    EXPECT_NE(at, std::string::npos) << find;
    if (at == std::string::npos) return text;
    text.replace(at, find.size(), with);
    line = 1;
    for (size_t i = 0; i < at; ++i) line += text[i] == '\n' ? 1 : 0;
    return text;
}

// True when the scene file's ground has a patch of a tarmac's material.
bool GroundHasTarmac(const std::string& scene_file) {
    tmxglscene scene;
    EXPECT_EQ(LoadScene(Path(scene_file), nullptr, {}, false, {}, scene), 1) << scene_file;
    for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g) {
        if (scene.geometry_list[g].name.View() != "ground") continue;
        // A scene file keeps a patch's material, whose name is its input's ("tarmac").
        for (const tmxglpatch& patch : scene.geometry_list[g].patch_list) {
            if (patch.material_id >= 0 && scene.material_list[patch.material_id].name.View() == "tarmac")
                return true;
        }
    }
    return false;
}

// The path of the file of that name below the folder; empty when there is none.
std::string FindBelow(const fs::path& folder, const std::string& name) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == name) return entry.path().string();
    }
    return "";
}

// The damaged airports, each in in/<name>/<name>.tap (the addendum's beside its own), with the line of the
// damage (0: the file is binary).
struct damaged {
    std::string name;
    long line = 0;
};

std::vector<damaged> WriteDamagedAirports(const scratch_folder& folder) {
    std::vector<damaged> airports;
    const auto add = [&](const std::string& name, const std::string& find, const std::string& with) {
        long line = 0;
        WriteFile(folder / ("in/" + name + "/" + name + ".tap"), Changed(find, with, line));
        airports.push_back({name, line});
    };
    add("xext", "<[float64][xtension][0]>", "<[float64][xtension][1e308]>");
    add("xlat", "(6.60899499 46.75938831)", "(6.60899499 946)");
    add("xmat", "<[string8u][material][asphalt_apron__typestd]>", "<[string8u][material][asphalt]>");
    add("xlin", "<[string8u][name][taxi_center]>", "<[string8u][name][no_such_style]>");
    add("xidt", "<[string8u][identifier][05]>",
        "<[string8u][identifier][" + std::string(1000000, '5') + "]>");
    // Numbers out of their range where no real file holds them, each given on the line of the list that
    // holds it: one row each, and the airport converts.
    const std::string signs = "<[list_tm_airport_pd_taxisign][taxisigns][]";
    add("xmdl", signs,
        "<[list_tm_airport_pd_custom_model][custom_models][]<[tm_airport_pd_custom_model][element][0]"
        "<[vector2_float64][position][1e308 46154.1558372428]><[string8u][name][hangar]>>>" +
            signs);
    add("xdur", signs,
        "<[list_tm_airport_pd_animated_object][animated_objects][]<[tm_airport_pd_animated_object][element]["
        "0]"
        "<[string8u][geometry][beacon]><[vector3_float64][position][6.612 46.761 20]>"
        "<[float64][duration][1e308]>>>" +
            signs);
    add("xint", signs,
        "<[list_tm_airport_pd_light][lights][]<[tm_airport_pd_light][element][0]"
        "<[vector3_float64][position][6.612 46.761 1]><[float32][intensity][1e308]>>>" +
            signs);
    add("xwid", "<[float64][width][20.12]>", "<[float64][width][1e-308]>");
    // Readings the writer never writes, named by the reader.
    add("xkey", "<[float64][xtension][0]>", "<[float64][xtensoin][0]>");
    add("xtxt", "<[float64][xtension][0]>", "<[float64][xtension][0 m]>");
    // An addendum with a number beyond float64 beside an airport that loads.
    long line = 0;
    WriteFile(folder / "in/xadd/xadd.tap", ReadFile(kRealAirport));
    WriteFile(folder / "in/xadd/xadd_addendum.tap",
              Changed("<[float64][xtension][0]>", "<[float64][xtension][1e999]>", line));
    airports.push_back({"xadd", line});
    return airports;
}

// The real airport in binary form with one member's name changed (its hash no member's): the binary reader
// warns with its offset.
void WriteBinaryAirport(const scratch_folder& folder) {
    tm_airport_pd airport;
    ASSERT_TRUE(LoadAirportPd(airport, Path(kRealAirport), false));
    fs::create_directories(folder / "in/xbin");
    tm2file file;
    ASSERT_TRUE(file.SaveFile(Path(folder / "in/xbin/xbin.tap"), TmObjectRef(airport), 0, 0));
    std::string bytes = ReadFile(folder / "in/xbin/xbin.tap");
    const uint64_t level = tmhashname("level").hash;
    const uint64_t other = tmhashname("levle").hash;
    std::string from(8, '\0'), to(8, '\0');
    std::memcpy(from.data(), &level, 8);
    std::memcpy(to.data(), &other, 8);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 8, to);
    WriteFile(folder / "in/xbin/xbin.tap", bytes);
}

struct damaged_run {
    std::vector<damaged> airports;
    std::vector<map_row> rows;
    std::vector<std::string> converted;  // the airports whose scene was written
};

const damaged_run& RunOnDamagedAirports() {
    static const damaged_run run = [] {
        damaged_run r;
        scratch_folder folder;
        r.airports = WriteDamagedAirports(folder);
        WriteBinaryAirport(folder);
        WriteFile(folder / "config.txt", ConfigText({JobText({{"in/", "out/", ""}})}));
        log_capture log;
        EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), -104) << "xlat fails";
        r.rows = MapRows(ReadFile(folder / kTarmackerProblemsMapFile));
        // The extension's airport keeps its ground, tarmacs and all.
        for (const auto& entry : fs::recursive_directory_iterator(folder / "out")) {
            if (entry.path().extension() == ".tmb") r.converted.push_back(entry.path().stem().string());
        }
        EXPECT_TRUE(GroundHasTarmac(FindBelow(folder.path / "out", "xext.tmb")))
            << "the extension's airport has the ground of its tarmacs";
        return r;
    }();
    return run;
}

// The rows of one airport.
std::vector<map_row> RowsOf(const damaged_run& run, const std::string& airport) {
    std::vector<map_row> rows;
    for (const map_row& row : run.rows) {
        if (row.airport == airport) rows.push_back(row);
    }
    return rows;
}

// Every row of the damaged airports in text form names its file and its line; those of the binary one its
// file and an offset.
TEST(LocatedRows, NoRowOfTheDamagedAirportsLacksItsFileAndLine) {
    const damaged_run& run = RunOnDamagedAirports();
    ASSERT_FALSE(run.rows.empty());
    int unplaced = 0;
    int binary = 0;
    for (const map_row& row : run.rows) {
        SCOPED_TRACE(row.airport + ": " + row.message.substr(0, 200));
        if (row.airport == "xbin") {
            ++binary;
            EXPECT_EQ(row.file, "xbin.tap");
            EXPECT_EQ(row.line, 0);
            EXPECT_GE(row.offset, 32) << "past the file's header";
            continue;
        }
        if (row.file.empty() || row.line <= 0) ++unplaced;
        EXPECT_FALSE(row.file.empty());
        EXPECT_GT(row.line, 0);
    }
    EXPECT_EQ(unplaced, 0) << "rows without a file or a line";
    EXPECT_EQ(binary, 1);
}

// Each damage has its row, at the line of the damage, naming the value inside its element.
TEST(LocatedRows, EachDamageIsItsRowAtItsLineAndElement) {
    const damaged_run& run = RunOnDamagedAirports();
    struct Case {
        const char* airport;
        const char* file;
        const char* element;
        const char* kind;
        const char* words;
    };
    const Case kCases[] = {
        {"xext", "xext.tap", "runway_pairs[0].runway_pair[0].xtension", "too_large",
         "holds 1e+308 m, beyond any airport (at most 10000 m)"},
        {"xlat", "xlat.tap", "tarmacs[0].points[0]", "other", "a position outside [-360, 360] x [-180, 180]"},
        {"xmat", "xmat.tap", "tarmacs[0].material", "other", "(invalid material name -> 'asphalt')"},
        {"xlin", "xlin.tap", "lines[0].name", "other",
         "(no decal material or object line found for 'no_such_style')"},
        {"xidt", "xidt.tap", "runway_pairs[0].runway_pair[0].identifier", "too_large",
         "holds 1000000 characters"},
        // The addendum's number beyond float64 is read as infinity: its reader's line names it, and the
        // addendum's other entries are merged (its runways are not).
        {"xadd", "xadd_addendum.tap", "runway_pairs[0].runway_pair[0].xtension", "other",
         "'xtension': beyond float64, read as infinity: '1e999'"},
    };
    std::map<std::string, long> lines;
    for (const damaged& d : run.airports) lines[d.name] = d.line;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.airport);
        int found = 0;
        for (const map_row& row : run.rows) {
            if (row.airport != c.airport || row.element != c.element) continue;
            ++found;
            EXPECT_EQ(row.file, c.file);
            EXPECT_EQ(row.line, lines[c.airport]);
            EXPECT_EQ(row.kind, c.kind);
            EXPECT_NE(row.message.find(c.words), std::string::npos) << row.message;
        }
        EXPECT_EQ(found, 1);
    }
    for (const map_row& row : run.rows) {
        EXPECT_EQ(row.message.find("not finite, left out"), std::string::npos)
            << row.airport << ": no geometry is left out for a value the conversion refused";
    }
}

// A number beyond the range the conversion gives it (a custom model at x = 1e308, an animation of 1e308 s, a
// light's intensity beyond float32, read as infinity, a runway 1e-308 m wide) is one row at its line naming
// it, what became of it in the same row, and its airport converts.
TEST(LocatedRows, NumberOutOfItsRangeIsOneRowAndTheAirportConverts) {
    const damaged_run& run = RunOnDamagedAirports();
    struct Case {
        const char* airport;
        const char* element;
        const char* kind;
        const char* words;
    };
    const Case kCases[] = {
        {"xmdl", "custom_models[0].position", "left_out",
         "holds 1e+308, beyond the web_mercator map (at most 131072): left out"},
        {"xdur", "animated_objects[0].duration", "left_out",
         "holds 1e+308 s, beyond any airport (at most 86400 s): left out"},
        {"xint", "lights[0].intensity", "not_finite",
         "holds a value that is not finite ('intensity': beyond float32, read as infinity: '1e308'): left "
         "out"},
        {"xwid", "runway_pairs[0]", "left_out",
         "its width of 1e-308 m is narrower than any runway (at least 1 m)"},
    };
    std::map<std::string, long> lines;
    for (const damaged& d : run.airports) lines[d.name] = d.line;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.airport);
        const std::vector<map_row> rows = RowsOf(run, c.airport);
        ASSERT_EQ(rows.size(), 1u) << "one row, not one per stage the value reaches";
        EXPECT_EQ(rows[0].element, c.element);
        EXPECT_EQ(rows[0].kind, c.kind);
        EXPECT_NE(rows[0].message.find(c.words), std::string::npos) << rows[0].message;
        // A runway's row stands at the runway's line, the others at the value's.
        if (std::string(c.airport) != "xwid") {
            EXPECT_EQ(rows[0].line, lines[c.airport]);
        }
        EXPECT_EQ(std::count(run.converted.begin(), run.converted.end(), c.airport), 1) << "converted";
    }
}

// The reader's warnings name the element they are about, in the text form and the binary form alike (whose
// unknown member is named by the record that holds it), each one row.
TEST(LocatedRows, ReaderWarningsNameTheirElement) {
    const damaged_run& run = RunOnDamagedAirports();
    struct Case {
        const char* airport;
        const char* element;
        const char* words;
    };
    const Case kCases[] = {
        {"xkey", "runway_pairs[0].runway_pair[0].xtensoin", "unknown key 'xtensoin' skipped"},
        {"xtxt", "runway_pairs[0].runway_pair[0].xtension",
         "'xtension': text after the number not read: '0 m'"},
        {"xbin", "tarmacs[0]", "property not found in this context tm_airport_pd_tarmac"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.airport);
        const std::vector<map_row> rows = RowsOf(run, c.airport);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].kind, "other");
        EXPECT_EQ(rows[0].element, c.element);
        EXPECT_NE(rows[0].message.find(c.words), std::string::npos) << rows[0].message;
    }
}

// A failed load is one row: the loader's, with file, line and element; the lines that repeat it are not
// rows of their own.
TEST(LocatedRows, FailedLoadIsOneRow) {
    const damaged_run& run = RunOnDamagedAirports();
    int rows = 0;
    for (const map_row& row : run.rows) rows += row.airport == "xlat" ? 1 : 0;
    EXPECT_EQ(rows, 1);
}

// --- Entries far from the rest ---

// A far entry: the airport it is in, the text of the real airport that is moved (null: added with the
// lights), the moved text, its row's element, how many lines the element begins above the moved text, and
// words of its row's message.
struct far_entry {
    const char* airport;
    const char* find;
    const char* moved;
    const char* element;
    long above;
    const char* words;
};

// lsgy's first threshold typed at longitude 0 (xthr); a copy of nffn (xfar) with its tower, first sign,
// first helipad, a parking position and a windsock 7.5 degrees (some 830 km) south, and an airport light and
// a light added there.
const far_entry kFarEntries[] = {
    {"xthr", "[threshold][6.61051725 46.75967272]", "[threshold][0 46.75967272]", "runway_pairs[0]", 3,
     "runway_pair[0].threshold lies 504."},
    {"xfar", "[tower_position][177.446389 -17.758795]", "[tower_position][177.446389 -25.258795]",
     "tower_position", 0, "tower_position lies 8"},
    {"xfar", "[177.44863732 -17.7505112]", "[177.44863732 -25.2505112]", "taxisigns[0]", 1,
     "position lies 8"},
    {"xfar", "[177.45303039 -17.75530617]", "[177.45303039 -25.25530617]", "helipads[0]", 1,
     "position lies 8"},
    {"xfar", "[177.44828531 -17.75738849]", "[177.44828531 -25.25738849]", "parking_positions[1]", 1,
     "position lies 8"},
    {"xfar", "[177.436418 -17.752003]", "[177.436418 -25.252003]", "xrefs[1]", 1, "position lies 8"},
    {"xfar", nullptr, "[177.45 -25.26]", "airport_lights[0]", 1, "position lies 8"},
    {"xfar", nullptr, "[177.451 -25.26 4]", "lights[0]", 1, "position lies 8"},
};

// The line (from 1) of the first occurrence of needle in text; 0 when it does not occur.
long LineOf(const std::string& text, const std::string& needle) {
    const size_t at = text.find(needle);
    if (at == std::string::npos) return 0;
    return 1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

struct far_run {
    std::map<std::string, std::string> texts;  // each airport's placement file
    std::vector<map_row> rows;
    std::vector<std::string> messages;
    bool thr_ground = false;  // xthr's ground has its tarmacs
    bool thr_decals = false;  // xthr's painted lines are made
};

const far_run& RunOnFarEntries() {
    static const far_run run = [] {
        far_run r;
        scratch_folder folder;
        r.texts["xthr"] = ReadFile(kRealAirport);
        r.texts["xfar"] = ReadFile(kLargerAirport);
        const auto move = [&r](const std::string& airport, const std::string& find, const std::string& with) {
            std::string& text = r.texts[airport];
            const size_t at = text.find(find);
            EXPECT_NE(at, std::string::npos) << find;
            if (at != std::string::npos) text.replace(at, find.size(), with);
        };
        for (const far_entry& far : kFarEntries) {
            if (far.find) move(far.airport, far.find, far.moved);
        }
        move("xfar", "        <[list_tm_airport_pd_airportlight][airport_lights][]\n        >\n",
             "        <[list_tm_airport_pd_airportlight][airport_lights][]\n"
             "            <[tm_airport_pd_airportlight][element][0]\n"
             "                <[vector2_float64][position][177.45 -25.26]>\n"
             "                <[string8u][name][taxiway_00_light]>\n"
             "            >\n        >\n"
             "        <[list_tm_airport_pd_light][lights][]\n"
             "            <[tm_airport_pd_light][element][0]\n"
             "                <[vector3_float64][position][177.451 -25.26 4]>\n"
             "            >\n        >\n");
        // A heliport whose only tarmac lies 200 km north: it has no ground left.
        r.texts["xnog"] = TapText("XNOG", HelipadAndApronMembers());
        const std::string apron = "(8.1995 46.8995) (8.2005 46.8995) (8.2005 46.9005) (8.1995 46.9005)";
        r.texts["xnog"].replace(r.texts["xnog"].find(apron), apron.size(),
                                "(8.1995 48.7) (8.2005 48.7) (8.2005 48.701) (8.1995 48.701)");
        for (const auto& [name, text] : r.texts)
            WriteFile(folder / ("in/" + name + "/" + name + ".tap"), text);
        WriteFile(folder / "config.txt", ConfigText({JobText({{"in/", "out/", ""}})}));
        log_capture log;
        EXPECT_EQ(RunTarmacker(tmstring8::FromView(folder / "config.txt"), 2), 0);
        r.rows = MapRows(ReadFile(folder / kTarmackerProblemsMapFile));
        r.messages = log.Messages();
        const std::string scene_file = FindBelow(folder.path / "out", "xthr.tmb");
        r.thr_ground = GroundHasTarmac(scene_file);
        tmxglscene scene;
        if (LoadScene(Path(scene_file), nullptr, {}, false, {}, scene) == 1) {
            for (uint64_t g = 0; g < scene.geometry_list.Count(); ++g)
                r.thr_decals = r.thr_decals || scene.geometry_list[g].name.View().starts_with("decals");
        }
        return r;
    }();
    return run;
}

// Each entry far from the rest of its airport is its one row, out of reach, at the line its element begins
// on; nothing else of the airport is a row: a threshold at longitude 0 leaves the reference point at the
// airport, whose tarmacs keep their ground and whose lines are painted.
TEST(LocatedRows, EachEntryFarFromTheRestIsItsOneRow) {
    const far_run& run = RunOnFarEntries();
    std::map<std::string, int> rows_of;
    for (const map_row& row : run.rows) ++rows_of[row.airport];
    for (const far_entry& far : kFarEntries) {
        SCOPED_TRACE(far.element);
        const std::string& text = run.texts.at(far.airport);
        const long line = LineOf(text, far.moved);
        ASSERT_GT(line, 0) << far.moved;
        int found = 0;
        for (const map_row& row : run.rows) {
            if (row.airport != far.airport || row.element != far.element) continue;
            ++found;
            EXPECT_EQ(row.kind, "out_of_reach");
            EXPECT_EQ(row.file, std::string(far.airport) + ".tap");
            EXPECT_EQ(row.line, line - far.above);
            EXPECT_NE(row.message.find(far.words), std::string::npos) << row.message;
            EXPECT_NE(row.message.find("the reference point is "), std::string::npos) << row.message;
        }
        EXPECT_EQ(found, 1);
    }
    EXPECT_EQ(rows_of["xthr"], 1);
    EXPECT_EQ(rows_of["xfar"], 7);
    EXPECT_TRUE(run.thr_ground) << "the tarmacs keep their ground";
    EXPECT_TRUE(run.thr_decals) << "the lines are painted";
    const std::map<std::string, std::string> kReference = {
        {"xthr", "the reference point is the middle of its lines where most of its entries lie"},
        {"xfar",
         "the reference point is the middle of the thresholds of runway_pairs[0] ('xfar.tap' line 10)"}};
    for (const map_row& row : run.rows) {
        if (row.airport == "xnog") continue;
        EXPECT_NE(row.message.find(kReference.at(row.airport)), std::string::npos) << row.message;
    }
}

// An airport whose ground is all out of reach is an error row placed at it, counted on the pair's last line
// with the entry out of reach.
TEST(LocatedRows, AirportLeftWithoutGroundIsARowAndCounted) {
    const far_run& run = RunOnFarEntries();
    std::map<std::string, std::vector<const map_row*>> rows;  // by kind
    for (const map_row& row : run.rows) {
        if (row.airport == "xnog") rows[row.kind].push_back(&row);
    }
    ASSERT_EQ(rows["out_of_reach"].size(), 1u);
    EXPECT_EQ(rows["out_of_reach"][0]->element, "tarmacs[0]");
    ASSERT_EQ(rows["left_out"].size(), 1u);
    const map_row& ground = *rows["left_out"][0];
    EXPECT_EQ(ground.file, "xnog.tap");
    EXPECT_EQ(ground.element, "");
    EXPECT_NE(ground.message.find("none of the airport's runways, tarmacs and boundaries gives ground, at "
                                  "latitude 46.9000000, longitude 8.2000000"),
              std::string::npos)
        << ground.message;
    ASSERT_EQ(rows["other"].size(), 1u) << "the warning that its scene is empty";
    EXPECT_FALSE(Contains(run.messages, "AddGeometry 'ground' failed"));
    EXPECT_TRUE(Contains(run.messages, "  problems with places:  9 entries out of reach, 1 entry left out"));
    EXPECT_TRUE(Contains(run.messages, "  3 airports:  0 converted, 3 converted with problems, 0 failed"));
}

}  // namespace
