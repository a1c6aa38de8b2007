// TIFF files from untrusted bytes. Invariants: nothing reads outside the input (ASan), the library's reports
// never reach the process-wide handlers, both row orders agree (texture_image_checks.h), a read image has a
// depth the image record holds, and reading the same bytes again gives the same image.
#include <cstdint>
#include <cstring>

#include <tiffio.h>

#include "foundation/tmsyslog.h"
#include "texture/tmimage_readers.h"
#include "texture_image_checks.h"

namespace {

// Reports that reach the process-wide handlers escaped the reader's own.
void Escaped(const char*, const char*, va_list) {
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    TIFFSetErrorHandler(Escaped);
    TIFFSetWarningHandler(Escaped);
    return 0;
}

// A few hundred bytes can name a picture of a hundred million texels whose missing strips the reader leaves
// empty: read three times and compared under ASan that takes longer than the fuzzer's per-input limit, so
// pictures above 16 million texels (a 4096 x 4096 texture) are only probed. What a larger picture adds is
// its allocation, which the size checks of the reader bound and the texture tests cover.
constexpr uint64_t kTmFuzzMaxTexels = uint64_t{1} << 24;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t width = 0;
    uint32_t height = 0;
    if (ReadTiffImageSize({data, size}, width, height) && uint64_t{width} * height > kTmFuzzMaxTexels)
        return 0;
    const tmimage image = TmFuzzReadBothWays(ReadTiffImage, {data, size}, "fuzz.tif");
    TmFuzzCheckSizeProbe(ReadTiffImageSize, {data, size}, image);
    if (!image.IsValid()) return 0;
    const uint32_t bits = image.bits_per_component;
    if (bits != 8 && bits != 16 && bits != 32 && bits != 64) __builtin_trap();
    tmimage again;
    if (!ReadTiffImage({data, size}, tmfilename::InitFromString8("fuzz.tif"), true, again)) __builtin_trap();
    if (again.pixels.Size() != image.pixels.Size() ||
        std::memcmp(again.pixels.data, image.pixels.data, image.pixels.Size()) != 0) {
        __builtin_trap();
    }
    return 0;
}
