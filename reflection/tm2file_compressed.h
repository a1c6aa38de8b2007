#pragma once
// The container of compressed property files. A compressed file is a plain binary property file whose
// root record is a tmfile_compressed: the sizes and CRC-32s of an inner image (the object record of the
// saved record, or a text form) and of its compressed stream, and the stream itself, enciphered with
// Blowfish when the saver was given a key. tm2file::SaveCompressed writes it, tm2file::ReadCompressed
// reads it (tm2file_compressed.cpp).

#include <cstdint>
#include <span>

#include "foundation/tmlist.h"
#include "reflection/tm2file.h"
#include "reflection/tmtype_desc.h"

struct tmfile_compressed {
    uint64_t SizeUncompressed = 0;      // bytes of the inner image
    uint64_t SizeCompressed = 0;        // bytes of the compressed stream, without cipher padding
    uint32_t ChecksumUncompressed = 0;  // CRC-32 of the inner image
    uint32_t ChecksumCompressed = 0;    // CRC-32 of the compressed stream before enciphering
    tmbytes Compressed;                 // the stream, enciphered and padded to 8 bytes when keyed

    // Registered as "tmfile_compressed" with the fixed id kTmFileCompressedId (not its name's hash);
    // built on first use, thread-safe.
    static const tmtype_desc* GetTypeDesc();
};

// The CRC-32 of zlib and ISO-HDLC (reflected polynomial 0xEDB88320, initial value and final complement
// 0xFFFFFFFF) over the bytes in order. Thread-safe.
uint32_t TmCrc32(std::span<const uint8_t> bytes);
