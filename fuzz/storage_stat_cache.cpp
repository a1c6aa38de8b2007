// Fuzz target: the stat cache's reader (tmsysfile_stat_cache::LoadFromBytes), on arbitrary bytes, as a cache
// file that a crash or a person left beside a run's log.
//
// Input: the first byte chooses how the rest is read: even, as it is (the check sum decides, as on disk);
// odd, with its last 16 bytes replaced by the check sum of all before them, so that the entries' checks
// behind the sum are reached. Nothing is read from or written to disk.
//
// Invariants checked:
// - a cache that loads holds at most one entry per 68 bytes of the input, and one that does not says why
//   and is empty (ASan: nothing is read outside the input, no count makes it reserve beyond the input);
// - a cache that loads holds exactly the entries its header counts, and those entries, each walked by its
//   path's length as its form lays it out (64 bytes of numbers after the path in the earlier form, 72 with
//   the mount in the current one), end right where the check sum begins (a reader that merged, dropped or
//   misframed an entry, or took bytes after the last one, fails it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "storage/tmdigest.h"
#include "storage/tmsysfile_stat_cache.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

uint64_t Little(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes; i-- > 0;) value = value << 8 | at[i];
    return value;
}

// Whether the bytes hold `count` entries after the head, laid out as the form says, and then exactly the
// check sum: each entry is a path's length (u32, not 0), its bytes and numbers bytes of numbers.
bool FramedAsCounted(std::span<const uint8_t> bytes, size_t head, uint64_t count, size_t numbers) {
    constexpr size_t kSum = 16;
    if (bytes.size() < head + 8 + kSum) return false;
    const size_t end = bytes.size() - kSum;
    size_t at = head + 8;
    for (uint64_t i = 0; i < count; ++i) {
        if (end - at < 4) return false;
        const uint64_t length = Little(bytes.data() + at, 4);
        at += 4;
        if (length == 0 || end - at < length || end - at - length < numbers) return false;
        at += length + numbers;
    }
    return at == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    tmbytes bytes;
    bytes.AppendBytes(data + 1, size - 1);
    constexpr size_t kSum = 16;
    if ((data[0] & 1) != 0 && bytes.Size() >= kSum) {
        const tmdigest sum = TmDigestOf(std::span<const uint8_t>(bytes.data, bytes.Size() - kSum));
        for (int i = 0; i < 8; ++i) {
            bytes.data[bytes.Size() - kSum + i] = static_cast<uint8_t>(sum.high >> (8 * i));
            bytes.data[bytes.Size() - 8 + i] = static_cast<uint8_t>(sum.low >> (8 * i));
        }
    }
    tmsysfile_stat_cache cache;
    tmstring8 why;
    if (!cache.LoadFromBytes(bytes.Span(), &why)) {
        Check(!why.IsEmpty() && cache.Count() == 0);
        return 0;
    }
    Check(cache.Count() <= bytes.Size() / 68);
    constexpr std::string_view kHead = "tarmacker stat cache 2\n";
    constexpr std::string_view kHeadWithoutMount = "tarmacker stat cache 1\n";
    const std::string_view head(reinterpret_cast<const char*>(bytes.data), kHead.size());
    Check(head == kHead || head == kHeadWithoutMount);
    const uint64_t counted = Little(bytes.data + kHead.size(), 8);
    Check(cache.Count() == counted);
    Check(FramedAsCounted(bytes.Span(), kHead.size(), counted, head == kHead ? 72 : 64));
    return 0;
}
