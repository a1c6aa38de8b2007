// Lines whose text is fixed ("(failed to triangulate decal info)", "(invalid material name -> '...')") keep
// their words and are logged once, where they happen; the conversion's problem scope learns the entry each
// is about, so that the row the batch summary makes of the line names the file, the line and the element.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "generation/tmairport_pd_decal_meshes.h"
#include "generation/tmairport_pd_ground_geometry.h"
#include "generation/tmairport_pd_problems.h"
#include "generation/tmairport_pd_runway_markings.h"
#include "tests/foundation/log_capture.h"
#include "tests/reflection/tm2file_test_util.h"

namespace {

// A placement file whose ground text 0 begins on line 5 and whose tarmac 0 gives its material on line 10.
constexpr char kFile[] =
    "<[file][][]\n"                                              // 1
    "    <[tm_airport_pd][][]\n"                                 // 2
    "        <[stringt8c][icao][XPLC]>\n"                        // 3
    "        <[list_tm_airport_pd_groundtext][groundtexts][]\n"  // 4
    "            <[tm_airport_pd_groundtext][element][0]\n"      // 5
    "            >\n"                                            // 6
    "        >\n"                                                // 7
    "        <[list_tm_airport_pd_tarmac][tarmacs][]\n"          // 8
    "            <[tm_airport_pd_tarmac][element][0]\n"          // 9
    "                <[string8u][material][asphalt]>\n"          // 10
    "            >\n"                                            // 11
    "        >\n"                                                // 12
    "    >\n"                                                    // 13
    ">\n";                                                       // 14

TEST(PlacedLines, LinesOfFixedTextNameTheEntryTheyAreAbout) {
    scratch_folder folder;
    const tmfilename path = folder.File("xplc.tap");
    std::ofstream(std::string(path.ToString8().View()), std::ios::binary) << kFile;
    tmairport_pd_convert_state state;
    state.tap_path = path;
    const tmstring16 name = tmstring16::InitFromCString("xplc");

    // A glyph decal of ground text 0 with two points, which cannot be meshed.
    tmairport_pd_decal_desc desc = MakeMarkingDecal(kTmMarkingThresholdStripe, false);
    desc.mesh_name = tmstring8();
    tmairport_pd_decal decal = tmairport_pd_decal::InitFromDesc(desc);
    decal.outline.Add({0, 0});
    decal.outline.Add({1, 0});
    decal.source_list = "groundtexts";
    decal.source_index = 0;
    tmlist<tmairport_pd_decal> decals;
    decals.Add(decal);

    log_capture log;
    {
        tmairport_pd_problem_scope scope(state, name);
        tmlist<tmmesh2d> meshes;
        CreateDecalMeshes(state.airport, 10, decals, {}, meshes, tmxglscene());
        ParseGroundMaterialName("asphalt", 0.5, {"tarmacs", 0, "material"});
        ParseGroundMaterialName("concrete", 0.5);  // no place: a line and nothing more
    }
    const std::vector<std::string> lines = log.Messages();
    const std::vector<std::string> expected_lines = {"ERROR:  (failed to triangulate decal info)",
                                                     "ERROR:  (invalid material name -> 'asphalt')",
                                                     "ERROR:  (invalid material name -> 'concrete')"};
    EXPECT_EQ(lines, expected_lines)
        << "each line once, in the words the program always used, when it happened";
    EXPECT_TRUE(state.problems.IsEmpty()) << "no problem with places: nothing to draw";

    struct placed {
        const char* element;
        uint32_t line;
        const char* text;
    };
    const placed kPlaced[] = {
        {"groundtexts[0]", 5, "(failed to triangulate decal info)"},
        {"tarmacs[0].material", 10, "(invalid material name -> 'asphalt')"},
    };
    ASSERT_EQ(state.placed_lines.Count(), std::size(kPlaced));
    for (size_t i = 0; i < std::size(kPlaced); ++i) {
        const tm_airport_pd_problem& p = state.placed_lines[i];
        EXPECT_EQ(p.kind.View(), kTmProblemOther);
        EXPECT_EQ(p.file.View(), "xplc.tap");
        EXPECT_EQ(ProblemElement(p).View(), kPlaced[i].element);
        EXPECT_EQ(p.line, kPlaced[i].line);
        EXPECT_EQ(p.text.View(), kPlaced[i].text);
    }

    // The rows of the lines: the placed ones with their place, the other as it was.
    tmlist<tmstring8> captured;
    for (const std::string& line : lines) captured.Add(tmstring8::FromView(line));
    const tmlist<tm_airport_pd_problem> rows =
        LocateProblemLines(captured.Span(), state.placed_lines.Span(), "xplc");
    ASSERT_EQ(rows.Count(), 3u);
    EXPECT_EQ(ProblemElement(rows[0]).View(), "groundtexts[0]");
    EXPECT_EQ(ProblemElement(rows[1]).View(), "tarmacs[0].material");
    EXPECT_EQ(rows[2].file.View(), "");
    for (uint64_t i = 0; i < rows.Count(); ++i) {
        EXPECT_EQ(std::string(ProblemLine("xplc", rows[i]).View()), lines[i])
            << "the row's message is the line";
    }
}

}  // namespace
