// Decompression of untrusted buffers: lzham streams behind the engine's header and zlib streams, with and
// without an expected size, and their heads. A buffer that decodes once must decode to the same bytes when
// its own size is given as the expected size, and every head of it that decodes is the start of those bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/tmcompress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    tmbytes plain;
    const bool ok = tmcompress::Decompress(input, plain, 0, 0);

    tmbytes cut;
    (void)tmcompress::Decompress(input, cut, 64, 0);
    if (size > 1) {
        tmbytes shifted;
        (void)tmcompress::Decompress(input, shifted, 0, 1);
    }

    for (const uint64_t count : {uint64_t{1}, uint64_t{100}, uint64_t{600}, uint64_t{1} << 20}) {
        tmbytes head;
        if (!tmcompress::DecompressHead(input, head, count, 0)) continue;
        if (head.Size() > count) __builtin_trap();
        if (ok && (head.Size() != std::min<uint64_t>(count, plain.Size()) ||
                   (head.Size() != 0 && std::memcmp(head.data, plain.data, head.Size()) != 0))) {
            __builtin_trap();
        }
    }

    if (ok && plain.Size() != 0) {
        tmbytes again;
        if (!tmcompress::Decompress(input, again, static_cast<uint32_t>(plain.Size()), 0)) __builtin_trap();
        if (again.Size() != plain.Size() || std::memcmp(again.data, plain.data, plain.Size()) != 0) {
            __builtin_trap();
        }
    }
    return 0;
}
