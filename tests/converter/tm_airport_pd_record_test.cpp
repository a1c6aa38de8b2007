// The conversion record: it reads back as written (whatever its paths and lines hold), anything else is no
// record and says nothing, and each kind of change since it was written is found and named.
#include "converter/tm_airport_pd_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "converter_test_util.h"
#include "foundation/tmsysfile.h"
#include "reflection/tm2file.h"
#include "tests/foundation/log_capture.h"

namespace {

using namespace converter_test;

// Wraps a literal as the record's string type, so the tests can fill text fields in one call.
tmstring8 S(std::string_view text) {
    return tmstring8::FromView(text);
}

// A time long after any file of a test was written: no input counts as just written.
constexpr uint64_t kLater = ~uint64_t{0} / 2;

// A record of one input file (read whole), one path looked at and one output file, as a conversion would
// write it.
tmairport_pd_record RecordOf(const std::string& input, const std::string& looked_at,
                             const std::string& output) {
    tmairport_pd_record record;
    record.program = S("build-id:0123");
    record.settings.Add(S("platform=desktop"));
    {
        // While the log lives it collects each file the code reads or looks at, and the record's
        // inputs are built from what it collected.
        tmsysfile_read_log log;
        tmbytes bytes;
        // Reads the whole input, so it is recorded with its bytes; the "input changed" case later
        // rewrites those bytes.
        EXPECT_GT(tmsysfile::ReadFile(Path(input), bytes, 0, 0), 0);
        // The result is ignored: asking for the size of a path that does not exist yet is enough
        // for it to be recorded as looked at. That is why its later appearance counts as a change.
        tmsysfile::GetFileSize(Path(looked_at));
        for (const tmsysfile_read& read : log.Take()) record.inputs.Add(RecordRead(read));
    }
    // The output is digested after the log has been taken, so it is never among the inputs. Its
    // size and digest let an edited or deleted output be named as not as it was written.
    tmdigest digest;
    uint64_t size = 0;
    EXPECT_TRUE(TmDigestFile(Path(output), digest, &size));
    record.outputs.Add({S(output), size, digest.ToText()});
    return record;
}

// Every field is set to a value that could be lost in a write and read: brackets, spaces, a UTF-8
// letter, negatives and a number wider than 32 bits.
TEST(AirportRecord, ReadsBackAsWritten) {
    scratch_folder folder;
    tmairport_pd_record record;
    record.program = S("build-id:ab12");
    // The setting holds brackets, spaces and a two-byte UTF-8 letter, so the round trip must keep
    // text that is not plain.
    record.settings.Add(S("placement_file=in/[old] caf\xc3\xa9/x.tap"));
    record.inputs.Add(
        {S("file"), S("in/x [1].png"), {}, {}, 42, -1, 133713371337, S("00112233445566778899aabbccddeeff")});
    record.inputs.Add({S("resolved"), S("in/"), S("Model.TGI"), {}, -1, -1, 0, {}});
    tmairport_pd_record_texture& texture = record.textures.Add({S("x [1].ttx"), {}});
    // The texture keeps its own copy of the first input's read, and that copy's digest is compared
    // after loading.
    texture.reads.Add(record.inputs[0]);
    record.outputs.Add({S("out/x/x.tmb"), 7, S("ffeeddccbbaa99887766554433221100")});
    record.problems.Add(S("WARNING:  (tarmacs[10] of 'in/x.tap' line 32: ring crosses itself)"));
    tm_airport_pd_problem& located = record.located_problems.Add({});
    located.kind = S("crossing");
    located.list = S("tarmacs");
    located.index = 10;
    located.line = 32;
    located.places.Add({8.25, 46.5});
    record.icao = S("XPRO");
    tmairport_pd_drawing_view& view = *record.drawing.views.AddDefault();
    view.width = 800;
    tmairport_pd_drawing_part& part = *view.parts.AddDefault();
    part.layer = kTmDrawingTarmac;
    for (const int32 v : {0, 0, 10, 0, 10, -7}) part.points.Add(v);
    view.marks.Add({0, 0, 55, -15});
    record.faces = 99;
    record.auto_height = false;
    record.bundled = true;
    record.bundle_files = 5;
    // For the folder x/ and the name x, the path is x/x.conversion_record.
    const tmfilename path = AirportRecordPath(Path(folder / "x/"), S("x"));
    EXPECT_EQ(path.ToString8().View(), folder / "x/x.conversion_record");
    fs::create_directories(folder / "x");
    log_capture log;
    ASSERT_TRUE(SaveAirportRecord(record, path));
    tmairport_pd_record back;
    ASSERT_TRUE(LoadAirportRecord(path, back));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(back.program.View(), record.program.View());
    ASSERT_EQ(back.settings.Count(), 1u);
    EXPECT_EQ(back.settings[0].View(), record.settings[0].View());
    ASSERT_EQ(back.inputs.Count(), 2u);
    EXPECT_EQ(back.inputs[0].path.View(), "in/x [1].png");
    EXPECT_EQ(back.inputs[0].time, 133713371337u);
    EXPECT_EQ(back.inputs[1].name.View(), "Model.TGI");
    ASSERT_EQ(back.textures.Count(), 1u);
    EXPECT_EQ(back.textures[0].reads[0].digest.View(), record.inputs[0].digest.View());
    EXPECT_EQ(back.outputs[0].size, 7u);
    ASSERT_EQ(back.problems.Count(), 1u);
    EXPECT_EQ(back.problems[0].View(), record.problems[0].View());
    ASSERT_EQ(back.located_problems.Count(), 1u);
    EXPECT_EQ(back.located_problems[0].list.View(), "tarmacs");
    EXPECT_EQ(back.located_problems[0].line, 32u);
    EXPECT_EQ(back.located_problems[0].places[0].x, 8.25);
    EXPECT_EQ(back.icao.View(), "XPRO");
    ASSERT_EQ(back.drawing.views.Count(), 1u);
    EXPECT_EQ(back.drawing.views[0].width, 800);
    ASSERT_EQ(back.drawing.views[0].parts.Count(), 1u);
    EXPECT_EQ(back.drawing.views[0].parts[0].points.Count(), 6u);
    EXPECT_EQ(back.drawing.views[0].parts[0].points[5], -7);
    ASSERT_EQ(back.drawing.views[0].marks.Count(), 1u);
    EXPECT_EQ(back.drawing.views[0].marks[0].y, -15);
    EXPECT_EQ(back.faces, 99u);
    EXPECT_FALSE(back.auto_height);
    EXPECT_TRUE(back.bundled);
    EXPECT_EQ(back.bundle_files, 5u);
}

TEST(AirportRecord, AnythingButARecordIsNoRecordAndSaysNothing) {
    scratch_folder folder;
    // A valid property file whose root is another record type, so a record must be told apart by
    // its type and not only by its format.
    tmairport_pd_configs other;  // another root record
    tm2file file;
    ASSERT_TRUE(file.SaveFile(Path(folder / "other"), TmObjectRef(other), 0, 0));
    WriteFile(folder / "garbage", "not a property file at all");
    WriteFile(folder / "empty", "");
    tmairport_pd_record good;
    good.program = S("p");
    ASSERT_TRUE(SaveAirportRecord(good, Path(folder / "good")));
    std::string cut = ReadFile(folder / "good");
    // Keeps the first half of a good record's bytes, so the file is readable as a start but ends
    // early.
    WriteFile(folder / "cut", cut.substr(0, cut.size() / 2));
    log_capture log;
    for (const char* name : {"missing", "other", "garbage", "empty", "cut"}) {
        tmairport_pd_record record;
        // The field is filled beforehand so the test sees that a failed load clears the record,
        // not just leaves it untouched.
        record.program = S("left over");
        EXPECT_FALSE(LoadAirportRecord(Path(folder / name), record)) << name;
        EXPECT_TRUE(record.program.IsEmpty()) << name;
    }
    // None of the five failures, the missing file included, may log anything.
    EXPECT_TRUE(log.Messages().empty());
}

TEST(AirportRecord, EachChangeSinceItWasWrittenIsFoundAndNamed) {
    struct Case {
        const char* what;
        std::function<void(const scratch_folder&, tmairport_pd_record_identity&)> change;
        const char* reason;  // empty: still up to date
    };
    const Case cases[] = {
        {"nothing", [](const scratch_folder&, tmairport_pd_record_identity&) {}, ""},
        {"input touched, same bytes",
         [](const scratch_folder& f, tmairport_pd_record_identity&) {
             // Writes the same bytes back, which may change the file's time but not its content,
             // so no reason is expected.
             const std::string bytes = ReadFile(f / "in.tap");
             WriteFile(f / "in.tap", bytes);
         },
         ""},
        {"another program",
         [](const scratch_folder&, tmairport_pd_record_identity& id) { id.program = S("build-id:4567"); },
         "the program has changed"},
        {"another setting",
         [](const scratch_folder&, tmairport_pd_record_identity& id) {
             id.settings[0] = S("platform=mobile");
         },
         "the settings have changed"},
        {"input changed",
         [](const scratch_folder& f, tmairport_pd_record_identity&) {
             // The input's bytes now differ from those digested when the record was made.
             WriteFile(f / "in.tap", "other bytes");
         },
         "in.tap' has changed"},
        {"file looked for appears",
         [](const scratch_folder& f, tmairport_pd_record_identity&) {
             // The path that was only looked at, and was absent then, now exists.
             WriteFile(f / "light_config.tmc", "x");
         },
         "light_config.tmc' has changed"},
        {"output changed by hand",
         [](const scratch_folder& f, tmairport_pd_record_identity&) { WriteFile(f / "out.tmb", "edited"); },
         "out.tmb' is not as it was written"},
        {"output deleted",
         [](const scratch_folder& f, tmairport_pd_record_identity&) { fs::remove(f / "out.tmb"); },
         "out.tmb' is not as it was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteFile(folder / "in.tap", "placement");
        WriteFile(folder / "out.tmb", "scene");
        const tmairport_pd_record record =
            RecordOf(folder / "in.tap", folder / "light_config.tmc", folder / "out.tmb");
        // The identity starts as the record's own program and settings, so the "nothing" case
        // matches. Each case then changes this copy or the files, never the record.
        tmairport_pd_record_identity identity{record.program, record.settings};
        c.change(folder, identity);
        tmsysfile_read_check check;
        const tmstring8 reason = RecordMismatch(record, identity, check, kLater);
        // An empty expected reason means the record must still be up to date. Otherwise only a
        // part of the reason is matched: the reason quotes the full path, so "in.tap' has changed"
        // matches the end of the path and the closing quote.
        if (c.reason[0] == '\0') {
            EXPECT_TRUE(reason.IsEmpty()) << reason.View();
        } else {
            EXPECT_NE(reason.View().find(c.reason), std::string_view::npos) << reason.View();
        }
    }
}

}  // namespace
