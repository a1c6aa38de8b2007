// The text form: the writer's exact layout and the reader's tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "reflection/tm2file.h"
#include "reflection/tmsysfile_bundle.h"
#include "tests/common/tmtest_records.h"
#include "tests/foundation/log_capture.h"
#include "tm2file_test_util.h"

namespace {

std::string Str(const tmstring8& s) {
    return std::string(s.View());
}

// A schema file around the given member lines.
std::string SchemaFile(const std::string& body) {
    return "<[file][][]\n    <[tmtest_schema][][]\n" + body + "    >\n>\n";
}

// Loads the text into schema and expects it to fail with exactly one line: "ERROR:  (error loading file
// 'memory': line " followed by `line`.
void ExpectFailsWithOneLine(const std::string& text, const std::string& line, tmtest_schema& schema) {
    log_capture log;
    EXPECT_FALSE(LoadBytes(text, TmObjectRef(schema)));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  (error loading file 'memory': line " + line});
}

// Two list elements and an embedded record with a label: what the cases start from.
void Prepare(tmtest_schema& schema) {
    schema.elements.AddDefault()->x = 10;
    schema.elements.AddDefault()->x = 20;
    schema.embedded.label.AssignName("keep");
}

TEST(TextForm, WorkedExampleBundleIsElevenLines) {
    tmsysfile_bundle bundle;
    tmsysfile_bundle_file& file = *bundle.files.AddDefault();
    file.filename.AssignName("a.tmb");
    file.data.AppendBytes("\x07\x00\xff", 3);
    const std::string expected =
        "<[file][][]\n"
        "    <[tmsysfile_bundle][][]\n"
        "        <[list_tmsysfile_bundle_file][files][]\n"
        "            <[tmsysfile_bundle_file][element][0]\n"
        "                <[string8u][filename][a.tmb]>\n"
        "                <[string8u][folder][]>\n"
        "                <[list_uint8][data][7 0 255 ]>\n"
        "            >\n"
        "        >\n"
        "    >\n"
        ">\n";
    EXPECT_EQ(TextForm(TmObjectRef(bundle)), expected);

    tmsysfile_bundle read;
    ASSERT_TRUE(LoadBytes(expected, TmObjectRef(read)));
    ASSERT_EQ(read.files.Count(), 1u);
    EXPECT_EQ(Str(read.files[0].filename), "a.tmb");
    EXPECT_EQ(ToString(read.files[0].data), std::string("\x07\x00\xff", 3));
}

TEST(TextForm, RecordsNestFourBlanksPerLevelWithTheirElementIndices) {
    tmtest_airport airport;
    tmtest_rwy_pair& pair = *airport.runway_pairs.AddDefault();
    pair.runway_pair[1].identifier.AssignName("27");
    airport.runway_pairs.AddDefault();
    const std::string text = TextForm(TmObjectRef(airport));
    const std::vector<std::string> lines = log_capture::Split(text);
    ASSERT_GT(lines.size(), 30u);
    EXPECT_EQ(lines[2], "        <[list_tm_airport_pd_rwy_pair][runway_pairs][]");
    EXPECT_EQ(lines[3], "            <[tm_airport_pd_rwy_pair][element][0]");
    EXPECT_EQ(lines[4], "                <[array_tm_airport_pd_rwy][runway_pair][]");
    EXPECT_EQ(lines[5], "                    <[tm_airport_pd_rwy][element][0]");
    EXPECT_EQ(lines[6], "                        <[vector2_float64][threshold][0 0]>");
    EXPECT_NE(text.find("                        <[string8u][identifier][27]>\n"), std::string::npos);
    EXPECT_NE(text.find("            <[tm_airport_pd_rwy_pair][element][1]\n"), std::string::npos);
}

TEST(TextForm, BaseMembersComeFirstAndAreRead) {
    tmtest_based based;
    based.end.identifier.AssignName("09L");
    based.extra = 3;
    const std::string text = TextForm(TmObjectRef(based));
    const std::vector<std::string> lines = log_capture::Split(text);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[2], "        <[vector2_float64][threshold][0 0]>");
    EXPECT_EQ(lines[6], "        <[float64][extra][3]>");

    tmtest_based read;
    ASSERT_TRUE(LoadBytes(text, TmObjectRef(read)));
    EXPECT_EQ(Str(read.end.identifier), "09L");
    EXPECT_EQ(read.extra, 3);
}

TEST(TextForm, ValueHoldingAClosingBracketIsRefusedByTheTextSave) {
    scratch_folder folder;
    const tmfilename path = folder.File("bracket.txt");
    tmtest_schema schema;
    schema.code.AssignName("Gate ]A[ >x");
    tmstring16 text;
    tmtext_unwritable unwritable;
    EXPECT_FALSE(tm2file::WriteText(text, TmObjectRef(schema), &unwritable));
    ASSERT_NE(unwritable.member, nullptr);
    EXPECT_EQ(unwritable.member->name.View(), "code");
    EXPECT_EQ(unwritable.type, tmtest_schema::GetTypeDesc());

    log_capture log;
    tm2file file;
    EXPECT_FALSE(file.SaveFileText(path, TmObjectRef(schema)));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "bracket.txt")) << "nothing is written";
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR:  (tm2file::SaveFileText failed. error writing file '" +
                                       (folder.path / "bracket.txt").string() +
                                       "': property 'code' of type 'tmtest_schema' holds ']', "
                                       "which the text form cannot hold)"});

    // The binary and compressed forms hold any text.
    for (const int32_t mode : {0, 1}) {
        const tmfilename saved = folder.File("bracket" + std::to_string(mode) + ".tmc");
        ASSERT_TRUE(file.SaveFile(saved, TmObjectRef(schema), mode, 3));
        tmtest_schema read;
        ASSERT_TRUE(file.LoadFile(saved, TmObjectRef(read)));
        EXPECT_EQ(Str(read.code), "Gate ]A[ >x");
    }
}

TEST(TextForm, HighBytesOfEightBitStringsAreUtf8AndReadBack) {
    scratch_folder folder;
    const tmfilename path = folder.File("high.txt");
    tmtest_schema schema;
    schema.code.AssignName("caf\xe9\xff");
    tm2file file;
    ASSERT_TRUE(file.SaveFileText(path, TmObjectRef(schema)));
    tmbytes bytes;
    ASSERT_GT(tmsysfile::ReadFile(path, bytes, 0, 0), 0);
    const std::string on_disk = ToString(bytes);
    EXPECT_EQ(on_disk.rfind("<[file][][]\n", 0), 0u) << "no byte-order mark";
    EXPECT_NE(on_disk.find("[code][caf\xc3\xa9\xc3\xbf]>"), std::string::npos);

    tmtest_schema read;
    ASSERT_TRUE(file.LoadFile(path, TmObjectRef(read)));
    EXPECT_EQ(Str(read.code), "caf\xe9\xff");
}

TEST(TextForm, ReaderEdgeCases) {
    struct Case {
        const char* what;
        std::string text;
        std::function<void(const tmtest_schema&)> check;
        std::vector<std::string> messages = {};
    };
    const std::string kListOfThree =
        "        <[list_tmtest_element][ends][]\n"
        "            <[tmtest_element][element][0]\n                <[float64][x][1]>\n            >\n"
        "            <[tmtest_element][element][1]\n                <[float64][x][2]>\n            >\n"
        "            <[tmtest_element][element][2]\n                <[float64][x][3]>\n            >\n"
        "        >\n";
    std::string five_slots = "        <[list_fixed_tmtest_element][slots][]\n";
    for (int i = 1; i <= 5; ++i) {
        five_slots += "            <[tmtest_element][element][" + std::to_string(i - 1) + "]\n";
        five_slots += "                <[float64][x][" + std::to_string(i) + "]>\n            >\n";
    }
    five_slots += "        >\n        <[int32][i32][6]>\n";

    const Case kCases[] = {
        {"byte-order mark and CR LF",
         "\xef\xbb\xbf<[file][][]\r\n    <[tmtest_schema][][]\r\n        <[string8u][code][abc]>\r\n"
         "        <[int32][i32][12]>\r\n    >\r\n>\r\n",
         [](const tmtest_schema& s) {
             EXPECT_EQ(Str(s.code), "abc");
             EXPECT_EQ(s.i32, 12);
         }},
        {"TAB in a value reads as a blank", SchemaFile("<[string8u][code][a\tb]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "a b"); }},
        {"CR in a value reads as LF", SchemaFile("<[string8u][code][a\rb]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "a\nb"); }},
        {"comment line", SchemaFile("        // <[int32][i32][99]>\n        <[int32][i32][5]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 5); }},
        {"comment line after blanks and TABs", SchemaFile(" \t //<[int32][i32][99]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, -70000); }},
        {"comment line inside a multi-line value", SchemaFile("<[string8u][code][one\n  // hidden\ntwo]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "one\n" + std::string(11, ' ') + "\ntwo"); }},
        {"comment after an element on its line", SchemaFile("<[int32][i32][5]> // <[int32][i32][7]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 5); }},
        {"comment line between list elements",
         SchemaFile(
             "<[list_tmtest_element][elements][]\n <[tmtest_element][element][0]\n <[float64][x][1]>\n >\n"
             "// <[tmtest_element][element][1]\n <[tmtest_element][element][1]\n <[float64][x][2]>\n >\n>\n"),
         [](const tmtest_schema& s) {
             ASSERT_EQ(s.elements.Count(), 2u);
             EXPECT_EQ(s.elements[0].x, 1);
             EXPECT_EQ(s.elements[1].x, 2);
         }},
        {"unknown element with nested fields holding < and >",
         SchemaFile("<[x][unknown][]\n <[y][a][<]>\n <[z][b][>>]>\n <[w][c][]\n  <[int32][i32][66]>\n >\n>\n"
                    "<[int32][i32][3]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 3); }},
        {"'[' at a skipped element's own level is an ordinary character: its '>' closes the element",
         SchemaFile("<[x][unknown][] a[b>\n<[int32][i32][4]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 4); }},
        {"shorthand sets a value member", SchemaFile("[i32][41] [code][short]\n"),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.i32, 41);
             EXPECT_EQ(Str(s.code), "short");
         }},
        {"shorthand naming no member",
         SchemaFile("[nosuch][1]\n<[int32][i32][2]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 2); },
         {"WARNING:  property 'nosuch' is not a member of type 'tmtest_schema'."}},
        {"shorthand naming a compound member", SchemaFile("[elements][1 2 3]\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.elements.Count(), 2u); }},
        {"list elements with unknown or empty type names and indices that are no numbers",
         SchemaFile("<[list_tmtest_element][elements][]\n <[bogus][whatever][seven]\n <[float64][x][2]>\n >\n"
                    " <[][element][]\n <[float64][x][3]>\n >\n <[tmtest_element][][ 2 ]\n >\n>\n"),
         [](const tmtest_schema& s) {
             ASSERT_EQ(s.elements.Count(), 3u);
             EXPECT_EQ(s.elements[0].x, 2);
             EXPECT_EQ(s.elements[1].x, 3);
             EXPECT_EQ(s.elements[2].x, 1.5);
         }},
        {"array and fixed list elements numbered by their place, also past their count",
         SchemaFile(kListOfThree + "<[list_fixed_tmtest_element][slots][]\n <[tmtest_element][element][0]\n"
                                   " >\n>\n"),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.ends[1].x, 2);
             EXPECT_EQ(s.slots.Count(), 1u);
         }},
        {"list present without elements", SchemaFile("<[list_tmtest_element][elements][]\n>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.elements.Count(), 0u); }},
        {"list absent", SchemaFile("<[int32][i32][1]>\n"),
         [](const tmtest_schema& s) {
             ASSERT_EQ(s.elements.Count(), 2u);
             EXPECT_EQ(s.elements[1].x, 20);
         }},
        {"two-element array given three children", SchemaFile(kListOfThree + "<[int32][i32][4]>\n"),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.ends[0].x, 1);
             EXPECT_EQ(s.ends[1].x, 2);
             EXPECT_EQ(s.i32, 4);
         }},
        {"full fixed list keeps its first entries", SchemaFile(five_slots),
         [](const tmtest_schema& s) {
             ASSERT_EQ(s.slots.Count(), 4u);
             for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(s.slots[i].x, static_cast<double>(i + 1));
             EXPECT_EQ(s.i32, 6);
         }},
        {"pointer list",
         SchemaFile("<[pointer_list_tmtest_element][owned][]\n <[tmtest_element][element][0]\n"
                    " <[string8u][label][p]>\n >\n>\n"),
         [](const tmtest_schema& s) {
             ASSERT_EQ(s.owned.Count(), 1u);
             EXPECT_EQ(Str(s.owned[0].label), "p");
             EXPECT_EQ(s.owned[0].x, 1.5);
         }},
        {"embedded record is not reset", SchemaFile("<[tmtest_element][mesh][]\n <[float64][x][4]>\n>\n"),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.embedded.x, 4);
             EXPECT_EQ(Str(s.embedded.label), "keep");
         }},
        {"type field is ignored", SchemaFile("<[float64][i32][8]>\n<[bogus][points][(1 2) (3 4) ]>\n"),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.i32, 8);
             ASSERT_EQ(s.points.Count(), 2u);
             EXPECT_EQ(s.points[1].y, 4);
         }},
        {"value list replaced", SchemaFile("<[list_uint32][quad][9 8]>\n<[list_float32][uniforms][0.5]>\n"),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.quad[0], 9u);
             EXPECT_EQ(s.quad[1], 8u);
             ASSERT_EQ(s.uniforms.Count(), 1u);
             EXPECT_EQ(s.uniforms[0], 0.5f);
         }},
        {"bytes that are not UTF-8 read one unit each", SchemaFile("<[string8u][code][caf\xe9]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "caf\xe9"); }},
        {"bytes that are not UTF-8 in a comment make the whole text one unit per byte",
         SchemaFile("// caf\xe9\n<[string8u][code][\xc3\xa9]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "\xc3\xa9"); }},
        {"UTF-8 above U+00FF in an 8-bit string", SchemaFile("<[string8u][code][\xe2\x82\xac]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "?"); }},
        {"no root element", "<[file][][]\n\n>\n",
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.i32, -70000);
             EXPECT_EQ(s.elements.Count(), 2u);
         }},
        {"blank lines and comments after the file element",
         SchemaFile("<[int32][i32][1]>\n") + "\n  // the end\n\n",
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 1); }},
        {"an unknown element between the root's members",
         SchemaFile("<[int32][i32][1]>\n<[x][inserted][]\n <[y][z][1]>\n>\n<[string8u][code][c]>\n"),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.i32, 1);
             EXPECT_EQ(Str(s.code), "c");
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        tmtest_schema schema;
        Prepare(schema);
        EXPECT_TRUE(LoadBytes(c.text, TmObjectRef(schema)));
        c.check(schema);
        EXPECT_EQ(log.Messages(), c.messages);
    }
}

// The reader's scans step over runs of ordinary bytes many at a time: texts of every length around those
// steps, ASCII or with a character beyond it at the very end, load whole and read nothing past their end.
TEST(TextForm, TextsOfEveryLengthAroundTheScanStepsLoad) {
    for (const std::string last : {"", "\xc3\xa9"}) {
        for (uint64_t pad = 0; pad < 130; ++pad) {
            SCOPED_TRACE(testing::Message() << pad << " blanks, last " << testing::PrintToString(last));
            // The reader's buffer holds exactly the text, so that the address checks see a read past it.
            const std::string text = SchemaFile("<[int32][i32][5]>\n") + std::string(pad, ' ') + last;
            log_capture log;  // text after the root element fails the load with its line
            tmtest_schema schema;
            EXPECT_EQ(LoadBytes(text, TmObjectRef(schema)), last.empty());
            EXPECT_EQ(schema.i32, 5);
        }
    }
}

TEST(TextForm, MalformedTreesFailWithALineNamingTheFileAndTheLine) {
    const std::string kList =
        "        <[list_tmtest_element][elements][]\n"
        "            <[tmtest_element][element][0]\n"
        "                <[float64][x][1]>\n"
        "            >\n"
        "        >\n";
    const std::string kWhole = SchemaFile(kList);  // 9 lines
    const auto without_line = [&](int line) {
        std::vector<std::string> lines = log_capture::Split(kWhole);
        lines.erase(lines.begin() + (line - 1));
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        return text;
    };
    const auto with_line_doubled = [&](int line) {
        std::vector<std::string> lines = log_capture::Split(kWhole);
        lines.insert(lines.begin() + (line - 1), lines[line - 1]);
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        return text;
    };
    const std::string kValues = SchemaFile("<[int32][i32][9]>\n<[string8u][code][abc]>\n");
    const std::string kCutValue = kValues.substr(0, kValues.find("abc") + 2);
    std::string crlf;
    for (const char c : SchemaFile(kList) + ">\n")
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string lone_cr = SchemaFile(kList) + ">\n";
    for (char& c : lone_cr) c = c == '\n' ? '\r' : c;

    struct Case {
        const char* what;
        std::string text;
        std::string line;  // after "ERROR:  (error loading file 'memory': line "
    };
    const Case kCases[] = {
        {"cut inside a value", kCutValue, "4: the text ends inside an open element)"},
        {"cut after the first line", "<[file][][]\n", "1: the text ends inside an open element)"},
        {"cut inside a list element", kWhole.substr(0, kWhole.find("<[float64]")),
         "4: the text ends inside an open element)"},
        {"cut before the file's closing '>'", kWhole.substr(0, kWhole.size() - 2),
         "8: the text ends inside an open element)"},
        {"a list element's '>' deleted", without_line(6), "8: the text ends inside an open element)"},
        {"the list's '>' deleted", without_line(7), "8: the text ends inside an open element)"},
        {"the file's '>' deleted", without_line(9), "8: the text ends inside an open element)"},
        {"a list element's '>' doubled", with_line_doubled(6),
         "10: '>' without an open element; the file element closed in line 9)"},
        {"the root's '>' doubled", with_line_doubled(8),
         "10: '>' without an open element; the file element closed in line 9)"},
        {"the file's '>' doubled", with_line_doubled(9),
         "10: '>' without an open element; the file element closed in line 9)"},
        {"text after the file element", kWhole + "x\n",
         "10: text after the root element, which the '>' in line 8 closed)"},
        {"a second root element", SchemaFile("") + "    <[tmtest_schema][][]\n    >\n",
         "5: text after the root element, which the '>' in line 3 closed)"},
        {"a value element without its '>'",
         SchemaFile("        <[int32][i32][1]\n        <[int32][i32][2]>\n"),
         "3: element not closed by '>' before the next one)"},
        {"a value holding ']' as the writer would have put it",
         SchemaFile("        <[string8u][code][Gate ]A[ >x]>\n        <[int32][i32][2]>\n"),
         "4: text after the root element, which the '>' in line 3 closed)"},
        {"CR LF line ends count once", crlf,
         "10: '>' without an open element; the file element closed in line 9)"},
        {"a lone CR ends a line", lone_cr,
         "10: '>' without an open element; the file element closed in line 9)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmtest_schema schema;
        ExpectFailsWithOneLine(c.text, c.line, schema);
    }
}

// A value must read whole as its member's kind: numbers of the kind and within its range with nothing but
// blanks around them, the words true and false, groups of the vector's count in a point list. A failure
// names the file, the value's line, the member and its kind, and shows the text from the token that does
// not read, cut to 40 characters. Tokens past a fixed list's or an array's capacity are not read.
TEST(TextForm, ValueTextsReadWholeOrFailNamingTheMember) {
    struct Case {
        const char* member;  // a member of tmtest_schema
        std::string value;
        std::string shown;  // the failure line's text, or "" when the value reads whole
    };
    const std::string kLong = "(1 2) (3 4) (5 6) (7 8) (9 10) (11 12) (13 14 15) (16 17)";
    const Case kCases[] = {
        {"i32", "12", ""},
        {"i32", " +12 ", ""},
        {"i32", "-2147483648", ""},
        {"i32", "2147483648", "2147483648"},
        {"i32", "99999999999999999999", "99999999999999999999"},
        {"i32", "12x", "12x"},
        {"i32", "1 2", "1 2"},
        {"i32", "", ""},  // no number: the failure shows the empty text
        {"i32", "0x10", "0x10"},
        {"u8", "255", ""},
        {"u8", "-0", ""},
        {"u8", "256", "256"},
        {"u8", "-1", "-1"},
        {"u64", "18446744073709551615", ""},
        {"u64", "18446744073709551616", "18446744073709551616"},
        {"f64", "-17.75", ""},
        {"f64", "1e400", ""},  // beyond the range: an infinity, as strtod reads it
        {"f64", "-nan", ""},
        {"f64", "0x1p+2000", "0x1p+2000"},
        {"f64", "1.5.5", "1.5.5"},
        {"f64", "+-1", "+-1"},
        {"f64", "1e", "1e"},
        {"f32", "0.100000001490116", ""},
        {"flag", "TRUE", ""},
        {"flag", " false ", ""},
        {"flag", "1", "1"},
        {"flag", "truex", "truex"},
        {"v2d", "177.4 -17.75", ""},
        {"v2d", "177.4", "177.4"},
        {"v2d", "177.4 -17.75 0", "177.4 -17.75 0"},
        {"v2d", "(177.4 -17.75)", "(177.4 -17.75)"},
        {"v2d", "177.4,-17.75", "177.4,-17.75"},
        {"rotation", "1 0 0", "1 0 0"},
        {"points", "(1 2) (3 4) ", ""},
        {"points", "  (1 2)(3 4)", ""},
        {"points", "", ""},
        {"points", "(((", "((("},
        {"points", "(1 2) 1 2 3 4", "1 2 3 4"},
        {"points", "(1 2 (3 4) ", "(1 2 (3 4) "},
        {"points", "(1 2) x (3 4)", "x (3 4)"},
        {"points", "(1 2) (1 2 3)", "(1 2 3)"},
        {"points", "(1 2) (3 4", "(3 4"},
        {"points", "(1 2)) (3 4)", ") (3 4)"},
        {"points", "(1 2) \"3 4\"", "\"3 4\""},
        {"points", kLong, "(13 14 15) (16 17)"},
        {"points", "(1 2) (1 2 3) " + std::string(50, ' ') + "(5 6)",
         "(1 2 3) " + std::string(50, ' ') + "(5 6)"},
        {"bytes", "1 2 255 (7) \"8\"", ""},
        {"bytes", "1 300", "300"},
        {"bytes", "1 2.5", "2.5"},
        {"uniforms", "0.5 1e-50 -inf", ""},
        {"uniforms", "0.5 0,5", "0,5"},
        {"quad", "1 2 3 4 5 x (((", ""},  // tokens past the array's four are not read
        {"quad", "1 x", "x"},
        {"positions", "(1 2 3) (4 5 6) (7", ""},
        {"positions", "(1 2 3) (4 5)", "(4 5)"},
        {"params", "1 2 3 4 5 6 7 (((", ""},  // nor past the fixed list's six
        {"outline", "(1 2) (3)", "(3)"},
        {"words", "a (b \"c d 1)", ""},  // strings are read as they come
        {"code", "((( 1e", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.member) + " <- " + c.value);
        const tmmember_desc& member = *tmtest_schema::GetTypeDesc()->FindMember(TmHash(c.member));
        const std::string text =
            SchemaFile("        <[x][" + std::string(c.member) + "][" + c.value + "]>\n");
        log_capture log;
        tmtest_schema schema;
        const bool whole = c.shown.empty() && !(std::string(c.member) == "i32" && c.value.empty());
        EXPECT_EQ(LoadBytes(text, TmObjectRef(schema)), whole);
        if (whole) {
            EXPECT_EQ(log.Messages(), std::vector<std::string>{});
            continue;
        }
        const std::string cut = c.shown.size() > 40 ? c.shown.substr(0, 40) + "'..." : c.shown + "'";
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  (error loading file 'memory': line 3: '" +
                                                           std::string(c.member) + "' does not read as " +
                                                           Str(member.GetTypeName()) + ": '" + cut + ")"});
    }
}

// The failure names the line of the token that does not read, also inside a value over several lines and
// in a shorthand, and shows the text as units (the log writes them as UTF-8).
TEST(TextForm, ValueFailureNamesTheLineOfItsToken) {
    struct Case {
        const char* what;
        std::string body;
        std::string line;
    };
    const Case kCases[] = {
        {"a point list over lines", "<[list_vector2_float64][points][(1 2)\n(3 4)\r\n(5 x)]>\n",
         "5: 'points' does not read as list_vector2_float64: '(5 x)')"},
        {"a shorthand", "[i32][7] [u8][\xc3\xa9]\n", "3: 'u8' does not read as uint8: '\xc3\xa9')"},
        {"after a UTF-8 name", "<[string8][name][Z\xc3\xbcrich]>\n<[x][v3d][1 2\n \xc3\xa9]>\n",
         "4: 'v3d' does not read as vector3_float64: '1 2  \xc3\xa9')"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmtest_schema schema;
        ExpectFailsWithOneLine(SchemaFile(c.body), c.line, schema);
    }
}

// The writer's own texts read back whole, also of values at the edges of their kinds: infinities, NaN,
// negative zero, the smallest subnormals, the largest integers, empty lists and strings made of the
// characters the value texts treat specially.
TEST(TextForm, WritersTextsOfEdgeValuesReadBackWhole) {
    tmtest_schema edge;
    TmTestFillRich(edge);
    edge.i8 = -128;
    edge.u16 = 65535;
    edge.i32 = std::numeric_limits<int32>::min();
    edge.u32 = std::numeric_limits<uint32>::max();
    edge.f32 = std::numeric_limits<float>::denorm_min();
    edge.f64 = -0.0;
    edge.v2f = {std::numeric_limits<float>::max(), -std::numeric_limits<float>::infinity()};
    edge.v2d = {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::quiet_NaN()};
    edge.v3d = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::lowest() / 2, 1e-300};
    edge.points.Add({-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()});
    edge.bytes.Clear();
    edge.raw.Clear();
    edge.words.Add(tmstring8::InitFromCString("x(\")"));
    edge.code.AssignName("(((\"1e x ))");
    edge.name.AssignString8(" 12 ");
    edge.quad = {{0, std::numeric_limits<uint32>::max(), 0, 1}};
    edge.params.Add(std::numeric_limits<double>::infinity());
    const std::string text = TextForm(TmObjectRef(edge));
    log_capture log;
    tmtest_schema read;
    ASSERT_TRUE(LoadBytes(text, TmObjectRef(read)));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
    EXPECT_EQ(TextForm(TmObjectRef(read)), text);
    EXPECT_EQ(read.f32, std::numeric_limits<float>::denorm_min());
    EXPECT_TRUE(std::signbit(read.f64));
    EXPECT_EQ(read.v2d.x, std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(std::isnan(read.v2d.y));
    EXPECT_EQ(read.i32, std::numeric_limits<int32>::min());
}

// A child of a list, fixed list, pointer list or array whose type field names another registered type
// (a record or a primitive) than the container's elements, or whose index field holds another number than
// its place, is not one of its elements: the load fails with one line naming the container, the place,
// and what was found.
TEST(TextForm, ListElementsOfAnotherTypeOrPlaceFailNamingTheList) {
    struct Case {
        const char* what;
        std::string body;
        std::string line;  // after "ERROR:  (error loading file 'memory': line "
        uint64_t elements_read;
    };
    const std::string kElement0 = " <[tmtest_element][element][0]\n  <[float64][x][1]>\n >\n";
    const Case kCases[] = {
        {"another record type",
         "<[list_tmtest_element][elements][]\n" + kElement0 + " <[tm_airport_pd_rwy][element][1]\n >\n>\n",
         "7: element 1 of 'elements' has the type 'tm_airport_pd_rwy', not 'tmtest_element')", 1},
        {"a value element among the elements",
         "<[list_tmtest_element][elements][]\n" + kElement0 + " <[float64][x][2]>\n>\n",
         "7: element 1 of 'elements' has the type 'float64', not 'tmtest_element')", 1},
        {"the next list's elements, its opening line and the first list's '>' gone",
         "<[list_tmtest_element][elements][]\n" + kElement0 +
             " <[tm_airport_pd_rwy_pair][element][0]\n >\n>\n",
         "7: element 1 of 'elements' has the type 'tm_airport_pd_rwy_pair', not 'tmtest_element')", 1},
        {"a place skipped: two elements merged by lines gone missing",
         "<[list_tmtest_element][elements][]\n" + kElement0 +
             " <[tmtest_element][element][2]\n  <[float64][x][3]>\n >\n>\n",
         "7: element 1 of 'elements' is numbered '2')", 1},
        {"numbered from 1", "<[list_tmtest_element][elements][]\n <[tmtest_element][element][1]\n >\n>\n",
         "4: element 0 of 'elements' is numbered '1')", 0},
        {"an array element",
         "<[array_tmtest_element][ends][]\n" + kElement0 + " <[tmtest_element][element][7]\n >\n>\n",
         "7: element 1 of 'ends' is numbered '7')", 0},
        {"a fixed list element of another type",
         "<[list_fixed_tmtest_element][slots][]\n <[tmtest_schema][element][0]\n >\n>\n",
         "4: element 0 of 'slots' has the type 'tmtest_schema', not 'tmtest_element')", 0},
        {"a pointer list element",
         "<[pointer_list_tmtest_element][owned][]\n <[tmtest_element][element][99999999999999999999]\n "
         ">\n>\n",
         "4: element 0 of 'owned' is numbered '99999999999999999999')", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmtest_schema schema;
        ExpectFailsWithOneLine(SchemaFile(c.body), c.line, schema);
        EXPECT_EQ(schema.elements.Count(), c.elements_read) << "the elements before are read";
    }
}

// A record body that gives one member twice holds two texts for one value, as a record does whose tail
// lines went missing together with the next record's head: the load fails naming the member and the
// record's type. A fixed list of values may come twice (its texts add up to its capacity); the same member
// in different records is no repetition.
TEST(TextForm, MemberGivenTwiceInOneRecordFails) {
    struct Case {
        const char* what;
        std::string body;
        std::string line;  // after "ERROR:  (error loading file 'memory': line "; "" when the text loads
    };
    const std::string kTwoElements =
        "<[list_tmtest_element][elements][]\n <[tmtest_element][element][0]\n  <[float64][x][1]>\n >\n"
        " <[tmtest_element][element][1]\n  <[float64][x][2]>\n >\n>\n";
    const Case kCases[] = {
        {"a value", "<[int32][i32][1]>\n<[float64][f64][2]>\n<[int32][i32][1]>\n",
         "5: a second 'i32' in one tmtest_schema)"},
        {"a shorthand after an element", "<[int32][i32][1]>\n[i32][2]\n",
         "4: a second 'i32' in one tmtest_schema)"},
        {"a list", kTwoElements + kTwoElements, "11: a second 'elements' in one tmtest_schema)"},
        {"a list element's member",
         "<[list_tmtest_element][elements][]\n <[tmtest_element][element][0]\n  <[float64][x][1]>\n"
         "  <[string8u][label][a]>\n  <[float64][x][2]>\n >\n>\n",
         "7: a second 'x' in one tmtest_element)"},
        {"an embedded record", "<[tmtest_element][mesh][]\n>\n<[tmtest_element][mesh][]\n>\n",
         "5: a second 'mesh' in one tmtest_schema)"},
        {"a fixed list of values", "<[list_fixed_float64][params][1 2 3 ]>\n<[x][params][4 5 6 7]>\n", ""},
        {"one member in each of two records", kTwoElements, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmtest_schema schema;
        if (!c.line.empty()) {
            ExpectFailsWithOneLine(SchemaFile(c.body), c.line, schema);
            continue;
        }
        log_capture log;
        EXPECT_TRUE(LoadBytes(SchemaFile(c.body), TmObjectRef(schema)));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{});
    }
    tmtest_schema accumulated;
    ASSERT_TRUE(LoadBytes(SchemaFile(kCases[5].body), TmObjectRef(accumulated)));
    ASSERT_EQ(accumulated.params.Count(), 6u);
    EXPECT_EQ(accumulated.params[5], 6.0);
}

// With the warning switched on, each name of a skipped element is named once with its file and first line
// (CR LF and lone CR end a line like LF does); members around it still load. Switched off, elements are
// skipped silently.
TEST(TextForm, UnknownKeysAreNamedWithFileAndLineWhenAsked) {
    struct Case {
        const char* what;
        std::string text;
        bool warn;
        std::vector<std::string> messages;
    };
    const std::string body =
        "<[int32][i32][5]>\n        <[int32][colour][1]>\n"
        "        <[list_tmtest_element][elements][]\n"
        "            <[tmtest_element][element][0]\n                <[float64][y][2]>\n"
        "            >\n        >\n        [shade][3]\n        <[int32][colour][2]>\n";
    std::string crlf = SchemaFile(body), lone_cr = crlf;
    for (uint64_t i = crlf.find('\n'); i != std::string::npos; i = crlf.find('\n', i + 2))
        crlf.replace(i, 1, "\r\n");
    for (char& c : lone_cr) c = c == '\n' ? '\r' : c;
    const std::vector<std::string> named = {"WARNING:  cfg/a.txt:4:  unknown key 'colour' skipped",
                                            "WARNING:  cfg/a.txt:7:  unknown key 'y' skipped",
                                            "WARNING:  cfg/a.txt:10:  unknown key 'shade' skipped"};
    const Case kCases[] = {
        {"LF", SchemaFile(body), true, named},
        {"CR LF", crlf, true, named},
        {"lone CR", lone_cr, true, named},
        {"off",
         SchemaFile(body),
         false,
         {"WARNING:  property 'shade' is not a member of type 'tmtest_schema'."}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        tmtest_schema schema;
        tm2file file;
        file.warn_unknown_keys = c.warn;
        ASSERT_TRUE(file.LoadFromMemory(Bytes(c.text), tmstring16::InitFromCString("cfg/a.txt"),
                                        TmObjectRef(schema)));
        EXPECT_EQ(schema.i32, 5);
        EXPECT_EQ(schema.elements.Count(), 1u);
        EXPECT_EQ(log.Messages(), c.messages);
    }
}

TEST(TextForm, RewritingAReadFileGivesTheWritersLayout) {
    tmtest_airport airport;
    airport.runway_pairs.AddDefault()->width = 45;
    const std::string canonical = TextForm(TmObjectRef(airport));
    // The same content with CR LF, TABs for indentation, comments and odd blanks.
    std::string sloppy;
    for (const char c : canonical) {
        if (c == '\n') {
            sloppy += "\r\n// comment\r\n";
        } else if (c == ' ') {
            sloppy += "\t";
        } else {
            sloppy += c;
        }
    }
    tmtest_airport read;
    ASSERT_TRUE(LoadBytes(sloppy, TmObjectRef(read)));
    EXPECT_EQ(TextForm(TmObjectRef(read)), canonical);
}

TEST(Utf8Decoding, WellFormedTextOrOneUnitPerByte) {
    struct Case {
        std::string bytes;
        std::u16string units;
        bool utf8;
    };
    const std::string ascii(21, 'a');
    const Case kCases[] = {
        {"", u"", true},
        {"abc", u"abc", true},
        {std::string(32, 'b'), std::u16string(32, u'b'), true},  // whole blocks of ASCII, nothing after them
        {std::string(64, 'b'), std::u16string(64, u'b'), true},
        {ascii + "\xc3\xa9", std::u16string(21, u'a') + u"\u00e9", true},
        {"\xef\xbb\xbf"
         "a",
         u"a", true},
        {"\xe2\x82\xac", u"\u20ac", true},
        {"\xf0\x9f\x98\x80", u"\xd83d\xde00", true},
        {"\xf4\x8f\xbf\xbf", u"\xdbff\xdfff", true},
        {"a\xc3", u"a\u00c3", false},                              // truncated
        {"\xed\xa0\x80", u"\u00ed\u00a0\u0080", false},            // a surrogate
        {"\xc0\xaf", u"\u00c0\u00af", false},                      // overlong
        {"\xe0\x9f\x80", u"\u00e0\u009f\u0080", false},            // overlong
        {"\xf4\x90\x80\x80", u"\u00f4\u0090\u0080\u0080", false},  // above U+10FFFF
        {"\x80", u"\u0080", false},
        {"\xed\x41\x80", u"\u00ed\u0041\u0080", false},            // lead byte without continuation
        {"\xef\xbb\xbf\xe9", u"\u00ef\u00bb\u00bf\u00e9", false},  // the mark is kept
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.end());  // nothing readable after the bytes
        tmlist<char16_t> units;
        EXPECT_EQ(TmDecodeUtf8Lenient(exact, units), c.utf8);
        EXPECT_EQ(std::u16string(units.begin(), units.end()), c.units);
    }
}

}  // namespace
