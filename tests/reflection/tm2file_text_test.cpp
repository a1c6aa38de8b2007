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

namespace tm2file_text_test {

namespace {

// Copies the string's 8-bit view into a std::string, so that EXPECT_EQ compares and prints plain
// text.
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
    // The capture starts before the load so that it collects every message the load logs.
    log_capture log;
    EXPECT_FALSE(LoadBytes(text, TmObjectRef(schema)));
    // The vector must hold exactly one message, so any further warning or error also fails the
    // check.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  (error loading file 'memory': line " + line});
}

// A list member with one element, x = 1 (5 lines).
const std::string kOneElementList =
    "        <[list_tmtest_element][elements][]\n"
    "            <[tmtest_element][element][0]\n"
    "                <[float64][x][1]>\n"
    "            >\n"
    "        >\n";

// The text with its line `line` (from 1) there `copies` times instead of once.
std::string WithLines(const std::string& text, int line, int copies) {
    // The line is erased and then inserted `copies` times, so 0 removes it and 2 doubles it. The
    // original text is split again because `lines` has already lost the line. For example,
    // WithLines(kWhole, 6, 0) drops the list element's own closing '>'.
    std::vector<std::string> lines = log_capture::Split(text);
    lines.erase(lines.begin() + (line - 1));
    lines.insert(lines.begin() + (line - 1), copies, log_capture::Split(text)[line - 1]);
    std::string result;
    // Each kept line gets a LF again, so the rebuilt text uses LF line ends throughout.
    for (const std::string& l : lines) result += l + "\n";
    return result;
}

// Two list elements and an embedded record with a label: what the cases start from.
void Prepare(tmtest_schema& schema) {
    // These values are what cases check to see that members a text leaves out keep their state.
    // "list absent" still finds the element with x 20, and "embedded record is not reset" still
    // finds the label "keep".
    schema.elements.AddDefault()->x = 10;
    schema.elements.AddDefault()->x = 20;
    schema.embedded.label.AssignName("keep");
}

// Pins the whole layout of a small record. The empty folder string is still written as a member
// with an empty value, and the byte list is written in decimal with a blank after each byte,
// including the last one.
TEST(TextForm, WorkedExampleBundleIsElevenLines) {
    tmsysfile_bundle bundle;
    tmsysfile_bundle_file& file = *bundle.files.AddDefault();
    file.filename.AssignName("a.tmb");
    // The length is given explicitly because the literal holds a NUL byte.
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
    // The whole text is compared, so any change to indentation, field order or the trailing blanks
    // shows here.
    EXPECT_EQ(TextForm(TmObjectRef(bundle)), expected);

    tmsysfile_bundle read;
    ASSERT_TRUE(LoadBytes(expected, TmObjectRef(read)));
    ASSERT_EQ(read.files.Count(), 1u);
    EXPECT_EQ(Str(read.files[0].filename), "a.tmb");
    // Building the std::string with a length keeps the NUL, so the three bytes are compared one by
    // one.
    EXPECT_EQ(ToString(read.files[0].data), std::string("\x07\x00\xff", 3));
}

// Each nesting level indents by four more blanks. Element records carry their index in the third
// field, while lists and arrays leave it empty. Index 2 of the split text is the first member
// line, because indices 0 and 1 are the file and root headers.
TEST(TextForm, RecordsNestFourBlanksPerLevelWithTheirElementIndices) {
    tmtest_airport airport;
    tmtest_rwy_pair& pair = *airport.runway_pairs.AddDefault();
    // Puts a value six levels deep (24 blanks): the second runway of the first pair's array.
    pair.runway_pair[1].identifier.AssignName("27");
    // A second pair is added so that an element with index 1 appears in the list as well.
    airport.runway_pairs.AddDefault();
    const std::string text = TextForm(TmObjectRef(airport));
    const std::vector<std::string> lines = log_capture::Split(text);
    // Guards the fixed indices below, which reach index 6.
    ASSERT_GT(lines.size(), 30u);
    EXPECT_EQ(lines[2], "        <[list_tm_airport_pd_rwy_pair][runway_pairs][]");
    EXPECT_EQ(lines[3], "            <[tm_airport_pd_rwy_pair][element][0]");
    EXPECT_EQ(lines[4], "                <[array_tm_airport_pd_rwy][runway_pair][]");
    EXPECT_EQ(lines[5], "                    <[tm_airport_pd_rwy][element][0]");
    EXPECT_EQ(lines[6], "                        <[vector2_float64][threshold][0 0]>");
    EXPECT_NE(text.find("                        <[string8u][identifier][27]>\n"), std::string::npos);
    EXPECT_NE(text.find("            <[tm_airport_pd_rwy_pair][element][1]\n"), std::string::npos);
}

// Nine lines: the file and root headers, five member lines, and the two closing '>'. The member
// from the base record, threshold, comes first at index 2, and the derived record's extra comes
// last at index 6.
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

// A value holding ']' cannot be written as text. Only the text writer refuses it.
TEST(TextForm, ValueHoldingAClosingBracketIsRefusedByTheTextSave) {
    scratch_folder folder;
    const tmfilename path = folder.File("bracket.txt");
    tmtest_schema schema;
    schema.code.AssignName("Gate ]A[ >x");
    tmstring16 text;
    tmunwritable unwritable;
    // The third argument receives the member and the record type that stopped the text writer.
    EXPECT_FALSE(tm2file::WriteText(text, TmObjectRef(schema), &unwritable));
    ASSERT_NE(unwritable.member, nullptr);
    EXPECT_EQ(unwritable.member->name.View(), "code");
    EXPECT_EQ(unwritable.type, tmtest_schema::GetTypeDesc());

    log_capture log;
    tm2file file;
    EXPECT_FALSE(file.SaveFileText(path, TmObjectRef(schema)));
    // After the refused save, the target file does not exist.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "bracket.txt")) << "nothing is written";
    // The error names the path and gives the member and the type taken from the unwritable report.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR:  (tm2file::SaveFileText failed. error writing file '" +
                                       (folder.path / "bracket.txt").string() +
                                       "': property 'code' of type 'tmtest_schema' holds ']', "
                                       "which the text form cannot hold)"});

    // The binary and compressed forms hold any text.
    for (const int32_t mode : {0, 1}) {
        // Each mode writes its own file, so each load reads back what its own save produced.
        const tmfilename saved = folder.File("bracket" + std::to_string(mode) + ".tmc");
        // Modes 0 and 1 are saved through SaveFile and read back whole, bracket included.
        ASSERT_TRUE(file.SaveFile(saved, TmObjectRef(schema), mode, 3));
        tmtest_schema read;
        ASSERT_TRUE(file.LoadFile(saved, TmObjectRef(read)));
        EXPECT_EQ(Str(read.code), "Gate ]A[ >x");
    }
}

// Bytes above 0x7F in an 8-bit string are written to disk as two-byte UTF-8 sequences, and loading
// turns them back into the single bytes.
TEST(TextForm, HighBytesOfEightBitStringsAreUtf8AndReadBack) {
    scratch_folder folder;
    const tmfilename path = folder.File("high.txt");
    tmtest_schema schema;
    schema.code.AssignName("caf\xe9\xff");
    tm2file file;
    ASSERT_TRUE(file.SaveFileText(path, TmObjectRef(schema)));
    tmbytes bytes;
    // The whole file is read into memory to inspect the raw bytes the save produced.
    ASSERT_GT(tmsysfile::ReadFile(path, bytes, 0, 0), 0);
    const std::string on_disk = ToString(bytes);
    // rfind with position 0 checks that the file starts with the file element, so no byte-order
    // mark is written in front of it.
    EXPECT_EQ(on_disk.rfind("<[file][][]\n", 0), 0u) << "no byte-order mark";
    // 0xE9 and 0xFF appear as their two-byte UTF-8 sequences.
    EXPECT_NE(on_disk.find("[code][caf\xc3\xa9\xc3\xbf]>"), std::string::npos);

    tmtest_schema read;
    ASSERT_TRUE(file.LoadFile(path, TmObjectRef(read)));
    EXPECT_EQ(Str(read.code), "caf\xe9\xff");
}

// Each case starts from Prepare's state, must load successfully, then runs its check. The warnings
// it logged must equal the case's list exactly.
TEST(TextForm, ReaderEdgeCases) {
    struct Case {
        const char* what;
        std::string text;
        std::function<void(const tmtest_schema&)> check;
        // The list defaults to empty, so a case that lists no messages asserts that the load was
        // silent.
        std::vector<std::string> messages = {};
    };
    const std::string kListOfThree =
        "        <[array_tmtest_element][ends][]\n"
        "            <[tmtest_element][element][0]\n                <[float64][x][1]>\n            >\n"
        "            <[tmtest_element][element][1]\n                <[float64][x][2]>\n            >\n"
        "            <[tmtest_element][element][2]\n                <[float64][x][3]>\n            >\n"
        "        >\n";
    std::string five_slots = "        <[list_fixed_tmtest_element][slots][]\n";
    for (int i = 1; i <= 5; ++i) {
        five_slots += "            <[tmtest_element][element][" + std::to_string(i - 1) + "]\n";
        five_slots += "                <[float64][x][" + std::to_string(i) + "]>\n";
        if (i == 4) five_slots += "                <[string8u][label][fourth]>\n";
        five_slots += "            >\n";
    }
    // An i32 member after the list shows that reading goes on past the surplus element.
    five_slots += "        >\n        <[int32][i32][6]>\n";

    const Case kCases[] = {
        {"byte-order mark and CR LF",
         "\xef\xbb\xbf<[file][][]\r\n    <[tmtest_schema][][]\r\n        <[string8u][code][abc]>\r\n"
         "        <[int32][i32][12]>\r\n    >\r\n>\r\n",
         [](const tmtest_schema& s) {
             // The byte-order mark is skipped and CR LF ends lines, so the members read as with
             // LF.
             EXPECT_EQ(Str(s.code), "abc");
             EXPECT_EQ(s.i32, 12);
         }},
        {"TAB in a value reads as a blank",
         SchemaFile("<[string8u][code][a\tb]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "a b"); },
         {"WARNING:  memory:3:  'code': a TAB inside the value, read as a blank: 'a b'"}},
        {"CR in a value reads as LF",
         SchemaFile("<[string8u][code][a\rb]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "a\nb"); },
         {"WARNING:  memory:3:  'code': a CR inside the value, read as a line break: 'a b'"}},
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
             // The comment line between the two elements is skipped, so both elements are read in
             // order.
             ASSERT_EQ(s.elements.Count(), 2u);
             EXPECT_EQ(s.elements[0].x, 1);
             EXPECT_EQ(s.elements[1].x, 2);
         }},
        {"unknown element with nested fields holding < and >",
         SchemaFile("<[x][unknown][]\n <[y][a][<]>\n <[z][b][>>]>\n <[w][c][]\n  <[int32][i32][66]>\n >\n>\n"
                    "<[int32][i32][3]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 3); },
         {"WARNING:  memory:3:  unknown key 'unknown' skipped"}},
        {"'[' at a skipped element's own level is an ordinary character: its '>' closes the element",
         SchemaFile("<[x][unknown][] a[b>\n<[int32][i32][4]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 4); },
         {"WARNING:  memory:3:  unknown key 'unknown' skipped"}},
        {"shorthand sets a value member", SchemaFile("[i32][41] [code][short]\n"),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.i32, 41);
             EXPECT_EQ(Str(s.code), "short");
         }},
        {"shorthand naming no member",
         SchemaFile("[nosuch][1]\n<[int32][i32][2]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 2); },
         {"WARNING:  memory:3:  unknown key 'nosuch' skipped"}},
        {"shorthand naming a compound member",
         SchemaFile("[elements][1 2 3]\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.elements.Count(), 2u); },
         {"WARNING:  memory:3:  'elements': a value given to a list or record, not read: '1 2 3'"}},
        {"list present without elements", SchemaFile("<[list_tmtest_element][elements][]\n>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.elements.Count(), 0u); }},
        {"list absent", SchemaFile("<[int32][i32][1]>\n"),
         [](const tmtest_schema& s) {
             // The text gives no list, so Prepare's two elements stay as they were.
             ASSERT_EQ(s.elements.Count(), 2u);
             EXPECT_EQ(s.elements[1].x, 20);
         }},
        {"two-element array given three children: the first two are read",
         SchemaFile(kListOfThree + "<[int32][i32][4]>\n"),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.ends[0].x, 1);
             EXPECT_EQ(s.ends[1].x, 2);
             EXPECT_EQ(s.i32, 4);
         },
         {"WARNING:  memory:10:  'ends': element 2 beyond its count, not read: '2'"}},
        {"a full fixed list of records reads a fifth element into its fourth, over what the fourth gave",
         SchemaFile(five_slots),
         [](const tmtest_schema& s) {
             // The count stays at four. The fifth element is read into the fourth slot.
             ASSERT_EQ(s.slots.Count(), 4u);
             for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(s.slots[i].x, static_cast<double>(i + 1));
             EXPECT_EQ(s.slots[3].x, 5);
             // The fifth element gives no label, so the label from the fourth element's text
             // stays.
             EXPECT_EQ(Str(s.slots[3].label), "fourth") << "what the fifth leaves out, the fourth keeps";
             EXPECT_EQ(s.i32, 6);
         },
         {"WARNING:  memory:17:  'slots': element 4 beyond its capacity, read into the last element: '4'"}},
        {"pointer list",
         SchemaFile("<[pointer_list_tmtest_element][owned][]\n <[tmtest_element][element][0]\n"
                    " <[string8u][label][p]>\n >\n>\n"),
         [](const tmtest_schema& s) {
             ASSERT_EQ(s.owned.Count(), 1u);
             EXPECT_EQ(Str(s.owned[0].label), "p");
             // The text gives no x, so x is 1.5, the value a fresh element holds, as in other
             // cases here.
             EXPECT_EQ(s.owned[0].x, 1.5);
         }},
        {"embedded record is not reset", SchemaFile("<[tmtest_element][mesh][]\n <[float64][x][4]>\n>\n"),
         [](const tmtest_schema& s) {
             // The text key is 'mesh' while the field is `embedded`. x is read into it, and the
             // label from Prepare stays because the record is not reset.
             EXPECT_EQ(s.embedded.x, 4);
             EXPECT_EQ(Str(s.embedded.label), "keep");
         }},
        {"a member's type field of another type: read by the member's own kind",
         SchemaFile("<[float64][i32][8]>\n<[bogus][points][(1 2) (3 4) ]>\n"),
         [](const tmtest_schema& s) {
             // The element's type field says float64, but the member is an int32, so the value is
             // read as an int32.
             EXPECT_EQ(s.i32, 8);
             ASSERT_EQ(s.points.Count(), 2u);
             EXPECT_EQ(s.points[1].y, 4);
         },
         {"WARNING:  memory:3:  'i32': of another type, read as int32: 'float64'",
          "WARNING:  memory:4:  'points': of another type, read as list_vector2_float64: 'bogus'"}},
        {"a list of records' type field of another type",
         SchemaFile("<[list_float64][elements][]\n <[tmtest_element][element][0]\n >\n>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(s.elements.Count(), 1u); },
         {"WARNING:  memory:3:  'elements': of another type, read as list_tmtest_element: 'list_float64'"}},
        {"value list replaced",
         SchemaFile("<[array_uint32][quad][9 8 7 6]>\n<[list_float32][uniforms][0.5]>\n"),
         [](const tmtest_schema& s) {
             // The array takes all four values. The value list ends with the single element the
             // text gives.
             EXPECT_EQ(s.quad[0], 9u);
             EXPECT_EQ(s.quad[1], 8u);
             ASSERT_EQ(s.uniforms.Count(), 1u);
             EXPECT_EQ(s.uniforms[0], 0.5f);
         }},
        {"UTF-8 above U+00FF in an 8-bit string",
         SchemaFile("<[string8u][code][\xe2\x82\xac]>\n"),
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "?"); },
         {"WARNING:  memory:3:  'code': character U+20AC beyond 8 bits, read as '?': '\xe2\x82\xac'"}},
        {"blank lines and comments after the file element",
         SchemaFile("<[int32][i32][1]>\n") + "\n  // the end\n\n",
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 1); }},
        {"an unknown element between the root's members",
         SchemaFile("<[int32][i32][1]>\n<[x][inserted][]\n <[y][z][1]>\n>\n<[string8u][code][c]>\n"),
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.i32, 1);
             EXPECT_EQ(Str(s.code), "c");
         },
         {"WARNING:  memory:4:  unknown key 'inserted' skipped"}},
    };
    // SCOPED_TRACE puts the case's description into any failure message from the checks that
    // follow.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        tmtest_schema schema;
        Prepare(schema);
        // Every reader edge case is tolerated: the load returns true and any departure is only a
        // warning.
        EXPECT_TRUE(LoadBytes(c.text, TmObjectRef(schema)));
        c.check(schema);
        EXPECT_EQ(log.Messages(), c.messages);
    }
}

// The reader's scans step over runs of ordinary bytes many at a time: texts of every length around those
// steps, ASCII or with a character beyond it at the very end (text after the root element, which is not
// read and named), load and read nothing past their end.
TEST(TextForm, TextsOfEveryLengthAroundTheScanStepsLoad) {
    // Two endings, nothing or a two-byte UTF-8 character, each with 0 to 129 blanks after the root
    // element. This covers text lengths on either side of each step the reader's scans make.
    for (const std::string last : {"", "\xc3\xa9"}) {
        for (uint64_t pad = 0; pad < 130; ++pad) {
            SCOPED_TRACE(testing::Message() << pad << " blanks, last " << testing::PrintToString(last));
            // The reader's buffer holds exactly the text, so that the address checks see a read past it.
            const std::string text = SchemaFile("<[int32][i32][5]>\n") + std::string(pad, ' ') + last;
            log_capture log;
            tmtest_schema schema;
            EXPECT_TRUE(LoadBytes(text, TmObjectRef(schema)));
            EXPECT_EQ(schema.i32, 5);
            // Blanks after the root element raise nothing. The two-byte character is text after
            // the root element and is named in exactly one warning.
            EXPECT_EQ(log.Messages().size(), last.empty() ? 0u : 1u);
        }
    }
}

// Only a text without a reading fails: one that ends inside an element (cut short, or a closing '>' gone),
// or one whose element header runs across a line break into the next element (a ']' lost, so that a type
// or name field takes in the next line). One line names the file and the line (CR LF and a lone CR end one
// line each); what was read before stays.
TEST(TextForm, TextsWithoutAReadingFailNamingTheFileAndTheLine) {
    // The nine-line text: file header, root header, list header, element header, the x value,
    // element '>', list '>', root '>' and file '>'.
    const std::string kList = kOneElementList;
    const std::string kWhole = SchemaFile(kList);  // 9 lines
    const auto without_line = [&](int line) { return WithLines(kWhole, line, 0); };
    const std::string kValues = SchemaFile("<[int32][i32][9]>\n<[string8u][code][abc]>\n");
    const std::string kCutValue = kValues.substr(0, kValues.find("abc") + 2);
    std::string crlf;
    for (const char c : kValues.substr(0, kValues.find("abc")))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string lone_cr = kValues.substr(0, kValues.find("abc"));
    // The same text with lone CRs as line ends, which also count one line each.
    for (char& c : lone_cr) c = c == '\n' ? '\r' : c;
    const std::string kNext = "        <[float64][f64][2]>\n";
    const std::string kEnds = "the text ends inside an open element)";
    const std::string kAcross = "an element's field runs across its line into the next element: '";

    struct Case {
        const char* what;
        std::string text;
        std::string line;    // after "ERROR:  (error loading file 'memory': line "
        // -70000 is what a fresh tmtest_schema holds in i32, so a case that read no i32 before
        // failing keeps it.
        int32 i32 = -70000;  // what was read before
    };
    const Case kCases[] = {
        {"cut inside a value", kCutValue, "4: " + kEnds, 9},
        {"cut inside the file element's fields", "<[file][][\n\n\n", "1: " + kEnds},
        {"cut inside a list element", kWhole.substr(0, kWhole.find("<[float64]")), "4: " + kEnds},
        {"cut inside the root's fields", kWhole.substr(0, kWhole.find("][][]\n        <")), "2: " + kEnds},
        {"a list element's '>' and the file's deleted", without_line(6).substr(0, without_line(6).size() - 2),
         "7: " + kEnds},
        {"the list's '>' and the root's deleted", without_line(8).substr(0, without_line(8).size() - 6),
         "6: " + kEnds},
        {"CR LF line ends count once", crlf, "4: " + kEnds, 9},
        {"a lone CR ends a line", lone_cr, "4: " + kEnds, 9},
        {"a value element's three ']' lost",
         SchemaFile("        <[vector2_float64[v2d[143.26 -11.98>\n" + kNext + "        <[int32][i32][1]>\n"),
         "3: " + kAcross + "<[vector2_float64[v2d[143.26 -11.98>    '...)"},
        {"a type field's ']' lost",
         SchemaFile("        <[int32][i32][1]>\n        <[float64[f64][2>\n" + kNext),
         "4: " + kAcross + "<[float64[f64][2>         <[float64]')", 1},
        {"a name field's ']' lost", SchemaFile("        <[float64][f64[2]>\n" + kNext),
         "3: " + kAcross + "<[float64][f64[2]>         <')"},
        {"a list element's index field run on",
         SchemaFile("        <[list_tmtest_element][elements][]\n            <[tmtest_element][element][0\n" +
                    kNext + "            >\n        >\n"),
         "4: " + kAcross + "<[tmtest_element][element][0         <[f'...)"},
        {"a shorthand's name field run on", SchemaFile("        [i32\n" + kNext),
         "3: " + kAcross + "[i32         <[float64]')"},
        {"the root element's fields run on", "<[file][][]\n    <[tmtest_schema][][\n" + kNext + "    >\n>\n",
         "2: " + kAcross + "<[tmtest_schema][][         <[float64')"},
    };
    // Each text must fail with exactly one error line. The i32 must hold what was read before the
    // failure.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmtest_schema schema;
        ExpectFailsWithOneLine(c.text, c.line, schema);
        EXPECT_EQ(schema.i32, c.i32);
    }
}

// Texts that the writer never produces but that the text form reads, as it says: the loaded record is
// what the text gives, and one warning names the file, the line and what was read, cut to 40 characters.
TEST(TextForm, TreeReadingsTheWriterNeverMakesAreNamed) {
    // These texts load, but each one draws exactly one warning naming what the writer would not
    // have written. A warning quotes at most 40 characters.
    const std::string kList = kOneElementList;
    const std::string kWhole = SchemaFile(kList);  // 9 lines
    const auto without_line = [&](int line) { return WithLines(kWhole, line, 0); };
    const auto with_line_doubled = [&](int line) { return WithLines(kWhole, line, 2); };
    const std::string kAfter = "text after the root element not read: ";
    // Builds the warning given for the first byte that is not UTF-8, with that byte in
    // hexadecimal.
    const auto kNotUtf8 = [](const std::string& byte) {
        return "byte 0x" + byte + " is not UTF-8: the whole text is read one byte per character";
    };
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> messages;  // after "WARNING:  memory:"
        // The default check expects the single element of kWhole with x 1. It serves the cases
        // whose damage leaves the tree readable.
        std::function<void(const tmtest_schema&)> check = [](const tmtest_schema& s) {
            ASSERT_EQ(s.elements.Count(), 1u);
            EXPECT_EQ(s.elements[0].x, 1);
        };
    };
    // Returns a check that i32 holds the given value.
    const auto i32_is = [](int32 value) {
        return [value](const tmtest_schema& s) { EXPECT_EQ(s.i32, value); };
    };
    const Case kCases[] = {
        {"a list element's '>' doubled: the root closes early",
         with_line_doubled(6),
         {"10:  " + kAfter + "'> '"}},
        {"the root's '>' doubled", with_line_doubled(8), {"10:  " + kAfter + "'> '"}},
        {"the file's '>' doubled", with_line_doubled(9), {"10:  " + kAfter + "'> '"}},
        {"a note after the file element",
         kWhole + "note: checked 2024\n",
         {"10:  " + kAfter + "'note: checked 2024 '"}},
        {"Ctrl-Z after the file element", kWhole + "\x1a", {"10:  " + kAfter + "'?'"}},
        {"NUL padding after the file element",
         kWhole + std::string(50, '\0'),
         {"10:  " + kAfter + "'" + std::string(40, '?') + "'..."}},
        {"a second root element",
         kWhole + "    <[tmtest_schema][][]\n    >\n",
         {"10:  " + kAfter + "'<[tmtest_schema][][]     > '"}},
        {"the file element's last '>' missing",
         kWhole.substr(0, kWhole.size() - 2),
         {"8:  the file element is not closed by '>': ''"}},
        {"a list element's '>' deleted: the next '>' closes it, and the file's the root",
         without_line(6),
         {"8:  the file element is not closed by '>': ''"}},
        {"the root's '>' deleted", without_line(8), {"8:  the file element is not closed by '>': ''"}},
        {"text before the root element",
         "<[file][][] note\n" + kWhole.substr(12),
         {"1:  text before the root element not read: 'note     '"}},
        {"text between elements",
         SchemaFile("        <[int32][i32][4]> x=5\n"),
         {"3:  text between elements not read: 'x=5'"},
         i32_is(4)},
        {"text between list elements, fields included",
         SchemaFile("        <[list_tmtest_element][elements][]\n [x][y] z\n" +
                    kList.substr(kList.find("            <[tmtest_element]"))),
         {"4:  text between elements not read: '[x][y] z'"}},
        {"a text file of 12 bytes without a root element",
         "<[file][][]\n",
         {"1:  no root element, nothing read: ''"},
         i32_is(-70000)},
        {"without a root element, closed",
         "<[file][][]\n\n>\n",
         {"3:  no root element, nothing read: '> '"},
         i32_is(-70000)},
        {"a value element without its '>' takes in the next element",
         SchemaFile("        <[int32][i32][1]\n        <[int32][i32][2]>\n"),
         {"4:  'i32': text between the value's ']' and its '>' not read: '<[int32][i32][2]'"},
         i32_is(1)},
        {"text between a value's ']' and its '>'",
         SchemaFile("        <[string8][name][Yverdon [Les] Bains]>\n"),
         {"3:  'name': text between the value's ']' and its '>' not read: 'Bains]'"},
         [](const tmtest_schema& s) { EXPECT_EQ(s.name.ToString8().View(), "Yverdon [Les"); }},
        {"blanks between a value element's fields",
         SchemaFile("        <[int32] [i32]  [4]>\n"),
         {"3:  'i32': text between its fields not read: ' '"},
         i32_is(4)},
        {"text between a list element's '<' and its type field",
         SchemaFile("        < [list_tmtest_element][elements][]\n        >\n"),
         {"3:  'elements': text between its fields not read: ' '"},
         [](const tmtest_schema& s) { EXPECT_EQ(s.elements.Count(), 0u); }},
        // A text that is not UTF-8 is read one byte per character, all of it, and named once by its first
        // byte that is not part of a well-formed sequence; the column counts characters.
        {"a byte that is not UTF-8 in a value",
         SchemaFile("        <[string8][name][caf\xe9]>\n"),
         {"3:  column 29: " + kNotUtf8("e9")},
         [](const tmtest_schema& s) { EXPECT_EQ(s.name.View(), std::u16string_view(u"caf\u00e9")); }},
        {"a byte that is not UTF-8 in a comment: the UTF-8 of the text read one byte per character",
         SchemaFile("        // Z\xfcrich\n        <[string8][name][Z\xc3\xbcrich]>\n        // \xff\n"),
         {"3:  column 13: " + kNotUtf8("fc")},
         [](const tmtest_schema& s) { EXPECT_EQ(s.name.View(), std::u16string_view(u"Z\u00c3\u00bcrich")); }},
        {"UTF-8 before the byte on its line counts one column per character",
         SchemaFile("        <[string8][name][\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xe9]>\n"),
         {"3:  column 29: " + kNotUtf8("e9")},
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.name.View(), std::u16string_view(u"\u00c3\u00a9\u00e4\u00b8\u00ad\u00f0\u009f\u0098"
                                                          u"\u0080\u00e9"));
         }},
        {"a sequence cut short",
         SchemaFile("        <[string8u][code][\xe2\x82]>\n"),
         {"3:  column 27: " + kNotUtf8("e2")},
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "\xe2\x82"); }},
        {"a surrogate's form",
         SchemaFile("        <[string8u][code][\xed\xa0\x80]>\n"),
         {"3:  column 27: " + kNotUtf8("ed")},
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "\xed\xa0\x80"); }},
        {"CR LF line ends before the byte",
         "<[file][][]\r\n    <[tmtest_schema][][]\r\n\r\n        <[string8u][code][\x80]>\r\n    >\r\n>\r\n",
         {"4:  column 27: " + kNotUtf8("80")},
         [](const tmtest_schema& s) { EXPECT_EQ(Str(s.code), "\x80"); }},
        {"a byte-order mark in front of a text that is not UTF-8 is passed over as in front of UTF-8",
         "\xef\xbb\xbf" + SchemaFile("        <[string8][name][caf\xe9]>\n"),
         {"3:  column 29: " + kNotUtf8("e9")},
         [](const tmtest_schema& s) { EXPECT_EQ(s.name.View(), std::u16string_view(u"caf\u00e9")); }},
        {"a byte-order mark and the byte on the first line: the mark is no column",
         "\xef\xbb\xbf<[file][][] \xff\n" + kWhole.substr(12),
         {"1:  column 13: " + kNotUtf8("ff"), "1:  text before the root element not read: '\xc3\xbf     '"}},
    };
    // Each case must load and pass its check. The messages listed without their prefix must equal
    // the log once the prefix is added.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        tmtest_schema schema;
        EXPECT_TRUE(LoadBytes(c.text, TmObjectRef(schema)));
        c.check(schema);
        std::vector<std::string> expected;
        for (const std::string& m : c.messages) expected.push_back("WARNING:  memory:" + m);
        EXPECT_EQ(log.Messages(), expected);
    }
}

// A value text is read as its member's kind reads it (the 16-bit parsers for a value, the 8-bit ones for
// each token of a list or array), whatever it holds: the value stored is what those parsers give. A text
// the writer would not have written (other than by blanks around its numbers or a '+') is named in one
// warning: the file, the line, the member, what was read and the text from the token that departs, cut to
// 40 characters.
TEST(TextForm, ValueTextsAreReadAsTheirKindsReadThemAndOddOnesAreNamed) {
    struct Case {
        const char* member;  // a member of tmtest_schema
        std::string value;
        std::string stored;      // the member's text as the writer writes it after the load
        std::string what;        // the warning's words, "" for none
        // Empty means the warning shows the value itself, cut as computed at the end of the loop.
        std::string shown = "";  // the warning's text when it is not the value
    };
    const std::string kMissing = "missing components, read as 0";
    const std::string kExtra = "more numbers than components, the rest not read";
    const std::string kEmpty = "empty, read as 0";
    const std::string kNoNumber = "no number, read as 0";
    const std::string kRange = "integer beyond its type, not stored as written";
    const std::string kTrailing = "text after the number not read";
    const std::string kHex = "hexadecimal number";
    const std::string kTrue = "neither true nor false, read as true";
    const std::string kFalse = "neither true nor false, read as false";
    const std::string kForm = "element not in the writer's form";
    const std::string kSurplus = "more elements than it holds, the rest not read";
    const std::string kFewer = "fewer elements than it holds, the rest kept";
    // The seventh point has three numbers. The stored text keeps (13 14), drops the 15 and still
    // reads (16 17).
    const std::string kLong = "(1 2) (3 4) (5 6) (7 8) (9 10) (11 12) (13 14 15) (16 17)";
    // What the writer gives for a 16-number matrix read from an empty value.
    const std::string kZero16 = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    // Out-of-range integers wrap to the type's width. For i32, 2147483648 is stored as
    // -2147483648. For i8, 300 becomes 44 (300 − 256). For u8, -1 becomes 255. A 20-digit number
    // saturates at 2^64 − 1, and its low 32 bits, all ones, give -1 as an i32.
    const Case kCases[] = {
        {"i32", "12", "12", ""},
        {"i32", " +12 ", "12", ""},
        {"i32", "-2147483648", "-2147483648", ""},
        {"i32", "2147483648", "-2147483648", kRange},
        {"i32", "99999999999999999999", "-1", kRange},  // saturated at 64 bits, then cut
        {"i32", "12x", "12", kTrailing},
        {"i32", "7.0", "7", kTrailing},
        {"i32", "1 2", "1", kTrailing},
        {"i32", "", "0", kEmpty},
        {"i32", "   ", "0", kEmpty},
        {"i32", "x", "0", kNoNumber},
        {"i32", "0x10", "0", kTrailing},
        {"i8", "300", "44", kRange},
        {"i8", "-128", "-128", ""},
        {"u8", "255", "255", ""},
        {"u8", "-0", "0", ""},
        {"u8", "256", "0", kRange},
        {"u8", "-1", "255", kRange},
        {"u16", "65536", "0", kRange},
        {"u32", "-1", "4294967295", kRange},
        {"u64", "18446744073709551615", "18446744073709551615", ""},
        {"u64", "18446744073709551616", "18446744073709551615", kRange},
        {"u64", "-1", "18446744073709551615", kRange},
        {"f64", "-17.75", "-17.75", ""},
        {"f64", "1e400", "inf", "beyond float64, read as infinity"},  // an infinity, as strtod reads it
        {"f64", "-1e400", "-inf", "beyond float64, read as infinity"},
        {"f64", "inf", "inf", ""},   // the writer's text of an infinity
        {"f64", "1e-400", "0", ""},  // below the range: rounded to 0
        {"f32", "1e39", "inf", "beyond float32, read as infinity"},
        {"f32", "3.40282346638529e+38", "3.40282346638529e+38", ""},  // the writer's text of the largest
        {"v2f", "1 -1e39", "1 -inf", "beyond float32, read as infinity"},
        {"uniforms", "0.5 1e39", "0.5 inf ", "beyond float32, read as infinity", "1e39'"},
        {"outline", "(1 2) (1e39 4)", "(1 2) (inf 4) ", "beyond float32, read as infinity", "(1e39 4)'"},
        {"params", "1 1e999", "1 inf ", "beyond float64, read as infinity", "1e999'"},
        {"f64", "-nan", "-nan", ""},
        {"f64", "433.5 m", "433.5", kTrailing},
        {"f64", "0x1p+2000", "inf", kHex},
        {"f64", "0x10", "16", kHex},
        {"f64", "1.5.5", "1.5", kTrailing},
        {"f64", "+-1", "0", kNoNumber},
        {"f64", "1e", "1", kTrailing},
        {"f64", "", "0", kEmpty},
        {"f64", "elevation", "0", kNoNumber},
        {"f64", std::string(40, ' ') + "1", "0", kNoNumber, std::string(40, ' ') + "'..."},
        {"f32", "0.100000001490116", "0.100000001490116", ""},
        {"flag", "true", "true", ""},
        {"flag", "TRUE", "true", ""},
        {"flag", " false ", "false", ""},
        {"flag", "true ", "true", ""},
        {"flag", " true", "false", kFalse},
        {"flag", "1", "false", kFalse},
        {"flag", "yes", "false", kFalse},
        {"flag", "", "false", kFalse},
        {"flag", "trueish", "true", kTrue},
        {"v2d", "177.4 -17.75", "177.4 -17.75", ""},
        {"v2d", "177.4", "177.4 0", kMissing},
        {"v2d", "177.4 -17.75 0", "177.4 -17.75", kExtra},
        {"v2d", "177.4 -17.75 m", "177.4 -17.75", kTrailing},
        {"v2d", "(177.4 -17.75)", "0 0", kNoNumber},
        {"v2d", "177.4,-17.75", "177.4 0", kTrailing},
        {"v2d", "", "0 0", kEmpty},
        {"v3d", "1 2", "1 2 0", kMissing},
        {"v3f", "1 x 3", "1 0 0", kTrailing},
        {"rotation", "1 0 0", "1 0 0 0", kMissing},
        {"rotation", "", "0 0 0 0", kEmpty},
        {"matrix", "", kZero16, kEmpty},
        {"points", "(1 2) (3 4) ", "(1 2) (3 4) ", ""},
        {"points", "  (1 2)(3 4)", "(1 2) (3 4) ", ""},
        {"points", "(1\n2) ( +3  4 )", "(1 2) (3 4) ", ""},
        {"points", "", "", ""},
        {"points", "(1,2)", "(1 2) ", kForm},
        {"points", "\"1 2\"", "(1 2) ", kForm},
        {"points", "(1 2 3)", "(1 2) ", kForm},
        {"points", "(1 2) (3 4", "(1 2) (3 4) ", kForm, "(3 4'"},
        {"points", "(1)", "(1 0) ", kForm},
        {"points", "(((", "(0 0) ", kForm},
        {"points", "(1 2) 3 4", "(1 2) (3 0) (4 0) ", kForm, "3 4'"},
        {"points", "(1 2)) (3 4)", "(1 2) (0 0) (3 4) ", kForm, ") (3 4)'"},
        {"points", "(1 \n2)", "(1 0) ", kForm, "(1  2)'"},
        {"points", kLong, "(1 2) (3 4) (5 6) (7 8) (9 10) (11 12) (13 14) (16 17) ", kForm,
         "(13 14 15) (16 17)'"},
        {"points", "(1 2) (1 2 3) " + std::string(50, ' ') + "(5 6)", "(1 2) (1 2) (5 6) ", kForm,
         "(1 2 3) " + std::string(32, ' ') + "'..."},
        {"bytes", "1 2 255 ", "1 2 255 ", ""},
        {"bytes", "1 300", "1 44 ", kRange, "300'"},
        {"bytes", "1 2.5", "1 2 ", kTrailing, "2.5'"},
        {"bytes", "1 -1", "1 0 ", kRange, "-1'"},
        {"bytes", "1 x", "1 0 ", kNoNumber, "x'"},
        {"bytes", "(7) \"8\"", "7 8 ", kForm},
        {"uniforms", "0.5 1e-50 -inf", "0.5 0 -inf ", ""},
        {"uniforms", "0.5 0,5", "0.5 0 ", kTrailing, "0,5'"},
        {"quad", "1 2 3 4", "1 2 3 4 ", ""},
        {"quad", "1 2 3 4 5 x (((", "1 2 3 4 ", kSurplus, "5 x ((('"},
        {"quad", "9 8", "9 8 2 1 ", kFewer},  // the others keep what they held (4 3 2 1)
        {"quad", "1 x 3 4", "1 0 3 4 ", kNoNumber, "x 3 4'"},
        {"positions", "(1 2 3) (4 5 6)", "(1 2 3) (4 5 6) ", ""},
        {"positions", "(1 2 3) (4 5 6) (7", "(1 2 3) (4 5 6) ", kSurplus, "(7'"},
        {"positions", "(1 2 3) (4 5)", "(1 2 3) (4 5 0) ", kForm, "(4 5)'"},
        {"params", "1 2 3 4 5 6", "1 2 3 4 5 6 ", ""},
        {"params", "1 2 3 4 5 6 7 (((", "1 2 3 4 5 6 ", kSurplus, "7 ((('"},
        {"outline", "(1 2) (3)", "(1 2) (3 0) ", kForm, "(3)'"},
        {"words", "a (b \"c d 1)", "a (b \"c d 1) ", ""},  // strings are read as they come
        {"words", "\"x y\" w \"\"", "\"x y\" w \"\" ", ""},
        {"words",
         "Z\xc3\xbcrich \xc5\x81\xc3\xb3"
         "d\xc5\xba",
         "Z\xfcrich ?\xf3"
         "d? ",
         "character U+0141 beyond 8 bits, read as '?'",
         "\xc5\x81\xc3\xb3"
         "d\xc5\xba'"},
        {"texts", "north south", "north south ", ""},
        {"texts", "", "north \"\" ", kFewer},  // an array of strings keeps what it held
        {"texts", "a b c d", "a b ", kSurplus, "c d'"},
        {"code", "((( 1e", "((( 1e", ""},
        {"code",
         "\xc5\x81\xc3\xb3"
         "d\xc5\xba",
         "?\xf3"
         "d?",
         "character U+0141 beyond 8 bits, read as '?'"},
        {"code", "a\xf0\x9f\x98\x80", "a??", "character U+1F600 beyond 8 bits, read as '?'",
         "\xf0\x9f\x98\x80'"},
        {"name",
         "\xc5\x81\xc3\xb3"
         "d\xc5\xba",
         "?\xf3"
         "d?",
         ""},  // 16-bit text (shown narrowed)
        {"icao", "LSZH", "LSZH", ""},
        {"icao", "LSZHXXXX", "LSZHXX", "longer than its 6 characters, the rest not read", "XX'"},
        {"icao", "", "", ""},
        {"usage",
         "\xc5\x81\xc3\xb3"
         "d\xc5\xba",
         "A\xf3"
         "dz",
         "character U+0141 beyond 8 bits, read as its low byte"},
        {"local_name", std::string(33, 'n'), std::string(32, 'n'),
         "longer than its 32 characters, the rest not read", "n'"},
        {"local_name", "\xc3\xa9t\xc3\xa9", "\xe9t\xe9", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.member) + " <- " + testing::PrintToString(c.value));
        // The member is found by the hash of its name, and its own type name fills the type field.
        // This way, only the value text departs from the writer's form.
        const tmmember_desc& member = *tmtest_schema::GetTypeDesc()->FindMember(TmHash(c.member));
        const std::string text = SchemaFile("        <[" + Str(member.GetTypeName()) + "][" +
                                            std::string(c.member) + "][" + c.value + "]>\n");
        log_capture log;
        tmtest_schema schema;
        // The rich fill gives members values, so cases that leave elements unread show what was
        // kept.
        TmTestFillRich(schema);
        // params and outline start empty, so their expected texts show only what the value gave.
        schema.params.Clear();
        schema.outline.Clear();
        // quad is set to 4 3 2 1, so the case given "9 8" must write "9 8 2 1 ": the last two are
        // kept.
        schema.quad = {{4, 3, 2, 1}};
        EXPECT_TRUE(LoadBytes(text, TmObjectRef(schema)));
        tmstring16 stored;
        // Writes only this member, in the writer's text form, so it can be compared with the
        // expected text.
        member.WriteText(stored, &schema);
        EXPECT_EQ(stored.ToString8().View(), c.stored);
        if (c.what.empty()) {
            EXPECT_EQ(log.Messages(), std::vector<std::string>{});
            continue;
        }
        // The quoted text is the case's own `shown` if it has one. Otherwise a value over 40
        // characters is cut to 40 and followed by "'...". Anything else gets only the closing
        // quote. For example, 40 blanks followed by "1" become the 40 blanks and "'...".
        const std::string shown = !c.shown.empty()      ? c.shown
                                  : c.value.size() > 40 ? c.value.substr(0, 40) + "'..."
                                                        : c.value + "'";
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"WARNING:  memory:3:  '" + std::string(c.member) +
                                                           "': " + c.what + ": '" + shown});
    }
}

// The warning names the line of the token that departs, also inside a value over several lines and in a
// shorthand, and shows the text as units (the log writes them as UTF-8).
TEST(TextForm, ValueWarningNamesTheLineOfItsToken) {
    struct Case {
        const char* what;
        std::string body;
        std::string line;  // after "WARNING:  memory:"
    };
    const Case kCases[] = {
        {"a point list over lines", "<[list_vector2_float64][points][(1 2)\n(3 4)\r\n(5 x)]>\n",
         "5:  'points': element not in the writer's form: '(5 x)'"},
        {"a shorthand", "[i32][7] [u8][\xc3\xa9]\n", "3:  'u8': no number, read as 0: '\xc3\xa9'"},
        {"after a UTF-8 name", "<[string8][name][Z\xc3\xbcrich]>\n<[vector3_float64][v3d][1 2\n \xc3\xa9]>\n",
         "4:  'v3d': text after the number not read: '1 2  \xc3\xa9'"},
    };
    // Each body draws exactly one warning, which is compared whole, line number included.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        tmtest_schema schema;
        EXPECT_TRUE(LoadBytes(SchemaFile(c.body), TmObjectRef(schema)));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"WARNING:  memory:" + c.line});
    }
}

// The writer's own texts read back whole, also of values at the edges of their kinds: infinities, NaN,
// negative zero, the smallest subnormals, the largest integers, empty lists and strings made of the
// characters the value texts treat specially.
TEST(TextForm, WritersTextsOfEdgeValuesReadBackWhole) {
    // Values at the edges of their kinds: largest and smallest integers, subnormals, a negative
    // zero, infinities and NaN.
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
    // Half the lowest double stays finite and negative, so the writer's text must give it back
    // exactly.
    edge.v3d = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::lowest() / 2, 1e-300};
    edge.points.Add({-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()});
    edge.bytes.Clear();
    edge.raw.Clear();
    // Strings made of characters the value texts treat specially: parentheses, quotes, an exponent
    // without digits, and blanks around a number.
    edge.words.Add(tmstring8::InitFromCString("x(\")"));
    edge.code.AssignName("(((\"1e x ))");
    edge.name.AssignString8(" 12 ");
    edge.quad = {{0, std::numeric_limits<uint32>::max(), 0, 1}};
    edge.params.Add(std::numeric_limits<double>::infinity());
    // The writer's text is loaded and written again. The two texts must be identical, and the load
    // must log nothing.
    const std::string text = TextForm(TmObjectRef(edge));
    log_capture log;
    tmtest_schema read;
    ASSERT_TRUE(LoadBytes(text, TmObjectRef(read)));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
    EXPECT_EQ(TextForm(TmObjectRef(read)), text);
    // These fields are also checked one by one, because the text alone would not show a sign of
    // zero, a subnormal or a NaN.
    EXPECT_EQ(read.f32, std::numeric_limits<float>::denorm_min());
    EXPECT_TRUE(std::signbit(read.f64));
    EXPECT_EQ(read.v2d.x, std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(std::isnan(read.v2d.y));
    EXPECT_EQ(read.i32, std::numeric_limits<int32>::min());
}

// The children of a list, fixed list, pointer list or array are its elements, read in the order of
// appearance whatever their type and index fields hold. A type field other than the elements' own type name
// and an index field other than the child's place are named, once per container each, with the container,
// the place and the field.
TEST(TextForm, ListElementsAreReadInOrderWhateverTheirTypeAndIndexSay) {
    // Elements are taken in the order they appear. Each odd type field and each odd index field is
    // named only at its first occurrence in a container, so the later "light" type in the
    // short-type case draws no second warning.
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> messages;  // after "WARNING:  memory:"
        std::vector<double> xs;             // the elements' x, in order
    };
    const std::string kElement0 = " <[tmtest_element][element][0]\n  <[float64][x][1]>\n >\n";
    const Case kCases[] = {
        {"the writer's list",
         "<[list_tmtest_element][elements][]\n" + kElement0 +
             " <[tmtest_element][element][1]\n  <[float64][x][2]>\n >\n>\n",
         {},
         {1, 2}},
        {"another record type, as from a copied file",
         "<[list_tmtest_element][elements][]\n" + kElement0 +
             " <[tm_airport_pd_rwy][element][1]\n  <[float64][x][2]>\n >\n>\n",
         {"7:  'elements': element 1 of another type, read as tmtest_element: 'tm_airport_pd_rwy'"},
         {1, 2}},
        {"a short type name",
         "<[list_tmtest_element][elements][]\n <[element][element][0]\n >\n <[light][element][1]\n >\n>\n",
         {"4:  'elements': element 0 of another type, read as tmtest_element: 'element'"},
         {1.5, 1.5}},
        {"an empty type field",
         "<[list_tmtest_element][elements][]\n <[][element][0]\n >\n>\n",
         {"4:  'elements': element 0 of another type, read as tmtest_element: ''"},
         {1.5}},
        {"blanks between an element's fields: its index is read as written",
         "<[list_tmtest_element][elements][]\n <[tmtest_element] [element] [0]\n >\n"
         " <[tmtest_element]  [element][1]\n >\n>\n",
         {"4:  'elements': element 0 with text between its fields, not read: ' '"},
         {1.5, 1.5}},
        {"numbered from 1",
         "<[list_tmtest_element][elements][]\n <[tmtest_element][element][1]\n >\n "
         "<[tmtest_element][element][2]\n >\n>\n",
         {"4:  'elements': element 0 numbered otherwise, read in the order of appearance: '1'"},
         {1.5, 1.5}},
        {"a gap",
         "<[list_tmtest_element][elements][]\n" + kElement0 +
             " <[tmtest_element][element][2]\n  <[float64][x][3]>\n >\n>\n",
         {"7:  'elements': element 1 numbered otherwise, read in the order of appearance: '2'"},
         {1, 3}},
        {"repeated",
         "<[list_tmtest_element][elements][]\n" + kElement0 + kElement0 + ">\n",
         {"7:  'elements': element 1 numbered otherwise, read in the order of appearance: '0'"},
         {1, 1}},
        {"an index that is no number",
         "<[list_tmtest_element][elements][]\n <[tmtest_element][element][seven]\n >\n>\n",
         {"4:  'elements': element 0 numbered otherwise, read in the order of appearance: 'seven'"},
         {1.5}},
        {"a value element among the elements",
         "<[list_tmtest_element][elements][]\n" + kElement0 + " <[float64][x][2]>\n>\n",
         {"7:  'elements': element 1 of another type, read as tmtest_element: 'float64'",
          "7:  'elements': element 1 numbered otherwise, read in the order of appearance: '2'"},
         {1, 1.5}},
        {"an array element",
         "<[array_tmtest_element][ends][]\n" + kElement0 +
             " <[tmtest_element][element][7]\n  <[float64][x][2]>\n >\n>\n",
         {"7:  'ends': element 1 numbered otherwise, read in the order of appearance: '7'"},
         {1, 2}},
        {"a fixed list element of another type",
         "<[list_fixed_tmtest_element][slots][]\n <[tmtest_schema][element][0]\n >\n>\n",
         {"4:  'slots': element 0 of another type, read as tmtest_element: 'tmtest_schema'"},
         {1.5}},
        {"a pointer list element",
         "<[pointer_list_tmtest_element][owned][]\n <[tmtest_element][element][99999999999999999999]\n "
         ">\n>\n",
         {"4:  'owned': element 0 numbered otherwise, read in the order of appearance: "
          "'99999999999999999999'"},
         {1.5}},
    };
    // Each case loads, compares its warnings and gathers every x of the container its body fills.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        tmtest_schema schema;
        EXPECT_TRUE(LoadBytes(SchemaFile(c.body), TmObjectRef(schema)));
        std::vector<std::string> expected;
        for (const std::string& m : c.messages) expected.push_back("WARNING:  memory:" + m);
        EXPECT_EQ(log.Messages(), expected);
        std::vector<double> xs;
        // A generic lambda, so one loop serves the list, the fixed list, the pointer list and the
        // array.
        const auto collect = [&xs](const auto& container) {
            for (uint64_t i = 0; i < container.Count(); ++i) xs.push_back(container[i].x);
        };
        // The container to collect is chosen by the member name that appears in the body text.
        if (c.body.find("[ends]") != std::string::npos) {
            collect(schema.ends);
        } else if (c.body.find("[slots]") != std::string::npos) {
            collect(schema.slots);
        } else if (c.body.find("[owned]") != std::string::npos) {
            collect(schema.owned);
        } else {
            collect(schema.elements);
        }
        EXPECT_EQ(xs, c.xs);
    }
}

// A record body that gives one member twice is read element by element: the later one stands (a fixed list
// of values takes the later values after the earlier ones, an embedded record is read into again). The
// repetition is named with the member and the later text; the same member in different records is none.
TEST(TextForm, MemberGivenTwiceTakesTheLaterOneAndIsNamed) {
    // A member given twice is read again where it appears. The later value stands, an embedded
    // record is read into once more, and a fixed list of values appends.
    struct Case {
        const char* what;
        std::string body;
        std::string message;  // after "WARNING:  memory:"; "" for none
        std::function<void(const tmtest_schema&)> check;
    };
    const std::string kTwoElements =
        "<[list_tmtest_element][elements][]\n <[tmtest_element][element][0]\n  <[float64][x][1]>\n >\n"
        " <[tmtest_element][element][1]\n  <[float64][x][2]>\n >\n>\n";
    const Case kCases[] = {
        {"a value appended to override one above",
         "<[int32][i32][1]>\n<[float64][f64][2]>\n<[int32][i32][3]>\n",
         "5:  'i32': given again, the later one stands: '3'",
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 3); }},
        {"a shorthand after an element", "<[int32][i32][1]>\n[i32][2]\n",
         "4:  'i32': given again, the later one stands: '2'",
         [](const tmtest_schema& s) { EXPECT_EQ(s.i32, 2); }},
        {"a list",
         kTwoElements + "<[list_tmtest_element][elements][]\n <[tmtest_element][element][0]\n >\n>\n",
         "11:  'elements': given again, the later one stands: 'list_tmtest_element'",
         [](const tmtest_schema& s) {
             ASSERT_EQ(s.elements.Count(), 1u);
             EXPECT_EQ(s.elements[0].x, 1.5);
         }},
        {"a list element's member",
         "<[list_tmtest_element][elements][]\n <[tmtest_element][element][0]\n  <[float64][x][1]>\n"
         "  <[string8u][label][a]>\n  <[float64][x][2]>\n >\n>\n",
         "7:  'x': given again, the later one stands: '2'",
         [](const tmtest_schema& s) { EXPECT_EQ(s.elements[0].x, 2); }},
        {"an embedded record",
         "<[tmtest_element][mesh][]\n <[float64][x][3]>\n>\n<[tmtest_element][mesh][]\n "
         "<[string8u][label][b]>\n>\n",
         "6:  'mesh': given again, read into the same record: 'tmtest_element'",
         [](const tmtest_schema& s) {
             EXPECT_EQ(s.embedded.x, 3);
             EXPECT_EQ(Str(s.embedded.label), "b");
         }},
        {"a fixed list of values",
         "<[list_fixed_float64][params][1 2 3 ]>\n<[list_fixed_float64][params][4 5 6 7]>\n",
         "4:  'params': given again, its elements added to the others: '4 5 6 7'",
         [](const tmtest_schema& s) {
             // 1 2 3 followed by 4 5 6 7 gives six values. The surplus 7 is named in a separate
             // warning, which the filter drops.
             ASSERT_EQ(s.params.Count(), 6u);
             EXPECT_EQ(s.params[5], 6.0);
         }},
        {"one member in each of two records", kTwoElements, "", [](const tmtest_schema&) {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_capture log;
        tmtest_schema schema;
        EXPECT_TRUE(LoadBytes(SchemaFile(c.body), TmObjectRef(schema)));
        c.check(schema);
        std::vector<std::string> messages = log.Messages();
        // The fixed list's surplus value is named as well.
        std::erase_if(messages,
                      [](const std::string& m) { return m.find("more elements") != std::string::npos; });
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{"WARNING:  memory:" + c.message});
    }
}

// Each name of a skipped element or shorthand is named once per file with its file and first line (CR LF
// and lone CR end a line like LF does); members around it still load.
TEST(TextForm, UnknownKeysAreNamedOnceWithFileAndLine) {
    const std::string body =
        "<[int32][i32][5]>\n        <[int32][colour][1]>\n"
        "        <[list_tmtest_element][elements][]\n"
        "            <[tmtest_element][element][0]\n                <[float64][y][2]>\n"
        "            >\n        >\n        [shade][3]\n        <[int32][colour][2]>\n";
    std::string crlf = SchemaFile(body), lone_cr = crlf;
    // After a LF at i becomes CR LF, that LF sits at i + 1, so the next search starts at i + 2.
    for (uint64_t i = crlf.find('\n'); i != std::string::npos; i = crlf.find('\n', i + 2))
        crlf.replace(i, 1, "\r\n");
    for (char& c : lone_cr) c = c == '\n' ? '\r' : c;
    const std::vector<std::string> named = {"WARNING:  cfg/a.txt:4:  unknown key 'colour' skipped",
                                            "WARNING:  cfg/a.txt:7:  unknown key 'y' skipped",
                                            "WARNING:  cfg/a.txt:10:  unknown key 'shade' skipped"};
    // The same body with LF, CR LF and lone CR line ends must give the same three messages with
    // the same lines.
    for (const std::string& text : {SchemaFile(body), crlf, lone_cr}) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 20)));
        log_capture log;
        tmtest_schema schema;
        tm2file file;
        // The name passed to LoadFromMemory is the one the warnings show in place of a file name.
        ASSERT_TRUE(
            file.LoadFromMemory(Bytes(text), tmstring16::InitFromCString("cfg/a.txt"), TmObjectRef(schema)));
        EXPECT_EQ(schema.i32, 5);
        EXPECT_EQ(schema.elements.Count(), 1u);
        EXPECT_EQ(log.Messages(), named);
    }
}

// Read strictly (a configuration, refused for any such line), the lines about names say what to write
// instead: an unknown key the nearest key of its record, or the record's keys where none is near; a type
// field other than the member's the element as it is to be written. A value's line names its departure
// without saying how it reads (the file is refused for it), and a bool's gives the two elements to write.
// The file is read the same either way.
TEST(TextForm, StrictReadingSaysWhatToWriteInstead) {
    // Each text is loaded twice, leniently and strictly. Each load must log one line. The strict
    // line must say what to write instead, and both loads must give the same values.
    struct Case {
        const char* what;
        std::string body;
        std::string line;  // after "WARNING:  memory:"
    };
    const Case kCases[] = {
        {"a misspelt key", "<[int32][i33][5]>\n",
         "3:  unknown key 'i33' in 'tmtest_schema': did you mean 'i32'?"},
        {"a misspelt key of a list's record",
         "<[list_tmtest_element][elements][]\n <[tmtest_element][element][0]\n  <[string8u][lable][a]>\n "
         ">\n>\n",
         "5:  unknown key 'lable' in 'tmtest_element': did you mean 'label'?"},
        {"a key near none",
         "<[list_tmtest_element][elements][]\n <[tmtest_element][element][0]\n  <[int32][colour][1]>\n "
         ">\n>\n",
         "5:  unknown key 'colour' in 'tmtest_element': its keys are x, label, ids"},
        {"a value's type tag", "<[float64][i32][8]>\n",
         "3:  'i32': its type tag is 'int32', not 'float64': write <[int32][i32][8]>"},
        {"a value list's type tag", "<[bogus][points][(1 2) ]>\n",
         "3:  'points': its type tag is 'list_vector2_float64', not 'bogus': write "
         "<[list_vector2_float64][points][(1 2) ]>"},
        {"a list of records' type tag",
         "<[list_float64][elements][]\n <[tmtest_element][element][0]\n >\n>\n",
         "3:  'elements': its type tag is 'list_tmtest_element', not 'list_float64': write "
         "<[list_tmtest_element][elements][]"},
        {"a list element's type tag",
         "<[list_tmtest_element][elements][]\n <[tmtest_schema][element][0]\n >\n>\n",
         "4:  'elements': element 0: its type tag is 'tmtest_element', not 'tmtest_schema': write "
         "<[tmtest_element][element][0]"},
        {"a word for a bool that reads as false", "<[bool][flag][yes]>\n",
         "3:  'flag': neither true nor false: 'yes': write <[bool][flag][true]> or <[bool][flag][false]>"},
        {"a word for a bool that reads as true", "<[bool][flag][trueish]>\n",
         "3:  'flag': neither true nor false: 'trueish': write <[bool][flag][true]> or "
         "<[bool][flag][false]>"},
        {"a decimal comma", "<[float64][f64][0,5]>\n", "3:  'f64': text after the number: '0,5'"},
        {"an empty number", "<[float64][f64][]>\n", "3:  'f64': empty: ''"},
        {"a string beyond its characters", "<[stringt8c][icao][ABCDEFGHI]>\n",
         "3:  'icao': longer than its 6 characters: 'GHI'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string text = SchemaFile(c.body);
        tmtest_schema lenient;
        tmtest_schema strict;
        {
            // The lenient load logs one warning of its own wording. That wording must differ from
            // the strict one.
            log_capture log;
            ASSERT_TRUE(LoadBytes(text, TmObjectRef(lenient)));
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_NE(log.Messages()[0], "WARNING:  memory:" + c.line);
        }
        log_capture log;
        tm2file file;
        // strict is set before the load so that these lines use the strict wording.
        file.strict = true;
        ASSERT_TRUE(
            file.LoadFromMemory(Bytes(text), tmstring16::InitFromCString("memory"), TmObjectRef(strict)));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"WARNING:  memory:" + c.line});
        // The records are compared member by member to show that strictness changes only the
        // wording, not what is read.
        EXPECT_EQ(strict.i32, lenient.i32);
        EXPECT_EQ(strict.elements.Count(), lenient.elements.Count());
        EXPECT_EQ(strict.points.Count(), lenient.points.Count());
    }
}

// Inside a value a CR LF pair is one line break, as between elements, so that a file edited with CR LF
// line ends reads, and is written again, as the LF one. A TAB or a lone CR inside a value, which the writer
// never writes, is named with the line where it stands; TABs between elements are not. A NUL character in a
// string is no departure (the writer writes one in 16-bit strings), but the load keeps its line.
TEST(TextForm, LineBreaksAndOddCharactersInsideValues) {
    // Each case gives what the code string reads, the warnings, and the text line of a NUL inside
    // a string, or 0 when there is none.
    struct Case {
        const char* what;
        std::string body;
        std::string code;                   // what the 8-bit string reads
        std::vector<std::string> messages;  // after "WARNING:  memory:"
        uint64_t nul_line = 0;
    };
    // The two NUL cases build their std::string with an explicit length (29 and 41) so that the
    // NUL stays in the text. Inside a comment, the NUL records no line. Inside a number, it is
    // named as text after the number.
    const Case kCases[] = {
        {"CR LF in a string", "<[string8u][code][a\r\nb\r\n\r\nc]>\n", "a\nb\n\nc", {}},
        {"CR LF in a point list, odd token after it",
         "<[string8u][code][x]>\r\n<[list_vector2_float64][points][(1 2)\r\n(3 4)\r\n(5 x)]>\n",
         "x",
         {"6:  'points': element not in the writer's form: '(5 x)'"}},
        {"TAB on the second line of a value",
         "<[string8u][code][a\r\nb\tc]>\n",
         "a\nb c",
         {"4:  'code': a TAB inside the value, read as a blank: 'a b c'"}},
        {"lone CR, then a CR LF",
         "<[string8u][code][a\rb\r\nc]>\n",
         "a\nb\nc",
         {"3:  'code': a CR inside the value, read as a line break: 'a b c'"}},
        {"TABs between elements", "\t<[string8u][code][a]>\t\n\t<[int32][i32][1]>\n", "a", {}},
        {"NUL in a string", "<[string8u][code][x]>\n<[string8][name][a", "x", {}, 4},
        // A NUL outside a string names no line for a loader to refuse.
        {"NUL in a comment", std::string("// a\0b\n<[string8u][code][x]>\n", 29), "x", {}},
        {"NUL in a number",
         std::string("<[string8u][code][x]>\n<[int32][i32][1\0]>\n", 41),
         "x",
         {"4:  'i32': text after the number not read: '1?'"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string body = c.body;
        if (c.nul_line) body += std::string("\0b]>\n", 5);
        log_capture log;
        tmtest_schema schema;
        tm2file file;
        ASSERT_TRUE(file.LoadFromMemory(Bytes(SchemaFile(body)), tmstring16::InitFromCString("memory"),
                                        TmObjectRef(schema)));
        EXPECT_EQ(Str(schema.code), c.code);
        std::vector<std::string> expected;
        for (const std::string& m : c.messages) expected.push_back("WARNING:  memory:" + m);
        EXPECT_EQ(log.Messages(), expected);
        // The load keeps the line and the member of a NUL inside a string, and it keeps no line
        // for any other case.
        EXPECT_EQ(file.nul_line, c.nul_line);
        EXPECT_EQ(file.nul_member ? std::string(file.nul_member->name.View()) : "", c.nul_line ? "name" : "");
    }
    // A text written, given CR LF line ends and read again, is written as it was.
    tmtest_schema source;
    // A value with line breaks, so the CR LF conversion below also reaches inside the value.
    source.code.AssignName("first\nsecond\n");
    const std::string text = TextForm(TmObjectRef(source));
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    tmtest_schema read;
    ASSERT_TRUE(LoadBytes(crlf, TmObjectRef(read)));
    // CR LF inside the value reads as a LF, so writing again gives the original LF text.
    EXPECT_EQ(TextForm(TmObjectRef(read)), text);
}

// A text with CR LF line ends, a comment after every line and TABs for every blank must be written
// again in the writer's exact layout.
TEST(TextForm, RewritingAReadFileGivesTheWritersLayout) {
    tmtest_airport airport;
    airport.runway_pairs.AddDefault()->width = 45;
    const std::string canonical = TextForm(TmObjectRef(airport));
    // The same content with CR LF, TABs for indentation, comments and odd blanks.
    std::string sloppy;
    for (const char c : canonical) {
        if (c == '\n') {
            // Each line end becomes CR LF, followed by a comment line and another CR LF.
            sloppy += "\r\n// comment\r\n";
        } else if (c == ' ') {
            // Every blank becomes a TAB, including blanks inside values, which the reader takes as
            // blanks, as the TAB case among the reader edge cases shows.
            sloppy += "\t";
        } else {
            sloppy += c;
        }
    }
    tmtest_airport read;
    ASSERT_TRUE(LoadBytes(sloppy, TmObjectRef(read)));
    // Writing what was read must give back the canonical text exactly.
    EXPECT_EQ(TextForm(TmObjectRef(read)), canonical);
}

}  // namespace

}  // namespace tm2file_text_test
