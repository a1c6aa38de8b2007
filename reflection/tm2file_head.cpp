#include "reflection/tm2file_head.h"

#include <algorithm>
#include <span>

#include "foundation/tmcompress.h"
#include "foundation/tmsysfile.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_compressed.h"
#include "reflection/tm2file_records.h"

namespace {

constexpr uint64_t kHeadRecordHeader = kTmRecordHeaderSize;
// What is read of a file first: its container and the start of its stream, or its object record's head.
constexpr uint64_t kFirstRead = 4096;

using tm2file_records::PaddedSize;
using tm2file_records::ReadHead;
using tm2file_records::record_head;

// Reads the value members of the object record at the start of image that lie whole inside it.
bool ReadObjectHead(std::span<const uint8_t> image, tmobject_ref target) {
    record_head object;
    if (!ReadHead(image, 0, object) || !object.HasValidChildren()) return false;
    const uint64_t end = std::min<uint64_t>(object.a, image.size());
    for (uint64_t offset = object.b; offset < end;) {
        record_head member_head;
        if (!ReadHead(image, offset, member_head) || member_head.a > end - offset) break;
        const tmmember_desc* member = target.type->FindMember(member_head.name_hash);
        if (member && !member->IsCompound() && member_head.HasValuePadding()) {
            member->ReadBinary(image.subspan(offset + kHeadRecordHeader, member_head.a - kHeadRecordHeader),
                               target.object);
        }
        offset += PaddedSize(member_head.a);
    }
    return true;
}

// The stream of a compressed container: the payload of its "Compressed" member, as far as bytes hold it;
// empty when there is none.
std::span<const uint8_t> CompressedStream(std::span<const uint8_t> bytes, const record_head& top) {
    record_head object;
    if (!ReadHead(bytes, top.b, object) || object.b < kHeadRecordHeader) return {};
    const uint64_t end = std::min<uint64_t>(top.b + object.a, bytes.size());
    for (uint64_t offset = top.b + object.b; offset < end;) {
        record_head member;
        if (!ReadHead(bytes, offset, member)) break;
        // The stream's member may run past the bytes at hand (the start of a file); no other may.
        const uint64_t room = bytes.size() - offset;
        if (member.name_hash == "Compressed"_tmhash) {
            return bytes.subspan(offset + kHeadRecordHeader, std::min(member.a, room) - kHeadRecordHeader);
        }
        if (member.a > room) break;
        offset += PaddedSize(member.a);
    }
    return {};
}

}  // namespace

bool TmReadFileHead(std::span<const uint8_t> bytes, tmobject_ref target, uint64_t head_bytes) {
    if (bytes.size() < 12) return false;
    tm2file whole;
    const tmstring16 name = tmstring16::InitFromCString("head");
    if (tm2file::StartsAsText(bytes)) return whole.LoadFromMemory(bytes, name, target);

    record_head top;
    if (!ReadHead(bytes, 0, top) || top.b < kHeadRecordHeader) return false;
    record_head object;
    if (!ReadHead(bytes, top.b, object)) return false;
    // As the full reader tells the forms apart: the first record's type id marks a compressed file; the
    // container's id in the second record alone marks a damaged one.
    if (top.type_id != kTmFileCompressedId) {
        if (object.type_id == kTmFileCompressedId) return false;
        const std::span<const uint8_t> image = bytes.subspan(top.b);
        return ReadObjectHead(image.first(std::min<uint64_t>(image.size(), head_bytes)), target);
    }
    tmbytes image;
    if (!tmcompress::DecompressHead(CompressedStream(bytes, top), image, head_bytes, 0)) return false;
    if (tm2file::StartsAsText(image.Span())) {
        // An inner text form is read whole, from a whole container only.
        return top.a == bytes.size() && whole.LoadFromMemory(bytes, name, target);
    }
    return ReadObjectHead(image.Span(), target);
}

bool TmLoadFileHead(const tmfilename& path, tmobject_ref target, uint64_t head_bytes) {
    // The start of a file usually holds its head (a compressed file's container and the start of its
    // stream); when it does not, the whole file is read.
    const int64_t size = tmsysfile::GetFileSize(path);
    if (size < 12) return false;
    tmbytes bytes;
    const uint64_t first = std::max(kFirstRead, head_bytes + 2 * kHeadRecordHeader);
    if (tmsysfile::ReadFile(path, bytes, 0, first) < 12) return false;
    const bool whole = bytes.Size() >= static_cast<uint64_t>(size);
    // The text form has no offsets: it is read whole (a start of it would fail with the reader's line).
    if (!whole && !tm2file::StartsAsText(bytes.Span()) && TmReadFileHead(bytes.Span(), target, head_bytes))
        return true;
    if (!whole && tmsysfile::ReadFileWithin(path, bytes, kTmPropertyFileLimit) != size) return false;
    return TmReadFileHead(bytes.Span(), target, head_bytes);
}
