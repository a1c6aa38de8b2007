// The conversion record: it reads back as written (whatever its paths and lines hold), anything else is no
// record and says nothing (a flipped byte included), it holds content alone (the same for two copies of the
// inputs in two folders), its settings come key by key from the configuration's records, and each kind of
// change since it was written is found and named.
#include "converter/tmairport_pd_record.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "converter_test_util.h"
#include "foundation/tmsysfile.h"
#include "reflection/tm2file.h"
#include "storage/tmdigest.h"
#include "tests/foundation/log_capture.h"

namespace {

using namespace converter_test;

tmstring8 S(std::string_view text) {
    return tmstring8::FromView(text);
}

// The roots of an airport converted from the folder's in/ into out/x/.
tmairport_pd_record_roots Roots(const scratch_folder& folder, const std::string& input = "in/") {
    return {Path(folder / input), Path(folder / "resources/"), Path(folder / "out/x/"), {}};
}

// A record of one input file (read whole), one path looked at, one listing, one resource file and one output
// file, as a conversion would write it.
tmairport_pd_record RecordOf(const scratch_folder& folder, const std::string& input = "in/") {
    tmairport_pd_record record;
    record.program = S("objects:3 0123");
    record.settings.Add(S("platform=desktop"));
    const tmairport_pd_record_roots roots = Roots(folder, input);
    {
        tmsysfile_read_log log;
        tmbytes bytes;
        EXPECT_GT(tmsysfile::ReadFile(Path(folder / (input + "x.tap")), bytes, 0, 0), 0);
        EXPECT_GT(tmsysfile::ReadFile(Path(folder / "resources/mesh.tgi"), bytes, 0, 0), 0);
        tmsysfile::GetFileSize(Path(folder / (input + "light_config.tmc")));
        tmsysfile::ListFiles(Path(folder / input), u"*.PNG");
        for (const tmsysfile_read& read : log.Take()) record.inputs.Add(RecordRead(read, roots));
    }
    const tmfilename output = Path(folder / "out/x/x.tmb");
    tmdigest digest;
    uint64_t size = 0;
    EXPECT_TRUE(TmDigestFile(output, digest, &size));
    record.outputs.Add({RecordOutputPath(output, roots), size, digest.ToText()});
    return record;
}

void WriteInputs(const scratch_folder& folder, const std::string& input = "in/") {
    WriteFile(folder / (input + "x.tap"), "placement");
    WriteFile(folder / (input + "a.png"), "image");
    WriteFile(folder / "resources/mesh.tgi", "mesh");
    WriteFile(folder / "out/x/x.tmb", "scene");
}

TEST(AirportRecord, ReadsBackAsWritten) {
    scratch_folder folder;
    tmairport_pd_record record;
    record.program = S("objects:12 ab12");
    record.settings.Add(S("folder_output_file_bundles=../../[old] caf\xc3\xa9/"));
    record.inputs.Add(
        {S("file"), S("input"), S("x [1].png"), {}, {}, 42, -1, S("00112233445566778899aabbccddeeff"), {}});
    record.inputs.Add({S("resolved"), S("input"), {}, S("model.tgi"), S("Model.TGI"), -1, -1, {}, {}});
    tmairport_pd_record_read& listing = record.inputs.Add({S("listing"),
                                                           S("resources"),
                                                           S("a b/"),
                                                           S("*.png"),
                                                           {},
                                                           2,
                                                           -1,
                                                           S("ffeeddccbbaa99887766554433221100"),
                                                           {}});
    listing.names.Add(S("one name.png"));
    listing.names.Add(S("caf\xc3\xa9.png"));
    tmairport_pd_record_texture& texture = record.textures.Add({S("x [1].ttx"), {}});
    texture.reads.Add(record.inputs[0]);
    record.outputs.Add({S("../../tbf/x.tbf"), 7, S("ffeeddccbbaa99887766554433221100")});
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
    const tmfilename path = AirportRecordPath(Path(folder / "x/"), S("x"));
    EXPECT_EQ(path.ToString8().View(), folder / "x/x.conversion_record");
    fs::create_directories(folder / "x");
    log_capture log;
    ASSERT_TRUE(SaveAirportRecord(record, path));
    tmairport_pd_record back;
    ASSERT_EQ(LoadAirportRecord(path, back), tmairport_pd_record_load::kLoaded);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(back.program.View(), record.program.View());
    ASSERT_EQ(back.settings.Count(), 1u);
    EXPECT_EQ(back.settings[0].View(), record.settings[0].View());
    ASSERT_EQ(back.inputs.Count(), 3u);
    EXPECT_EQ(back.inputs[0].path.View(), "x [1].png");
    EXPECT_EQ(back.inputs[1].found.View(), "Model.TGI");
    EXPECT_EQ(back.inputs[2].root.View(), "resources");
    ASSERT_EQ(back.inputs[2].names.Count(), 2u);
    EXPECT_EQ(back.inputs[2].names[0].View(), "one name.png");
    ASSERT_EQ(back.textures.Count(), 1u);
    EXPECT_EQ(back.textures[0].reads[0].digest.View(), record.inputs[0].digest.View());
    EXPECT_EQ(back.outputs[0].size, 7u);
    EXPECT_EQ(back.outputs[0].path.View(), "../../tbf/x.tbf");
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
    // The check sum is the file's last 32 bytes, the digest of all before them.
    const std::string bytes = ReadFile(folder / "x/x.conversion_record");
    EXPECT_EQ(back.check_sum.View(), bytes.substr(bytes.size() - 32));
    EXPECT_EQ(back.check_sum.View(),
              TmDigestOf(std::string_view(bytes).substr(0, bytes.size() - 32)).ToText().View());
}

// A record is outside input: what is not a whole record this program wrote is no record, with the reason
// for the airport's line, and the load says nothing of its own; a missing one is simply none.
TEST(AirportRecord, AnythingButARecordIsNoRecordAndSaysNothing) {
    scratch_folder folder;
    tmairport_pd_configs other;  // another root record
    tm2file file;
    ASSERT_TRUE(file.SaveFile(Path(folder / "other"), TmObjectRef(other), 0, 0));
    tmairport_pd_record good;
    good.program = S("p");
    ASSERT_TRUE(SaveAirportRecord(good, Path(folder / "good")));
    const std::string bytes = ReadFile(folder / "good");
    // Another root record that carries a check sum of its bytes.
    const std::string other_bytes = ReadFile(folder / "other");
    WriteFile(folder / "other summed",
              other_bytes + std::string(TmDigestOf(std::string_view(other_bytes)).ToText().View()));
    WriteFile(folder / "garbage", "not a property file at all");
    WriteFile(folder / "empty", "");
    WriteFile(folder / "cut", bytes.substr(0, bytes.size() / 2));
    fs::create_directories(folder / "folder");
    struct Case {
        const char* name;
        tmairport_pd_record_load load;
        const char* why;
    };
    const Case cases[] = {
        {"missing", tmairport_pd_record_load::kNone, ""},
        {"other", tmairport_pd_record_load::kDamaged, "fails its check sum"},
        {"other summed", tmairport_pd_record_load::kDamaged, "does not load as a conversion record"},
        {"garbage", tmairport_pd_record_load::kDamaged, "fails its check sum"},
        {"empty", tmairport_pd_record_load::kDamaged, "is empty"},
        {"cut", tmairport_pd_record_load::kDamaged, "fails its check sum"},
        {"folder", tmairport_pd_record_load::kDamaged, "cannot be read: "},
    };
    log_capture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmairport_pd_record record;
        record.program = S("left over");
        tmstring8 why;
        EXPECT_EQ(LoadAirportRecord(Path(folder / c.name), record, &why), c.load);
        EXPECT_EQ(std::string(why.View()).substr(0, std::string(c.why).size()), c.why);
        EXPECT_TRUE(record.program.IsEmpty());
    }
    EXPECT_TRUE(log.Messages().empty());
}

// Every byte of a record counts: flipped, the record fails its check sum (or, in the sum's own digits, no
// longer matches them) and is no record.
// The record loader's fuzz seeds (fuzz/converter_record.cpp) are records this program loads, read as the
// target reads them (behind their first byte; an odd one has the check sum put right, one with bit 1 set is a
// base list files record): fuzzing starts from
// records whose paths reach its checks, among them outputs beside the airport folder and, in
// "absolute_paths.bin", an input and an output stored as absolute paths, which the record's roots refuse.
// A change of the record's form leaves them behind: sample.bin and xpro.bin are then the demo's records of
// the sample airport and XPRO again, each behind a 0 byte, and absolute_paths.bin sample.bin's with its
// "sample.tap" input read at "/ample.tap", its first "../../bundles/sample.tbf" output at
// "/ab../bundles/sample.tbf" and a first byte of 1; base_list_files.bin the demo's tm.base_list_files (of its
// three detailed airport files and its one list) behind a 3 byte.
TEST(AirportRecord, FuzzSeedsAreRecordsThatLoad) {
    constexpr size_t kDigits = 32;
    std::set<std::string> seeds;
    bool outputs_beside = false;
    bool absolute_output = false;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(TM_SOURCE_DIR) / "fuzz/corpus/converter_record")) {
        SCOPED_TRACE(entry.path().string());
        std::string bytes = ReadFile(entry.path().string());
        ASSERT_GT(bytes.size(), 1 + kDigits);
        const int first = static_cast<uint8_t>(bytes[0]);
        const bool put_right = (first & 1) != 0;
        bytes.erase(0, 1);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        if (put_right) {
            const tmstring8 sum = TmDigestOf(std::span<const uint8_t>(data, bytes.size() - kDigits)).ToText();
            bytes.replace(bytes.size() - kDigits, kDigits, sum.View());
        }
        seeds.insert(entry.path().filename().string());
        tmstring8 why;
        if ((first & 2) != 0) {
            tmairport_base_list_files files;
            EXPECT_EQ(
                LoadBaseListFilesFromBytes({data, bytes.size()}, Path(entry.path().string()), files, &why),
                tmairport_pd_record_load::kLoaded)
                << why.View();
            EXPECT_EQ(files.files.Count(), 3u) << "the demo's three detailed airport files";
            EXPECT_EQ(files.lists.Count(), 1u);
            continue;
        }
        tmairport_pd_record record;
        EXPECT_EQ(LoadAirportRecordFromBytes({data, bytes.size()}, Path(entry.path().string()), record, &why),
                  tmairport_pd_record_load::kLoaded)
            << why.View();
        for (const tmairport_pd_record_output& output : record.outputs) {
            outputs_beside = outputs_beside || output.path.View().starts_with("../");
            absolute_output = absolute_output || output.path.View().starts_with("/");
        }
    }
    EXPECT_EQ(seeds,
              (std::set<std::string>{"absolute_paths.bin", "base_list_files.bin", "sample.bin", "xpro.bin"}));
    EXPECT_TRUE(outputs_beside);
    EXPECT_TRUE(absolute_output);
}

TEST(AirportRecord, RecordWithAFlippedByteIsNoRecord) {
    scratch_folder folder;
    WriteInputs(folder);
    const tmairport_pd_record record = RecordOf(folder);
    ASSERT_TRUE(SaveAirportRecord(record, Path(folder / "x.conversion_record")));
    const std::string bytes = ReadFile(folder / "x.conversion_record");
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string flipped = bytes;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x01);
        WriteFile(folder / "flipped", flipped);
        tmairport_pd_record back;
        tmstring8 why;
        ASSERT_EQ(LoadAirportRecord(Path(folder / "flipped"), back, &why), tmairport_pd_record_load::kDamaged)
            << "byte " << i;
        EXPECT_EQ(std::string(why.View()), "fails its check sum") << "byte " << i;
    }
}

// What the base list step keeps of its files reads back as written, whatever its texts hold (a path in
// another script, lines with their marks, an entry with runways and a helipad's); a missing one is none, one
// with a byte flipped is none with the reason, and neither load says anything of its own.
TEST(AirportRecord, BaseListFilesReadBackAsWritten) {
    scratch_folder folder;
    tmairport_base_list_files files;
    files.program = S("objects:7 feed");
    tmairport_base_list_file& file = *files.files.AddDefault();
    file.path =
        S("cdnorigin/ios/airports_db/\xc5\x82\xc3\xb3"
          "dz.wad");
    file.size = 1016;
    file.digest = S("00112233445566778899aabbccddeeff");
    file.loaded = true;
    file.placed = true;
    file.longitude = -179.99999999999997;
    file.latitude = 51.25;
    file.icao = S("XLOD");
    file.position = {33500.125, 21000.5};
    file.has_entry = true;
    file.entry = tmworld_airport_base::InitWithStrings(
        0x0102030405060708ull, S("XLOD"), S("LOD"),
        tmstring16::InitFromUtf8("\xc5\x81\xc3\xb3"
                                 "d\xc5\xba"),
        S("pl"), 184.5f, 0, 0, 0, 1,
        std::vector<tmworld_airport_base_rwy>{
            tmworld_airport_base_rwy::InitWith({33500.1, 21000.4}, {33500.2, 21000.6}, 2500.5f),
            tmworld_airport_base_rwy::InitWith({33500.3, 21000.3}, {33500.3, 21000.3}, 15.0f)});
    file.load_lines.Add(
        S("WARNING:  (file 'l\xc3\xb3"
          "dz.wad': property 'x' read as 0)"));
    file.finish_lines.Add(S("WARNING:  runway '09' has no direction"));
    file.entry_lines.Add(S("ERROR:  (airport 'Lodz':  elevation is not finite, set to 0)"));
    files.files.AddDefault();  // one that did not load: every member at its default
    files.lists.Add({S("lists/base.bin"), S("ffeeddccbbaa99887766554433221100"), 1016,
                     S("0123456789abcdef0123456789abcdef"), 2048, S("fedcba9876543210fedcba9876543210")});
    const tmfilename path = Path(folder / "tm.base_list_files");
    log_capture log;
    ASSERT_TRUE(SaveBaseListFiles(files, path));
    tmairport_base_list_files back;
    ASSERT_EQ(LoadBaseListFiles(path, back), tmairport_pd_record_load::kLoaded);
    EXPECT_EQ(back.program.View(), "objects:7 feed");
    ASSERT_EQ(back.files.Count(), 2u);
    const tmairport_base_list_file& got = back.files[0];
    EXPECT_EQ(got.path.View(), file.path.View());
    EXPECT_EQ(got.size, 1016);
    EXPECT_EQ(got.digest.View(), file.digest.View());
    EXPECT_TRUE(got.loaded && got.placed && got.has_entry);
    EXPECT_EQ(got.longitude, file.longitude);
    EXPECT_EQ(got.latitude, 51.25);
    EXPECT_EQ(got.icao.View(), "XLOD");
    EXPECT_TRUE(got.position == file.position);
    EXPECT_EQ(got.entry.uid, file.entry.uid);
    EXPECT_EQ(got.entry.name.View(), file.entry.name.View());
    EXPECT_EQ(got.entry.elevation, 184.5f);
    EXPECT_EQ(got.entry.time_zone, 1);
    ASSERT_EQ(got.entry.rwys.Count(), 2u);
    EXPECT_TRUE(got.entry.rwys[0].threshold1 == file.entry.rwys[0].threshold1);
    EXPECT_EQ(got.entry.rwys[1].length, 15.0f);
    EXPECT_EQ(got.load_lines[0].View(), file.load_lines[0].View());
    EXPECT_EQ(got.finish_lines[0].View(), file.finish_lines[0].View());
    EXPECT_EQ(got.entry_lines[0].View(), file.entry_lines[0].View());
    EXPECT_FALSE(back.files[1].loaded || back.files[1].has_entry);
    EXPECT_EQ(back.files[1].size, -1);
    ASSERT_EQ(back.lists.Count(), 1u);
    EXPECT_EQ(back.lists[0].path.View(), "lists/base.bin");
    EXPECT_EQ(back.lists[0].made_from.View(), "ffeeddccbbaa99887766554433221100");
    EXPECT_EQ(back.lists[0].text_size, 2048u);
    EXPECT_EQ(back.lists[0].text_digest.View(), "fedcba9876543210fedcba9876543210");

    EXPECT_EQ(LoadBaseListFiles(Path(folder / "none"), back), tmairport_pd_record_load::kNone);
    std::string bytes = ReadFile(folder / "tm.base_list_files");
    bytes[bytes.size() / 2] ^= 0x10;
    WriteFile(folder / "flipped", bytes);
    tmstring8 why;
    EXPECT_EQ(LoadBaseListFiles(Path(folder / "flipped"), back, &why), tmairport_pd_record_load::kDamaged);
    EXPECT_EQ(std::string(why.View()), "fails its check sum");
    EXPECT_TRUE(back.files.IsEmpty());
    EXPECT_TRUE(log.Messages().empty());
}

// The record holds content alone: two copies of one input folder, converted from two folders of another
// name into two output folders, give byte for byte the same record; paths are relative to their roots and
// spelt one way, a listing's pattern in lower case.
TEST(AirportRecord, TwoCopiesOfOneInputFolderGiveTheSameRecord) {
    scratch_folder one;
    scratch_folder two;
    WriteInputs(one, "in/");
    WriteInputs(two, "elsewhere/copy/");
    const tmairport_pd_record a = RecordOf(one, "in/");
    const tmairport_pd_record b = RecordOf(two, "./elsewhere//copy/");
    tmbytes bytes_a;
    tmbytes bytes_b;
    ASSERT_TRUE(AirportRecordBytes(a, Path("a"), bytes_a));
    ASSERT_TRUE(AirportRecordBytes(b, Path("b"), bytes_b));
    EXPECT_TRUE(bytes_a.Span().size() == bytes_b.Span().size() &&
                std::equal(bytes_a.Span().begin(), bytes_a.Span().end(), bytes_b.Span().begin()));
    std::set<std::string> paths;
    for (const tmairport_pd_record_read& read : a.inputs)
        paths.insert(std::string(read.root.View()) + ":" + std::string(read.path.View()) + ":" +
                     std::string(read.name.View()));
    EXPECT_EQ(paths, (std::set<std::string>{"input:x.tap:", "input:light_config.tmc:", "input::*.png",
                                            "resources:mesh.tgi:"}));
    EXPECT_EQ(a.outputs[0].path.View(), "x.tmb");
}

// A read belongs to the root its spelling follows: a relative path is found from the working folder of the
// run that reads it (a model's texture name), an absolute one wherever the run starts. So a look in the
// working folder is the working root's even where the placement file lies there, also where the input folder
// is spelt relative too and is the working folder ("./"): the path is spelt as the folder it was looked up
// by; and read back, the working root names the path as the conversion spelt it, found from whichever
// folder the next run starts in.
TEST(AirportRecord, ReadsBelongToTheRootTheirSpellingFollows) {
    scratch_folder folder;
    const std::string f = folder / "";
    struct Case {
        std::string input;  // the placement file's folder, "<f>" for the working folder
        tmsysfile_read::kind what;
        std::string read;      // the path read
        std::string expected;  // root:path
        std::string back;      // the path ReadOfRecord gives back, "<f>" for the working folder
    };
    const auto fill = [&](std::string text) {
        for (size_t at; (at = text.find("<f>")) != std::string::npos;) text.replace(at, 3, f);
        return text;
    };
    using kind = tmsysfile_read::kind;
    const Case cases[] = {
        {"<f>in/", kind::kFile, "<f>in/x.tap", "input:x.tap", "<f>in/x.tap"},
        {"<f>in/", kind::kEntry, "corners_color.bmp", "working:corners_color.bmp", "corners_color.bmp"},
        {"<f>in/", kind::kResolved, "", "working:", ""},
        {"<f>in/", kind::kEntry, "../up.bmp", "working:../up.bmp", "../up.bmp"},
        {"<f>in/", kind::kFile, "<f>res/mesh.tgi", "resources:mesh.tgi", "<f>res/mesh.tgi"},
        {"<f>", kind::kEntry, "corners_color.bmp", "working:corners_color.bmp", "corners_color.bmp"},
        {"<f>", kind::kFile, "<f>x.tap", "input:x.tap", "<f>x.tap"},
        {"in/", kind::kFile, "in/x.tap", "input:x.tap", "in/x.tap"},
        {"in/", kind::kEntry, "corners_color.bmp", "working:corners_color.bmp", "corners_color.bmp"},
        {"./", kind::kEntry, "corners_color.bmp", "working:corners_color.bmp", "corners_color.bmp"},
        {"./", kind::kResolved, "", "working:", ""},
        {"./", kind::kFile, "./x.tap", "input:x.tap", "./x.tap"},
        {"./", kind::kFile, ".//x.tap", "input:x.tap", "./x.tap"},
        {"./sub/", kind::kEntry, "sub/corners_color.bmp", "working:sub/corners_color.bmp",
         "sub/corners_color.bmp"},
        {"./sub/", kind::kFile, "./sub/x.tap", "input:x.tap", "./sub/x.tap"},
    };
    for (const Case& c : cases) {
        const tmairport_pd_record_roots roots{Path(fill(c.input)), Path(f + "res/"), Path(f + "out/x/"), {}};
        tmsysfile_read read;
        read.what = c.what;
        read.path = Path(fill(c.read));
        read.size = tmsysfile_read::kMissing;
        const tmairport_pd_record_read stored = RecordRead(read, roots);
        EXPECT_EQ(std::string(stored.root.View()) + ":" + std::string(stored.path.View()), c.expected)
            << c.input << " " << c.read;
        tmsysfile_read back;
        ASSERT_TRUE(ReadOfRecord(stored, roots, back)) << c.read;
        EXPECT_EQ(back.path.ToUtf8().View(), fill(c.back)) << c.input << " " << c.read;
    }
}

TEST(AirportRecord, EachChangeSinceItWasWrittenIsFoundAndNamed) {
    const auto put_time_back = [](const std::string& path, const std::string& bytes) {
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        WriteFile(path, bytes);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    struct Case {
        const char* what;
        std::function<void(const scratch_folder&, tmairport_pd_record_identity&)> change;
        std::string reason;         // with <f> for the folder; empty: still up to date
        std::string input = "in/";  // the placement file's folder now
    };
    const Case cases[] = {
        {"nothing", [](const scratch_folder&, tmairport_pd_record_identity&) {}, ""},
        {"input touched, same bytes",
         [](const scratch_folder& f, tmairport_pd_record_identity&) {
             const std::string bytes = ReadFile(f / "in/x.tap");
             WriteFile(f / "in/x.tap", bytes);
         },
         ""},
        {"another program",
         [](const scratch_folder&, tmairport_pd_record_identity& id) { id.program = S("objects:3 4567"); },
         "the program has changed"},
        {"another setting",
         [](const scratch_folder&, tmairport_pd_record_identity& id) {
             id.settings[0] = S("platform=mobile");
         },
         "the settings have changed"},
        {"input changed",
         [](const scratch_folder& f, tmairport_pd_record_identity&) {
             WriteFile(f / "in/x.tap", "other bytes");
         },
         "'<f>in/x.tap' has changed"},
        {"input edited, size and time put back",
         [&](const scratch_folder& f, tmairport_pd_record_identity&) {
             put_time_back(f / "in/x.tap", "PLACEMENT");
         },
         "'<f>in/x.tap' has changed"},
        {"resource edited, size and time put back",
         [&](const scratch_folder& f, tmairport_pd_record_identity&) {
             put_time_back(f / "resources/mesh.tgi", "MESH");
         },
         "'<f>resources/mesh.tgi' has changed"},
        {"input deleted",
         [](const scratch_folder& f, tmairport_pd_record_identity&) { fs::remove(f / "in/x.tap"); },
         "'<f>in/x.tap' has gone"},
        {"file looked for appears",
         [](const scratch_folder& f, tmairport_pd_record_identity&) {
             WriteFile(f / "in/light_config.tmc", "x");
         },
         "'<f>in/light_config.tmc' has appeared"},
        {"image of the listing appears",
         [](const scratch_folder& f, tmairport_pd_record_identity&) { WriteFile(f / "in/b.PNG", "x"); },
         "'<f>in/b.PNG' has appeared"},
        {"image of the listing goes",
         [](const scratch_folder& f, tmairport_pd_record_identity&) { fs::remove(f / "in/a.png"); },
         "'<f>in/a.png' has gone"},
        {"output changed by hand",
         [](const scratch_folder& f, tmairport_pd_record_identity&) {
             WriteFile(f / "out/x/x.tmb", "edited");
         },
         "'<f>out/x/x.tmb' is not as it was written"},
        {"output edited, size and time put back",
         [&](const scratch_folder& f, tmairport_pd_record_identity&) {
             put_time_back(f / "out/x/x.tmb", "SCENE");
         },
         "'<f>out/x/x.tmb' is not as it was written"},
        {"output deleted",
         [](const scratch_folder& f, tmairport_pd_record_identity&) { fs::remove(f / "out/x/x.tmb"); },
         "'<f>out/x/x.tmb' is not as it was written"},
        {"inputs moved to another folder",
         [](const scratch_folder& f, tmairport_pd_record_identity&) { fs::rename(f / "in", f / "In Other"); },
         "", "In Other/"},
        {"moved to another folder of another placement file",
         [](const scratch_folder& f, tmairport_pd_record_identity&) {
             fs::copy(f / "in", f / "in2");
             WriteFile(f / "in2/x.tap", "another placement file");
         },
         "'<f>in2/x.tap' has changed", "in2/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_folder folder;
        WriteInputs(folder);
        const tmairport_pd_record record = RecordOf(folder);
        tmairport_pd_record_identity identity{record.program, record.settings};
        c.change(folder, identity);
        tmsysfile_read_check check;
        const tmstring8 reason = RecordMismatch(record, identity, Roots(folder, c.input), check);
        std::string expected = c.reason;
        if (const size_t at = expected.find("<f>"); at != std::string::npos)
            expected.replace(at, 3, folder / "");
        EXPECT_EQ(std::string(reason.View()), expected);
    }
}

// The settings come from the configuration's records: every key of the root, a job and a folder pair is
// either recorded or on the list of keys that shape no output, never both, and each has its reason; so a
// key added to the records later is placed on one of them before this test passes.
TEST(AirportRecord, EveryKeyOfTheConfigurationIsRecordedOrShapesNoOutput) {
    std::set<std::pair<std::string, std::string>> recorded;
    std::set<std::pair<std::string, std::string>> no_output;
    for (const tmairport_pd_record_key& key : RecordedSettingKeys()) {
        EXPECT_FALSE(key.how.empty()) << key.key;
        EXPECT_TRUE(recorded.emplace(key.record, key.key).second) << key.key;
    }
    for (const tmairport_pd_record_key& key : SettingKeysShapingNoOutput()) {
        EXPECT_FALSE(key.how.empty()) << key.key;
        EXPECT_TRUE(no_output.emplace(key.record, key.key).second) << key.key;
    }
    uint64_t keys = 0;
    for (const tmtype_desc* type : {tmairport_pd_configs::GetTypeDesc(), tmairport_pd_config::GetTypeDesc(),
                                    tmairport_pd_config_folder_pair::GetTypeDesc()}) {
        for (uint64_t i = 0; i < type->MemberCount(); ++i) {
            const std::pair<std::string, std::string> key(type->name.View(), type->Member(i).name.View());
            ++keys;
            EXPECT_NE(recorded.contains(key), no_output.contains(key))
                << key.first << "." << key.second << " is "
                << (recorded.contains(key) ? "on both lists" : "on neither list");
        }
    }
    EXPECT_EQ(recorded.size() + no_output.size(), keys) << "a listed key that the records do not have";
    // One line per recorded key, in the records' order.
    const tmlist<tmstring8> lines = RecordedSettings({}, Path("out/x/"));
    EXPECT_EQ(lines.Count(), recorded.size());
}

// A setting's value as it shapes the output: folders relative to the airport folder (the same folder spelt
// another way, or the output folder renamed with the airport folder in it, are the same settings), the
// database folders only with a bundle step, the filter setting only as whether the pair takes scene folders.
TEST(AirportRecord, RecordedSettingsAreTheValuesThatShapeTheOutput) {
    const auto lines = [](const tmairport_pd_export_settings& settings, const char* airport_folder) {
        std::vector<std::string> text;
        for (const tmstring8& line : RecordedSettings(settings, Path(airport_folder)))
            text.push_back(std::string(line.View()));
        return text;
    };
    const std::vector<std::string> base =
        lines({.bundles = Path("tbf/"), .airports_db = Path("db/")}, "out/x/");
    EXPECT_EQ(base,
              (std::vector<std::string>{
                  "platform=desktop", "folder_output_file_bundles=../../tbf/",
                  "folder_output_file_bundles_flat=", "folder_output_airports_db=../../db/",
                  "folder_output_airports_db_flat=", "smooth_lines_and_areas=1",
                  "triangulate_min_angle=0x1.999999999999ap-4", "fuse_close_ground_mesh_points=0",
                  "debug_write=0", "debug_write_tgi=0", "debug_verbose=0", "airports_filter_setting="}));
    EXPECT_EQ(lines({.bundles = Path("./tbf//"), .airports_db = Path("x/../db/")}, "./out/x/"), base);
    EXPECT_EQ(lines({.bundles = Path("tbf/"), .airports_db = Path("db/")}, "renamed/x/"), base);
    EXPECT_NE(lines({.bundles = Path("tbf2/"), .airports_db = Path("db/")}, "out/x/"), base);
    EXPECT_EQ(lines({.airports_db = Path("db/")}, "out/x/")[3], "folder_output_airports_db=");
    EXPECT_EQ(lines({.filter_setting = tmairport_pd_filter_setting::kInclude}, "out/x/"),
              lines({.filter_setting = tmairport_pd_filter_setting::kExclude}, "out/x/"));
    EXPECT_EQ(lines({.convert = {.from_scene_folder = true}}, "out/x/").back(),
              "airports_filter_setting=tsc");
}

}  // namespace
