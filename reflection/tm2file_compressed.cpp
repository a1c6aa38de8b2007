// The compressed form: the inner image (the source's object record) compressed with deflate (mode 2) or
// lzham (every other non-zero mode), optionally enciphered with Blowfish under the caller's key, and
// stored with its sizes and CRC-32s as the root record of a plain binary file.
//
// Everything in the container comes from the file. The reader bounds the stored uncompressed size before
// the codec sees it, and after decompressing always checks the image's size and CRC-32 against the
// stored ones; the compressed stream's CRC-32 can only be checked once the stream is deciphered, so it is
// examined only when a key is given.
#include "reflection/tm2file_compressed.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "foundation/tmblfi.h"
#include "foundation/tmbyteorder.h"
#include "foundation/tmcompress.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmrecord_desc.h"

namespace {

constexpr tmhashname kCompressedFileChannel = "tmfile_properties_compressed";
constexpr tmhashname kSaveChannel = "tmfile_properties";

static_assert("SizeUncompressed"_tmhash == 0xe014b2ea6efa52ceull);
static_assert("SizeCompressed"_tmhash == 0xa08f53b2ac520083ull);
static_assert("ChecksumUncompressed"_tmhash == 0x7c0d820a3f615ae8ull);
static_assert("ChecksumCompressed"_tmhash == 0x9ce2efab6ae05f19ull);
static_assert("Compressed"_tmhash == 0x34f2f18984d8b79cull);

// Every file's lzham dictionary: 2 MiB.
constexpr uint32_t kDictSizeLog2 = 21;
// No inner image is larger than the decompressor will ever produce: a bigger one could be saved but
// never loaded again.
constexpr uint64_t kMaxImageSize = tmcompress::kMaxDecompressedSize;
constexpr uint64_t kMaxStreamExpansion = tmcompress::kMaxLzhamExpansion;

// Levels 0 to 2 as given, everything else the best level, 3.
uint32_t LevelOf(int32_t level) {
    return level >= 0 && level <= 2 ? static_cast<uint32_t>(level) : 3;
}

uint32_t MethodOf(int32_t mode) {
    return mode == 2 ? tmcompress::kMethodDeflate : tmcompress::kMethodLzham;
}

}  // namespace

const tmtype_desc* tmfile_compressed::GetTypeDesc() {
    static const tmrecord_desc<tmfile_compressed> desc(
        "tmfile_compressed", kTmFileCompressedId, [](tmrecord_builder<tmfile_compressed>& builder) {
            builder.Member("SizeUncompressed", &tmfile_compressed::SizeUncompressed);
            builder.Member("SizeCompressed", &tmfile_compressed::SizeCompressed);
            builder.Member("ChecksumUncompressed", &tmfile_compressed::ChecksumUncompressed);
            builder.Member("ChecksumCompressed", &tmfile_compressed::ChecksumCompressed);
            builder.Member("Compressed", &tmfile_compressed::Compressed);
        });
    return &desc;
}

uint32_t TmCrc32(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32_z(crc32_z(0, Z_NULL, 0), bytes.data(), bytes.size()));
}

bool tm2file::SaveCompressed(const tmfilename& path, tmobject_ref source, int32_t mode, int32_t level,
                             const tmstring8& key) {
    buffer.Clear();
    tmunwritable unwritable;
    WriteObjectRecord(buffer, source, &unwritable);
    if (unwritable.member) {
        TmLogUnwritable("SaveFile", path, unwritable);
        return false;
    }
    TmLogNarrowed(path, unwritable);
    const uint64_t image_size = buffer.Size();
    if (image_size > kMaxImageSize) {
        tmsysfile::SetLastError(EFBIG, "the record is larger than a compressed file may hold");
        tmsyslog::Error(kCompressedFileChannel,
                        "failed to compress data for '%s'.  size = %u is above the limit of %u\n", path,
                        image_size, kMaxImageSize);
        return false;
    }

    tmfile_compressed container;
    if (!tmcompress::Compress(buffer, container.Compressed, MethodOf(mode), LevelOf(level), kDictSizeLog2)) {
        // The compressor keeps its cause as the thread's last error.
        tmsyslog::Error(kCompressedFileChannel, "failed to compress data for '%s'.  size = %u: %s\n", path,
                        image_size, tmsysfile::LastErrorText());
        return false;
    }
    container.SizeUncompressed = image_size;
    container.SizeCompressed = container.Compressed.Size();
    container.ChecksumUncompressed = TmCrc32(buffer.Span());
    container.ChecksumCompressed = TmCrc32(container.Compressed.Span());
    // Sizes and checksums describe the plain stream; the cipher only pads and scrambles the stored copy.
    if (!key.IsEmpty()) tmblfi::EncryptBytes(container.Compressed, key);

    tmbytes out;
    WriteBinary(out, {tmfile_compressed::GetTypeDesc(), &container});
    if (!tmsysfile::WriteFile(path, out)) {
        tmsyslog::Error(kSaveChannel, "(tm2file::SaveFile failed. error writing file '%s': %s)\n", path,
                        tmsysfile::LastErrorText());
        return false;
    }
    return true;
}

bool tm2file::ReadCompressed(const tmfilename& name, tmobject_ref target, const tmstring8& key) {
    // Each refusal of the container's own: its words in failure and in one line naming the file.
    const auto refuse = [&](std::string_view format, const auto&... args) {
        SetFailure(format, args...);
        tmsyslog::Error(kCompressedFileChannel, "error loading file '%s':  %s\n", name, failure);
        return false;
    };
    // The container must be whole: a file cut short (or with bytes appended) fails here with a line of
    // its own, and one with malformed records in the binary reader, which names the file; neither hands
    // an empty or partial stream on to the decoders.
    const uint64_t stored_size = buffer.Size() >= kTmRecordHeaderSize ? TmLoadLe64(buffer.data + 16) : 0;
    if (stored_size != buffer.Size()) {
        return refuse("its size field says %u bytes, the file has %u: it is cut short or has bytes appended",
                      stored_size, buffer.Size());
    }
    tmfile_compressed container;
    // The container's own warnings name none of the record's elements: logged as they come.
    tmlist<tm2file_warning>* const held = std::exchange(held_warnings, nullptr);
    const bool container_read = ReadBinary({tmfile_compressed::GetTypeDesc(), &container});
    held_warnings = held;
    if (!container_read) return false;
    if (container.Compressed.IsEmpty()) return refuse("its container holds no compressed data");

    if (!key.IsEmpty()) {
        tmbytes& stream = container.Compressed;
        if (stream.Size() < container.SizeCompressed || !tmblfi::DecryptBytes(stream, key)) {
            SetFailure("its enciphered data cannot be deciphered");
            return false;
        }
        stream.Resize(container.SizeCompressed);  // drops the cipher's padding
        if (TmCrc32(stream.Span()) != container.ChecksumCompressed) {
            SetFailure("its compressed data does not match its checksum");
            tmsyslog::Error(kCompressedFileChannel,
                            "error loading file '%s':  size(%u,%u) -> checksums don't match\n", name,
                            stream.Size(), container.SizeCompressed);
            return false;
        }
    }

    // The codec takes a 32-bit expected size: a larger stored size must not reach it cut to its low bits.
    // Nor may a small forged file make the reader fill and checksum a buffer of up to the cap: neither
    // codec expands a stream beyond kMaxStreamExpansion times its length (deflate: 1032). The content is
    // held to the load's size limit as a file is.
    const uint64_t expected = container.SizeUncompressed;
    const uint64_t content_limit = std::min(kMaxImageSize, size_limit);
    if (expected > content_limit) {
        return refuse("its content is %s, more than the %s a property file may hold",
                      tmsysfile::SizeText(expected), tmsysfile::SizeText(content_limit));
    }
    if (expected > container.Compressed.Size() * kMaxStreamExpansion) {
        return refuse("its content size of %u bytes is more than its %u compressed bytes can hold", expected,
                      container.Compressed.Size());
    }
    // The decoder's own line says what failed; this one says which file, with the cause.
    if (!tmcompress::Decompress(container.Compressed, buffer, static_cast<uint32_t>(expected), 0)) {
        return refuse("its compressed data cannot be decoded: %s", tmsysfile::LastErrorText());
    }
    container.Compressed.Destroy();

    if (buffer.Size() != expected) {
        return refuse("its content has %u bytes, its container says %u", buffer.Size(), expected);
    }
    const uint32_t checksum = TmCrc32(buffer.Span());
    if (checksum != container.ChecksumUncompressed) {
        return refuse("its content does not match its checksum (%u, the container says %u)", checksum,
                      container.ChecksumUncompressed);
    }

    if (StartsAsText(buffer.Span())) return ReadText(target);
    return ReadObjectRecord(target);
}
