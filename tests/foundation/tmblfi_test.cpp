/*
 * Tests of tmblfi's block cipher, through two paths: EncryptBlocks and DecryptBlocks work on byte
 * vectors with a byte-vector key, while EncryptBytes and DecryptBytes work on tmbytes with a
 * tmstring8 key. The helpers below convert between std::vector<uint8_t>, tmbytes and key strings,
 * so each case can state its key and data as plain byte lists. Results are checked against fixed
 * cipher blocks and against each other, covering key handling, independent blocks, zero padding,
 * and the refusal of partial blocks.
 */
#include "foundation/tmblfi.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tmblfi_test {

namespace {

using bytes = std::vector<uint8_t>;

tmbytes ToBytes(const bytes& b) {
    tmbytes out;
    out.AppendBytes(b.data(), b.size());
    return out;
}

bytes ToVector(const tmbytes& b) {
    return bytes(b.begin(), b.end());
}

tmstring8 Key(const bytes& b) {
    return tmstring8::FromView(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Runs the tmbytes path on a copy and returns the enciphered bytes, leaving plain as it was.
bytes Enciphered(const bytes& plain, const tmstring8& key) {
    tmbytes buffer = ToBytes(plain);
    tmblfi::EncryptBytes(buffer, key);
    return ToVector(buffer);
}

TEST(Blowfish, StandardVectorsWithLittleEndianHalves) {
    // Key, plain block and cipher block of the published test set, each half stored little-endian.
    struct Case {
        bytes key;
        bytes plain;
        bytes cipher;
    };
    const Case cases[] = {
        {bytes(8, 0), bytes(8, 0), {0x45, 0x97, 0xF9, 0x4E, 0x78, 0xDD, 0x98, 0x61}},
        {bytes(8, 0xFF), bytes(8, 0xFF), {0xD5, 0x6F, 0x86, 0x51, 0x8A, 0xCB, 0x5E, 0xB8}},
        {{0x30, 0, 0, 0, 0, 0, 0, 0},
         {0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x00, 0x00},
         {0x9A, 0x6F, 0x85, 0x7D, 0xF2, 0x63, 0x30, 0x61}},
    };
    for (const Case& c : cases) {
        bytes block = c.plain;
        tmblfi::EncryptBlocks(block, c.key);
        EXPECT_EQ(block, c.cipher);
        tmblfi::DecryptBlocks(block, c.key);
        EXPECT_EQ(block, c.plain);
        EXPECT_EQ(Enciphered(c.plain, Key(c.key)), c.cipher);
    }
}

TEST(Blowfish, EmptyKeyActsAsZeroKeyWords) {
    const bytes zero_block(8, 0);
    const bytes reference = {0x45, 0x97, 0xF9, 0x4E, 0x78, 0xDD, 0x98, 0x61};
    EXPECT_EQ(Enciphered(zero_block, tmstring8()), reference);
    EXPECT_EQ(Enciphered(zero_block, Key(bytes(1, 0))), reference);
    EXPECT_EQ(Enciphered(zero_block, Key(bytes(300, 0))), reference);
}

TEST(Blowfish, OnlyTheFirst72KeyBytesMatter) {
    bytes key(300);
    // The key bytes are i*7+1 modulo 256, so key[0] is 1 and key[1] is 8, and no run of equal
    // bytes could hide a truncation.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    const bytes block = {1, 2, 3, 4, 5, 6, 7, 8};
    const bytes reference = Enciphered(block, Key(key));
    bytes tail_changed = key;
    // Indices 72, 254 and 299 all lie past the first 72 bytes (0 to 71), so changing them must
    // leave the result unchanged.
    tail_changed[72] ^= 0xff;
    tail_changed[254] ^= 0xff;
    tail_changed[299] ^= 0xff;
    EXPECT_EQ(Enciphered(block, Key(tail_changed)), reference);
    EXPECT_EQ(Enciphered(block, Key(bytes(key.begin(), key.begin() + 72))), reference);
    bytes byte_71_changed = key;
    // Byte 71 is the last one that counts, so flipping one of its bits must change the cipher.
    byte_71_changed[71] ^= 1;
    EXPECT_NE(Enciphered(block, Key(byte_71_changed)), reference);
}

TEST(Blowfish, ShortKeysRepeatCyclically) {
    const bytes block = {9, 8, 7, 6, 5, 4, 3, 2};
    // The three-byte key written out three times gives the same cipher. Adding a zero byte breaks
    // the cycle, so a trailing zero is not ignored.
    EXPECT_EQ(Enciphered(block, Key({1, 2, 3})), Enciphered(block, Key({1, 2, 3, 1, 2, 3, 1, 2, 3})));
    EXPECT_NE(Enciphered(block, Key({1, 2, 3})), Enciphered(block, Key({1, 2, 3, 0})));
}

TEST(Blowfish, BlocksAreEncipheredIndependently) {
    const bytes twice = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    const bytes out = Enciphered(twice, Key({'k', 'e', 'y'}));
    // Both 8-byte halves encipher alike because nothing carries over from one block to the next.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, out.begin() + 8));
    EXPECT_NE(out, twice);
}

TEST(Blowfish, BuffersArePaddedWithZerosToWholeBlocks) {
    const tmstring8 key = Key({'s', 'e', 'c', 'r', 'e', 't'});
    struct Case {
        size_t size;
        size_t enciphered_size;
    };
    // Sizes round up to a multiple of 8: 13 becomes 16, 17 becomes 24, and 0 stays 0.
    const Case cases[] = {{0, 0}, {1, 8}, {8, 8}, {13, 16}, {16, 16}, {17, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        bytes plain(c.size);
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(0xa0 + i);
        tmbytes buffer = ToBytes(plain);
        tmblfi::EncryptBytes(buffer, key);
        ASSERT_EQ(buffer.Size(), c.enciphered_size);
        bytes padded = plain;
        padded.resize(c.enciphered_size, 0);
        // An empty buffer has nothing to encipher, so only non-empty ones must differ from their
        // padded plain text.
        if (c.size != 0) {
            EXPECT_NE(ToVector(buffer), padded);
        }
        ASSERT_TRUE(tmblfi::DecryptBytes(buffer, key));
        // Deciphering keeps the zero padding; the original length is not restored.
        EXPECT_EQ(ToVector(buffer), padded);
    }
}

TEST(Blowfish, DecipheringAPartialBlockIsRefusedAndLeavesTheBuffer) {
    const bytes twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    tmbytes buffer = ToBytes(twelve);
    const log_capture log;
    // 12 is not a multiple of 8, so the call fails and logs one error line, which the capture made
    // just before it catches.
    EXPECT_FALSE(tmblfi::DecryptBytes(buffer, Key({1})));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR:  (wrong size for dc(12)"});
    EXPECT_EQ(ToVector(buffer), twelve);
}

}  // namespace

}  // namespace tmblfi_test
