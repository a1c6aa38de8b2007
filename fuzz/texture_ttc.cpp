// "ttc" texture containers from untrusted bytes (written to a scratch file, as the reader takes a path).
// Invariants: nothing reads outside the file (ASan); a container that reads has a header of size 256 and
// magic 12346, a stored size within the file and a payload of exactly its raw size, which is the bytes
// behind the header when stored and raw sizes agree; written again (lzham, then deflate) it reads back
// with the same header fields and payload (payloads up to 1 MiB).
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "foundation/tmsyslog.h"
#include "support/tmfuzz_scratch.h"
#include "texture/tmtexture_ttc.h"

namespace {

constexpr uint64_t kRoundTripLimit = uint64_t{1} << 20;

[[noreturn]] void Broken(const char* invariant) {
    std::fprintf(stderr, "texture_ttc: %s\n", invariant);
    __builtin_trap();
}

uint32_t Word(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool SameFields(const tmttc_header& a, const tmttc_header& b) {
    return a.magic == b.magic && a.header_size == b.header_size && a.reserved == b.reserved &&
           a.width == b.width && a.height == b.height && a.levels == b.levels && a.format == b.format;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path_text = TmFuzzScratchFile("fuzz_input.ttc");
    if (!TmFuzzWriteScratch(path_text, data, size)) return 0;
    const tmfilename path = tmfilename::InitFromString8(path_text);

    tmttc_header header;
    tmbytes payload;
    if (!ReadTtcFile(path, header, payload)) return 0;
    if (size <= 256 || header.magic != 12346 || header.header_size != 256) Broken("a bad header was read");
    for (int i = 0; i < 9; ++i) {
        const uint32_t fields[] = {header.magic,       header.header_size, header.reserved,
                                   header.stored_size, header.raw_size,    header.width,
                                   header.height,      header.levels,      header.format};
        if (fields[i] != Word(data + 4 * i)) Broken("a header field is not the file's word");
    }
    if (header.stored_size > size - 256) Broken("the stored size runs past the file");
    if (payload.Size() != header.raw_size) Broken("the payload is not of the raw size");
    if (header.stored_size == header.raw_size && !std::equal(payload.begin(), payload.end(), data + 256))
        Broken("a stored payload is not the bytes behind the header");

    // A few hundred bytes of lzham can stand for hundreds of megabytes, honest to read but minutes of work
    // to compress again: the round trip is for payloads of a texture's size.
    if (payload.Size() > kRoundTripLimit) return 0;
    const tmfilename output = tmfilename::InitFromString8(TmFuzzScratchFile("fuzz_output.ttc"));
    for (const uint32 compression : {kTmTtcCompressionLzham, kTmTtcCompressionDeflate}) {
        tmttc_header written = header;
        if (!WriteTtcFile(output, written, payload, compression))
            Broken("a payload that was read cannot be written");
        tmttc_header again;
        tmbytes back;
        if (!ReadTtcFile(output, again, back) || !SameFields(again, header) ||
            back.Size() != payload.Size() || !std::equal(back.begin(), back.end(), payload.begin()))
            Broken("a written container reads back different");
    }
    return 0;
}
