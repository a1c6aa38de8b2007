#include "foundation/tmcompress.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tmbyteorder.h"
#include "foundation/tmlzham.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsysthread_pool.h"
#include "log_capture.h"
#include "sanitizer_heap.h"

namespace tmcompress_test {

namespace {

using bytes = std::vector<uint8_t>;

bytes ToVector(const tmbytes& b) {
    return bytes(b.begin(), b.end());
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

int ErrorLines(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("ERROR:  "); at != std::string::npos; at = text.find("ERROR:  ", at + 1)) ++n;
    return n;
}

bytes TextLike(size_t n) {
    static constexpr const char* kWords[] = {
        "runway", "taxiway", "apron", "heading", "12.5", "-0.0031", "<[tm_airport_pd_rwy]>",
        "light",  "\n",      "77"};
    bytes out;
    std::mt19937 rng(7);
    while (out.size() < n) {
        const std::string_view w = kWords[rng() % std::size(kWords)];
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(' ');
    }
    out.resize(n);
    return out;
}

bytes Random(size_t n, uint32_t seed = 1) {
    bytes out(n);
    std::mt19937 rng(seed);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

bytes Compressed(const bytes& source, uint32_t method, uint32_t level = 3) {
    tmbytes out;
    EXPECT_TRUE(tmcompress::Compress(source, out, method, level, tmcompress::kDefaultDictSizeLog2));
    return ToVector(out);
}

struct decoded {
    bool ok = false;
    bytes data;
    std::string log;
};

decoded Decode(const bytes& source, uint32_t expected_size = 0, uint32_t offset = 0) {
    decoded out;
    tmbytes sink;
    log_capture log;
    out.ok = tmcompress::Decompress(source, sink, expected_size, offset);
    out.log = log.Text();
    out.data = ToVector(sink);
    return out;
}

TEST(Compress, LzhamHeaderRecordsSizesAndParameters) {
    const bytes source = TextLike(5000);
    const bytes stream = Compressed(source, tmcompress::kMethodLzham);
    ASSERT_GT(stream.size(), 64u);
    const uint8_t* h = stream.data();
    EXPECT_EQ(TmLoadLe32(h + 0), 64u);
    EXPECT_EQ(TmLoadLe32(h + 4), 0xa810bef4u);
    EXPECT_EQ(TmLoadLe64(h + 8), 5000u);
    EXPECT_EQ(TmLoadLe64(h + 16), stream.size());
    EXPECT_EQ(TmLoadLe64(h + 24), 0u);
    EXPECT_EQ(TmLoadLe64(h + 32), 0u);
    EXPECT_EQ(TmLoadLe64(h + 40), 0x17f34df32797945cull);
    EXPECT_EQ(TmLoadLe32(h + 48), 21u);
    EXPECT_EQ(TmLoadLe32(h + 52), 20u);
    EXPECT_EQ(TmLoadLe32(h + 56), 0u);
    EXPECT_EQ(TmLoadLe32(h + 60), 0u);
    const decoded back = Decode(stream);
    EXPECT_TRUE(back.ok) << back.log;
    EXPECT_EQ(back.data, source);
}

TEST(Compress, EveryMethodAndLevelRoundTripsEmptyTextAndIncompressibleData) {
    struct Case {
        const char* name;
        bytes source;
    };
    const Case cases[] = {
        {"empty", {}}, {"one byte", {42}}, {"text", TextLike(300000)}, {"random", Random(70000)}};
    for (const Case& c : cases) {
        for (uint32_t method : {tmcompress::kMethodDeflate, tmcompress::kMethodLzham}) {
            for (uint32_t level : {0u, 1u, 2u, 3u, 7u}) {
                SCOPED_TRACE(testing::Message() << c.name << " method " << method << " level " << level);
                tmbytes out;
                bool ok = false;
                {
                    const log_capture log;
                    ok = tmcompress::Compress(c.source, out, method, level, 21);
                    EXPECT_TRUE(ok) << log.Text();
                    EXPECT_EQ(log.Text(), "");
                }
                if (!ok) continue;
                const bytes stream = ToVector(out);
                const decoded back = Decode(stream);
                EXPECT_TRUE(back.ok) << back.log;
                EXPECT_EQ(back.data, c.source);
                if (method == tmcompress::kMethodDeflate) {
                    // A bare zlib stream that any zlib reads.
                    bytes plain(c.source.size() + 1);
                    uLongf plain_size = plain.size();
                    ASSERT_EQ(uncompress(plain.data(), &plain_size, stream.data(), stream.size()), Z_OK);
                    plain.resize(plain_size);
                    EXPECT_EQ(plain, c.source);
                }
            }
        }
    }
}

TEST(Compress, LongRunsAtTheCodecsHighestRatiosRoundTrip) {
    const bytes zeros(8 << 20, 0);
    for (uint32_t method : {tmcompress::kMethodDeflate, tmcompress::kMethodLzham}) {
        SCOPED_TRACE(method);
        const bytes stream = Compressed(zeros, method);
        EXPECT_LT(stream.size() * 500, zeros.size());
        const decoded back = Decode(stream, static_cast<uint32_t>(zeros.size()));
        EXPECT_TRUE(back.ok) << back.log;
        EXPECT_TRUE(back.data == zeros);
    }
}

TEST(Compress, DeflateLevelsMapToZlibThreeFiveSevenNine) {
    struct Case {
        uint32_t level;
        int zlib_level;
    };
    const Case cases[] = {{0, 3}, {1, 5}, {2, 7}, {3, 9}, {7, 9}};
    const bytes source = TextLike(100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        bytes reference(compressBound(source.size()));
        uLongf reference_size = reference.size();
        ASSERT_EQ(compress2(reference.data(), &reference_size, source.data(), source.size(), c.zlib_level),
                  Z_OK);
        reference.resize(reference_size);
        EXPECT_EQ(Compressed(source, tmcompress::kMethodDeflate, c.level), reference);
    }
}

TEST(Compress, LzhamLevelsMapToLzhamLevelsWithDeterministicZlibFraming) {
    struct Case {
        uint32_t level;
        uint32_t lzham_level;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {7, 0}};
    const bytes source = TextLike(200000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        lzham_compress_params params{};
        params.m_struct_size = sizeof params;
        params.m_dict_size_log2 = 21;
        params.m_level = static_cast<lzham_compress_level>(c.lzham_level);
        params.m_table_update_rate = 20;
        params.m_max_helper_threads = 1;
        params.m_compress_flags = 0x34;
        bytes reference(source.size() + 1024);
        size_t reference_size = reference.size();
        uint32_t adler = 0;
        ASSERT_EQ(lzham_compress_memory(&params, reference.data(), &reference_size, source.data(),
                                        source.size(), &adler),
                  LZHAM_COMP_STATUS_SUCCESS);
        reference.resize(reference_size);
        const bytes stream = Compressed(source, tmcompress::kMethodLzham, c.level);
        EXPECT_EQ(bytes(stream.begin() + 64, stream.end()), reference);
    }
}

TEST(Compress, UnknownMethodFailsSilently) {
    tmbytes out;
    log_capture log;
    EXPECT_FALSE(tmcompress::Compress(TextLike(100), out, 2, 3, 21));
    EXPECT_EQ(log.Text(), "");
}

TEST(Compress, LzhamRefusesDictionaryOutsideItsRangeWithStatusLine) {
    tmbytes out;
    log_capture log;
    EXPECT_FALSE(tmcompress::CompressLzham(TextLike(100), out, 3, 14));
    EXPECT_TRUE(Contains(log.Text(),
                         "ERROR:  compression failed with status 5 (the compressor refused its settings)\n"))
        << log.Text();
    EXPECT_EQ(ToVector(out), bytes(64, 0));
}

// Every failure keeps its own cause as the thread's last error, also after another failure on the thread,
// and its line names it.
TEST(Compress, FailuresKeepAndNameTheirCauseAfterAnotherFailure) {
    const bytes text = TextLike(3000);
    bytes flipped = Compressed(text, tmcompress::kMethodLzham);
    flipped[flipped.size() / 2] ^= 0x10;
    const bytes zlib = Compressed(text, tmcompress::kMethodDeflate);
    struct Case {
        const char* what;
        std::function<bool(tmbytes&)> call;  // true when it succeeded
        int error;
        const char* cause;
        bool in_line;  // the cause is in the call's line
    };
    const Case kCases[] = {
        {"unknown method", [&](tmbytes& out) { return tmcompress::Compress(text, out, 9, 3, 21); }, EINVAL,
         "no such compression method", false},
        {"lzham settings out of its range",
         [&](tmbytes& out) { return tmcompress::CompressLzham(text, out, 3, 14); }, EINVAL,
         "the compressor refused its settings", true},
        {"random bytes", [&](tmbytes& out) { return tmcompress::Decompress(Random(500), out, 0, 0); }, EINVAL,
         "bad data", true},
        {"lzham stream damaged", [&](tmbytes& out) { return tmcompress::Decompress(flipped, out, 0, 0); },
         EINVAL, "bad data", true},
        {"lzham stream over the caller's limit",
         [&](tmbytes& out) { return tmcompress::Decompress(Compressed(text, 1), out, 0, 0, 100); }, EFBIG,
         "the data decompresses to more bytes than its reader takes", false},
        {"zlib stream over the caller's limit",
         [&](tmbytes& out) { return tmcompress::Decompress(zlib, out, 0, 0, 100); }, EFBIG,
         "the data decompresses to more bytes than its reader takes", false},
        {"offset past the source",
         [&](tmbytes& out) { return tmcompress::Decompress(zlib, out, 0, 1u << 20); }, EINVAL, "bad data",
         false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tmsysfile::SetLastError(ENOSPC);  // an earlier, unrelated failure
        tmbytes out;
        log_capture log;
        EXPECT_FALSE(c.call(out));
        EXPECT_EQ(tmsysfile::LastError(), c.error);
        EXPECT_EQ(tmsysfile::LastErrorText().View(), c.cause);
        if (c.in_line) {
            EXPECT_TRUE(Contains(log.Text(), c.cause)) << log.Text();
        }
    }
}

// Limits the process's address space (ulimit -v) to what it has mapped now and room bytes more; false
// when the limit cannot be set. For a child process, whose limit ends with it.
bool LimitAddressSpace(rlim_t room) {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + room;
    rlimit address_space{};
    address_space.rlim_cur = limit;
    address_space.rlim_max = limit;
    return ::setrlimit(RLIMIT_AS, &address_space) == 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAddressSpace = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerAddressSpace = true;
#else
constexpr bool kSanitizerAddressSpace = false;
#endif
#else
constexpr bool kSanitizerAddressSpace = false;
#endif

// Under an address-space limit (ulimit -v) the compressor cannot get its tables: the failure says "out of
// memory", where it once gave only lzham's status number. Run in a child, whose limit ends with it.
TEST(Compress, CompressorWithoutMemoryNamesIt) {
    if (kSanitizerAddressSpace)
        GTEST_SKIP() << "the sanitizers reserve address space an address-space limit would take from them";
    const bytes text = TextLike(200000);
    const auto compress_without_memory = [&text] {
        // Far less than lzham's tables.
        if (!LimitAddressSpace(rlim_t{4} << 20)) std::_Exit(3);
        tmbytes out;
        out.Reserve(1 << 20);
        const bool compressed = tmcompress::CompressLzham(text, out, 3, 21);
        const bool named = tmsysfile::LastError() == ENOMEM &&
                           tmsysfile::LastErrorText().View() == std::string_view("out of memory");
        // The line, which the log writes to its file only, names the cause too. The capture ends (and
        // removes its file) before the child exits, which runs no destructor.
        bool in_line = false;
        {
            log_capture log;
            tmcompress::CompressLzham(text, out, 3, 21);
            in_line = Contains(log.Text(), "(out of memory)");
        }
        std::_Exit(compressed ? 1 : !named ? 2 : !in_line ? 4 : 0);
    };
    EXPECT_EXIT(compress_without_memory(), ::testing::ExitedWithCode(0), "");
}

// A compressor built where the address space has no room for its helper thread's stack (which lzham does
// not tell from a refusal of its settings) fails naming "out of memory" too, never its settings.
TEST(Compress, CompressorWhoseThreadFindsNoMemoryNamesIt) {
    if (kSanitizerAddressSpace)
        GTEST_SKIP() << "the sanitizers reserve address space an address-space limit would take from them";
    const bytes text = TextLike(2000);
    const auto compress_on_a_fresh_thread = [&text] {
        bool compressed = true;
        bool named = false;
        // The C library keeps the stacks of ended threads (earlier tests' helpers) for new threads, which
        // would start without the address space: parked threads take them first.
        std::latch parked_end(1);
        std::vector<std::thread> parked;
        for (int i = 0; i < 8; ++i) parked.emplace_back([&] { parked_end.wait(); });
        // A thread of its own holds no compressor kept from earlier tests: one is built, with a helper
        // thread as the thread has a core to spare.
        std::thread([&] {
            const tmsysthread_spare_cores one(1);
            // Room for lzham's small blocks, not for a thread's stack of megabytes.
            if (!LimitAddressSpace(rlim_t{1} << 20)) std::_Exit(3);
            tmbytes out;
            compressed = tmcompress::CompressLzham(text, out, 3, 21);
            named = tmsysfile::LastError() == ENOMEM &&
                    tmsysfile::LastErrorText().View() == std::string_view("out of memory");
        }).join();
        parked_end.count_down();
        for (std::thread& thread : parked) thread.join();
        std::_Exit(compressed ? 1 : !named ? 2 : 0);
    };
    EXPECT_EXIT(compress_on_a_fresh_thread(), ::testing::ExitedWithCode(0), "");
}

TEST(Decompress, LzhamStreamAtAnOffsetDecodes) {
    const bytes source = TextLike(4000);
    bytes file(256, 0xee);
    const bytes stream = Compressed(source, tmcompress::kMethodLzham);
    file.insert(file.end(), stream.begin(), stream.end());
    const decoded back = Decode(file, 0, 256);
    EXPECT_TRUE(back.ok) << back.log;
    EXPECT_EQ(back.data, source);
}

TEST(Decompress, ForgedOrInconsistentLzhamSizesAreRefused) {
    const bytes source = TextLike(20000);
    const bytes stream = Compressed(source, tmcompress::kMethodLzham);
    struct Case {
        const char* name;
        uint64_t header_size;    // written into the header's uncompressed size
        uint32_t expected_size;  // passed by the caller
        const char* log;         // part of the one error line
    };
    const Case cases[] = {
        {"bomb", uint64_t{1} << 40, 0, "more than the limit of 1073741824"},
        {"just above the limit", (uint64_t{1} << 30) + 1, 0, "more than the limit"},
        {"more than the stream can hold", 4096 * (stream.size() - 64) + 1, 0, "compressed bytes can hold"},
        {"disagrees with the file", 20000, 19999, "the file records 19999"},
        {"header too small", 19999, 0, "lzham_lib_decompress failed with status"},
        {"header too large", 20001, 0, "ended after 20000 of the 20001 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bytes forged = stream;
        TmStoreLe64(forged.data() + 8, c.header_size);
        const decoded back = Decode(forged, c.expected_size);
        EXPECT_FALSE(back.ok);
        EXPECT_TRUE(Contains(back.log, c.log)) << back.log;
        EXPECT_TRUE(back.data.empty());
        EXPECT_EQ(tmcompress::BusyDecompressorCount(), 0u);
    }
    const decoded agreeing = Decode(stream, 20000);
    EXPECT_TRUE(agreeing.ok) << agreeing.log;
}

TEST(Decompress, TruncatedOrCorruptStreamsFail) {
    const bytes source = TextLike(50000);
    const bytes lzham = Compressed(source, tmcompress::kMethodLzham);
    const bytes zlib = Compressed(source, tmcompress::kMethodDeflate);
    auto cut = [](const bytes& b, size_t n) {
        return bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(n));
    };
    auto flip = [](bytes b, size_t at) {
        b[at] ^= 0x10;
        return b;
    };
    struct Case {
        const char* name;
        bytes stream;
        uint32_t expected_size;
        const char* log;
    };
    const Case cases[] = {
        {"lzham cut in half", cut(lzham, lzham.size() / 2), 0, "lzham_lib_decompress failed"},
        {"lzham without its checksum", cut(lzham, lzham.size() - 4), 0, "lzham_lib_decompress failed"},
        {"lzham checksum altered", flip(lzham, lzham.size() - 1), 0, "lzham_lib_decompress failed"},
        {"zlib cut in half", cut(zlib, zlib.size() / 2), 0,
         "tinfl_decompress() failed with status -4! (bad data)"},
        {"zlib cut, expected size given", cut(zlib, zlib.size() / 2), 50000,
         "failed with status -4! (bad data)"},
        {"zlib without its checksum", cut(zlib, zlib.size() - 4), 0, "failed with status -4! (bad data)"},
        {"zlib checksum altered", flip(zlib, zlib.size() - 1), 0, "failed with status -2! (bad data)"},
        {"zlib header damaged", flip(zlib, 0), 0, "failed with status -1! (bad data)"},
        {"empty", {}, 0, "failed with status -4! (bad data)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const decoded back = Decode(c.stream, c.expected_size);
        EXPECT_FALSE(back.ok);
        EXPECT_TRUE(Contains(back.log, c.log)) << back.log;
        EXPECT_EQ(ErrorLines(back.log), 1) << back.log;
    }
    EXPECT_EQ(tmcompress::BusyDecompressorCount(), 0u);
}

TEST(Decompress, OffsetBeyondTheSourceFails) {
    const bytes zlib = Compressed(TextLike(100), tmcompress::kMethodDeflate);
    const decoded at_end = Decode(zlib, 0, static_cast<uint32_t>(zlib.size()));
    EXPECT_FALSE(at_end.ok);
    EXPECT_TRUE(Contains(at_end.log, "status -4")) << at_end.log;
    const decoded beyond = Decode(zlib, 0, static_cast<uint32_t>(zlib.size() + 1));
    EXPECT_FALSE(beyond.ok);
    EXPECT_TRUE(Contains(beyond.log, "lies beyond the end")) << beyond.log;
}

TEST(Decompress, ExpectedSizeAboveTheLimitIsRefusedBeforeAllocating) {
    const bytes zlib = Compressed(TextLike(100), tmcompress::kMethodDeflate);
    const decoded back = Decode(zlib, (uint32_t{1} << 30) + 1);
    EXPECT_FALSE(back.ok);
    EXPECT_TRUE(Contains(back.log, "exceeds the limit")) << back.log;
    EXPECT_TRUE(back.data.empty());
}

// A zlib stream of n zero bytes, built piece by piece so the plain bytes never exist at once.
bytes ZlibOfZeros(uint64_t n) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 1), Z_OK);
    const bytes zeros(1 << 20, 0);
    bytes out;
    uint8_t piece[1 << 16];
    uint64_t left = n;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0 && left > 0) {
            z.next_in = const_cast<Bytef*>(zeros.data());
            z.avail_in = static_cast<uInt>(std::min<uint64_t>(left, zeros.size()));
            left -= z.avail_in;
        }
        z.next_out = piece;
        z.avail_out = sizeof piece;
        status = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
    }
    deflateEnd(&z);
    return out;
}

// The limit is a parameter (1 GiB unless a caller passes less), so a stream of a few MB shows the refusal:
// one byte past the limit fails whether or not the file records a size, the limit itself passes.
TEST(Decompress, InflatingPastTheLimitIsRefused) {
    static_assert(tmcompress::kMaxDecompressedSize == uint64_t{1} << 30);
    constexpr uint64_t kLimit = 4 << 20;
    struct Case {
        uint64_t zeros;
        uint32_t expected_size;
        bool ok;
    };
    const Case cases[] = {
        {kLimit + 1, 16, false},
        {kLimit + 1, 0, false},
        {kLimit, 0, true},
        {kLimit, kLimit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zeros << " zeros, expected size " << c.expected_size);
        const bytes stream = ZlibOfZeros(c.zeros);
        tmbytes sink;
        log_capture log;
        EXPECT_EQ(tmcompress::Decompress(std::span<const uint8_t>(stream), sink, c.expected_size, 0, kLimit),
                  c.ok);
        if (c.ok) {
            EXPECT_EQ(sink.Size(), c.zeros);
        } else {
            EXPECT_TRUE(Contains(log.Text(), "inflates to more than the limit of 4194304 bytes"))
                << log.Text();
        }
    }
}

TEST(Decompress, InflateHonoursTheExpectedSize) {
    bytes source(20);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
    const bytes zlib = Compressed(source, tmcompress::kMethodDeflate);
    struct Case {
        uint32_t expected_size;
        bytes result;
    };
    bytes padded = source;
    padded.resize(30, 0);
    const Case cases[] = {
        {10, bytes(source.begin(), source.begin() + 10)}, {30, padded}, {0, source}, {20, source}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected_size);
        const decoded back = Decode(zlib, c.expected_size);
        EXPECT_TRUE(back.ok) << back.log;
        EXPECT_EQ(back.data, c.result);
    }
}

TEST(Decompress, HeaderLookalikesGoToInflate) {
    const bytes stream = Compressed(TextLike(3000), tmcompress::kMethodLzham);
    struct Case {
        const char* name;
        bytes data;
    };
    bytes wrong_signature = stream;
    wrong_signature[40] ^= 1;
    bytes zero_total = stream;
    TmStoreLe64(zero_total.data() + 16, 0);
    const Case cases[] = {
        {"header alone, 64 bytes", bytes(stream.begin(), stream.begin() + 64)},
        {"wrong signature", wrong_signature},
        {"zero total size", zero_total},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const decoded back = Decode(c.data);
        EXPECT_FALSE(back.ok);
        EXPECT_TRUE(Contains(back.log, "tinfl_decompress() failed with status")) << back.log;
    }
}

TEST(Decompress, DictionarySizeOutsideLzhamsRangeFailsAndFreesThePoolEntry) {
    const bytes source = TextLike(3000);
    const bytes stream = Compressed(source, tmcompress::kMethodLzham);
    struct Case {
        uint32_t dict_size_log2;
        const char* log;
    };
    const Case cases[] = {{30, nullptr}, {14, "ERROR:  (lzham_lib_decompress_init failed: bad data)\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dict_size_log2);
        bytes forged = stream;
        TmStoreLe32(forged.data() + 48, c.dict_size_log2);
        const decoded back = Decode(forged);
        EXPECT_FALSE(back.ok);
        if (c.log) {
            EXPECT_TRUE(Contains(back.log, c.log)) << back.log;
        } else {
            EXPECT_EQ(back.log, "");
        }
        EXPECT_EQ(tmcompress::BusyDecompressorCount(), 0u);
    }
    // The refused re-initialisation leaves every pooled state usable.
    for (uint32_t i = 0; i < tmcompress::kDecompressorPoolSize + 1; ++i) {
        const decoded back = Decode(stream);
        ASSERT_TRUE(back.ok) << back.log;
        EXPECT_EQ(back.data, source);
    }
}

// The head of a stream is its first bytes, whichever method wrote it, also from only the start of the
// stream; a start too short for the head fails with nothing, and a stream damaged inside its head never
// passes for the source's head. Nothing is logged.
void CheckHeadsOf(const bytes& source) {
    for (const uint32_t method : {tmcompress::kMethodLzham, tmcompress::kMethodDeflate}) {
        SCOPED_TRACE(method);
        const bytes stream = Compressed(source, method);
        struct Case {
            uint64_t count;
            size_t stream_bytes;  // of the stream handed over
            bool ok;
            size_t head;  // bytes that come out
        };
        const Case kCases[] = {
            {0, stream.size(), true, 0},
            {1, stream.size(), true, 1},
            {512, stream.size(), true, 512},
            {512, 2048, true, 512},
            {source.size(), stream.size(), true, source.size()},
            {source.size() + 100, stream.size(), true, source.size()},
            {200000, 80, false, 0},  // the start holds too little of the stream
        };
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::to_string(c.count) + " from " + std::to_string(c.stream_bytes));
            tmbytes head;
            log_capture log;
            const bool ok = tmcompress::DecompressHead(
                std::span<const uint8_t>(stream.data(), c.stream_bytes), head, c.count, 0);
            EXPECT_EQ(ok, c.ok);
            EXPECT_TRUE(log.Text().empty());
            if (!c.ok) {
                EXPECT_TRUE(head.IsEmpty());
                continue;
            }
            ASSERT_EQ(head.Size(), c.head);
            EXPECT_TRUE(std::equal(head.begin(), head.end(), source.begin()));
        }
        bytes corrupt = stream;
        for (size_t i = method == tmcompress::kMethodLzham ? 66 : 2; i < 200; ++i) corrupt[i] ^= 0x5a;
        tmbytes head;
        EXPECT_FALSE(tmcompress::DecompressHead(corrupt, head, 100000, 0));
        EXPECT_TRUE(head.IsEmpty());
    }
}

// The stream of a compressor built for the one input with the savers' settings, through lzham's own
// interface: what a kept compressor, reset between inputs, must give byte for byte.
bytes FreshLzhamStream(const bytes& source) {
    const lzham_compress_params params =
        TmLzhamCompressParams(LZHAM_COMP_LEVEL_UBER, tmcompress::kDefaultDictSizeLog2, 1);
    lzham_compress_state_ptr compressor = lzham_compress_init(&params);
    bytes out(2 * source.size() + 1024);
    size_t in_size = source.size();
    size_t out_size = out.size();
    const lzham_compress_status_t status =
        lzham_compress2(compressor, source.data(), &in_size, out.data(), &out_size, LZHAM_FINISH);
    lzham_compress_deinit(compressor);
    EXPECT_EQ(status, LZHAM_COMP_STATUS_SUCCESS);
    out.resize(out_size);
    return out;
}

// Vertices of a ground mesh as a scene file holds them: a grid of float coordinates with small steps and
// the triangles' indices, n bytes.
bytes MeshLike(size_t n) {
    bytes out;
    std::mt19937 rng(11);
    for (uint32_t i = 0; out.size() < n; ++i) {
        const float vertex[3] = {static_cast<float>(i % 97) * 0.25f, static_cast<float>(rng() % 8) * 0.01f,
                                 static_cast<float>(i / 97) * 0.25f};
        const uint32_t triangle[3] = {i, i + 1, i + 97};
        const auto* v = reinterpret_cast<const uint8_t*>(vertex);
        const auto* t = reinterpret_cast<const uint8_t*>(triangle);
        out.insert(out.end(), v, v + sizeof vertex);
        out.insert(out.end(), t, t + sizeof triangle);
    }
    out.resize(n);
    return out;
}

// lzham with a helper thread finding the matches beside the parse, and without one, finding them on the
// compressing thread before it: the same stream at every level, for inputs of one block and of several
// (lzham's blocks take 256 KiB of a 2 MiB dictionary), text, mesh data, noise and runs. A compressing
// thread may therefore take a helper or not as the cores allow, and the files stay the same.
TEST(Compress, LzhamStreamIsTheSameWithAndWithoutAHelperThread) {
    struct Case {
        const char* name;
        bytes source;
    };
    const Case cases[] = {
        {"empty", {}},
        {"short text", TextLike(700)},
        {"noise", Random(3000, 4)},
        {"text of one block", TextLike(200000)},
        {"mesh data of three blocks", MeshLike(700000)},
        {"zeros", bytes(300000, 0)},
    };
    for (const Case& c : cases) {
        for (const lzham_compress_level level :
             {LZHAM_COMP_LEVEL_FASTEST, LZHAM_COMP_LEVEL_FASTER, LZHAM_COMP_LEVEL_DEFAULT,
              LZHAM_COMP_LEVEL_BETTER, LZHAM_COMP_LEVEL_UBER}) {
            SCOPED_TRACE(testing::Message() << c.name << ", lzham level " << level);
            bytes streams[2];
            for (const int helpers : {0, 1}) {
                const lzham_compress_params params =
                    TmLzhamCompressParams(level, tmcompress::kDefaultDictSizeLog2, helpers);
                bytes& out = streams[helpers];
                out.resize(c.source.size() + c.source.size() / 8 + 1024);
                size_t out_size = out.size();
                uint32_t adler = 0;
                ASSERT_EQ(lzham_compress_memory(&params, out.data(), &out_size, c.source.data(),
                                                c.source.size(), &adler),
                          LZHAM_COMP_STATUS_SUCCESS);
                out.resize(out_size);
            }
            EXPECT_EQ(streams[0], streams[1]);
        }
        // The savers' own path, on a thread with a spare core and on one without.
        bytes saved[2];
        for (const uint32_t spare : {0u, 1u}) {
            const tmsysthread_spare_cores cores(spare);
            saved[spare] = Compressed(c.source, tmcompress::kMethodLzham);
        }
        EXPECT_EQ(saved[0], saved[1]) << c.name;
    }
}

// The threads of this process, as the system lists them.
size_t ProcessThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
    }
    return 0;
}

// Whether the process comes to `expected` threads within a second: a joined thread may still be listed
// for a moment after its join returns.
bool ThreadsComeTo(size_t expected) {
    for (int i = 0; i < 100; ++i) {
        if (ProcessThreads() == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A compressing thread with a spare core keeps a helper thread with its compressor; one without spare
// cores (a batch's worker among as many as the cores) starts none, and takes one again when it has a core
// to spare.
TEST(CompressThreads, HelperThreadOnlyWhereACoreIsSpare) {
    const bytes text = TextLike(5000);
    std::thread([&] {
        const size_t alone = ProcessThreads();
        tmbytes out;
        {
            const tmsysthread_spare_cores none(0);
            ASSERT_TRUE(tmcompress::CompressLzham(text, out, 3, tmcompress::kDefaultDictSizeLog2));
            EXPECT_EQ(ProcessThreads(), alone) << "no helper without a spare core";
        }
        {
            const tmsysthread_spare_cores one(1);
            ASSERT_TRUE(tmcompress::CompressLzham(text, out, 3, tmcompress::kDefaultDictSizeLog2));
            EXPECT_TRUE(ThreadsComeTo(alone + 1)) << "the kept compressor's helper";
        }
        {
            const tmsysthread_spare_cores none(0);
            ASSERT_TRUE(tmcompress::CompressLzham(text, out, 3, tmcompress::kDefaultDictSizeLog2));
            EXPECT_TRUE(ThreadsComeTo(alone)) << "the compressor built again without its helper";
        }
    }).join();
}

// Compressions on many threads at once, each input after others on the thread's kept compressor (small
// and large inputs, other levels in between, some threads with a spare core and a helper thread, others
// without, one changing between them), give the stream a fresh compressor gives each input.
TEST(CompressThreads, KeptCompressorsGiveTheBytesOfFreshOnes) {
    const std::vector<bytes> inputs = {TextLike(700), Random(3000, 5), TextLike(40000), TextLike(200000),
                                       Random(70000, 6)};
    std::vector<bytes> expected;
    for (const bytes& input : inputs) expected.push_back(FreshLzhamStream(input));
    constexpr int kThreads = 12;
    constexpr int kRounds = 3;
    std::vector<std::vector<bytes>> streams(kThreads);
    std::vector<int> failed(kThreads, 0);  // compressions that failed, per thread
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                const tmsysthread_spare_cores cores(t % 3 == 0 || (t == 1 && round == 1) ? 0 : 1);
                for (size_t i = 0; i < inputs.size(); ++i) {
                    const size_t k = (i + static_cast<size_t>(t)) % inputs.size();
                    tmbytes out;
                    tmbytes other;
                    // Another level in between rebuilds a kept compressor for its own settings.
                    if ((t + round) % 4 == 0) tmcompress::CompressLzham(inputs[k], other, 0, 21);
                    if (!tmcompress::CompressLzham(inputs[k], out, 3, tmcompress::kDefaultDictSizeLog2)) {
                        ++failed[t];
                        continue;
                    }
                    bytes stream(out.begin() + tmcompress::kHeaderSize, out.end());
                    if (stream != expected[k]) streams[t].push_back(std::move(stream));
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failed[t], 0) << "thread " << t;
        EXPECT_TRUE(streams[t].empty()) << "thread " << t;
    }
}

uint64_t MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_minflt);
}

// A thread's kept compressor that met a small input grows its match list for a larger one without
// faulting in the list it had. At level 3 the list holds 128 matches of 6 bytes for every byte of lzham's
// block: 45 MiB (11,437 pages) after 61,000 bytes, little of it written, and 192 MiB for the larger
// input's full block of 256 KiB. Moved by remapping, the old list costs no fault; copied into the grown
// block, each of its pages would fault twice (read, then written), more than the whole larger input
// costs when the list moves.
TEST(Compress, KeptCompressorGrowsItsMatchListWithoutFaultingItIn) {
    if (kSanitizerHeap) GTEST_SKIP() << "a sanitizer's allocator copies every block it grows";
    constexpr uint64_t kSmallInput = 61000;
    constexpr uint64_t kOldListPages = 128 * 6 * kSmallInput / 4096;
    const bytes large = Random(300000, 9);  // few matches: little of the grown list is written
    tmbytes out;
    out.Reserve(2 * large.size());
    ASSERT_TRUE(tmcompress::CompressLzham(TextLike(kSmallInput), out, 3, tmcompress::kDefaultDictSizeLog2));
    const uint64_t before = MinorFaults();
    ASSERT_TRUE(tmcompress::CompressLzham(large, out, 3, tmcompress::kDefaultDictSizeLog2));
    EXPECT_LT(MinorFaults() - before, kOldListPages / 2);
}

TEST(DecompressHead, FirstBytesOfEitherMethodFromTheWholeStreamOrItsStart) {
    CheckHeadsOf(TextLike(300000));
}

// Bytes that do not compress are stored as they are; lzham copies such a block whole or not at all, and
// the head of one that does not fit the head's room comes out all the same.
TEST(DecompressHead, FirstBytesOfStoredBlocks) {
    CheckHeadsOf(Random(300000));
}

// A stream whose decoder fails before the end of the head is refused, with nothing, whichever method wrote
// it and whether its blocks are coded or stored: lzham's decoder ends a head's room with the statuses it
// also stops a damaged stream with anywhere (a match reaching before the output's start), and the head of
// such a stream must not come out as the zeros it never wrote. Damage behind the head leaves the head as
// it was. Nothing is logged.
TEST(DecompressHead, StreamThatFailsBeforeTheHeadsEndIsRefused) {
    const bytes text = TextLike(300000);  // about a tenth in either method's stream
    const bytes noise = Random(300000);   // stored blocks
    constexpr uint32_t kLzham = tmcompress::kMethodLzham;
    constexpr uint32_t kDeflate = tmcompress::kMethodDeflate;
    struct Case {
        const char* name;
        const bytes& source;
        uint32_t method;
        size_t damage_at;  // first byte turned, counted from the start of the stream with its header
        size_t damage_length;
        uint64_t count;
        bool ok;
    };
    const Case kCases[] = {
        {"lzham, the first block's codes", text, kLzham, 67, 4, 100000, false},
        {"lzham, a match in the first kilobytes", text, kLzham, 150, 1, 100000, false},
        {"lzham, a match far into the head", text, kLzham, 5000, 1, 100000, false},
        {"lzham, a stored block's length", noise, kLzham, 66, 4, 100000, false},
        {"deflate, the first block's codes", text, kDeflate, 2, 4, 100000, false},
        {"deflate, a code far into the head", text, kDeflate, 1000, 4, 100000, false},
        {"deflate, a stored block's length", noise, kDeflate, 3, 1, 100000, false},
        {"lzham, behind the head", text, kLzham, 5000, 1, 512, true},
        {"deflate, behind the head", text, kDeflate, 5000, 4, 512, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        bytes damaged = Compressed(c.source, c.method);
        for (size_t i = c.damage_at; i < c.damage_at + c.damage_length; ++i) damaged[i] ^= 0x5a;
        ASSERT_FALSE(Decode(damaged).ok);  // the damage is one the whole stream's decoder finds
        tmbytes head;
        log_capture log;
        EXPECT_EQ(tmcompress::DecompressHead(damaged, head, c.count, 0), c.ok);
        EXPECT_EQ(log.Text(), "");
        if (!c.ok) {
            EXPECT_TRUE(head.IsEmpty()) << std::count(head.begin(), head.end(), 0) << " zero bytes";
            continue;
        }
        ASSERT_EQ(head.Size(), c.count);
        EXPECT_TRUE(std::equal(head.begin(), head.end(), c.source.begin()));
    }
}

TEST(Decompress, SeventeenThreadsDecodingAtOnceAllSucceed) {
    constexpr int kThreads = 17;
    std::vector<bytes> sources;
    std::vector<bytes> streams;
    for (int i = 0; i < kThreads; ++i) {
        sources.push_back(TextLike(200000 + static_cast<size_t>(i) * 977));
        streams.push_back(Compressed(sources.back(), tmcompress::kMethodLzham, 0));
    }
    std::vector<bytes> results(kThreads);
    std::vector<char> ok(kThreads, 0);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            tmbytes out;
            for (int round = 0; round < 3; ++round) {
                ok[i] = tmcompress::Decompress(streams[i], out, 0, 0);
                if (!ok[i]) break;
            }
            results[i] = ToVector(out);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(ok[i]) << i;
        EXPECT_EQ(results[i], sources[i]) << i;
    }
    EXPECT_EQ(tmcompress::BusyDecompressorCount(), 0u);
}

}  // namespace

}  // namespace tmcompress_test
