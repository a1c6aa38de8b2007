// The TIFF writer of the conversion tests, in a file of its own (see convert_test_util.h).
#include <tiffio.h>

#include <cstdint>
#include <string>

// Writes the texels as a TIFF with 8 bits per sample and returns false if the file cannot be
// opened or any scanline write fails.
bool WriteConvertTestTiff(const std::string& path, uint32_t width, uint32_t height, uint32_t components,
                          const uint8_t* texels) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(components));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    // Three or more components are tagged RGB. One or two components are tagged gray with zero as
    // black.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, components >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    // Bytes per scanline, computed in 64 bits: width 100 with 3 components gives 300.
    const uint64_t row = uint64_t{width} * components;
    bool written = true;
    for (uint32_t y = 0; y < height && written; ++y) {
        // The loop stops at the first failed scanline. TIFFWriteScanline takes a non-const buffer,
        // so the pointer is cast.
        written = TIFFWriteScanline(tif, const_cast<uint8_t*>(texels + y * row), y, 0) >= 0;
    }
    // The file is closed on both success and failure before the result is returned.
    TIFFClose(tif);
    return written;
}
