#pragma once
// Basis files as the fuzz targets hand them on: the transcoder checks a file's two CRC-16 checksums (of its
// header and of the data after it) before it reads anything else, and fuzzed bytes never carry valid ones.
// The targets therefore write valid checksums into each input first, so that the codec layer reads it as it
// reads a real file, in the one build of the codecs that every build links.
//
// Header (little-endian): signature u16 at 0, version u16 at 2, header size u16 at 4, header CRC u16 at 6
// (over the header from offset 8 to its end), data size u32 at 8, data CRC u16 at 12 (over the data size's
// bytes after the header).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace basis_fuzz {

// The basis format's CRC-16 (polynomial 0x1021, initial value and final complement 0xFFFF) over the bytes.
inline uint16_t Crc16(const uint8_t* bytes, size_t size) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        const uint16_t q = static_cast<uint16_t>(bytes[i] ^ (crc >> 8));
        const uint16_t k = static_cast<uint16_t>((q >> 4) ^ q);
        crc = static_cast<uint16_t>((crc << 8) ^ k ^ (k << 5) ^ (k << 12));
    }
    return static_cast<uint16_t>(~crc);
}

// The input with both checksums made valid where the header's sizes lie within it; other bytes as they were.
inline std::vector<uint8_t> WithValidChecksums(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    constexpr size_t kFixedFields = 14;  // up to and including the data CRC
    if (size < kFixedFields) return file;
    const size_t header = file[4] | (file[5] << 8);
    if (header < kFixedFields || header > size) return file;
    const uint64_t data_size = file[8] | (file[9] << 8) | (file[10] << 16) | (uint64_t{file[11]} << 24);
    if (data_size <= size - header) {
        const uint16_t data_crc = Crc16(file.data() + header, static_cast<size_t>(data_size));
        file[12] = static_cast<uint8_t>(data_crc);
        file[13] = static_cast<uint8_t>(data_crc >> 8);
    }
    const uint16_t header_crc = Crc16(file.data() + 8, header - 8);
    file[6] = static_cast<uint8_t>(header_crc);
    file[7] = static_cast<uint8_t>(header_crc >> 8);
    return file;
}

}  // namespace basis_fuzz
