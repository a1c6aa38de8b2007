// The texture container files: "ttc" written and read, "tmt" and "dds" read into textures, and the DXT
// block flips. Block contents are checked through libsquish's decoder.
#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/tmcompress.h"
#include "foundation/tmsysfile.h"
#include "tests/foundation/log_capture.h"
#include "tests/texture/image_test_util.h"
#include "tests/texture/texture_test_util.h"
#include "texture/tmtexture_cache.h"
#include "texture/tmtexture_dds.h"
#include "texture/tmtexture_tmt.h"
#include "texture/tmtexture_ttc.h"

namespace tmtexture_containers_test {

namespace {

using byte_list = std::vector<uint8_t>;

// Assembles the four bytes from offset upward with the lowest address as the least significant
// byte, so bytes 3a 30 00 00 give 0x303a, which is 12346. Reading past the end throws through at()
// rather than reading stray memory.
uint32_t WordAt(const byte_list& bytes, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes.at(offset + i);
    return v;
}

// Byte i is (i * 13 + seed) mod 256. Because 13 is odd, each run of 256 bytes holds every value
// once, so a shifted or misplaced byte shows up in a comparison.
byte_list Counting(size_t n, uint32_t seed = 0) {
    byte_list bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + seed);
    return bytes;
}

// --- ttc ---

TEST(TtcFile, UncompressedPayloadFollowsTheHeader) {
    image_scratch_folder folder;
    const byte_list payload = Counting(1000);
    tmttc_header header;
    header.width = 64;
    header.height = 32;
    header.levels = 7;
    header.format = kTmTtcFormatBC;
    ASSERT_TRUE(WriteTtcFile(ToPath(folder.File("a.ttc")), header, Bytes8(payload), kTmTtcCompressionNone));
    const byte_list file = ReadBytes(folder.File("a.ttc"));
    // 256 header bytes plus the 1000 payload bytes, stored as they are.
    ASSERT_EQ(file.size(), 1256u);
    // The words in file order: magic, header size, compression (0 for none), stored size, raw
    // size, width, height, levels, and the format value.
    const uint32_t words[] = {12346, 256, 0, 1000, 1000, 64, 32, 7, 0x12345672};
    for (size_t i = 0; i < std::size(words); ++i) EXPECT_EQ(WordAt(file, 4 * i), words[i]) << "word " << i;
    // Nine words fill 36 bytes, and the rest of the 256-byte header must be zero.
    EXPECT_TRUE(std::all_of(file.begin() + 36, file.begin() + 256, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), file.begin() + 256));
}

TEST(TtcFile, EveryCompressionReadsBack) {
    struct Case {
        uint32_t compression;
        // Only the lzham stream is expected to begin with tmcompress's own header, whose magic
        // sits four bytes into the payload.
        bool lzham_header;
    };
    const Case cases[] = {
        {kTmTtcCompressionNone, false}, {kTmTtcCompressionLzham, true}, {kTmTtcCompressionDeflate, false}};
    image_scratch_folder folder;
    // Long runs of 7 with a 3000-byte counting stretch in the middle compress well but not to
    // nothing, so each method writes a real stream.
    byte_list payload(20000, 7);
    std::copy_n(Counting(3000).begin(), 3000, payload.begin() + 5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        tmttc_header header;
        header.width = 5;
        // Height is left at the header's default, and the read-back checks only the fields set
        // here.
        header.levels = 2;
        header.format = kTmTtcFormatEtc2;
        const std::string path = folder.File("c" + std::to_string(c.compression) + ".ttc");
        ASSERT_TRUE(WriteTtcFile(ToPath(path), header, Bytes8(payload), c.compression));
        const byte_list file = ReadBytes(path);
        // The stored-size word counts the bytes after the 256-byte header, whatever the method
        // produced.
        EXPECT_EQ(WordAt(file, 12), file.size() - 256);
        EXPECT_EQ(WordAt(file, 16), payload.size());
        // The size test comes first so WordAt never throws on a file too short to hold the word.
        EXPECT_EQ(file.size() > 256 + 4 && WordAt(file, 256 + 4) == tmcompress::kHeaderMagic, c.lzham_header);
        if (c.compression == kTmTtcCompressionDeflate) {
            // A zlib stream with the usual 32 KiB window starts with 0x78, which tells it apart
            // from a raw deflate stream.
            EXPECT_EQ(file.at(256), 0x78);  // a zlib stream
        }
        tmttc_header read;
        tmbytes back;
        ASSERT_TRUE(ReadTtcFile(ToPath(path), read, back));
        EXPECT_EQ(ToVector(back), payload);
        EXPECT_EQ(read.width, 5u);
        EXPECT_EQ(read.levels, 2u);
        EXPECT_EQ(read.format, kTmTtcFormatEtc2);
    }
}

// A compressed stream exactly as long as its payload would read as raw bytes: such a payload is stored as
// it is.
TEST(TtcFile, StreamsAsLongAsTheirPayloadAreNotStored) {
    for (const uint32_t compression : {kTmTtcCompressionLzham, kTmTtcCompressionDeflate}) {
        SCOPED_TRACE(compression);
        // Maps the container's compression code to the tmcompress method the writer is expected to
        // use, so the search below measures the same stream.
        const uint32_t method =
            compression == kTmTtcCompressionLzham ? tmcompress::kMethodLzham : tmcompress::kMethodDeflate;
        // Random bytes followed by zeros: each zero more adds a byte to the payload and next to nothing to
        // the stream, so some count of zeros makes the two equal.
        std::mt19937 rng(11);
        byte_list payload(200);
        for (uint8_t& b : payload) b = static_cast<uint8_t>(rng());
        bool found = false;
        // The zero is appended in the loop's increment, which the break skips, so on success the
        // payload is exactly the one whose stream matched its length.
        for (int zeros = 0; zeros < 400 && !found; ++zeros, payload.push_back(0)) {
            tmbytes packed;
            ASSERT_TRUE(
                tmcompress::Compress(Bytes8(payload), packed, method, 3, tmcompress::kDefaultDictSizeLog2));
            found = packed.Size() == payload.size();
            if (found) break;
        }
        ASSERT_TRUE(found);
        image_scratch_folder folder;
        tmttc_header header;
        ASSERT_TRUE(WriteTtcFile(ToPath(folder.File("t.ttc")), header, Bytes8(payload), compression));
        const byte_list file = ReadBytes(folder.File("t.ttc"));
        // Both size words equal the payload length, and the bytes after the header are the payload
        // itself, not the stream.
        EXPECT_EQ(WordAt(file, 12), payload.size());
        EXPECT_EQ(WordAt(file, 16), payload.size());
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), file.begin() + 256));
        tmbytes back;
        ASSERT_TRUE(ReadTtcFile(ToPath(folder.File("t.ttc")), header, back));
        EXPECT_EQ(ToVector(back), payload);
    }
}

TEST(TtcFile, DamagedContainersAreRefused) {
    image_scratch_folder folder;
    tmttc_header header;
    // The plain file stores 100 counting bytes raw. The packed one holds 5000 equal bytes, which
    // compress to a short stream that the cases below damage.
    ASSERT_TRUE(WriteTtcFile(ToPath(folder.File("plain.ttc")), header, Bytes8(Counting(100)), 0));
    ASSERT_TRUE(WriteTtcFile(ToPath(folder.File("packed.ttc")), header, Bytes8(byte_list(5000, 1)), 1));
    const byte_list plain = ReadBytes(folder.File("plain.ttc"));
    const byte_list packed = ReadBytes(folder.File("packed.ttc"));
    struct Case {
        const char* what;
        byte_list bytes;
    };
    // Takes the bytes by value, so each case patches its own copy and the two source files stay
    // intact.
    auto with = [](byte_list bytes, size_t offset, uint32_t value) {
        PutWord(bytes, offset, value);
        return bytes;
    };
    byte_list corrupt = packed;
    // Damages a byte near the end of the stream, past the header fields, so only the decompressor
    // can notice.
    corrupt[corrupt.size() - 8] ^= 0xff;
    // A header with no payload; a bad magic; a bad header size; sizes one past the 100 stored
    // bytes; a stored size one past the packed data; a raw size the stream does not decode to;
    // damaged data; and a raw size of 0 for a stream are all refused.
    const Case cases[] = {
        {"header only", byte_list(plain.begin(), plain.begin() + 256)},
        {"magic", with(plain, 0, 12345)},
        {"header size", with(plain, 4, 128)},
        {"raw size past the end", with(with(plain, 12, 101), 16, 101)},
        {"stored size past the end", with(packed, 12, static_cast<uint32_t>(packed.size() - 255))},
        {"compressed to another size", with(packed, 16, 4999)},
        {"compressed data damaged", corrupt},
        {"raw size 0 of a stream", with(packed, 16, 0)},
    };
    for (const Case& c : cases) {
        WriteBytes(folder.File("bad.ttc"), c.bytes);
        tmttc_header read;
        tmbytes payload;
        // Each case gets its own capture, so nothing logged while refusing a file leaks into the
        // test output.
        log_capture log;  // the decompressor may log why
        EXPECT_FALSE(ReadTtcFile(ToPath(folder.File("bad.ttc")), read, payload)) << c.what;
    }
    tmttc_header read;
    tmbytes payload;
    EXPECT_FALSE(ReadTtcFile(ToPath(folder.File("missing.ttc")), read, payload));
    log_capture log;
    // Writing into a folder that does not exist must fail rather than create the path.
    EXPECT_FALSE(WriteTtcFile(ToPath(folder.File("no/such/folder/x.ttc")), header, Bytes8(Counting(10)), 0));
}

// --- tmt ---

byte_list TmtFile(uint32_t file_type, uint32_t width, uint32_t height, uint32_t key, const byte_list& payload,
                  uint32_t offset = 32) {
    // The header is offset bytes long (32 by default). It holds the magic, type, width, height,
    // payload offset and key words, and leaves the words at 16 and 28 zero.
    byte_list bytes(offset, 0);
    PutWord(bytes, 0, 12345);
    PutWord(bytes, 4, file_type);
    PutWord(bytes, 8, width);
    PutWord(bytes, 12, height);
    PutWord(bytes, 20, offset);
    PutWord(bytes, 24, key);
    // Keeps at least offset bytes before the payload, so the payload starts exactly at the offset
    // word's value.
    bytes.resize(std::max<size_t>(bytes.size(), offset));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

TEST(TmtFile, TypeCodesGiveTheirTexturesWithEveryLevelHeld) {
    struct Case {
        uint32_t file_type;
        uint32_t type;
        // For 8x8 the chain is 8x8, 4x4, 2x2 and 1x1, which is 85 texels or 4+1+1+1 = 7 blocks.
        // Per-texel types multiply 85 by their byte count, and block types multiply 7 by 8 or 16.
        uint64_t chain_bytes;  // 8x8, four levels, in the file
    };
    const Case cases[] = {
        {1, kTmTextureTypeR, 64 + 16 + 4 + 1}, {2, kTmTextureTypeRg, 2 * 85},
        {3, kTmTextureTypeRgba, 3 * 85},       {4, kTmTextureTypeRgba, 4 * 85},
        {12, kTmTextureTypeRgbDxt1, 8 * 7},    {13, kTmTextureTypeRgbaDxt3, 16 * 7},
        {14, kTmTextureTypeRgbaDxt5, 16 * 7},  {18, kTmTextureTypeRgbaDxt1, 8 * 7},
        {26, kTmTextureTypeRgRgtc2, 16 * 7},   {27, kTmTextureTypeRRgtc1, 8 * 7},
    };
    image_scratch_folder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_type);
        // Seeding with the type code gives each case different bytes, so a mix-up between cases
        // would not pass.
        const byte_list payload = Counting(c.chain_bytes, c.file_type);
        WriteBytes(folder.File("t.tmt"), TmtFile(c.file_type, 8, 8, 0, payload));
        // A readable file must leave the shared error counter untouched.
        std::atomic<uint32> errors{0};
        log_capture log;
        const tmtexture_handle texture = ReadTmtTexture(ToPath(folder.File("t.tmt")), errors);
        ASSERT_FALSE(texture.IsEmpty());
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(texture.GetType(), c.type);
        EXPECT_EQ(texture.GetWidth(), 8);
        EXPECT_EQ(texture.GetHeight(), 8);
        EXPECT_EQ(texture.GetMipCount(), 4);
        // Textures from tmt files come back with clamp S 0, while the dds reads below give 1 on
        // both axes.
        EXPECT_EQ(texture.GetClampS(), 0u);
        EXPECT_EQ(Str(texture->path), folder.File("t.tmt"));
        byte_list expected = payload;
        // For type 3 the reader turns each 3-byte texel into 4 bytes, so 85 texels give 340 bytes,
        // each fourth byte 255.
        if (c.file_type == 3) {  // three-byte texels widened with alpha 255
            expected.clear();
            for (size_t i = 0; i < payload.size(); i += 3) {
                expected.insert(expected.end(), payload.begin() + i, payload.begin() + i + 3);
                expected.push_back(255);
            }
        }
        EXPECT_EQ(ToVector(texture.GetData()), expected);
        EXPECT_EQ(errors.load(), 0u);
    }
}

TEST(TmtFile, LevelCountIsWhatThePayloadHolds) {
    struct Case {
        const char* what;
        uint64_t payload;
        int32_t levels;  // 0: no texture
        uint64_t data;
    };
    // 16x8 BC1: levels of 8, 2, 1, 1, 1 blocks (the chain has five levels).
    const Case cases[] = {
        {"short of level 0", 63, 0, 0}, {"level 0", 64, 1, 64},          {"level 0 and a part", 70, 1, 64},
        {"two levels", 80, 2, 80},      {"whole chain", 8 * 13, 5, 104}, {"more than the chain", 200, 5, 104},
    };
    image_scratch_folder folder;
    for (const Case& c : cases) {
        WriteBytes(folder.File("t.tmt"), TmtFile(12, 16, 8, 0, Counting(c.payload)));
        std::atomic<uint32> errors{0};
        const tmtexture_handle texture = ReadTmtTexture(ToPath(folder.File("t.tmt")), errors);
        // Fewer bytes than level 0 needs means no texture at all, not a texture with zero levels.
        if (c.levels == 0) {
            EXPECT_TRUE(texture.IsEmpty()) << c.what;
            continue;
        }
        ASSERT_FALSE(texture.IsEmpty()) << c.what;
        EXPECT_EQ(texture.GetMipCount(), c.levels) << c.what;
        EXPECT_EQ(texture.GetData().Size(), c.data) << c.what;
    }
}

TEST(TmtFile, UnusableFilesGiveNoTexture) {
    struct Case {
        const char* what;
        byte_list bytes;
        // Only unsupported types and scrambled files are expected to log a line. The other
        // failures must stay silent.
        std::string line;  // "" for none; %s is the path
    };
    // 85 bytes are the whole 8x8 chain for the one-byte type 1, so each case below fails for the
    // single field it changes and not for want of data.
    const byte_list levels = Counting(85);
    const byte_list whole = TmtFile(1, 8, 8, 0, levels);
    byte_list wrong_magic = whole;
    // Changing one byte of the magic word is enough for the reader to refuse the file.
    wrong_magic[0] = 0x3a;
    const Case cases[] = {
        {"empty", {}, ""},
        {"header cut", byte_list(whole.begin(), whole.begin() + 31), ""},
        {"magic", wrong_magic, ""},
        {"type 5", TmtFile(5, 8, 8, 0, levels), "(unsupported texture type for '%s'' -> 5. errors=3)"},
        {"type 0", TmtFile(0, 8, 8, 0, levels), "(unsupported texture type for '%s'' -> 0. errors=3)"},
        {"scrambled", TmtFile(1, 8, 8, 7, levels), "(tmt file '%s' is scrambled, which is not supported)"},
        {"scrambled above 255", TmtFile(1, 8, 8, 4096, levels),
         "(tmt file '%s' is scrambled, which is not supported)"},
        {"offset in the header", TmtFile(1, 8, 8, 0, levels, 16), ""},
        {"offset past the end",
         [&] {
             byte_list b = TmtFile(1, 8, 8, 0, levels);
             // Points the payload offset one byte past the end of the file.
             PutWord(b, 20, static_cast<uint32_t>(b.size() + 1));
             return b;
         }(),
         ""},
        {"width 0", TmtFile(1, 0, 8, 0, levels), ""},
        {"height above 65536", TmtFile(1, 1, 65537, 0, levels), ""},
    };
    image_scratch_folder folder;
    const std::string path = folder.File("t.tmt");
    for (const Case& c : cases) {
        WriteBytes(path, c.bytes);
        // Starting at 3 shows the failure paths leave the counter as they found it, rather than
        // only showing it still at 0.
        std::atomic<uint32> errors{3};
        log_capture log;
        EXPECT_TRUE(ReadTmtTexture(ToPath(path), errors).IsEmpty()) << c.what;
        EXPECT_EQ(errors.load(), 3u) << c.what;
        std::vector<std::string> expected;
        if (!c.line.empty()) {
            std::string line = c.line;
            // Only the first %s is replaced; each template holds one.
            line.replace(line.find("%s"), 2, path);
            // The logger's error prefix ends in two spaces.
            expected.push_back("ERROR:  " + line);
        }
        EXPECT_EQ(log.Messages(), expected) << c.what;
    }
    std::atomic<uint32> errors{0};
    EXPECT_TRUE(ReadTmtTexture(ToPath(folder.File("missing.tmt")), errors).IsEmpty());
}

// --- dds and block flips ---

// A DXT1 block whose colours say which block it is and whose four index rows are r0..r3.
byte_list Dxt1Block(uint8_t id, uint8_t r0, uint8_t r1, uint8_t r2, uint8_t r3) {
    // The colour words are little-endian: c0 is 0x80 in the high byte with id in the low byte, and
    // c1 is 0x10 with id+1. So c0 > c1, the block is in four-colour mode, and the id marks where
    // the block ended up. Bytes 4 to 7 are the index rows, one byte per row of four texels.
    return {id, 0x80, static_cast<uint8_t>(id + 1), 0x10, r0, r1, r2, r3};
}

byte_list Concat(std::initializer_list<byte_list> parts) {
    byte_list all;
    for (const byte_list& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(DdsFile, Dxt1LevelsAreFlippedByBlockRowsAndTexelRows) {
    const byte_list a = Dxt1Block(1, 0x01, 0x02, 0x03, 0x04), b = Dxt1Block(2, 0x11, 0x12, 0x13, 0x14),
                    c = Dxt1Block(3, 0x21, 0x22, 0x23, 0x24), d = Dxt1Block(4, 0x31, 0x32, 0x33, 0x34),
                    e = Dxt1Block(5, 0x41, 0x42, 0x43, 0x44), f = Dxt1Block(6, 0x51, 0x52, 0x53, 0x54),
                    g = Dxt1Block(7, 0x61, 0x62, 0x63, 0x64);
    // Reversing the four index bytes reverses the block's texel rows and leaves its colours alone.
    auto flipped = [](const byte_list& block) {
        return byte_list{block[0], block[1], block[2], block[3], block[7], block[6], block[5], block[4]};
    };
    image_scratch_folder folder;
    // 8x8 DXT1 with four levels: a to d are level 0's 2x2 blocks in row order, e is 4x4, f is 2x2
    // and g is 1x1.
    WriteBytes(folder.File("a.dds"), DdsFile("DXT1", 8, 8, 4, Concat({a, b, c, d, e, f, g})));
    log_capture log;
    const tmtexture_handle texture =
        ReadDdsTexture(ToPath(folder.File("a.dds")), tmtexture_convert_settings());
    ASSERT_FALSE(texture.IsEmpty());
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(texture.GetType(), kTmTextureTypeRgbDxt1);
    EXPECT_EQ(texture.GetMipCount(), 4);
    // Textures read from dds files clamp on both axes.
    EXPECT_EQ(texture.GetClampS(), 1u);
    EXPECT_EQ(texture.GetClampT(), 1u);
    // 8x8: the two block rows exchanged, every block's rows reversed; 4x4 reversed in place; 2x2, 1x1 kept.
    EXPECT_EQ(ToVector(texture.GetData()),
              Concat({flipped(c), flipped(d), flipped(a), flipped(b), flipped(e), f, g}));
}

TEST(DdsFile, MipCountsOutsideTheChainAreBroughtIntoIt) {
    struct Case {
        uint32_t mips;
        int32_t levels;
    };
    // A mip count of 0 reads as one level, and any count past the 8x8 chain's four levels, up to
    // 0xffffffff, is cut to four.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 4}, {99, 4}, {0xffffffff, 4}};
    image_scratch_folder folder;
    for (const Case& c : cases) {
        // 96 bytes is more than the 56-byte chain, so every case has data for the levels it ends
        // up with.
        WriteBytes(folder.File("a.dds"), DdsFile("DXT1", 8, 8, c.mips, Counting(8 * 7 + 40)));
        const tmtexture_handle texture =
            ReadDdsTexture(ToPath(folder.File("a.dds")), tmtexture_convert_settings());
        ASSERT_FALSE(texture.IsEmpty()) << c.mips;
        EXPECT_EQ(texture.GetMipCount(), c.levels) << c.mips;
        EXPECT_EQ(texture.GetData().Size(), TextureLevelsBytes(8, 8, kTmTextureTypeRgbDxt1, c.levels))
            << c.mips;
    }
}

// Texels of blocks decoded by libsquish (RGBA, rows top first).
byte_list SquishTexelsOf(const uint8_t* blocks, uint32_t width, uint32_t height, int flags) {
    // Blocks are in row order across the image. Each decodes to 16 RGBA texels (64 bytes), and
    // only texels inside width x height are copied, so edge blocks are clipped. For 24x20 that
    // means 6x5 blocks, with the last block row giving 4 of its rows.
    const uint32_t block_bytes = (flags & squish::kDxt1) ? 8 : 16;
    const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    byte_list rgba(size_t{width} * height * 4);
    uint8_t texels[64];
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            squish::Decompress(texels, blocks + (size_t{by} * bw + bx) * block_bytes, flags);
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                    std::copy_n(texels + (y * 4 + x) * 4, 4,
                                rgba.begin() + ((by * 4 + y) * size_t{width} + bx * 4 + x) * 4);
        }
    return rgba;
}

TEST(DdsBlockFlips, DecodedBlocksShowTheirRowsReversed) {
    struct Case {
        const char* what;
        // Flips the given number of blocks in place.
        void (*flip)(uint8*, uint64);
        int flags;
        uint32_t block_bytes;
    };
    const Case cases[] = {{"dxt1", FlipDxt1Blocks, squish::kDxt1, 8},
                          {"dxt3", FlipDxt3Blocks, squish::kDxt3, 16},
                          {"dxt5", FlipDxt5Blocks, squish::kDxt5, 16}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        constexpr uint32_t kBlocks = 64;
        // Random blocks reach every mode of each format, including DXT1's three-colour mode and
        // both DXT5 alpha modes.
        byte_list blocks(kBlocks * c.block_bytes);
        for (uint8_t& b : blocks) b = static_cast<uint8_t>(rng());
        byte_list flipped = blocks;
        c.flip(flipped.data(), kBlocks);
        for (uint32_t i = 0; i < kBlocks; ++i) {
            const byte_list before = SquishTexelsOf(blocks.data() + i * c.block_bytes, 4, 4, c.flags);
            const byte_list after = SquishTexelsOf(flipped.data() + i * c.block_bytes, 4, 4, c.flags);
            // One row of a 4x4 RGBA block is 16 bytes, so FlipRows reverses the four texel rows.
            EXPECT_EQ(after, FlipRows(before, 16)) << c.what << " block " << i;
        }
        // Flipping a second time must restore every byte, not just the decoded texels.
        c.flip(flipped.data(), kBlocks);
        EXPECT_EQ(flipped, blocks) << c.what;  // twice: as it was
    }
}

// ImageMagick's files read as the engine's bottom-first textures: each level decodes to ImageMagick's own
// texels of level 0 upside down.
TEST(DdsFile, ImageMagickFilesDecodeToTheirTexelsUpsideDown) {
    struct Case {
        const char* name;
        uint32_t type;
        int flags;
        int32_t width, height, levels;
    };
    const Case cases[] = {
        {"dxt1_32x32_mips.dds", kTmTextureTypeRgbDxt1, squish::kDxt1, 32, 32, 4},
        {"dxt5_32x32_mips.dds", kTmTextureTypeRgbaDxt5, squish::kDxt5, 32, 32, 4},
        {"dxt1_24x20.dds", kTmTextureTypeRgbDxt1, squish::kDxt1, 24, 20, 1},  // five block rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tmtexture_handle texture =
            ReadDdsTexture(ToPath(TextureDataPath(c.name)), tmtexture_convert_settings());
        ASSERT_FALSE(texture.IsEmpty());
        EXPECT_EQ(texture.GetType(), c.type);
        EXPECT_EQ(texture.GetWidth(), c.width);
        EXPECT_EQ(texture.GetHeight(), c.height);
        EXPECT_EQ(texture.GetMipCount(), c.levels);
        EXPECT_EQ(texture.GetData().Size(), TextureLevelsBytes(c.width, c.height, c.type, c.levels));
        // Decodes width x height texels from the start of the data, which is level 0's blocks.
        const byte_list texels = SquishTexelsOf(texture.GetData().data, c.width, c.height, c.flags);
        const byte_list expected =
            FlipRows(ReadBytes(TextureDataPath(std::string(c.name) + ".rgba8.raw")), c.width * 4);
        ASSERT_EQ(texels.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < texels.size(); ++i)
            worst = std::max(worst, std::abs(int(texels[i]) - int(expected[i])));
        // Takes the largest difference over every byte, alpha included.
        EXPECT_LE(worst, 1);  // the decoders may round the interpolated colours apart
    }
}

// Files of every format with an odd number of block rows: level 0 decodes to the file's own texels upside
// down, and the level below (4x6, two block rows of which the second is half outside) likewise row by row
// of blocks, as the flip leaves partial blocks whole.
TEST(DdsFile, EveryFormatReadsUpsideDown) {
    struct Case {
        const char* fourcc;
        uint32_t type;
        int flags;
        uint32_t block_bytes;
    };
    const Case cases[] = {{"DXT1", kTmTextureTypeRgbDxt1, squish::kDxt1, 8},
                          {"DXT3", kTmTextureTypeRgbaDxt3, squish::kDxt3, 16},
                          {"DXT5", kTmTextureTypeRgbaDxt5, squish::kDxt5, 16}};
    image_scratch_folder folder;
    std::mt19937 rng(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        // 8x12: 2x3 blocks; then 4x6: 1x2 blocks.
        byte_list payload((6 + 2) * c.block_bytes);
        for (uint8_t& b : payload) b = static_cast<uint8_t>(rng());
        WriteBytes(folder.File("a.dds"), DdsFile(c.fourcc, 8, 12, 2, payload));
        const tmtexture_handle texture =
            ReadDdsTexture(ToPath(folder.File("a.dds")), tmtexture_convert_settings());
        ASSERT_FALSE(texture.IsEmpty());
        EXPECT_EQ(texture.GetType(), c.type);
        EXPECT_EQ(texture.GetMipCount(), 2);
        // The flips work in place, so the chain keeps its size.
        ASSERT_EQ(texture.GetData().Size(), payload.size());
        EXPECT_EQ(SquishTexelsOf(texture.GetData().data, 8, 12, c.flags),
                  FlipRows(SquishTexelsOf(payload.data(), 8, 12, c.flags), 8 * 4));
        // Level 1 begins after level 0's six blocks.
        const uint64_t level1 = 6 * c.block_bytes;
        // Level 1 is decoded as 4x8, both of its block rows whole, because the flip moves a
        // partial block as a whole and its hidden rows land on screen. Comparing 4x6 would miss
        // that.
        EXPECT_EQ(SquishTexelsOf(texture.GetData().data + level1, 4, 8, c.flags),
                  FlipRows(SquishTexelsOf(payload.data() + level1, 4, 8, c.flags), 4 * 4));
    }
}

TEST(DdsFile, DroppedAlphaKeepsTheColoursAsDxt1) {
    // Three DXT5 blocks (12x4) whose colour parts have c0 < c1, c0 == c1 and c0 > c1, every index used.
    auto block = [](uint16_t c0, uint16_t c1) {
        // The first 8 bytes are the DXT5 alpha part. The colour part follows, with c0 and c1
        // little-endian and then four index rows.
        byte_list b = {0x40, 0x90, 1, 2, 3, 4, 5, 6};
        const uint8_t colour[8] = {
            uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0x1b, 0xe4, 0x4e, 0xb1};
        b.insert(b.end(), colour, colour + 8);
        return b;
    };
    image_scratch_folder folder;
    WriteBytes(folder.File("hand.dds"),
               DdsFile("DXT5", 12, 4, 1,
                       Concat({block(0x1234, 0xf800), block(0x07e0, 0x07e0), block(0xf81f, 0x001f)})));
    struct Case {
        std::string path;
        int32_t width, height;
    };
    // The hand-built file covers the endpoint orders, and the ImageMagick file covers a real chain
    // of levels.
    const Case cases[] = {{folder.File("hand.dds"), 12, 4}, {TextureDataPath("dxt5_32x32_mips.dds"), 32, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        tmtexture_convert_settings settings;
        const tmtexture_handle full = ReadDdsTexture(ToPath(c.path), settings);
        settings.drop_alpha = 1;
        const tmtexture_handle colour = ReadDdsTexture(ToPath(c.path), settings);
        ASSERT_FALSE(full.IsEmpty());
        ASSERT_FALSE(colour.IsEmpty());
        EXPECT_EQ(colour.GetType(), kTmTextureTypeRgbDxt1);
        EXPECT_EQ(colour.GetMipCount(), full.GetMipCount());
        // Dropping the alpha part halves every block, 16 bytes to 8, across all levels.
        EXPECT_EQ(colour.GetData().Size() * 2, full.GetData().Size());
        byte_list expected = SquishTexelsOf(full.GetData().data, c.width, c.height, squish::kDxt5);
        // The DXT1 result must be opaque everywhere, so each expected alpha byte is 255 and no
        // texel may come out transparent.
        for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
        EXPECT_EQ(SquishTexelsOf(colour.GetData().data, c.width, c.height, squish::kDxt1), expected);
    }
}

TEST(DdsFile, UnusableFilesGiveNoTexture) {
    // 8x8 DXT1 levels of 4, 1, 1 and 1 blocks make a 56-byte chain.
    const byte_list chain = Counting(8 * 4 + 8 + 8 + 8);  // 8x8 DXT1, four levels
    struct Case {
        const char* what;
        byte_list bytes;
    };
    const byte_list one_level = DdsFile("DXT1", 8, 8, 1, chain);
    // Changes the magic's last byte.
    byte_list magic = DdsFile("DXT1", 8, 8, 4, chain);
    magic[3] = 'X';
    const Case cases[] = {
        {"empty", {}},
        {"header alone", byte_list(one_level.begin(), one_level.begin() + 128)},
        {"magic", magic},
        {"no four-character code", DdsFile("DXT1", 8, 8, 4, chain, 0x40)},
        {"DXT2", DdsFile("DXT2", 8, 8, 4, Concat({chain, chain}))},
        {"last level cut", DdsFile("DXT1", 8, 8, 4, byte_list(chain.begin(), chain.end() - 1))},
        {"level 0 cut", DdsFile("DXT1", 8, 8, 1, byte_list(chain.begin(), chain.begin() + 31))},
        {"width 0", DdsFile("DXT1", 0, 8, 1, chain)},
        {"width above 65536", DdsFile("DXT1", 65537, 1, 1, chain)},
    };
    image_scratch_folder folder;
    for (const Case& c : cases) {
        WriteBytes(folder.File("a.dds"), c.bytes);
        log_capture log;
        EXPECT_TRUE(ReadDdsTexture(ToPath(folder.File("a.dds")), tmtexture_convert_settings()).IsEmpty())
            << c.what;
        // dds failures are silent, where tmt files log unsupported types.
        EXPECT_TRUE(log.Messages().empty()) << c.what;
    }
    EXPECT_TRUE(ReadDdsTexture(ToPath(folder.File("missing.dds")), tmtexture_convert_settings()).IsEmpty());
}

// Container files over the 1 GiB an image file may hold are refused by their size, before any of them is
// read, whatever their reader would find in them.
TEST(ContainerFiles, FilesOverTheImageLimitAreRefusedByTheirSize) {
    struct Case {
        const char* name;
        // Both lambdas below capture nothing, so they convert to this plain function pointer.
        bool (*read)(const tmfilename& path);
    };
    const Case cases[] = {
        {"huge.ttc",
         [](const tmfilename& path) {
             tmttc_header header;
             tmbytes payload;
             return ReadTtcFile(path, header, payload);
         }},
        {"huge.dds",
         [](const tmfilename& path) {
             // The dds reader returns a handle, so success is a non-empty texture.
             return !ReadDdsTexture(path, tmtexture_convert_settings()).IsEmpty();
         }},
    };
    image_scratch_folder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(folder.File(c.name), {});
        // Sparse: no disk space taken.
        std::filesystem::resize_file(folder.File(c.name), kTmImageMaxBytes + 1);
        // Clears any earlier error, so the EFBIG checked below can only come from this read.
        tmsysfile::ClearLastError();
        log_capture log;
        EXPECT_FALSE(c.read(ToPath(folder.File(c.name))));
        // EFBIG shows the refusal came from the size check and not from parsing the file's zeros.
        EXPECT_EQ(tmsysfile::LastError(), EFBIG);
        EXPECT_TRUE(log.Messages().empty());
    }
}

}  // namespace

}  // namespace tmtexture_containers_test
