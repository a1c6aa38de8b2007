#pragma once
// Helpers of the image tests: fixture paths, raw files, a scratch folder, images from byte lists.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/tmfilename.h"
#include "texture/tmimage.h"

inline std::string TextureDataPath(const std::string& name) {
    return std::string(TM_TEST_DATA_DIR) + "/texture/" + name;
}

inline tmfilename ToPath(const std::string& path) {
    return tmfilename::InitFromString8(path);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A little-endian 32-bit word at offset, the bytes grown to hold it.
inline void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A "dds" file: the 128-byte header (four-character code, size, mip count, pixel-format flags) and the
// payload behind it.
inline std::vector<uint8_t> DdsFile(const char* fourcc, uint32_t width, uint32_t height, uint32_t mips,
                                    const std::vector<uint8_t>& payload, uint32_t flags = 4) {
    std::vector<uint8_t> bytes(128, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    PutWord(bytes, 4, 124);
    PutWord(bytes, 12, height);
    PutWord(bytes, 16, width);
    PutWord(bytes, 28, mips);
    PutWord(bytes, 76, 32);
    PutWord(bytes, 80, flags);
    std::memcpy(bytes.data() + 84, fourcc, 4);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

inline std::vector<uint8_t> PixelBytes(const tmimage& image) {
    return std::vector<uint8_t>(image.pixels.begin(), image.pixels.end());
}

// Rows of row_bytes each in reverse order.
inline std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& bytes, uint64_t row_bytes) {
    std::vector<uint8_t> flipped(bytes.size());
    const uint64_t rows = row_bytes ? bytes.size() / row_bytes : 0;
    for (uint64_t r = 0; r < rows; ++r) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(r * row_bytes), row_bytes,
                    flipped.begin() + static_cast<std::ptrdiff_t>((rows - 1 - r) * row_bytes));
    }
    return flipped;
}

// An 8-bit (or deeper) image holding exactly the given bytes.
inline tmimage MakeImage(uint32_t width, uint32_t height, uint32_t components, uint32_t bits,
                         const std::vector<uint8_t>& bytes) {
    tmimage image = tmimage::InitSized(width, height, components, bits, tmstring16::InitFromCString("test"));
    EXPECT_EQ(image.pixels.Size(), bytes.size());
    std::copy(bytes.begin(), bytes.end(), image.pixels.begin());
    return image;
}

// A fresh folder under the temporary folder, removed with the object.
class image_scratch_folder {
public:
    image_scratch_folder() {
        static int counter = 0;
        path = (std::filesystem::temp_directory_path() /
                ("tm_image_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                   .string();
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~image_scratch_folder() { std::filesystem::remove_all(path); }
    image_scratch_folder(const image_scratch_folder&) = delete;
    image_scratch_folder& operator=(const image_scratch_folder&) = delete;

    std::string File(const std::string& name) const { return path + "/" + name; }

    std::string path;
};
