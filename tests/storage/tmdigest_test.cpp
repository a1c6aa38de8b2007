// Content digests: known values of XXH3-128 from an independent implementation, the streamed form, the text
// form and the digest of a file read in blocks.
#include "storage/tmdigest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/tmsysfile.h"

namespace {

// The byte i % 251 at position i, n bytes.
std::string Counting(size_t n) {
    // Every byte is set in place from its own position, so the pattern wraps every 251 bytes: byte
    // 250 is 250, byte 251 is 0 again and byte 300 is 49.
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// Expected values from xxhsum -H2 (Debian package xxhash), which prints the canonical form (high half first):
//   printf 'tarmacker' | xxhsum -H2
//   python3 -c "import sys; sys.stdout.buffer.write(bytes(i%251 for i in range(5000)))" | xxhsum -H2
TEST(Digest, KnownValuesOfAnIndependentImplementation) {
    struct Case {
        std::string bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"", "99aa06d3014798d86001c324468d497f"},
        {"a", "a96faf705af16834e6c632b61e964e1f"},
        {"tarmacker", "681e86f9f91a2c26451583058c13a99e"},
        {std::string(1000, '\0'), "3fb94aea6d09b97224c1ea6074dd588c"},
        {Counting(5000), "b92ec02c39d33ce7b418500fc42320ee"},
    };
    // The trace gives the input's size, not its bytes, which may be unprintable; the comparison is
    // on the text form, so a mismatch shows both digests as hex.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(TmDigestOf(std::string_view(c.bytes)).ToText().View(), c.expected);
    }
}

TEST(Digest, PiecesDigestAsTheWhole) {
    const std::string bytes = Counting(300000);
    const tmdigest whole = TmDigestOf(std::string_view(bytes));
    // The piece sizes include ones that do not divide the 300000 bytes: with 7 the stream gets
    // 42857 full pieces and then one last byte.
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{240}, size_t{4096}, size_t{100000}}) {
        tmdigest_stream stream;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            // The last piece is cut to what is left, so no update reads past the end.
            const size_t n = std::min(piece, bytes.size() - at);
            stream.Update({reinterpret_cast<const uint8_t*>(bytes.data() + at), n});
        }
        EXPECT_EQ(stream.Final(), whole) << piece;
    }
}

TEST(Digest, TextFormReadsBackAndRefusesAnythingElse) {
    const tmdigest d = TmDigestOf(std::string_view("x"));
    tmdigest back;
    ASSERT_TRUE(tmdigest::FromText(d.ToText().View(), back));
    EXPECT_EQ(back, d);
    // The text form is accepted in upper case too and gives back the same digest.
    tmstring8 upper = d.ToText();
    upper.ToUpperAscii();
    ASSERT_TRUE(tmdigest::FromText(upper.View(), back));
    EXPECT_EQ(back, d);
    // The bad texts are the empty one, 31 and 33 digits, a letter that is not hex and a leading
    // blank.
    for (const char* bad : {"", "99aa06d3014798d86001c324468d497", "99aa06d3014798d86001c324468d497f0",
                            "99aa06d3014798d86001c324468d497g", " 9aa06d3014798d86001c324468d497f"}) {
        // A refused text must leave the out value as it was, so each case starts from d.
        tmdigest untouched = d;
        EXPECT_FALSE(tmdigest::FromText(bad, untouched)) << bad;
        EXPECT_EQ(untouched, d);
    }
}

TEST(Digest, FileIsDigestedAsItsWholeContent) {
    // mkdtemp replaces the Xs in place, which is why the name is a writable array.
    char folder[] = "/tmp/tmdigest_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path root = folder;
    for (const size_t n :
         {size_t{0}, size_t{1}, size_t{(1 << 20) - 1}, size_t{(1 << 20) + 17}, size_t{3 << 20}}) {
        const std::string bytes = Counting(n);
        const std::string path = (root / "f.bin").string();
        std::ofstream(path, std::ios::binary) << bytes;
        tmdigest digest;
        // The size starts at 99 so that the empty file shows the function writes 0 rather than
        // leaving the value alone.
        uint64_t size = 99;
        uint64_t time = 0;
        ASSERT_TRUE(TmDigestFile(tmfilename::InitFromString8(path), digest, &size, &time)) << n;
        EXPECT_EQ(digest, TmDigestOf(std::string_view(bytes))) << n;
        EXPECT_EQ(size, n);
        EXPECT_EQ(time, tmsysfile::GetFileTime(tmfilename::InitFromString8(path)));
    }
    tmdigest digest;
    // A missing file fails and leaves its reason, ENOENT, for LastError.
    EXPECT_FALSE(TmDigestFile(tmfilename::InitFromString8((root / "missing").string()), digest));
    EXPECT_EQ(tmsysfile::LastError(), ENOENT);
    std::filesystem::remove_all(root);
}

}  // namespace
