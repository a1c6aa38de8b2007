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
// - a cache that loads is read by the same reader again from the bytes it was loaded from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "storage/tmdigest.h"
#include "storage/tmsysfile_stat_cache.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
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
    tmsysfile_stat_cache again;
    Check(again.LoadFromBytes(bytes.Span()) && again.Count() == cache.Count());
    return 0;
}
