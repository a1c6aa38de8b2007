// PNG files from untrusted bytes. Invariants: nothing reads outside the input (ASan), library errors never
// escape (every longjmp lands in the reader), both row orders agree (texture_image_checks.h), and a read
// image has the header's size and a layout the header allows.
#include <cstdint>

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
    if (!image.IsValid()) return 0;
    // A read file has its header chunk right after the signature.
    if (size < 29 || image.width != Be32(data + 16) || image.height != Be32(data + 20)) __builtin_trap();
    const uint32_t depth = data[24];
    const uint32_t colour_type = data[25];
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
