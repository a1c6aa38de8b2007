// The compressed form: round trips through both codecs with and without a key, the container's layout,
// and the refusal of containers whose sizes or checksums do not hold.
#include "reflection/tm2file_compressed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/tmblfi.h"
#include "foundation/tmcompress.h"
#include "tests/common/tmtest_records.h"
#include "tests/foundation/log_capture.h"
#include "tm2file_test_util.h"

namespace {

// ModesAndKeysRoundTrip tells an lzham stream from a zlib one by whether its first 32-bit word
// holds this value.
constexpr uint32_t kLzhamHeaderSize = 64;

// Builds the key text for a case; the cases give an empty text where they save and load without a
// key.
tmstring8 Key(const char* text) {
    return tmstring8::InitFromCString(text);
}

// An airport of some runway pairs: text, numbers and nested lists, enough to compress.
tmtest_airport SampleAirport() {
    // Forty runway pairs so that the record image is long and repetitive enough for both codecs to
    // shrink it. Each pair differs in width (30 to 69), material (odd i asphalt, even concrete),
    // threshold and sidelines (every third pair), so a lost or reordered pair changes the text
    // form.
    tmtest_airport airport;
    for (int i = 0; i < 40; ++i) {
        tmtest_rwy_pair& pair = *airport.runway_pairs.AddDefault();
        pair.width = 30 + i;
        pair.material = Key(i % 2 ? "asphalt" : "concrete");
        pair.runway_pair[0].identifier.AssignName("09L");
        pair.runway_pair[0].threshold = {8.5 + i * 0.001, 47.25};
        pair.runway_pair[1].direction = 268.5;
        pair.marking_sidelines = i % 3 == 0;
    }
    return airport;
}

// The bytes SaveFile writes for source.
tmbytes SavedBytes(tmobject_ref source, int32_t mode, int32_t level, const tmstring8& key = tmstring8()) {
    // The file goes through a scratch folder and is read back whole. EXPECT_TRUE stands in for
    // ASSERT_TRUE because gtest's ASSERT macros only work in functions returning void.
    scratch_folder folder;
    const tmfilename path = folder.File("saved.tmc");
    tm2file file;
    EXPECT_TRUE(file.SaveFile(path, source, mode, level, key));
    tmbytes bytes;
    tmsysfile::ReadFile(path, bytes, 0, 0);
    return bytes;
}

// Loads under the name "memory.tmc", which is why every expected error line below names
// 'memory.tmc'.
bool LoadKeyed(const tmbytes& bytes, tmobject_ref target, const tmstring8& key) {
    tm2file file;
    return file.LoadFromMemory(bytes.Span(), tmstring16::InitFromCString("memory.tmc"), target, key);
}

// The container a compressed file holds.
tmfile_compressed ContainerOf(const tmbytes& file_bytes) {
    // Puts the saved bytes in the buffer and reads them as a tmfile_compressed record. Tests can
    // then inspect or change the sizes, checksums and stream without decompressing anything.
    tm2file file;
    file.buffer = file_bytes;
    tmfile_compressed container;
    EXPECT_TRUE(file.ReadBinary({tmfile_compressed::GetTypeDesc(), &container}));
    return container;
}

// The inverse of ContainerOf: writes a container, perhaps altered by a test, back into the bytes
// of a whole file so it can be loaded again.
tmbytes FileOf(tmfile_compressed& container) {
    tmbytes out;
    tm2file::WriteBinary(out, {tmfile_compressed::GetTypeDesc(), &container});
    return out;
}

// The uncompressed image of source. The container's SizeUncompressed and ChecksumUncompressed are
// checked against this image.
tmbytes ObjectRecordOf(tmobject_ref source) {
    tmbytes out;
    tm2file::WriteObjectRecord(out, source);
    return out;
}

// memcpy reads the word in native byte order and at any alignment. The caller must keep offset + 4
// within bytes.
uint32_t U32At(const tmbytes& bytes, uint64_t offset) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data + offset, 4);
    return word;
}

// True when text matches pattern, in which each '*' stands for any run of characters.
bool MatchesPattern(const std::string& text, const std::string& pattern) {
    // Splits the pattern at its first '*'. The text must begin with the part before it, and some
    // tail of the text must match the rest. For text "abc" and pattern "ab*", the tails "c" and
    // then "" are tried against "", and the empty tail matches.
    const size_t star = pattern.find('*');
    if (star == std::string::npos) return text == pattern;
    if (text.compare(0, star, pattern, 0, star) != 0) return false;
    const std::string rest = pattern.substr(star + 1);
    // Starts at star because the prefix already consumed that many characters. The bound is <=
    // size so that a '*' may also stand for an empty run at the end.
    for (size_t from = star; from <= text.size(); ++from) {
        if (MatchesPattern(text.substr(from), rest)) return true;
    }
    return false;
}

TEST(CompressedForm, Crc32IsTheStandardOne) {
    const std::string check = "123456789";
    // 0xcbf43926 is the published check value of CRC-32 over the ASCII digits 1 to 9. An empty
    // input must give 0.
    EXPECT_EQ(TmCrc32(Bytes(check)), 0xcbf43926u);
    EXPECT_EQ(TmCrc32({}), 0u);
}

TEST(CompressedForm, ModesAndKeysRoundTrip) {
    tmtest_airport airport = SampleAirport();
    // The text form of the source is the round-trip oracle: every case must read back to exactly
    // this text.
    const std::string text = TextForm(TmObjectRef(airport));
    const tmbytes image = ObjectRecordOf(TmObjectRef(airport));

    struct Case {
        int32_t mode;
        const char* key;
        bool lzham;
    };
    // Per the lzham flags, modes 1, 7 and -1 all produce lzham streams and mode 2 produces zlib.
    // The keyed cases use a one-byte key and a long key.
    const Case kCases[] = {
        {1, "", true},  {2, "", false}, {7, "", true},
        {-1, "", true}, {1, "k", true}, {2, "a longer key of many bytes", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " key '" + c.key + "'");
        log_capture log;
        const tmbytes bytes = SavedBytes(TmObjectRef(airport), c.mode, 3, Key(c.key));
        // The leading word is the same for every mode and key, so the outer record never depends
        // on the codec chosen.
        EXPECT_EQ(WordAt(bytes, 0), 0xb7eb3cb7c724feb5ull);

        tmfile_compressed container = ContainerOf(bytes);
        EXPECT_EQ(container.SizeUncompressed, image.Size());
        EXPECT_EQ(container.ChecksumUncompressed, TmCrc32(image.Span()));
        // A case is keyed when its key text has at least one character.
        const bool keyed = *c.key != 0;
        if (keyed) {
            // An enciphered stream is padded to whole 8-byte blocks but never by a full block. For
            // example, SizeCompressed 1001 gives a stream of 1008 bytes.
            EXPECT_EQ(container.Compressed.Size() % 8, 0u);
            EXPECT_LT(container.Compressed.Size() - container.SizeCompressed, 8u);
        } else {
            // Without a key the stream is stored at exactly SizeCompressed bytes, and
            // ChecksumCompressed covers those stored bytes.
            ASSERT_EQ(container.Compressed.Size(), container.SizeCompressed);
            EXPECT_EQ(container.ChecksumCompressed, TmCrc32(container.Compressed.Span()));
            // lzham streams start with tmcompress's 64-byte header, zlib streams with a zlib header.
            EXPECT_EQ(U32At(container.Compressed, 0) == kLzhamHeaderSize, c.lzham);
            // 0x78 is the first byte of a zlib header with the usual 32 KiB window.
            EXPECT_EQ(container.Compressed[0] == 0x78, !c.lzham);
        }

        tmtest_airport read;
        ASSERT_TRUE(LoadKeyed(bytes, TmObjectRef(read), Key(c.key)));
        EXPECT_EQ(TextForm(TmObjectRef(read)), text);
        // A clean load writes no log line at all, not even a warning.
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST(CompressedForm, KeyedStreamIsTheEncipheredPlainStream) {
    tmtest_airport airport = SampleAirport();
    const tmfile_compressed plain = ContainerOf(SavedBytes(TmObjectRef(airport), 1, 3));
    tmfile_compressed keyed = ContainerOf(SavedBytes(TmObjectRef(airport), 1, 3, Key("secret")));
    // Equal sizes and checksums show that SizeCompressed and ChecksumCompressed describe the
    // stream before it is enciphered.
    EXPECT_EQ(keyed.SizeCompressed, plain.SizeCompressed);
    EXPECT_EQ(keyed.ChecksumCompressed, plain.ChecksumCompressed);
    ASSERT_TRUE(tmblfi::DecryptBytes(keyed.Compressed, Key("secret")));
    // Deciphering leaves the block padding in place, so the stream is cut back to SizeCompressed
    // before it is compared with the plain one.
    keyed.Compressed.Resize(keyed.SizeCompressed);
    EXPECT_EQ(ToString(keyed.Compressed), ToString(plain.Compressed));
}

TEST(CompressedForm, LevelsOutsideZeroToTwoCompressLikeThree) {
    tmtest_airport airport = SampleAirport();
    for (const int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // Level 3 is the reference. Levels 7 and -1 must give byte-identical files, while level 0
        // must differ from it.
        const std::string best = ToString(SavedBytes(TmObjectRef(airport), mode, 3));
        EXPECT_EQ(ToString(SavedBytes(TmObjectRef(airport), mode, 7)), best);
        EXPECT_EQ(ToString(SavedBytes(TmObjectRef(airport), mode, -1)), best);
        EXPECT_NE(ToString(SavedBytes(TmObjectRef(airport), mode, 0)), best);

        // Called directly, the compressed saver maps the level the same way.
        scratch_folder folder;
        const tmfilename path = folder.File("direct.tmc");
        tm2file file;
        // Level 9 passed straight to SaveCompressed must also give the level-3 file.
        ASSERT_TRUE(file.SaveCompressed(path, TmObjectRef(airport), mode, 9, tmstring8()));
        tmbytes direct;
        tmsysfile::ReadFile(path, direct, 0, 0);
        EXPECT_EQ(ToString(direct), best);
    }
}

TEST(CompressedForm, FileIsOneContainerRecordWithFiveMembersInOrder) {
    tmtest_rwy rwy;
    const tmbytes bytes = SavedBytes(TmObjectRef(rwy), 1, 3);
    // The word at offset 16 equals the file size, so a file cut short or extended no longer agrees
    // with its own size field.
    EXPECT_EQ(WordAt(bytes, 16), bytes.Size());           // top_level spans the file
    EXPECT_EQ(WordAt(bytes, 32), 0xb7eb3cb7c724feb5ull);  // object record of the container type
    EXPECT_EQ(WordAt(bytes, 40), 0x26d45b846b0825ceull);
    const uint64_t kHashes[] = {0xe014b2ea6efa52ce, 0xa08f53b2ac520083, 0x7c0d820a3f615ae8,
                                0x9ce2efab6ae05f19, 0x34f2f18984d8b79c};
    // Member records start at offset 64. Each holds its hash at +8 and its padded size at +24, and
    // adding that size reaches the next member. Five steps must land exactly on the end of the
    // file.
    uint64_t offset = 64;
    for (const uint64_t hash : kHashes) {
        // Makes sure a member's 32-byte header lies within the file before any of its words are
        // read.
        ASSERT_LT(offset + 32, bytes.Size());
        EXPECT_EQ(WordAt(bytes, offset + 8), hash);
        offset += WordAt(bytes, offset + 24);  // B: the padded size
    }
    EXPECT_EQ(offset, bytes.Size());
}

TEST(CompressedForm, InnerTextImageIsReadAsText) {
    tmtest_rwy source;
    source.identifier.AssignName("27R");
    for (const bool byte_order_mark : {false, true}) {
        SCOPED_TRACE(byte_order_mark);
        // The three bytes form the UTF-8 byte order mark. The reader must take the inner image as
        // text whether or not the mark is there.
        const std::string text = (byte_order_mark ? "\xef\xbb\xbf" : "") + TextForm(TmObjectRef(source));
        tmfile_compressed container;
        ASSERT_TRUE(tmcompress::Compress(Bytes(text), container.Compressed, tmcompress::kMethodLzham, 3, 21));
        container.SizeUncompressed = text.size();
        // ChecksumCompressed stays at its default here, and the load still succeeds. This agrees
        // with the damage case showing that an unkeyed stream's compressed checksum is not
        // examined.
        container.SizeCompressed = container.Compressed.Size();
        container.ChecksumUncompressed = TmCrc32(Bytes(text));
        tmtest_rwy read;
        ASSERT_TRUE(LoadBytes(FileOf(container), TmObjectRef(read)));
        EXPECT_EQ(std::string(read.identifier.View()), "27R");
    }
}

TEST(CompressedForm, DamagedContainersAreRefusedWithALine) {
    tmtest_airport airport = SampleAirport();
    const std::string text = TextForm(TmObjectRef(airport));
    const std::string error = "ERROR:  error loading file 'memory.tmc':  ";
    using mutation = std::function<void(tmfile_compressed&)>;

    struct Case {
        const char* what;
        int32_t mode;
        const char* key;
        mutation damage;
        bool loads;
        // The expected lines; '*' stands for any run of characters (numbers, the codecs' own lines).
        std::vector<std::string> lines;
    };
    // Adding 2^32 leaves the low 32 bits of a size unchanged. The expected lines show such sizes
    // refused by the 256 MiB limit.
    const uint64_t k4G = uint64_t{1} << 32;
    // The cases cover the following outcomes. The compressed checksum is only checked when a key
    // is given. A size beyond Compressed.Size() * 4096 is refused before decoding; with 1000
    // stream bytes, 4096001 is refused, while 4096000 reaches the decoder and then fails the
    // checksum. An emptied stream never reaches a decoder.
    const Case kCases[] = {
        {"compressed checksum altered, no key: not examined",
         1,
         "",
         [](tmfile_compressed& c) { c.ChecksumCompressed ^= 1; },
         true,
         {}},
        {"compressed checksum altered, keyed",
         1,
         "k",
         [](tmfile_compressed& c) { c.ChecksumCompressed ^= 1; },
         false,
         {error + "size(*"}},
        {"stream shorter than its size, keyed: no line",
         2,
         "k",
         [](tmfile_compressed& c) { c.SizeCompressed = c.Compressed.Size() + 1; },
         false,
         {}},
        {"wrong key", 1, "k", nullptr, false, {error + "size(*"}},
        {"uncompressed checksum altered, lzham",
         1,
         "",
         [](tmfile_compressed& c) { c.ChecksumUncompressed ^= 0x80000000u; },
         false,
         {error + "its content does not match its checksum (*"}},
        {"uncompressed checksum altered, deflate, keyed",
         2,
         "k",
         [](tmfile_compressed& c) { c.ChecksumUncompressed += 1; },
         false,
         {error + "its content does not match its checksum (*"}},
        {"uncompressed size one more, lzham: the header disagrees",
         1,
         "",
         [](tmfile_compressed& c) { c.SizeUncompressed += 1; },
         false,
         {"ERROR:  (lzham header claims *", error + "its compressed data cannot be decoded: bad data"}},
        {"uncompressed size one more, deflate: the padded image fails its checksum",
         2,
         "",
         [](tmfile_compressed& c) { c.SizeUncompressed += 1; },
         false,
         {error + "its content does not match its checksum (*"}},
        {"uncompressed size one less, deflate: the cut image fails its checksum",
         2,
         "",
         [](tmfile_compressed& c) { c.SizeUncompressed -= 1; },
         false,
         {error + "its content does not match its checksum (*"}},
        {"uncompressed size 4 GiB more, lzham: refused before the codec sees its low bits",
         1,
         "",
         [](tmfile_compressed& c) { c.SizeUncompressed += k4G; },
         false,
         {error + "its content is 4.0 GiB, more than the 256 MiB a property file may hold"}},
        {"uncompressed size 4 GiB more, deflate",
         2,
         "",
         [](tmfile_compressed& c) { c.SizeUncompressed += k4G; },
         false,
         {error + "its content is 4.0 GiB, more than the 256 MiB a property file may hold"}},
        {"uncompressed size above 1 GiB",
         2,
         "",
         [](tmfile_compressed& c) { c.SizeUncompressed = (uint64_t{1} << 30) + 1; },
         false,
         {error + "its content is 1.0 GiB, more than the 256 MiB a property file may hold"}},
        {"uncompressed size beyond what the stream can expand to",
         2,
         "",
         [](tmfile_compressed& c) { c.SizeUncompressed = c.Compressed.Size() * 4096 + 1; },
         false,
         {error + "its content size of * bytes is more than its * compressed bytes can hold"}},
        {"uncompressed size just within what the stream can expand to",
         2,
         "",
         [](tmfile_compressed& c) { c.SizeUncompressed = c.Compressed.Size() * 4096; },
         false,
         {error + "its content does not match its checksum (*"}},
        {"uncompressed size zero: the image is longer",
         2,
         "",
         [](tmfile_compressed& c) { c.SizeUncompressed = 0; },
         false,
         {error + "its content has * bytes, its container says *"}},
        {"stream byte flipped, deflate",
         2,
         "",
         [](tmfile_compressed& c) { c.Compressed[c.Compressed.Size() / 2] ^= 0x10; },
         false,
         {"ERROR:  tinfl_decompress() failed with status *",
          error + "its compressed data cannot be decoded: bad data"}},
        {"stream byte flipped, lzham",
         1,
         "",
         [](tmfile_compressed& c) { c.Compressed[c.Compressed.Size() / 2] ^= 0x10; },
         false,
         {"ERROR:  (lzham_lib_decompress failed with status *",
          error + "its compressed data cannot be decoded: bad data"}},
        {"stream emptied: no decoder sees it",
         1,
         "",
         [](tmfile_compressed& c) { c.Compressed.Clear(); },
         false,
         {error + "its container holds no compressed data"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmfile_compressed container = ContainerOf(SavedBytes(TmObjectRef(airport), c.mode, 3, Key(c.key)));
        // Only the wrong-key case has no damage. That case is saved with its key but loaded with
        // "another key", while every damaged case loads with the key it was saved with.
        if (c.damage) c.damage(container);
        const tmstring8 load_key = Key(c.damage ? c.key : "another key");
        log_capture log;
        tmtest_airport read;
        EXPECT_EQ(LoadKeyed(FileOf(container), TmObjectRef(read), load_key), c.loads);
        if (c.loads) {
            EXPECT_EQ(TextForm(TmObjectRef(read)), text);
        } else {
            // A refused load must not leave part of a file in the target, so the list stays empty.
            EXPECT_EQ(read.runway_pairs.Count(), 0u) << "a refused file leaves the target untouched";
        }
        const std::vector<std::string> lines = log.Messages();
        // Printing the first line shows what was logged when the count of lines is wrong.
        ASSERT_EQ(lines.size(), c.lines.size()) << (lines.empty() ? "" : lines[0]);
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(MatchesPattern(lines[i], c.lines[i])) << lines[i];
    }
}

TEST(CompressedForm, FileCutShortGivesOneLineNamingTheFileAndNoDecoderLine) {
    tmtest_airport airport = SampleAirport();
    for (const int32_t mode : {1, 2}) {
        const tmbytes whole = SavedBytes(TmObjectRef(airport), mode, 3);
        // The cuts are to 12 bytes, 40 bytes, a third of the file and all but one byte. Each must
        // be refused with one line and no decoder line.
        for (const uint64_t kept : {uint64_t{12}, uint64_t{40}, whole.Size() / 3, whole.Size() - 1}) {
            SCOPED_TRACE(std::to_string(mode) + " cut to " + std::to_string(kept));
            tmbytes cut;
            cut.AppendBytes(whole.data, kept);
            log_capture log;
            tmtest_airport read;
            EXPECT_FALSE(LoadKeyed(cut, TmObjectRef(read), tmstring8()));
            EXPECT_EQ(read.runway_pairs.Count(), 0u);
            // The size field is reported only when at least 32 bytes remain. A 12-byte cut reports
            // 0, and a 40-byte cut reports the whole file's size.
            const std::vector<std::string> expected = {
                "ERROR:  error loading file 'memory.tmc':  its size field says " +
                std::to_string(kept >= 32 ? whole.Size() : 0) + " bytes, the file has " +
                std::to_string(kept) + ": it is cut short or has bytes appended"};
            EXPECT_EQ(log.Messages(), expected);
        }
    }
}

TEST(CompressedForm, LinesOfALoadFromMemoryNameTheGivenName) {
    tmtest_airport airport = SampleAirport();
    tmfile_compressed container = ContainerOf(SavedBytes(TmObjectRef(airport), 1, 3));
    container.ChecksumUncompressed ^= 1;
    const tmbytes bytes = FileOf(container);
    tm2file file;
    // A name set before the load must survive it: lines use the name given to LoadFromMemory, and
    // file_name is left as it was.
    file.file_name = tmfilename::InitFromString8("earlier.tap");
    log_capture log;
    tmtest_airport read;
    EXPECT_FALSE(file.LoadFromMemory(bytes.Span(), tmstring16::InitFromCString("bundle/inner.tap"),
                                     TmObjectRef(read)));
    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 1u);
    // rfind at position 0 tests for a prefix, because the line goes on with numbers after the
    // reason.
    EXPECT_EQ(
        lines[0].rfind(
            "ERROR:  error loading file 'bundle/inner.tap':  its content does not match its checksum", 0),
        0u)
        << lines[0];
    EXPECT_TRUE(file.file_name.EqualsLiteral("earlier.tap"));
}

TEST(CompressedForm, CompressedChecksumLineNamesTheSizes) {
    tmtest_rwy rwy;
    tmfile_compressed container = ContainerOf(SavedBytes(TmObjectRef(rwy), 1, 3, Key("k")));
    container.ChecksumCompressed ^= 1;
    log_capture log;
    tmtest_rwy read;
    EXPECT_FALSE(LoadKeyed(FileOf(container), TmObjectRef(read), Key("k")));
    // For an intact stream both numbers in the line equal SizeCompressed. Here n appears twice.
    const std::string n = std::to_string(container.SizeCompressed);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  error loading file 'memory.tmc':  size(" + n +
                                                       "," + n + ") -> checksums don't match"});
}

// A keyed container refused before its stream is decoded keeps the reason for the caller's line
// (tm2file::failure), also where it logs none.
TEST(CompressedForm, KeyedRefusalsKeepTheirReason) {
    // failure keeps the reason even for the short keyed stream, whose refusal logs no line (see
    // the damage cases above).
    tmtest_rwy rwy;
    struct Case {
        const char* what;
        std::function<void(tmfile_compressed&)> damage;
        std::string reason;
    };
    const Case kCases[] = {
        {"stream shorter than its size",
         [](tmfile_compressed& c) { c.SizeCompressed = c.Compressed.Size() + 1; },
         "its enciphered data cannot be deciphered"},
        {"compressed checksum altered", [](tmfile_compressed& c) { c.ChecksumCompressed ^= 1; },
         "its compressed data does not match its checksum"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmfile_compressed container = ContainerOf(SavedBytes(TmObjectRef(rwy), 1, 3, Key("k")));
        c.damage(container);
        const tmbytes bytes = FileOf(container);
        log_capture log;
        tm2file file;
        tmtest_rwy read;
        EXPECT_FALSE(file.LoadFromMemory(bytes.Span(), tmstring16::InitFromCString("memory.tmc"),
                                         TmObjectRef(read), Key("k")));
        EXPECT_EQ(std::string(file.failure.View()), c.reason);
    }
}

TEST(CompressedForm, LoadFileReadsASavedFile) {
    scratch_folder folder;
    const tmfilename path = folder.File("airport.tmc");
    tmtest_airport airport = SampleAirport();
    tm2file file;
    ASSERT_TRUE(file.SaveFile(path, TmObjectRef(airport), 1, 3));
    // After a save, the buffer holds the uncompressed object record, not the bytes written to
    // disk.
    EXPECT_EQ(ToString(file.buffer), ToString(ObjectRecordOf(TmObjectRef(airport))))
        << "a save leaves the inner image in the buffer";
    tmtest_airport read;
    // LoadFile reads the compressed file back from disk. The same tm2file object, with its buffer
    // still filled from the save, is used for this load.
    ASSERT_TRUE(file.LoadFile(path, TmObjectRef(read)));
    EXPECT_EQ(TextForm(TmObjectRef(read)), TextForm(TmObjectRef(airport)));
}

}  // namespace
