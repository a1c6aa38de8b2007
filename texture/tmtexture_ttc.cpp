/*
 * Writes and reads ttc containers. WriteTtcFile may compress the payload, sets the header's two
 * sizes and writes the 256-byte header followed by the stored bytes. ReadTtcFile parses those
 * words back and then copies the payload or decompresses it. The two functions share one rule:
 * equal stored and raw sizes alone mark an uncompressed payload.
 */
#include "texture/tmtexture_ttc.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "foundation/tmbyteorder.h"
#include "foundation/tmcompress.h"
#include "foundation/tmsysfile.h"
#include "texture/tmimage.h"

namespace {

// The largest value a 32-bit header size field can hold.
constexpr uint64 kMaxSize = std::numeric_limits<uint32>::max();

// A payload or stream beyond the header's 32-bit sizes: its reason kept for the caller's line.
bool TooLargeForTtc() {
    // The reason is kept as the last error so the caller's report can say why the write failed.
    tmsysfile::SetLastError(EFBIG, "the texture is larger than a ttc file can hold");
    return false;
}

}  // namespace

bool WriteTtcFile(const tmfilename& path, tmttc_header& header, const tmbytes& payload, uint32 compression) {
    // This is checked before compressing, since raw_size must fit in 32 bits whatever is stored.
    if (payload.Size() > kMaxSize) return TooLargeForTtc();
    tmbytes packed;
    const tmbytes* stored = &payload;
    if (compression == kTmTtcCompressionLzham || compression == kTmTtcCompressionDeflate) {
        const uint32 method =
            compression == kTmTtcCompressionLzham ? tmcompress::kMethodLzham : tmcompress::kMethodDeflate;
        if (!tmcompress::Compress(payload, packed, method, 3, tmcompress::kDefaultDictSizeLog2)) return false;
        if (packed.Size() > kMaxSize) return TooLargeForTtc();
        // Equal sizes mean a payload stored as it is: a stream that happens to be as long as its payload
        // would be read as raw bytes, so the payload itself is stored then.
        if (packed.Size() != payload.Size()) stored = &packed;
    }
    // header is taken by reference, so the caller sees the sizes that were written.
    header.raw_size = static_cast<uint32>(payload.Size());
    header.stored_size = static_cast<uint32>(stored->Size());

    tmbytes file;
    // The nine words fill bytes 0 to 35, and bytes 36 to 255 stay zero.
    file.Resize(kTmTtcHeaderSize);  // zero-filled
    const uint32 words[] = {header.magic,       header.header_size, header.reserved,
                            header.stored_size, header.raw_size,    header.width,
                            header.height,      header.levels,      header.format};
    // Word i is written at byte 4 * i, little-endian, in the order of the layout.
    for (uint32 i = 0; i < std::size(words); ++i) TmStoreLe32(file.data + 4 * i, words[i]);
    file.AppendBytes(stored->data, stored->Size());
    return tmsysfile::WriteFile(path, file);
}

bool ReadTtcFile(const tmfilename& path, tmttc_header& header, tmbytes& payload) {
    tmbytes file;
    // The file must hold at least one byte behind the 256-byte header.
    if (tmsysfile::ReadFileWithin(path, file, kTmImageMaxBytes) <= int64{kTmTtcHeaderSize}) return false;
    const uint8* h = file.data;
    header.magic = TmLoadLe32(h);
    header.header_size = TmLoadLe32(h + 4);
    header.reserved = TmLoadLe32(h + 8);
    header.stored_size = TmLoadLe32(h + 12);
    header.raw_size = TmLoadLe32(h + 16);
    header.width = TmLoadLe32(h + 20);
    header.height = TmLoadLe32(h + 24);
    header.levels = TmLoadLe32(h + 28);
    header.format = TmLoadLe32(h + 32);
    // Every field is loaded first, so header holds what the file says even when this check fails.
    if (header.header_size != kTmTtcHeaderSize || header.magic != kTmTtcMagic) return false;
    const uint64 behind = file.Size() - kTmTtcHeaderSize;
    // stored_size is checked against the bytes behind the header before either branch reads them.
    if (header.stored_size > behind) return false;
    payload.Clear();
    // Here raw_size equals stored_size, so the copy stays inside the file.
    if (header.stored_size == header.raw_size) {
        payload.AppendBytes(file.data + kTmTtcHeaderSize, header.raw_size);
        return true;
    }
    // The span ends where the stored payload ends, so bytes past stored_size are not handed to
    // Decompress.
    const std::span<const uint8> stored = file.Span().first(kTmTtcHeaderSize + header.stored_size);
    if (!tmcompress::Decompress(stored, payload, header.raw_size, kTmTtcHeaderSize)) return false;
    // A stream that decodes to fewer bytes than raw_size is refused.
    return payload.Size() == header.raw_size;
}
