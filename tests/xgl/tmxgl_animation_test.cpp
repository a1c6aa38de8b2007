// Animation records and ".tma" files: registration, the lower-case fold of geometry names, bundle and disk
// reads, exact 64-bit round trips and the save paths.

#include "xgl/tmxgl_animation.h"
#include "foundation/tmmath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/common/tmtest_registration.h"
#include "tests/foundation/log_capture.h"
#include "tests/xgl/xgl_files_test_util.h"
#include "tests/xgl/xgl_test_util.h"

namespace {

// Each entry pairs a type's registration with its expected text, which lists members in
// declaration order as name:kind; an empty result means no type differs from its text.
TEST(XglAnimation, TypesListTheirMembersInFileOrderWithTheirKinds) {
    EXPECT_EQ(TmRegistrationMismatches({
                  {tmxgl_animation::GetTypeDesc(),
                   "tmxgl_animation: duration:float64 bone_list:list_tmxgl_animation_bone "
                   "sequence_list:list_tmxgl_animation_sequence"},
                  {tmxgl_animation_frame::GetTypeDesc(),
                   "tmxgl_animation_frame: time:float64 position:vector3_float64 "
                   "orientation:quaternion_float64"},
                  {tmxgl_animation_bone::GetTypeDesc(),
                   "tmxgl_animation_bone: id:uint32 base_position:tmxgl_animation_frame "
                   "frame_data_list:list_tmxgl_animation_frame"},
                  {tmxgl_animation_sequence::GetTypeDesc(),
                   "tmxgl_animation_sequence: geometry_name_list:list_string8u geometry_name:string8u "
                   "frame_data_list:list_tmxgl_animation_frame"},
              }),
              "");
    // A default frame holds the identity rotation, so w starts at 1 while the vector part stays at
    // 0.
    const tmxgl_animation_frame frame;
    EXPECT_EQ(frame.orientation.w, 1.0);
    EXPECT_EQ(frame.orientation.x, 0.0);
}

// An animation whose values do not survive any rounding: thirds, tiny and huge magnitudes, a subnormal,
// negative zero and quaternion components that are not short decimals.
tmxgl_animation AwkwardAnimation() {
    tmxgl_animation animation;
    animation.duration = 1.0 / 3.0;
    tmxgl_animation_bone& bone = *animation.bone_list.AddDefault();
    // The id is above the signed 32-bit range, so a round trip through a signed or narrower field
    // would change it.
    bone.id = 4000000000u;
    // Negative zero compares equal to positive zero with ==, so only the bit-exact checks below
    // would see a lost sign.
    bone.base_position.time = -0.0;
    bone.base_position.position = {0.1, -2.0 / 7.0, 1e-300};
    bone.base_position.orientation = {std::sqrt(0.5), 0.0, -std::sqrt(0.5), 1e-17};
    // These are the smallest subnormal, the largest finite double, a literal with more digits than
    // a double keeps, and a repeating fraction; frame 1 gets the largest double, which the text
    // save refuses.
    const double values[] = {std::numeric_limits<double>::denorm_min(), 1.7976931348623157e308,
                             123456789.123456789, -1.0 / 9.0};
    for (double v : values) {
        tmxgl_animation_frame& frame = *bone.frame_data_list.AddDefault();
        frame.time = v;
        frame.position = {v, -v, v / 3};
        frame.orientation = {v / 7, TmCos(v), TmSin(v), 0.3};
    }
    tmxgl_animation_sequence& sequence = *animation.sequence_list.AddDefault();
    sequence.geometry_name = S8("door_left");
    sequence.geometry_name_list.Add(S8("door_left"));
    sequence.geometry_name_list.Add(S8("door_right"));
    // The sequence shares a copy of bone frame 2, so sequence frames are checked with the same
    // awkward values as bone frames.
    sequence.frame_data_list.Add(bone.frame_data_list[2]);
    return animation;
}

// Compares the raw 64-bit patterns: == would accept 0.0 against -0.0 and reject NaN against
// itself, so it cannot prove a value came back exactly.
void ExpectBitEqual(double a, double b, const char* what) {
    EXPECT_EQ(std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b)) << what << ": " << a << " vs " << b;
}

void ExpectFramesBitEqual(const tmxgl_animation_frame& a, const tmxgl_animation_frame& b) {
    ExpectBitEqual(a.time, b.time, "time");
    ExpectBitEqual(a.position.x, b.position.x, "x");
    ExpectBitEqual(a.position.y, b.position.y, "y");
    ExpectBitEqual(a.position.z, b.position.z, "z");
    ExpectBitEqual(a.orientation.w, b.orientation.w, "qw");
    ExpectBitEqual(a.orientation.x, b.orientation.x, "qx");
    ExpectBitEqual(a.orientation.y, b.orientation.y, "qy");
    ExpectBitEqual(a.orientation.z, b.orientation.z, "qz");
}

TEST(XglAnimation, BinaryFormKeepsEveryDoubleAndQuaternionExactly) {
    const scratch_folder scratch;
    tmxgl_animation animation = AwkwardAnimation();
    // The second path names the text form; an empty tmfilename asks for no file of that form, so
    // only the binary file is written here.
    ASSERT_TRUE(SaveAnimation(animation, scratch.File("a.tma"), tmfilename()));
    // The binary path gets the compressed form.
    const tmbytes binary = FileBytes(scratch.path / "a.tma");
    // The length check guards the read of the leading word, which must be the compressed-file id.
    ASSERT_GE(binary.Size(), 8u);
    EXPECT_EQ(WordAt(binary, 0), kTmFileCompressedId);

    tmxgl_animation loaded;
    // A null bundle makes the load read the file from disk.
    ASSERT_TRUE(LoadAnimation(loaded, scratch.File("a.tma"), nullptr));
    ExpectBitEqual(loaded.duration, animation.duration, "duration");
    ASSERT_EQ(loaded.bone_list.Count(), 1u);
    EXPECT_EQ(loaded.bone_list[0].id, 4000000000u);
    ExpectFramesBitEqual(loaded.bone_list[0].base_position, animation.bone_list[0].base_position);
    ASSERT_EQ(loaded.bone_list[0].frame_data_list.Count(), 4u);
    for (uint64_t i = 0; i < 4; ++i)
        ExpectFramesBitEqual(loaded.bone_list[0].frame_data_list[i],
                             animation.bone_list[0].frame_data_list[i]);
    ASSERT_EQ(loaded.sequence_list.Count(), 1u);
    ExpectFramesBitEqual(loaded.sequence_list[0].frame_data_list[0],
                         animation.sequence_list[0].frame_data_list[0]);
    // After the field-by-field bit checks, this compares every stored value of the two objects as
    // a whole.
    EXPECT_TRUE(SameStoredValues(TmObjectRef(loaded), TmObjectRef(animation)));
}

// The text twin writes 15 significant digits: values with short decimals come back exactly, and whatever
// it holds the independent text reader reads as the loader does.
TEST(XglAnimation, TextTwinReadsBackAndAgreesWithTheSecondReader) {
    const scratch_folder scratch;
    tmxgl_animation animation;
    animation.duration = 12.5;
    tmxgl_animation_bone& bone = *animation.bone_list.AddDefault();
    bone.id = 2;
    bone.base_position.position = {0.25, -3.5, 100.125};
    bone.base_position.orientation = {0.5, -0.5, 0.5, -0.5};
    tmxgl_animation_frame& frame = *bone.frame_data_list.AddDefault();
    frame.time = 0.75;
    frame.orientation = {0, 1, 0, 0};
    tmxgl_animation_sequence& sequence = *animation.sequence_list.AddDefault();
    sequence.geometry_name = S8("gear");
    sequence.geometry_name_list.Add(S8("gear"));
    sequence.geometry_name_list.Add(S8("gear_door"));
    sequence.frame_data_list.Add(frame);
    // Only the text form is written: the binary path is left empty.
    ASSERT_TRUE(SaveAnimation(animation, tmfilename(), scratch.File("short.tma.txt")));
    tmxgl_animation loaded;
    ASSERT_TRUE(LoadAnimation(loaded, scratch.File("short.tma.txt"), nullptr));
    EXPECT_TRUE(SameStoredValues(TmObjectRef(loaded), TmObjectRef(animation)));
    // The second reader parses the text file on its own, so a change to the writer's format that
    // only the loader follows would fail here.
    EXPECT_TRUE(SecondReaderAgrees(scratch.path / "short.tma.txt", loaded));

    // 15 digits round the largest double up past the range, so that its text would read back as infinity:
    // the text save is refused, naming the member.
    tmxgl_animation awkward = AwkwardAnimation();
    log_capture log;
    // Frame 1's time is the largest double; the refusal is checked in the log, and no partial file
    // may be left on disk.
    EXPECT_FALSE(SaveAnimation(awkward, tmfilename(), scratch.File("awkward.tma.txt")));
    EXPECT_NE(log.Text().find("property 'time' of type 'tmxgl_animation_frame' holds a number next to the "
                              "largest, whose text of 15 digits reads back as infinity"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "awkward.tma.txt"));
    tmxgl_animation awkward_loaded;
    // Overwriting frame 1 with frame 0 removes the largest double, so the save succeeds; values
    // with long decimals may not return exactly, so only agreement between the two readers is
    // checked.
    awkward.bone_list[0].frame_data_list[1] = awkward.bone_list[0].frame_data_list[0];
    ASSERT_TRUE(SaveAnimation(awkward, tmfilename(), scratch.File("awkward.tma.txt")));
    ASSERT_TRUE(LoadAnimation(awkward_loaded, scratch.File("awkward.tma.txt"), nullptr));
    EXPECT_TRUE(SecondReaderAgrees(scratch.path / "awkward.tma.txt", awkward_loaded));
}

// The binary save accepts values that are not finite, so the check lies in the load: it must fail,
// leave the output untouched and log exactly one line naming the spoiled track.
TEST(XglAnimation, ValuesThatAreNotFiniteAreRefusedWithTheirTrack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        void (*spoil)(tmxgl_animation&, double);
        double value;
        const char* line;
    };
    const Case cases[] = {
        {"duration", [](tmxgl_animation& a, double v) { a.duration = v; }, nan, "the duration is not finite"},
        {"rest pose", [](tmxgl_animation& a, double v) { a.bone_list[0].base_position.orientation.z = v; },
         inf, "bone 0 holds a value that is not finite"},
        {"bone frame", [](tmxgl_animation& a, double v) { a.bone_list[0].frame_data_list[3].time = v; }, -inf,
         "bone 0 holds a value that is not finite"},
        {"sequence frame",
         [](tmxgl_animation& a, double v) { a.sequence_list[0].frame_data_list[0].position.y = v; }, nan,
         "sequence 0 holds a value that is not finite"},
    };
    const scratch_folder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmxgl_animation animation = AwkwardAnimation();
        // AwkwardAnimation gives bone 0 four frames and sequence 0 one, so the indices the
        // spoilers use exist.
        c.spoil(animation, c.value);
        ASSERT_TRUE(SaveAnimation(animation, scratch.File("bad.tma"), tmfilename()));
        log_capture log;
        tmxgl_animation loaded;
        // A duration the file does not hold shows whether the failed load wrote into the output.
        loaded.duration = 3.0;
        EXPECT_FALSE(LoadAnimation(loaded, scratch.File("bad.tma"), nullptr));
        EXPECT_EQ(loaded.duration, 3.0);
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "ERROR:  (bad animation data in '" + PathText(scratch.File("bad.tma")) +
                                   "':  " + c.line + ")");
    }
}

// Only ASCII letters are folded: the bytes above 0x7F in the names are expected back unchanged,
// while 'Z', 'LEFT' and 'L' become lower case.
TEST(XglAnimation, LoadFoldsSequenceGeometryNamesToLowerCaseOnly) {
    const scratch_folder scratch;
    tmxgl_animation animation;
    tmxgl_animation_sequence& sequence = *animation.sequence_list.AddDefault();
    sequence.geometry_name = S8("Door_LEFT_02\xC4\xE9Z");
    sequence.geometry_name_list.Add(S8("GEAR_Main_1"));
    sequence.geometry_name_list.Add(S8("\xD6L_Tank-9"));
    tmxgl_animation_bone& bone = *animation.bone_list.AddDefault();
    bone.id = 3;
    ASSERT_TRUE(SaveAnimation(animation, scratch.File("fold.tma"), tmfilename()));

    tmxgl_animation loaded;
    ASSERT_TRUE(LoadAnimation(loaded, scratch.File("fold.tma"), nullptr));
    ASSERT_EQ(loaded.sequence_list.Count(), 1u);
    EXPECT_EQ(Str(loaded.sequence_list[0].geometry_name), "door_left_02\xC4\xE9z");
    ASSERT_EQ(loaded.sequence_list[0].geometry_name_list.Count(), 2u);
    EXPECT_EQ(Str(loaded.sequence_list[0].geometry_name_list[0]), "gear_main_1");
    EXPECT_EQ(Str(loaded.sequence_list[0].geometry_name_list[1]), "\xD6l_tank-9");
    // Bone ids pass through the load without change.
    EXPECT_EQ(loaded.bone_list[0].id, 3u);
}

TEST(XglAnimation, BundleIsLookedUpByFileNameAndFallsBackToDisk) {
    const scratch_folder scratch;
    tmxgl_animation on_disk;
    on_disk.duration = 2.0;
    ASSERT_TRUE(SaveAnimation(on_disk, scratch.File("model.tma"), tmfilename()));
    tmxgl_animation in_bundle;
    in_bundle.duration = 5.0;
    // The bundled file holds duration 5.0 and the disk file 2.0, so the loaded duration shows
    // which source was read.
    tmbytes bundled = BinaryForm(TmObjectRef(in_bundle));

    struct Case {
        const char* bundle_name;   // null: no bundle
        const char* bundle_bytes;  // null: the bundled animation's binary form
        double duration;
    };
    const Case cases[] = {
        {nullptr, nullptr, 2.0},
        {"model.tma", nullptr, 5.0},                // found by the path's file name alone
        {"other.tma", nullptr, 2.0},                // a bundle without the file: disk
        {"model.tma", "not a property file", 2.0},  // a bundled file that does not parse: disk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle_name ? c.bundle_name : "no bundle");
        tmsysfile_bundle bundle;
        if (c.bundle_name) {
            // The bundle entry is keyed by the bare file name, while the load is given a full
            // scratch path; a match on the file name alone is what selects the bundled copy.
            bundle.AddFile(S8(c.bundle_name), S8(""), c.bundle_bytes ? ToBytes(c.bundle_bytes) : bundled);
        }
        tmxgl_animation loaded;
        // The bundle is passed only in the cases that name one; in every case the load succeeds,
        // either from the bundle or from disk.
        ASSERT_TRUE(LoadAnimation(loaded, scratch.File("model.tma"), c.bundle_name ? &bundle : nullptr));
        EXPECT_EQ(loaded.duration, c.duration);
    }
}

// Both a missing file and one too short to parse must fail and leave every member of the output,
// including its bone list, as it was before the call.
TEST(XglAnimation, FailedLoadLeavesTheOutputAsItWas) {
    const scratch_folder scratch;
    WriteText(scratch.path / "short.tma", "tiny");
    log_capture log;
    for (const char* file : {"missing.tma", "short.tma"}) {
        SCOPED_TRACE(file);
        tmxgl_animation animation;
        animation.duration = 7.0;
        animation.bone_list.AddDefault()->id = 9;
        EXPECT_FALSE(LoadAnimation(animation, scratch.File(file), nullptr));
        EXPECT_EQ(animation.duration, 7.0);
        ASSERT_EQ(animation.bone_list.Count(), 1u);
        EXPECT_EQ(animation.bone_list[0].id, 9u);
    }
    // The log is captured across both loads and needs the loader's failure message only once.
    EXPECT_NE(log.Text().find("(tm2file::LoadFile failed. error loading file '"), std::string::npos);
}

TEST(XglAnimation, SaveWritesTheRequestedFormsAndReportsEveryFailure) {
    const scratch_folder scratch;
    tmxgl_animation animation = AwkwardAnimation();
    // Without the largest double, whose text form is refused (TextTwinReadsBackAndAgreesWithTheSecondReader).
    animation.bone_list[0].frame_data_list[1] = animation.bone_list[0].frame_data_list[0];
    // A file under this folder cannot be written because the folder is never created.
    const std::string missing = (scratch.path / "no_such_folder").string() + "/";
    struct Case {
        std::string binary;  // relative to the scratch folder unless it starts with the missing folder
        std::string text;
        bool result;
        std::vector<std::string> written;
    };
    // A false result does not stop the other form: in the y and z cases the form whose folder
    // exists is still written.
    const Case cases[] = {
        {"", "", true, {}},
        {"b.tma", "", true, {"b.tma"}},
        {"", "t.tma.txt", true, {"t.tma.txt"}},
        {"bt.tma", "bt.tma.txt", true, {"bt.tma", "bt.tma.txt"}},
        {missing + "x.tma", "", false, {}},
        {missing + "y.tma", "y.tma.txt", false, {"y.tma.txt"}},
        {"z.tma", missing + "z.tma.txt", false, {"z.tma"}},
    };
    log_capture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary + " | " + c.text);
        // Each case gets its own empty output folder, so listing it shows just the files that case
        // wrote.
        const scratch_folder out;
        const auto path = [&](const std::string& name) {
            if (name.empty()) return tmfilename();
            // Paths in the missing folder are used as given; any other name is placed in the
            // case's output folder.
            return name.rfind(missing, 0) == 0 ? tmfilename::InitFromString8(name) : out.File(name);
        };
        // The result must be true only when every requested form was written; with no form
        // requested it is true and writes nothing.
        EXPECT_EQ(SaveAnimation(animation, path(c.binary), path(c.text)), c.result);
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(out.path))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written);
    }
}

}  // namespace
