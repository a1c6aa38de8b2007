// The source-line lookup: the file line of a value named by its path, as the text reader reads the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "reflection/tm2file_lines.h"
#include "tests/common/tmtest_records.h"
#include "tests/foundation/log_capture.h"
#include "tm2file_test_util.h"

namespace {

// Line numbers are on the left; the lookup reads the file as written (no types are known to it).
const std::string kFile =
    "<[file][][]\n"                                            // 1
    "// a comment line\n"                                      // 2
    "    <[root][][]\n"                                        // 3
    "        <[float64][width][45]>\n"                         // 4
    "        <[list_item][items][]\n"                          // 5
    "            <[item][element][0]\n"                        // 6
    "                <[float64][x][1]>\n"                      // 7
    "            >\n"                                          // 8
    "            <[other][element][7]\n"                       // 9: another type and index, still items[1]
    "                <[float64][x][2]>\n"                      // 10
    "                <[list_vector2_float64][points][(1 2)\n"  // 11
    "                    (3 4) (5 6)\n"                        // 12
    "                    (7 8)]>\n"                            // 13
    "            >\n"                                          // 14
    "            <[item][element][2]\n"                        // 15
    "                [x][3]\n"                                 // 16: a shorthand
    "            >\n"                                          // 17
    "        >\n"                                              // 18
    "        <[unknown][extra][]\n"                            // 19: a body off the path holding "width"
    "            <[float64][width][9]>\n"                      // 20
    "        >\n"                                              // 21
    "        <[string8][label][a<b]>\n"                        // 22: '<' inside a value field
    "        <[float64][height][1]>\n"                         // 23
    "        <[float64][height][2]>\n"                         // 24: given again: the later one counts
    "        <[rec][embedded][]\n"                             // 25
    "            <[float64][y][1]>\n"                          // 26
    "        >\n"                                              // 27
    "        <[rec][embedded][]\n"                             // 28: read into again, without y
    "            <[float64][z][1]>\n"                          // 29
    "        >\n"                                              // 30
    "        <[array_pair][pairs][]\n"                         // 31
    "            <[pair][element][0]\n"                        // 32
    "                <[array_end][ends][]\n"                   // 33
    "                    <[end][element][0]\n"                 // 34
    "                        <[vector2_float64][pos][1 2]>\n"  // 35
    "                    >\n"                                  // 36
    "                    <[end][element][1]\n"                 // 37
    "                        <[vector2_float64][pos][3 4]>\n"  // 38
    "                    >\n"                                  // 39
    "                >\n"                                      // 40
    "            >\n"                                          // 41
    "        >\n"                                              // 42
    "        <[list_string8u][words][\"a b\" (c)\n"            // 43
    "            d]>\n"                                        // 44
    "    >\n"                                                  // 45
    "    <[float64][after][1]>\n"                              // 46: after the root: not read
    ">\n";

struct Case {
    const char* path;
    uint32_t line;
};

const Case kCases[] = {
    {"width", 4},
    {"items", 5},
    {"items[0]", 6},
    {"items[0].x", 7},
    {"items[1]", 9},
    {"items[1].x", 10},
    {"items[1].points", 11},
    {"items[1].points[0]", 11},
    {"items[1].points[1]", 12},
    {"items[1].points[2]", 12},
    {"items[1].points[3]", 13},
    {"items[2]", 15},
    {"items[2].x", 16},
    {"label", 22},
    {"height", 24},
    {"embedded.y", 26},
    {"embedded.z", 29},
    {"embedded", 28},
    {"pairs[0].ends[1].pos", 38},
    {"pairs[0].ends[0]", 34},
    {"words[1]", 43},
    {"words[2]", 44},
    // Nothing there.
    {"items[3]", 0},
    {"items[1].points[4]", 0},
    {"items[0].points[0]", 0},
    {"width.x", 0},
    {"width[0].x", 0},
    {"extra.width", 20},  // an unknown element is still an element of the file
    {"missing", 0},
    {"after", 0},
    {"pairs[1]", 0},
    // Not a path.
    {"", 0},
    {"items[", 0},
    {"items[]", 0},
    {"items[x]", 0},
    {"items[1]x", 0},
    {"items..x", 0},
    {".width", 0},
    {"width.", 0},
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(SourceLine, NamesTheLineWhereTheValueAtThePathBegins) {
    log_capture log;
    for (const Case& c : kCases) {
        EXPECT_EQ(TmSourceLineOf(Bytes(kFile), c.path), c.line) << c.path;
    }
    EXPECT_TRUE(log.Messages().empty()) << "the lookup warns about nothing";
}

// Many paths looked up in one text at once (the text prepared once for all) give each the line it gives
// alone, in the order asked, whatever paths come before it.
TEST(SourceLine, ManyPathsAtOnceGiveEachItsOwnLine) {
    std::vector<std::string> paths;
    std::vector<uint32_t> lines;
    for (const Case& c : kCases) {
        paths.emplace_back(c.path);
        lines.push_back(c.line);
    }
    EXPECT_EQ(TmSourceLinesOf(Bytes(kFile), paths), lines);
    std::reverse(paths.begin(), paths.end());
    std::reverse(lines.begin(), lines.end());
    EXPECT_EQ(TmSourceLinesOf(Bytes(kFile), paths), lines);
    EXPECT_EQ(TmSourceLinesOf(Bytes("not a property file"), paths), std::vector<uint32_t>(paths.size(), 0));
}

// The paths of one step, which many paths at once find in one walk of the text, give each the line it gives
// alone: in a real placement file (tests/data/airportdata/nffn.tap, entries of its lists and past their
// ends), and where a list is given twice (the later one counts, shorter too), as values and then as
// elements, as a shorthand, or the text is cut short.
TEST(SourceLine, OneStepPathsAtOnceGiveEachTheLineItGivesAlone) {
    std::ifstream in(TM_TEST_DATA_DIR "/airportdata/nffn.tap", std::ios::binary);
    const std::string nffn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(nffn.empty());
    const std::string twice =
        "<[file][][]\n<[r][][]\n"
        "<[list_e][items][]\n<[e][element][0]\n>\n<[e][element][1]\n>\n<[e][element][2]\n>\n>\n"  // 3-9
        "<[list_e][items][]\n<[e][element][0]\n>\n>\n"                                            // 10-13
        "<[list_float64][values][1 2\n3]>\n"                                                      // 14-15
        "<[list_float64][values][]\n<[float64][element][0][4]>\n>\n"                              // 16-18
        "[words][a\nb c]\n"                                                                       // 19-20
        "<[float64][width][1]>\n>\n>\n";                                                          // 21
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    } kTexts[] = {
        {"nffn",
         nffn,
         {"tarmacs", "lines", "boundaries", "runway_pairs", "parking_positions", "helipads", "taxisigns",
          "xrefs", "airport_lights", "icao", "tower_position", "missing"}},
        {"given twice", twice, {"items", "values", "words", "width", "missing"}},
        {"cut short", kFile.substr(0, kFile.find("<[unknown]")), {"items", "width", "label", "words"}},
        {"kFile", kFile, {"items", "width", "label", "height", "embedded", "pairs", "words", "extra"}},
    };
    for (const auto& t : kTexts) {
        SCOPED_TRACE(t.what);
        std::vector<std::string> paths;
        for (const std::string& name : t.names) {
            paths.push_back(name);
            // The first entries, and those about the end of nffn's longest list (363 lines).
            for (int i = 0; i < 370; i = i == 40 ? 355 : i + 1)
                paths.push_back(name + "[" + std::to_string(i) + "]");
        }
        // A path asked twice, and in an order of its own.
        paths.push_back(paths[3]);
        std::reverse(paths.begin() + paths.size() / 2, paths.end());
        std::vector<uint32_t> alone;
        for (const std::string& path : paths) alone.push_back(TmSourceLineOf(Bytes(t.text), path));
        EXPECT_EQ(TmSourceLinesOf(Bytes(t.text), paths), alone);
        EXPECT_GT(std::count_if(alone.begin(), alone.end(), [](uint32_t line) { return line != 0; }), 3);
    }
}

TEST(SourceLine, CountsLinesAsTheReaderDoesWhateverTheLineEnds) {
    // CR LF and a lone CR each end one line; a byte-order mark and non-ASCII text change no line.
    const std::string variants[] = {
        Replaced(kFile, "\n", "\r\n"),
        Replaced(kFile, "\n", "\r"),
        "\xef\xbb\xbf" + Replaced(kFile, "a comment line",
                                  "\xc5\x81\xc3\xb3"
                                  "d\xc5\xba"),
        Replaced(kFile, "a comment line", "not UTF-8: \xff"),
    };
    for (const std::string& text : variants) {
        for (const Case& c : kCases) EXPECT_EQ(TmSourceLineOf(Bytes(text), c.path), c.line) << c.path;
    }
}

TEST(SourceLine, FindsTokensAfterNonAsciiCharactersInTheirValue) {
    const std::string text =
        "<[file][][]\n    <[r][][]\n        <[list_string8u][words][\xc5\x81\xc3\xb3"
        "d\xc5\xba x\n"
        "            \xc3\xa9 y]>\n    >\n>\n";
    EXPECT_EQ(TmSourceLineOf(Bytes(text), "words[1]"), 3u);
    EXPECT_EQ(TmSourceLineOf(Bytes(text), "words[2]"), 4u);
    EXPECT_EQ(TmSourceLineOf(Bytes(text), "words[3]"), 4u);
}

TEST(SourceLine, AgreesWithTheLinesTheWriterWrites) {
    tmtest_schema schema;
    for (int i = 0; i < 4; ++i) schema.elements.AddDefault()->x = i;
    schema.points.Add({1, 2});
    const std::string text = TextForm(TmObjectRef(schema));
    const std::vector<std::string> lines = log_capture::Split(text);
    // The first line after line `after` that holds `text`.
    const auto line_of = [&](const std::string& text, uint32_t after) {
        for (uint32_t i = after; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) return i + 1;
        }
        return 0u;
    };
    EXPECT_EQ(TmSourceLineOf(Bytes(text), "elements[3]"), line_of("[tmtest_element][element][3]", 0));
    EXPECT_EQ(TmSourceLineOf(Bytes(text), "elements[2].x"), line_of("[float64][x][2]", 0));
    const uint32_t second_end = line_of("[tmtest_element][element][1]", line_of("[ends]", 0));
    EXPECT_EQ(TmSourceLineOf(Bytes(text), "ends[1].label"), line_of("[label]", second_end));
    EXPECT_EQ(TmSourceLineOf(Bytes(text), "points[0]"), line_of("[points]", 0));
    EXPECT_EQ(TmSourceLineOf(Bytes(text), "f64"), line_of("[f64]", 0));
    EXPECT_NE(line_of("[f64]", 0), 0u);
}

TEST(SourceLine, IsZeroForBytesThatAreNoTextPropertyFile) {
    tmtest_schema schema;
    const tmbytes binary = BinaryForm(TmObjectRef(schema));
    EXPECT_EQ(TmSourceLineOf(binary.Span(), "f64"), 0u);
    EXPECT_EQ(TmSourceLineOf(Bytes(""), "f64"), 0u);
    EXPECT_EQ(TmSourceLineOf(Bytes("  <[file][][]\n<[r][][]\n<[float64][f64][1]>\n>\n>\n"), "f64"), 0u);
    // A text cut short still names what stands before the cut.
    const std::string cut = kFile.substr(0, kFile.find("<[unknown]"));
    EXPECT_EQ(TmSourceLineOf(Bytes(cut), "items[1].x"), 10u);
    EXPECT_EQ(TmSourceLineOf(Bytes(cut), "label"), 0u);
}

TEST(SourceLine, PassesOverDeepNestingOffThePathWithoutRecursion) {
    // Line 4 holds the first element, nested 200000 deep.
    std::string deep = "<[file][][]\n<[r][][]\n<[list_e][items][]\n";
    for (int i = 0; i < 200000; ++i) deep.append("<[e][element][0]");
    deep.append(200000, '>');
    deep.append("\n<[e][element][1]\n<[float64][x][1]>\n>\n>\n>\n>\n");
    EXPECT_EQ(TmSourceLineOf(Bytes(deep), "items[1]"), 5u);
    EXPECT_EQ(TmSourceLineOf(Bytes(deep), "items[1].x"), 6u);
}

// The texts of a value's tokens as the file writes them, so that a maker who searches the file for one finds
// it: a list's vectors without their parentheses, across its lines; a single vector whole; the later of two
// values given; nothing for a position the value lacks, a path that ends at no value, or no text file.
TEST(SourceTokens, GiveTheValueTextsAsTheFileWritesThem) {
    const uint64_t whole = kTmWholeValue;
    struct Case {
        const char* path;
        std::vector<uint64_t> tokens;
        std::vector<std::string> texts;
    };
    const Case kTokenCases[] = {
        {"items[1].points", {3, 0, 1, 4}, {"7 8", "1 2", "3 4", ""}},
        {"items[1].points", {whole}, {"(1 2)\n                    (3 4) (5 6)\n                    (7 8)"}},
        {"pairs[0].ends[1].pos", {whole, 0, 1}, {"3 4", "3", "4"}},
        {"height", {whole}, {"2"}},
        {"items[2].x", {whole}, {"3"}},
        {"words", {0, 1, 2}, {"a b", "c", "d"}},
        {"items[1].points[1]", {whole}, {""}},
        {"items[1]", {whole}, {""}},
        {"pairs[0].ends[2].pos", {whole}, {""}},
        {"items[", {0}, {""}},
    };
    log_capture log;
    for (const Case& c : kTokenCases) {
        EXPECT_EQ(TmSourceTokensOf(Bytes(kFile), c.path, c.tokens), c.texts) << c.path;
    }
    EXPECT_TRUE(log.Messages().empty()) << "the lookup warns about nothing";
    tmtest_schema schema;
    const tmbytes binary = BinaryForm(TmObjectRef(schema));
    const uint64_t first = 0;
    EXPECT_EQ(TmSourceTokensOf(binary.Span(), "f64", {&first, 1}), std::vector<std::string>{""});
    // CR LF line ends read as the reader reads them.
    EXPECT_EQ(TmSourceTokensOf(Bytes(Replaced(kFile, "\n", "\r\n")), "items[1].points", {&first, 1}),
              std::vector<std::string>{"1 2"});
}

// Lines and token texts of many values asked of one text at once (the text walked once for all) are each
// what the value gives alone: every line case and token case of kFile in one lookup, in the order asked and
// reversed, a path asked twice with other tokens, and nothing for bytes that are no text property file.
TEST(SourceLookUp, ManyQueriesAtOnceGiveEachWhatItGivesAlone) {
    const uint64_t whole = kTmWholeValue;
    struct Case {
        const char* path;
        std::vector<uint64_t> tokens;
        uint32_t line;
        std::vector<std::string> texts;
    };
    std::vector<Case> cases;
    for (const Case& c : std::initializer_list<Case>{
             {"items[1].points", {3, 0}, 11, {"7 8", "1 2"}},
             {"items[1].points",
              {1, whole},
              11,
              {"3 4", "(1 2)\n                    (3 4) (5 6)\n                    (7 8)"}},
             {"pairs[0].ends[1].pos", {whole, 1}, 38, {"3 4", "4"}},
             {"pairs[0].ends[0].pos", {0}, 35, {"1"}},
             {"height", {whole}, 24, {"2"}},
             {"items[2].x", {whole}, 16, {"3"}},
             {"embedded.y", {whole}, 26, {"1"}},
             {"embedded.z", {whole}, 29, {"1"}},
             {"words", {2, 0}, 43, {"d", "a b"}},
             {"extra.width", {whole}, 20, {"9"}},
             {"items[1]", {whole}, 9, {""}},
             {"items[3].x", {whole}, 0, {""}},
             {"items[", {0}, 0, {""}},
         })
        cases.push_back(c);
    for (const ::Case& c : kCases) cases.push_back({c.path, {}, c.line, {}});
    for (const bool reversed : {false, true}) {
        std::vector<Case> asked = cases;
        if (reversed) std::reverse(asked.begin(), asked.end());
        std::vector<tmsource_query> queries;
        for (const Case& c : asked) queries.push_back({c.path, c.tokens});
        const std::vector<tmsource_answer> answers = TmSourceLookUp(Bytes(kFile), queries);
        ASSERT_EQ(answers.size(), asked.size());
        for (size_t k = 0; k < asked.size(); ++k) {
            EXPECT_EQ(answers[k].line, asked[k].line) << asked[k].path;
            EXPECT_EQ(answers[k].texts, asked[k].texts) << asked[k].path;
        }
        const std::vector<tmsource_answer> none = TmSourceLookUp(Bytes("not a property file"), queries);
        for (size_t k = 0; k < asked.size(); ++k) {
            EXPECT_EQ(none[k].line, 0u);
            EXPECT_EQ(none[k].texts, std::vector<std::string>(asked[k].tokens.size()));
        }
    }
}

TEST(SourceLine, ReadsAFileOnDisk) {
    scratch_folder folder;
    const tmfilename path = folder.File("a.tap");
    ASSERT_TRUE(tmsysfile::WriteFile(path, ToBytes(kFile)));
    EXPECT_EQ(TmSourceLineOf(path, "items[1].points[3]"), 13u);
    EXPECT_EQ(TmSourceLineOf(folder.File("missing.tap"), "width"), 0u);
}

}  // namespace
