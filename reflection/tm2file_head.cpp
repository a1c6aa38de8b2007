#include "reflection/tm2file_head.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "foundation/tmcompress.h"
#include "foundation/tmsysfile.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_compressed.h"

namespace {

constexpr uint64_t kHeader = kTmRecordHeaderSize;
// What is read of a file first: its container and the start of its stream, or its object record's head.
constexpr uint64_t kFirstRead = 4096;

struct record_head {
    uint64_t type_id = 0;
    uint64_t name_hash = 0;
    uint64_t a = 0;  // the record's size
    uint64_t b = 0;  // where its children (or its padding) begin
};

// The head of the record at offset when it lies inside bytes.
bool Head(std::span<const uint8_t> bytes, uint64_t offset, record_head& head) {
    if (offset > bytes.size() || bytes.size() - offset < kHeader) return false;
    uint64_t words[4];
    std::memcpy(words, bytes.data() + offset, sizeof words);
    head = {words[0], words[1], words[2], words[3]};
    return head.a >= kHeader;
}

constexpr uint64_t Padded(uint64_t a) {
    return (a + 7) / 8 * 8;
}

// Reads the value members of the object record at the start of image that lie whole inside it.
bool ReadObjectHead(std::span<const uint8_t> image, tmobject_ref target) {
    record_head object;
    if (!Head(image, 0, object) || object.b < kHeader || object.b > object.a) return false;
    const uint64_t end = std::min<uint64_t>(object.a, image.size());
    for (uint64_t offset = object.b; offset < end;) {
        record_head member_head;
        if (!Head(image, offset, member_head) || member_head.a > end - offset) break;
        const tmmember_desc* member = target.type->FindMember(member_head.name_hash);
        if (member && !member->IsCompound() && member_head.b == Padded(member_head.a)) {
            member->ReadBinary(image.subspan(offset + kHeader, member_head.a - kHeader), target.object);
        }
        offset += Padded(member_head.a);
    }
    return true;
}

// The stream of a compressed container: the payload of its "Compressed" member, as far as bytes hold it;
// empty when there is none.
std::span<const uint8_t> CompressedStream(std::span<const uint8_t> bytes, const record_head& top) {
    record_head object;
    if (!Head(bytes, top.b, object) || object.b < kHeader) return {};
    const uint64_t end = std::min<uint64_t>(top.b + object.a, bytes.size());
    for (uint64_t offset = top.b + object.b; offset < end;) {
        record_head member;
        if (!Head(bytes, offset, member)) break;
        if (member.name_hash == "Compressed"_tmhash) {
            const uint64_t start = offset + kHeader;
            const uint64_t stop = std::min<uint64_t>(offset + member.a, bytes.size());
            return start < stop ? bytes.subspan(start, stop - start) : std::span<const uint8_t>();
        }
        offset += Padded(member.a);
    }
    return {};
}

}  // namespace

bool TmLoadFileHead(const tmfilename& path, tmobject_ref target, uint64_t head_bytes) {
    tmbytes bytes;
    const int64_t size = tmsysfile::GetFileSize(path);
    if (size < 12) return false;
    const uint64_t first = std::max(kFirstRead, head_bytes + kHeader);
    if (tmsysfile::ReadFile(path, bytes, 0, first) < 12) return false;
    tm2file whole;
    if (tm2file::StartsAsText(bytes.Span())) return whole.LoadFile(path, target);

    record_head top;
    if (!Head(bytes.Span(), 0, top) || top.b < kHeader) return false;
    record_head object;
    if (!Head(bytes.Span(), top.b, object)) return false;
    if (object.type_id != kTmFileCompressedId) {
        const std::span<const uint8_t> image = bytes.Span().subspan(top.b);
        return ReadObjectHead(image.first(std::min<uint64_t>(image.size(), head_bytes)), target);
    }

    // The start of the stream usually holds the head; when it does not, the whole file is read.
    tmbytes image;
    bool headed = tmcompress::DecompressHead(CompressedStream(bytes.Span(), top), image, head_bytes, 0);
    if (!headed && bytes.Size() < static_cast<uint64_t>(size)) {
        if (tmsysfile::ReadFile(path, bytes, 0, 0) != size) return false;
        headed = tmcompress::DecompressHead(CompressedStream(bytes.Span(), top), image, head_bytes, 0);
    }
    if (!headed) return false;
    if (tm2file::StartsAsText(image.Span())) return whole.LoadFile(path, target);
    return ReadObjectHead(image.Span(), target);
}
