#pragma once
// "ttc" texture containers: a 256-byte header (tmttc_header) followed by the payload, the levels of a
// texture back to back (largest first, as in a ".ttx") or one basis file. The payload is stored as it is
// when the header's stored and raw sizes agree, else as a tmcompress stream (lzham with its 64-byte header,
// or a bare zlib stream). All numbers are little-endian.
//
//   offset  0 magic 12346     4 header size 256    8 reserved, 0
//          12 stored size    16 raw size          20 width    24 height    28 levels    32 format code
//          36..255 zero
//
//   tmttc_header header;  header.width = 256; ...; header.format = kTmTtcFormatBC;
//   if (!WriteTtcFile(path, header, levels, kTmTtcCompressionLzham)) ...   // nothing or the old file left
//
// A container read from a file is untrusted: ReadTtcFile checks the header and that the stored payload lies
// inside the file before it touches it; a compressed payload never decodes to more than 1 GiB.
//
// Threads: no shared state.

#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "reflection/tmprimitives.h"

inline constexpr uint32 kTmTtcMagic = 12346;
inline constexpr uint32 kTmTtcHeaderSize = 256;

// Format codes: what the payload holds. The conversion modes 7 to 10 write 0x12345670 + mode - 7.
enum : uint32 {
    kTmTtcFormatRaw = 0x12345670,    // raw levels
    kTmTtcFormatBasis = 0x12345671,  // one basis file
    kTmTtcFormatBC = 0x12345672,     // BC levels
    kTmTtcFormatEtc2 = 0x12345673,   // ETC2 levels
};

// Payload compression of WriteTtcFile.
enum : uint32 {
    kTmTtcCompressionNone = 0,
    kTmTtcCompressionLzham = 1,
    kTmTtcCompressionDeflate = 2,
};

struct tmttc_header {
    uint32 magic = kTmTtcMagic;
    uint32 header_size = kTmTtcHeaderSize;
    uint32 reserved = 0;
    uint32 stored_size = 0;  // payload bytes behind the header
    uint32 raw_size = 0;     // payload bytes after decompression
    uint32 width = 0;        // texels of level 0
    uint32 height = 0;
    uint32 levels = 0;
    uint32 format = kTmTtcFormatRaw;
};

// Writes the header and the payload: with compression 0 the payload as it is (stored = raw = its size),
// with 1 lzham and with 2 deflate (tmcompress, level 3, dictionary 2^21; stored = the compressed size;
// a stream exactly as long as the payload would read as raw bytes, so the payload is stored as it is then).
// The header's sizes are set here. The file is written whole under a temporary name and renamed into
// place. False when the payload or its compressed form exceeds the header's 32-bit sizes, the compression
// fails (logged on "tmcompress") or the file cannot be written; the caller reports it.
bool WriteTtcFile(const tmfilename& path, tmttc_header& header, const tmbytes& payload, uint32 compression);

// Reads a container: the whole file (more than 256 bytes), its header (size 256, magic 12346), a stored
// size within the bytes behind the header, and the payload: raw-size bytes behind the header when stored
// and raw sizes agree (they must lie inside the file), else the stored bytes decompressed to exactly the
// raw size. False, with nothing logged here, when any of it fails.
bool ReadTtcFile(const tmfilename& path, tmttc_header& header, tmbytes& payload);
