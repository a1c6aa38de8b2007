// PNG files from untrusted bytes. Invariants: nothing reads outside the input (ASan), library errors never
// escape (every longjmp lands in the reader), both row orders agree (texture_image_checks.h), and a read
// image has the header's size and a layout the header allows.
#include <cstdint>
#include <cstring>

#include "foundation/tmsyslog.h"
#include "texture/tmimage_readers.h"
#include "texture_image_checks.h"

namespace {

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tmimage image = TmFuzzReadBothWays(ReadPngImage, {data, size}, "fuzz.png");
    TmFuzzCheckSizeProbe(ReadPngImageSize, {data, size}, image);
    if (!image.IsValid()) return 0;
    // A read file holds a header chunk; libpng skips unknown ancillary chunks placed before it, so the chunks
    // are walked from the signature to find it.
    size_t at = 8;
    while (at + 8 <= size && std::memcmp(data + at + 4, "IHDR", 4) != 0) {
        const uint64_t length = Be32(data + at);
        at += 12 + length;
    }
    if (at + 8 + 13 > size) __builtin_trap();
    const uint8_t* header = data + at + 8;
    if (image.width != Be32(header) || image.height != Be32(header + 4)) __builtin_trap();
    const uint32_t depth = header[8];
    const uint32_t colour_type = header[9];
    const uint32_t bits = depth == 16 ? 16 : 8;
    if (image.bits_per_component != bits) __builtin_trap();
    uint32_t components = 0;
    switch (colour_type) {
        case 0:
            components = 1;
            break;
        case 2:
        case 3:
            components = 3;
            break;
        case 4:
            components = 2;
            break;
        case 6:
            components = 4;
            break;
        default:
            __builtin_trap();
    }
    // A transparency chunk adds an alpha channel to gray, RGB and palette images.
    const bool alpha_added = image.components == components + 1 && (components == 1 || components == 3);
    if (image.components != components && !alpha_added) __builtin_trap();
    return 0;
}
