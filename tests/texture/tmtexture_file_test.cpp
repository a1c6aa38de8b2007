/*
 * Checks the texture-file loader, saver and name resolvers through what they leave behind. Records
 * written in each form by the test helpers are loaded with LoadTtxFile and compared field by
 * field. A log_capture holds the exact error and warning lines each refusal must produce. Saving
 * tests write through a shared handle, load the result back and list the scratch folder for
 * leftovers. Name tests build one fixed folder tree in SetUp, then check which candidate
 * FindTextureFile, TextureFileExists and FindTextureInFolders pick, with and without a bundle.
 * Tests that change the current folder set it back at their end.
 */
#include "texture/tmtexture_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/tmsysfile.h"
#include "reflection/tmsysfile_bundle.h"
#include "tests/foundation/log_capture.h"
#include "tests/texture/texture_test_util.h"
#include "texture/tmimage.h"

namespace {

namespace fs = std::filesystem;

// Text, binary and LZHAM-compressed forms; the reading test loops over them so a load result must
// not depend on which form wrote the file.
const ttx_form kForms[] = {ttx_form::kText, ttx_form::kBinary, ttx_form::kLzham};

// Lists only the entries directly in folder, not below it, and sorts the names so a comparison
// does not depend on the order the directory iterator yields them.
std::vector<std::string> FolderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --- Reading ---

TEST(TtxFile, TheThreeFormsLoadEqual) {
    scratch_folder scratch;
    // A 4x4 BC1 texture with its three levels and a one-byte tail.
    tmtexturevalue record = TtxRecord("type_rgb_s3tc_dxt1", 4, 4, 3, 8 * 3 + 1);
    // Target and depth are set away from the constructor's target_2d and depth 0, so matching
    // values prove they came from the file.
    record.target_name = Str8("target_2d_array");
    record.depth = 6;
    for (const ttx_form form : kForms) {
        const tmfilename path = scratch.File(std::string("t_") + FormName(form) + ".ttx");
        ASSERT_TRUE(WriteTtx(path, record, form)) << FormName(form);
        log_capture log;
        // Starts with clamp_s 1, clamp_t 0, uv_scale 2 and a different path, so the test can tell
        // which fields the load replaces and which it leaves alone.
        tmtexturevalue texture(1, 0, 2.0f, Path("elsewhere"));
        ASSERT_TRUE(LoadTtxFile(path, nullptr, texture)) << FormName(form);
        // A load of a whole, valid record logs nothing at all, not even a warning.
        EXPECT_TRUE(log.Messages().empty()) << FormName(form);
        EXPECT_EQ(texture.type, kTmTextureTypeRgbDxt1);
        EXPECT_EQ(texture.target, kTmTextureTarget2dArray);
        EXPECT_EQ(texture.width, 4);
        EXPECT_EQ(texture.height, 4);
        EXPECT_EQ(texture.depth, 6);
        EXPECT_EQ(texture.nummipmap, 3);
        EXPECT_EQ(ToVector(texture.data), ToVector(record.data)) << FormName(form);
        // The path is replaced by the name of the file that was read.
        EXPECT_TRUE(texture.path.Equals(path));
        EXPECT_EQ(texture.clamp_s, 1u);  // not stored: the loader's values stay
        EXPECT_EQ(texture.uv_scale, 2.0f);
    }
}

// What a file claims is checked before the texture is accepted.
TEST(TtxFile, ClaimsOutsideTheSizeRuleFailWithTheLine) {
    // One claimed header and data size, whether the loader must accept it, and the byte count the
    // texture must end up with.
    struct Case {
        const char* what;
        const char* type_name;
        int32 width, height, nummipmap;
        uint64 data_size;
        bool loads;
        uint64 loaded_size;  // data bytes after loading
    };
    // Worked sizes: a 2x2 rgba level is 16 bytes, so 15 is short; 20 bytes hold the 16-byte level
    // plus the 4-byte 1x1 level. A level count of 0 or below still needs one whole level. A BC1
    // 5x5 rounds up to 2x2 blocks of 8 bytes, 32 in all. ASTC 8x8 on 9x9 is 2x2 blocks of 16, 64
    // in all. Legacy type_rgb 2x2 needs 12 bytes and widens to 16. Sides above 65536 are refused.
    // Unknown names skip the size check, but their sides must still be positive.
    const Case cases[] = {
        {"one rgba level", "type_rgba", 2, 2, 1, 16, true, 16},
        {"short level", "type_rgba", 2, 2, 1, 15, false, 0},
        {"no data", "type_rgba", 2, 2, 1, 0, false, 0},
        {"a tail is kept", "type_rgba", 2, 2, 1, 20, true, 20},
        {"two levels claimed, one held", "type_rgba", 2, 2, 2, 16, true, 16},
        {"two levels held", "type_rgba", 2, 2, 2, 20, true, 20},
        {"level count 0 needs one level", "type_rgba", 2, 2, 0, 16, true, 16},
        {"negative level count needs one", "type_rgba", 2, 2, -5, 15, false, 0},
        {"level count above the chain", "type_rgba", 2, 2, 40, 20, true, 20},
        {"width 0", "type_rgba", 0, 2, 1, 16, false, 0},
        {"height -1", "type_rgba", 2, -1, 1, 16, false, 0},
        {"width 70000", "type_r", 70000, 1, 1, 70000, false, 0},
        {"width 65536", "type_r", 65536, 1, 1, 65536, true, 65536},
        {"height 65537", "type_r", 1, 65537, 1, 65537, false, 0},
        {"BC1 5x5 whole blocks", "type_rgb_s3tc_dxt1", 5, 5, 1, 32, true, 32},
        {"BC1 5x5 one byte short", "type_rgb_s3tc_dxt1", 5, 5, 1, 31, false, 0},
        {"ASTC 8x8 on 9x9", "type_rgba_astc_8x8", 9, 9, 1, 64, true, 64},
        {"ETC2 chain of 16x16", "type_rgb_etc2", 16, 16, 9, 128 + 32 + 8, true, 128 + 32 + 8},
        {"legacy rgb widened", "type_rgb", 2, 2, 1, 12, true, 16},
        {"legacy rgb widened short", "type_rgb", 2, 2, 1, 11, false, 0},
        {"unknown name keeps its data", "type_r_16f", 64, 64, 7, 3, true, 3},
        {"unknown name, no data", "type_fancy", 8, 8, 1, 0, true, 0},
        {"unknown name, sides still checked", "type_fancy", 0, 8, 1, 4, false, 0},
    };
    scratch_folder scratch;
    const tmfilename path = scratch.File("claims.ttx");
    // The same path is rewritten for every case, so each load sees only the record written just
    // before it.
    for (const Case& c : cases) {
        tmtexturevalue record = TtxRecord(c.type_name, c.width, c.height, c.nummipmap, c.data_size);
        ASSERT_TRUE(WriteTtx(path, record, ttx_form::kBinary)) << c.what;
        log_capture log;
        tmtexturevalue texture;
        EXPECT_EQ(LoadTtxFile(path, nullptr, texture), c.loads) << c.what;
        const std::vector<std::string> messages = log.Messages();
        if (c.loads) {
            EXPECT_EQ(texture.data.Size(), c.loaded_size) << c.what;
            // A successful load may still log other lines, such as the fewer-levels warning, so
            // only the absence of any failure line is checked.
            for (const std::string& m : messages) EXPECT_EQ(m.find("failed"), std::string::npos) << c.what;
        } else {
            // A refused claim logs exactly one line, the generic failure, so the size checks must
            // not log their own reasons.
            EXPECT_EQ(messages,
                      std::vector<std::string>{"ERROR:  (failed to load texture '" + Str(path) + "')"})
                << c.what;
        }
    }
}

// A file whose data holds fewer whole levels than its nummipmap loads with the levels it holds, nummipmap
// set to their count, and one warning naming the file; without a whole first level it is refused.
TEST(TtxFile, FewerLevelsThanClaimedLoadTheWholeOnesWithAWarning) {
    struct Case {
        const char* what;
        const char* type_name;
        int32 width, height, nummipmap;
        uint64 data_size;
        // The level count is the only expectation, because a load that is not refused always keeps
        // all the data bytes.
        int32 loaded_levels;  // 0: refused
    };
    // Worked BC1 16x16 chain: 16x16 is 16 blocks of 8 bytes, 128; 8x8 is 32; 4x4, 2x2 and 1x1 are
    // 8 each. So 168 bytes hold three of five levels, and 176 plus 7 more hold four. Rgba 4x4 with
    // 64 + 16 + 3 holds two, since the 1x1 level needs 4. With 63 or 127 bytes even the first
    // level is cut, so the file is refused.
    const Case cases[] = {
        {"rgba, second level missing", "type_rgba", 2, 2, 2, 16, 1},
        {"rgba, second level cut", "type_rgba", 2, 2, 2, 19, 1},
        {"BC1 chain of 16x16 with three of five", "type_rgb_s3tc_dxt1", 16, 16, 5, 128 + 32 + 8, 3},
        {"BC1 last block cut", "type_rgb_s3tc_dxt1", 16, 16, 5, 128 + 32 + 8 + 8 + 7, 4},
        {"claim above the chain", "type_rgba", 4, 4, 40, 64 + 16 + 3, 2},
        {"first level cut", "type_rgba", 4, 4, 3, 63, 0},
        {"BC1 first level cut", "type_rgb_s3tc_dxt1", 16, 16, 5, 127, 0},
    };
    scratch_folder scratch;
    const tmfilename path = scratch.File("levels.ttx");
    for (const Case& c : cases) {
        // SCOPED_TRACE tags every failure in the body with the case name, in place of appending it
        // to each check.
        SCOPED_TRACE(c.what);
        tmtexturevalue record = TtxRecord(c.type_name, c.width, c.height, c.nummipmap, c.data_size);
        // The compressed form is used, so the whole levels are counted in the data after it is
        // unpacked.
        ASSERT_TRUE(WriteTtx(path, record, ttx_form::kLzham));
        log_capture log;
        tmtexturevalue texture;
        EXPECT_EQ(LoadTtxFile(path, nullptr, texture), c.loaded_levels > 0);
        if (c.loaded_levels == 0) {
            EXPECT_EQ(log.Messages(),
                      std::vector<std::string>{"ERROR:  (failed to load texture '" + Str(path) + "')"});
            continue;
        }
        EXPECT_EQ(texture.nummipmap, c.loaded_levels);
        // The bytes past the last whole level are kept: the data size stays as written while only
        // nummipmap drops.
        EXPECT_EQ(texture.data.Size(), c.data_size);
        // For the three-of-five BC1 case this reads "holds 3 of its 5 levels, loaded with 3",
        // after the file name.
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"WARNING:  texture '" + Str(path) + "' holds " +
                                           std::to_string(c.loaded_levels) + " of its " +
                                           std::to_string(c.nummipmap) + " levels, loaded with " +
                                           std::to_string(c.loaded_levels)});
    }
}

// A missing file, an empty one and one that is not a property file must all fail. Only the last
// line is pinned, because the reader may log its own reason before it.
TEST(TtxFile, UnreadableFilesFailWithTheLine) {
    scratch_folder scratch;
    WriteRaw(scratch.path / "empty.ttx", "");
    WriteRaw(scratch.path / "garbage.ttx", "this is not a property file at all");
    for (const char* name : {"missing.ttx", "empty.ttx", "garbage.ttx"}) {
        const tmfilename path = scratch.File(name);
        log_capture log;
        tmtexturevalue texture;
        EXPECT_FALSE(LoadTtxFile(path, nullptr, texture)) << name;
        const std::vector<std::string> messages = log.Messages();
        ASSERT_FALSE(messages.empty()) << name;
        EXPECT_EQ(messages.back(), "ERROR:  (failed to load texture '" + Str(path) + "')") << name;
    }
}

// A ".ttx" file larger than the levels of the largest image (1.5 GiB) is refused by its size, before any
// of it is read.
TEST(TtxFile, FileOverTheLimitIsRefusedByItsSize) {
    scratch_folder scratch;
    const tmfilename path = scratch.File("huge.ttx");
    WriteRaw(scratch.path / "huge.ttx", "");
    // Half of kTmImageMaxBytes times three is the 1.5 GiB limit, so one byte more is the smallest
    // size that is refused.
    fs::resize_file(scratch.path / "huge.ttx", kTmImageMaxBytes / 2 * 3 + 1);  // sparse: no disk space taken
    log_capture log;
    tmtexturevalue texture;
    EXPECT_FALSE(LoadTtxFile(path, nullptr, texture));
    // Two lines: the file reader refuses by size, then the texture loader adds its generic
    // failure. The size is printed rounded, so both figures show 1.5 GiB.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "ERROR:  (tm2file::LoadFile failed. error loading file '" + Str(path) +
                                      "': it is 1.5 GiB, more than the 1.5 GiB a property file may hold)",
                                  "ERROR:  (failed to load texture '" + Str(path) + "')"}));
}

TEST(TtxFile, LegacyRgbTextFixtureLoadsAsOpaqueRgba) {
    // A checked-in text fixture that stores the legacy "type_rgb" name.
    const tmfilename path = Path(std::string(TM_TEST_DATA_DIR) + "/texture/legacy_rgb_2x2.ttx");
    tmtexturevalue texture;
    ASSERT_TRUE(LoadTtxFile(path, nullptr, texture));
    EXPECT_EQ(texture.type, kTmTextureTypeRgba);
    EXPECT_EQ(texture.type_name.View(), "type_rgba");
    // Each 3-byte texel gains an alpha of 255, so the four texels of the 2x2 texture give 16
    // bytes.
    EXPECT_EQ(ToVector(texture.data),
              (std::vector<uint8>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}));
}

TEST(TtxFile, BundleFileIsReadBeforeTheDisk) {
    scratch_folder scratch;
    const tmfilename path = scratch.File("bundled.ttx");
    tmtexturevalue on_disk = TtxRecord("type_r", 4, 1, 1, 4);
    ASSERT_TRUE(WriteTtx(path, on_disk, ttx_form::kBinary));

    tmtexturevalue in_bundle = TtxRecord("type_rg", 2, 1, 1, 4);
    tmsysfile_bundle bundle;
    // The bundle entry has the same name but holds a different record (type_rg), so the loaded
    // type shows which source was read.
    bundle.AddFile(path.ToString8(), tmstring8(), BinaryForm(TmObjectRef(in_bundle)));
    tmtexturevalue texture;
    ASSERT_TRUE(LoadTtxFile(path, &bundle, texture));
    EXPECT_EQ(texture.type, kTmTextureTypeRg);

    // A bundle file that does not parse leaves the disk to be read.
    tmsysfile_bundle broken;
    // Bytes that do not parse as a record make the loader fall back to the file on disk, which
    // gives type_r.
    broken.AddFile(path.ToString8(), tmstring8(), ToBytes("not a record"));
    tmtexturevalue from_disk;
    ASSERT_TRUE(LoadTtxFile(path, &broken, from_disk));
    EXPECT_EQ(from_disk.type, kTmTextureTypeR);

    // Bundle names match exactly.
    tmsysfile_bundle other_case;
    tmstring8 upper = path.ToString8();
    // Upper-casing the name makes the bundle entry differ from the path only by case, so a
    // case-blind lookup would find it.
    upper.ToUpperAscii();
    other_case.AddFile(upper, tmstring8(), BinaryForm(TmObjectRef(in_bundle)));
    tmtexturevalue exact;
    ASSERT_TRUE(LoadTtxFile(path, &other_case, exact));
    // The bundle entry is not matched, so the disk file's type_r is loaded.
    EXPECT_EQ(exact.type, kTmTextureTypeR);
}

// --- Writing ---

TEST(TtxFile, SavedFilesLoadBackInBothForms) {
    scratch_folder scratch;
    tmtexturevalue value(0, 0, 1.0f, Path("src"));
    tmbytes levels;
    // A 64x64 DXT5 full chain has seven levels, 64 down to 1, sized by TextureDataBytes. The
    // repeating 0, 1, 2 pattern gives the compressed form something to shrink.
    levels.Resize(TextureDataBytes(64, 64, kTmTextureTypeRgbaDxt5, true));
    for (uint64 i = 0; i < levels.Size(); ++i) levels[i] = static_cast<uint8>(i % 3);
    // Width and height 64, depth 1, nummipmap 7.
    value.Set(kTmTextureTypeRgbaDxt5, kTmTextureTarget2d, 64, 64, 1, levels, 7);
    const tmtexture_handle texture = tmtexture_handle::MakeShared(std::move(value));
    for (const bool compressed : {false, true}) {
        const tmfilename path = scratch.File(compressed ? "packed.ttx" : "plain.ttx");
        // The flag picks the packed form or the plain one; both must load back to the same bytes.
        ASSERT_TRUE(SaveTtxFile(texture, path, compressed));
        tmtexturevalue loaded;
        ASSERT_TRUE(LoadTtxFile(path, nullptr, loaded));
        EXPECT_EQ(loaded.type, kTmTextureTypeRgbaDxt5);
        EXPECT_EQ(loaded.width, 64);
        EXPECT_EQ(loaded.nummipmap, 7);
        EXPECT_EQ(ToVector(loaded.data), ToVector(texture.GetData()));
    }
    // The compressed form holds the repetitive levels in fewer bytes.
    EXPECT_LT(fs::file_size(scratch.path / "packed.ttx"), fs::file_size(scratch.path / "plain.ttx") / 2);
    // Written under a temporary name and renamed: nothing else is left in the folder.
    EXPECT_EQ(FolderListing(scratch.path), (std::vector<std::string>{"packed.ttx", "plain.ttx"}));
}

TEST(TtxFile, SavingWithoutDataWritesNothing) {
    scratch_folder scratch;
    const tmfilename path = scratch.File("empty.ttx");
    // One handle to a texture with no data and one empty handle; both must be refused the same
    // way.
    const tmtexture_handle no_data = tmtexture_handle::MakeShared(tmtexturevalue(0, 0, 1.0f, Path("x")));
    const tmtexture_handle none;
    for (const tmtexture_handle* texture : {&no_data, &none}) {
        // The stale error must be replaced, so the text checked afterwards belongs to this save.
        tmsysfile::SetLastError(ENOSPC);  // an earlier, unrelated failure
        log_capture log;
        EXPECT_FALSE(SaveTtxFile(*texture, path, true));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  (unable to save texture '" + Str(path) +
                                                           "', no memory block exists)"});
        // The reason the callers' "unable to write texture" lines give.
        EXPECT_EQ(tmsysfile::LastErrorText().View(), "the texture holds no data");
    }
    // Neither refusal creates a file, not even a temporary one.
    EXPECT_TRUE(FolderListing(scratch.path).empty());
}

TEST(TtxFile, SavingReplacesAnOldFileWhole) {
    scratch_folder scratch;
    const tmfilename path = scratch.File("t.ttx");
    // A 100000-byte old file: if the save wrote over it without truncating it, the tail would
    // remain and the size check would fail.
    WriteRaw(scratch.path / "t.ttx", std::string(100000, 'x'));
    tmtexturevalue value = TtxRecord("type_r", 2, 2, 1, 4);
    // Sets the type and target codes from the record's names, as a loaded texture has them, before
    // the texture is saved.
    value.ReadNames();
    const tmtexture_handle texture = tmtexture_handle::MakeShared(std::move(value));
    ASSERT_TRUE(SaveTtxFile(texture, path, false));
    EXPECT_LT(fs::file_size(scratch.path / "t.ttx"), 1000u);
    tmtexturevalue loaded;
    // The replaced file must parse on its own, with nothing left of the old bytes.
    EXPECT_TRUE(LoadTtxFile(path, nullptr, loaded));
}

// --- Resolving names ---

class TextureFileNames : public ::testing::Test {
protected:
    // Each case below depends on one of these files: an empty a.ttx that is passed over, b with
    // both ".ttx" and ".png", c with ".bmp" and ".basis", grass only under an upper-case
    // extension, Stone and stone differing by case, a folder name with a dot, a nested png and a
    // four-unit name.
    void SetUp() override {
        WriteRaw(scratch.path / "a.ttx", "");  // an empty ".ttx" does not count
        WriteRaw(scratch.path / "a.png", "png");
        WriteRaw(scratch.path / "b.ttx", "ttx");
        WriteRaw(scratch.path / "b.png", "png");
        WriteRaw(scratch.path / "c.bmp", "bmp");
        WriteRaw(scratch.path / "c.basis", "basis");
        WriteRaw(scratch.path / "d.tif", "tif");
        WriteRaw(scratch.path / "grass.TTX", "ttx");
        WriteRaw(scratch.path / "Stone.ttx", "ttx");
        WriteRaw(scratch.path / "stone.ttx", "ttx");
        WriteRaw(scratch.path / "dir.v2" / "tex.ttx", "ttx");
        WriteRaw(scratch.path / "sub" / "deep.png", "png");
        WriteRaw(scratch.path / "abcd.ttx", "ttx");
    }
    // Joins a name under the scratch folder as a plain string, used both as lookup input and as
    // expected output.
    std::string In(const std::string& name) const { return (scratch.path / name).string(); }

    scratch_folder scratch;
};

TEST_F(TextureFileNames, ResolveToTheFirstExistingFile) {
    struct Case {
        std::string name;
        bool ttx_only;
        bool found;
        std::string out;
    };
    // The ".ttx" extension is tried first, then "basis" before "bmp". When case differs, the exact
    // spelling wins; otherwise the first name in code-unit order wins, so "STONE" gives
    // "Stone.ttx" because 'S' (0x53) sorts before 's' (0x73).
    const Case cases[] = {
        {In("a.png"), false, true, In("a.png")},  // a.ttx is empty
        {In("a"), true, false, In("a")},          // only a ".ttx" would do
        {In("b.png"), false, true, In("b.ttx")},  // the extension is replaced; ".ttx" first
        {In("b"), true, true, In("b.ttx")},
        {In("c"), false, true, In("c.basis")},  // "basis" before "bmp"
        {In("d.xyz"), false, true, In("d.tif")},
        {In("Grass"), false, true, In("grass.TTX")},  // resolved without regard to case
        {In("GRASS.png"), true, true, In("grass.TTX")},
        {In("Stone"), false, true, In("Stone.ttx")},            // the exact spelling first
        {In("STONE"), false, true, In("Stone.ttx")},            // else the first in code-unit order
        {In("dir.v2/tex"), false, true, In("dir.v2/tex.ttx")},  // a dot in a folder is no extension
        {In("sub/deep"), false, true, In("sub/deep.png")},
        {In("missing"), false, false, In("missing")},
        {"", false, false, ""},
    };
    for (const Case& c : cases) {
        // The out name starts as "untouched": an empty name must leave it as it is, while a miss
        // on a real name sets it to that name.
        tmfilename out = Path("untouched");
        EXPECT_EQ(FindTextureFile(Path(c.name), out, nullptr, c.ttx_only), c.found) << c.name;
        EXPECT_EQ(Str(out), c.name.empty() ? "untouched" : c.out) << c.name;
        // TextureFileExists must agree with FindTextureFile in every case.
        EXPECT_EQ(TextureFileExists(Path(c.name), c.ttx_only), c.found) << c.name;
    }
}

TEST_F(TextureFileNames, NamesShorterThanFiveUnitsAreNeverLookedFor) {
    const fs::path old_folder = fs::current_path();
    // The folder is entered so that the bare "abcd" would name a real file if it were looked for.
    fs::current_path(scratch.path);  // "abcd.ttx" exists here
    tmfilename out = Path("untouched");
    // "abcd" is four units long and is not looked for, even though "abcd.ttx" is here; "./abcd" is
    // six units long and is found.
    EXPECT_FALSE(FindTextureFile(Path("abcd"), out, nullptr, false));
    EXPECT_EQ(Str(out), "untouched");
    EXPECT_TRUE(FindTextureFile(Path("./abcd"), out, nullptr, false));
    EXPECT_EQ(Str(out), "./abcd.ttx");
    // The earlier folder is set back so later tests resolve relative names as before.
    fs::current_path(old_folder);
}

TEST_F(TextureFileNames, BundleHoldsTtxFilesByTheirExactName) {
    tmsysfile_bundle bundle;
    bundle.AddFile(Str8("tex/road.ttx"), tmstring8(), ToBytes("x"));
    bundle.AddFile(Str8("tex/wall.png"), tmstring8(), ToBytes("x"));
    struct Case {
        std::string name;
        bool found;
        std::string out;
    };
    // A name with another extension still finds the ".ttx" entry, because the extension is
    // replaced before the lookup.
    const Case cases[] = {
        {"tex/road", true, "tex/road.ttx"},
        {"tex/road.png", true, "tex/road.ttx"},
        {"tex/Road", false, "tex/Road"},  // bundle names are exact
        {"tex/wall", false, "tex/wall"},  // only ".ttx" files are taken from a bundle
    };
    for (const Case& c : cases) {
        tmfilename out;
        EXPECT_EQ(FindTextureFile(Path(c.name), out, &bundle, false), c.found) << c.name;
        EXPECT_EQ(Str(out), c.out) << c.name;
    }
}

TEST_F(TextureFileNames, MaterialTexturesAreFoundInTheFirstFolderHoldingThem) {
    WriteRaw(scratch.path / "second" / "Grass.png", "png");
    WriteRaw(scratch.path / "third" / "grass.ttx", "ttx");
    WriteRaw(scratch.path / "third" / "Sub" / "rock.ttx", "ttx");
    // The first folder does not exist, the second holds Grass.png, and the third, given with a
    // trailing '/', holds grass.ttx and Sub/rock.ttx.
    const std::vector<tmfilename> folders = {Path(In("empty_or_missing")), Path(In("second")),
                                             Path(In("third") + "/")};
    struct Case {
        std::string name;
        bool found;
        std::string candidate;
    };
    // The candidate is returned without an extension. "Grass" is found in the second folder even
    // though the third holds a ".ttx", so folder order comes before extension order. A backslash
    // in the name is taken as a separator.
    const Case cases[] = {
        {"Grass", true, In("second/Grass")},       // a '/' is put between folder and name
        {"GRASS", true, In("second/Grass")},       // case is ignored on disk
        {"grass.png", true, In("second/Grass")},   // the name's extension is replaced
        {"sub/Rock", true, In("third/Sub/rock")},  // every component of the name resolves
        {"sub\\rock", true, In("third/Sub/rock")}, {"nothing", false, ""},
    };
    for (const Case& c : cases) {
        log_capture log;
        tmfilename candidate;
        EXPECT_EQ(FindTextureInFolders(folders, Str16(c.name), nullptr, candidate), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(Str(candidate), c.candidate) << c.name;
        }
        // Neither a hit nor a plain miss logs anything.
        EXPECT_TRUE(log.Messages().empty()) << c.name;
    }
}

TEST_F(TextureFileNames, MaterialTextureNamesThatLeaveTheFolderAreRefused) {
    WriteRaw(scratch.path / "inner" / "x.ttx", "ttx");
    const std::vector<tmfilename> folders = {Path(In("inner/"))};
    // Each name climbs out of the folder or starts at a root: "../b", a leading slash or
    // backslash, and "sub/../../b", which climbs past the folder after one step in.
    for (const char* name : {"../b", "/x", "\\x", "sub/../../b"}) {
        log_capture log;
        tmfilename candidate = Path("untouched");
        EXPECT_FALSE(FindTextureInFolders(folders, Str16(name), nullptr, candidate)) << name;
        EXPECT_EQ(Str(candidate), "untouched") << name;
        EXPECT_EQ(log.Messages().size(), 1u) << name;  // the safe join's line
    }
    tmfilename candidate;
    // A name inside the folder is found, so the refusals above come from the names and not from
    // the folder.
    EXPECT_TRUE(FindTextureInFolders(folders, u"x", nullptr, candidate));
    log_capture log;
    EXPECT_FALSE(FindTextureInFolders(folders, u"", nullptr, candidate));  // no name: nothing to look for
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TextureFileNames, ShortMaterialCandidatesAreSkipped) {
    WriteRaw(scratch.path / "in" / "ab.ttx", "ttx");
    const fs::path old_folder = fs::current_path();
    fs::current_path(scratch.path / "in");
    tmfilename candidate;
    const std::vector<tmfilename> bare = {Path("")};
    // A candidate shorter than five units is skipped, even though "ab.ttx" exists in the current
    // folder.
    EXPECT_FALSE(FindTextureInFolders(bare, u"ab", nullptr, candidate));  // "ab": 2 units
    const std::vector<tmfilename> dotted = {Path(".")};
    EXPECT_FALSE(FindTextureInFolders(dotted, u"ab", nullptr, candidate));  // "./ab": 4 units
    const std::vector<tmfilename> dot_slash = {Path("./")};
    // Joining "./" and "ab" gives "./ab" without a doubled slash: four units, so it is skipped
    // too.
    EXPECT_FALSE(FindTextureInFolders(dot_slash, u"ab", nullptr, candidate));
    EXPECT_TRUE(FindTextureInFolders(std::vector<tmfilename>{Path("../in")}, u"ab", nullptr, candidate));
    // "../in/ab" is eight units long, so it is looked for, and it reaches the same file.
    EXPECT_EQ(Str(candidate), "../in/ab");
    fs::current_path(old_folder);
}

TEST_F(TextureFileNames, MaterialTexturesComeFromTheBundleFirst) {
    tmsysfile_bundle bundle;
    bundle.AddFile(Str8("tex/road.ttx"), tmstring8(), ToBytes("x"));
    const std::vector<tmfilename> folders = {Path("tex")};
    tmfilename candidate;
    EXPECT_TRUE(FindTextureInFolders(folders, u"road", &bundle, candidate));
    // The candidate has no extension, while the bundle entry holds the ".ttx" name.
    EXPECT_EQ(Str(candidate), "tex/road");
    // Bundle names are matched exactly, so "Road" does not find "road.ttx".
    EXPECT_FALSE(FindTextureInFolders(folders, u"Road", &bundle, candidate));
}

}  // namespace
