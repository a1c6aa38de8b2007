// The problems told with their places are plain records a property file holds: every form reads back what
// was saved, texts beyond ASCII and the places' numbers exactly, so that a run can keep an airport's
// problems and report them again without converting it.

#include "airportdata/tm_airport_pd_problem.h"

#include <gtest/gtest.h>

#include <string>

#include "reflection/tm2file.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"

namespace {

tm_airport_pd_problems TwoProblems() {
    tm_airport_pd_problems list;
    tm_airport_pd_problem& crossing = *list.problems.AddDefault();
    crossing.kind = tmstring8::InitFromCString("crossing");
    crossing.level = tmstring8::InitFromCString("warning");
    crossing.file = tmstring8::InitFromCString("z\xc3\xbcrich.tap");
    crossing.list = tmstring8::InitFromCString("tarmacs");
    crossing.index = 10;
    crossing.line = 312;
    crossing.text = tmstring8::InitFromCString(
        "the ring crosses itself (two edges cross) at latitude "
        "47.4581234, longitude 8.5481234: its ground is what the even-odd rule encloses");
    crossing.places.Add({8.548123456789012, 47.45812345678901});
    crossing.places.Add({-179.99999999999997, -0.1});
    crossing.place_count = 3;
    // What makes each place, in words the text form holds (no ']'); the second place names none.
    crossing.place_points.Add(tmstring8::InitFromCString("edges 1-2 and 4-5 at 8.5481234 47.4581234"));
    crossing.place_points.AddDefault();
    tm_airport_pd_problem& line = *list.problems.AddDefault();
    line.kind = tmstring8::InitFromCString("short_line");
    line.list = tmstring8::InitFromCString("lines");
    line.text =
        tmstring8::InitFromCString("the line 'white' is too short to draw (it has no point): left out");
    return list;
}

TEST(AirportPdProblem, EveryFormReadsBackWhatWasSaved) {
    const tm_airport_pd_problems saved = TwoProblems();
    scratch_folder folder;
    struct Case {
        const char* what;
        int mode;  // -1: text
    };
    for (const Case& c : {Case{"text", -1}, Case{"binary", 0}, Case{"compressed", 1}}) {
        SCOPED_TRACE(c.what);
        const tmfilename path = folder.File(std::string("problems_") + c.what);
        tm2file writer;
        tm_airport_pd_problems source = saved;
        log_capture log;
        ASSERT_TRUE(c.mode < 0 ? writer.SaveFileText(path, TmObjectRef(source))
                               : writer.SaveFile(path, TmObjectRef(source), c.mode, 1))
            << (log.Messages().empty() ? "" : log.Messages()[0]);
        tm_airport_pd_problems loaded;
        tm2file reader;
        ASSERT_TRUE(reader.LoadFile(path, TmObjectRef(loaded)));
        ASSERT_EQ(loaded.problems.Count(), saved.problems.Count());
        for (uint64_t i = 0; i < saved.problems.Count(); ++i) {
            const tm_airport_pd_problem& a = saved.problems[i];
            const tm_airport_pd_problem& b = loaded.problems[i];
            EXPECT_EQ(b.kind.View(), a.kind.View());
            EXPECT_EQ(b.level.View(), a.level.View());
            EXPECT_EQ(b.file.View(), a.file.View());
            EXPECT_EQ(b.list.View(), a.list.View());
            EXPECT_EQ(b.index, a.index);
            EXPECT_EQ(b.line, a.line);
            EXPECT_EQ(b.text.View(), a.text.View());
            EXPECT_EQ(b.place_count, a.place_count);
            ASSERT_EQ(b.place_points.Count(), a.place_points.Count());
            for (uint64_t k = 0; k < a.place_points.Count(); ++k)
                EXPECT_EQ(b.place_points[k].View(), a.place_points[k].View()) << k;
            ASSERT_EQ(b.places.Count(), a.places.Count());
            // The text form writes numbers to 15 digits: within a ten-thousandth of a millimetre here.
            const double tolerance = c.mode < 0 ? 1e-12 : 0;
            for (uint64_t k = 0; k < a.places.Count(); ++k) {
                EXPECT_NEAR(b.places[k].x, a.places[k].x, tolerance) << k;
                EXPECT_NEAR(b.places[k].y, a.places[k].y, tolerance) << k;
            }
        }
    }
}

// A problem's place in words, as its line gives it: the file with its line where it has one, and the element
// as the file names it, a list's entry or a member of the root record; a problem without either is its text.
TEST(AirportPdProblem, MessageNamesFileLineAndElement) {
    struct Case {
        const char* file;
        uint32_t line;
        const char* list;
        int64_t index;
        const char* message;
        const char* member = "";
        int64_t offset = -1;
    };
    const Case kCases[] = {
        {"nffn.tap", 312, "tarmacs", 10, "'nffn.tap' line 312, tarmacs[10]:  the ring crosses itself"},
        {"nffn.tap", 0, "tarmacs", 10, "'nffn.tap', tarmacs[10]:  the ring crosses itself"},
        {"", 0, "tarmacs", 10, "tarmacs[10]:  the ring crosses itself"},
        {"nffn.tap", 7, "tower_position", -1, "'nffn.tap' line 7, tower_position:  the ring crosses itself"},
        {"nffn.tap", 7, "", -1, "'nffn.tap' line 7:  the ring crosses itself"},
        {"", 0, "", 3, "the ring crosses itself"},
        // The value inside the element, and the offset of a file not in text form.
        {"kisp.tap", 1324, "taxisigns", 54,
         "'kisp.tap' line 1324, taxisigns[54].elements[4].value:  the ring crosses itself",
         "elements[4].value"},
        {"kisp.tap", 0, "taxisigns", 54, "'kisp.tap' offset 4096, taxisigns[54]:  the ring crosses itself",
         "", 4096},
        {"kisp.tap", 9, "taxisigns", 54, "'kisp.tap' line 9, taxisigns[54]:  the ring crosses itself", "",
         4096},
    };
    for (const Case& c : kCases) {
        tm_airport_pd_problem problem;
        problem.kind = tmstring8::InitFromCString("crossing");
        problem.file = tmstring8::InitFromCString(c.file);
        problem.list = tmstring8::InitFromCString(c.list);
        problem.index = c.index;
        problem.member = tmstring8::InitFromCString(c.member);
        problem.offset = c.offset;
        problem.line = c.line;
        problem.text = tmstring8::InitFromCString("the ring crosses itself");
        EXPECT_EQ(ProblemMessage(problem).View(), c.message);
    }
}

// Every error and warning line an airport logged is one problem: the one told for it where its line is the
// told problem's (the same text the log made of it), else a problem "other" holding the line, with the file
// and line of a reader's "<path>:<line>:  " where the line has one (the file and offset of a binary
// reader's); then all in file order: by file line, those with an element or an offset but no line (a binary
// file) after, in the order told, and those with neither last.
TEST(AirportPdProblem, EveryLineIsOneProblemInFileOrder) {
    const auto told = [](const char* list, int64_t index, uint32_t line, bool error, const char* text) {
        tm_airport_pd_problem problem;
        problem.kind = tmstring8::InitFromCString("left_out");
        problem.level = tmstring8::InitFromCString(error ? "error" : "warning");
        problem.file = tmstring8::InitFromCString("x\xff.tap");
        problem.list = tmstring8::InitFromCString(list);
        problem.index = index;
        problem.line = line;
        problem.text = tmstring8::InitFromCString(text);
        return problem;
    };
    tmlist<tm_airport_pd_problem> problems;
    problems.Add(told("tarmacs", 4, 90, true, "fewer than three\ndistinct points: left out"));
    problems.Add(told("lines", 1, 0, false, "a line"));
    problems.Add(told("tarmacs", 2, 30, false, "never logged"));
    // The airport's name and the file name hold a byte that is not UTF-8: the lines show it as the log does.
    const std::string airport = "x\xff";
    const std::vector<std::string> texts = {
        "ERROR:  (resource mesh 'a' is missing from 'b')",
        "WARNING:  in/x/x.tap:12:  unknown key 'runwaf_pairs' skipped",
        "WARNING:  airport 'x\\xFF':  'x\\xFF.tap', lines[1]:  a line",
        "ERROR:  airport 'x\\xFF':  'x\\xFF.tap' line 90, tarmacs[4]:  fewer than three distinct points: "
        "left out",
        "WARNING:  in/x/x.tap:3:  unknown key 'x' skipped",
        // A reader's line about the file whose name is not UTF-8, which the log shows as told problems do.
        "WARNING:  in/x/x\\xFF.tap:50:  unknown key 'y' skipped",
        // The binary reader's lines: its own form, and the one of a record of no member.
        "WARNING:  in/x/x.tap: offset 4120:  'level': stored as float64, read as int32",
        "WARNING:  file 'in/x/x.tap': property not found in this context tm_airport_pd_tarmac: name hash "
        "0x0123456789abcdef at offset 208",
    };
    EXPECT_EQ(ProblemLine(airport, problems[0]).View(), texts[3]) << "the line as the log's capture keeps it";
    tmlist<tmstring8> lines;
    for (const std::string& text : texts) lines.Add(tmstring8::FromView(text));
    const tmlist<tm_airport_pd_problem> located = LocateProblemLines(lines.Span(), problems.Span(), airport);
    std::vector<std::string> order;
    for (const tm_airport_pd_problem& problem : located) {
        order.push_back(std::string(problem.kind.View()) + "|" + std::string(problem.level.View()) + "|" +
                        std::string(problem.file.View()) + "|" + std::to_string(problem.line) + "|" +
                        std::string(ProblemElement(problem).View()) +
                        (problem.offset >= 0 ? "|@" + std::to_string(problem.offset) : ""));
    }
    EXPECT_EQ(order, (std::vector<std::string>{
                         "other|warning|x.tap|3|", "other|warning|x.tap|12|",
                         "left_out|warning|x\xff.tap|30|tarmacs[2]", "other|warning|x\\xFF.tap|50|",
                         "left_out|error|x\xff.tap|90|tarmacs[4]", "left_out|warning|x\xff.tap|0|lines[1]",
                         "other|warning|x.tap|0||@4120", "other|warning|x.tap|0||@208", "other|error||0|"}));
    EXPECT_EQ(located[0].text.View(), "in/x/x.tap:3:  unknown key 'x' skipped");
    EXPECT_EQ(ProblemLine(airport, located[0]).View(), texts[4]) << "a line kept whole gives itself back";
    EXPECT_EQ(ProblemLine(airport, located[located.Count() - 1]).View(), texts[0]);
}

}  // namespace
