// The property-file front door: loading, saving and the detection of a buffer's form.
#include "reflection/tm2file.h"

#include <cstring>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"

namespace {

constexpr tmhashname kChannel = "tmfile_properties";
constexpr tmhashname kCompressedChannel = "tmfile_properties_compressed";
constexpr uint8_t kTextStart[] = {'<', '[', 'f', 'i', 'l', 'e', ']', '['};
constexpr uint8_t kByteOrderMark[] = {0xef, 0xbb, 0xbf};
constexpr uint64_t kMinimumFileSize = 12;
// Units reserved for the text form before it is built.
constexpr uint64_t kTextReserve = 32768;

uint64_t ReadU64(const uint8_t* p) {
    uint64_t value = 0;
    std::memcpy(&value, p, sizeof value);
    return value;
}

bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool IsUsable(tmobject_ref ref) {
    return ref.type != nullptr && ref.object != nullptr;
}

}  // namespace

void TmLogUnwritable(std::string_view save, const tmfilename& path, const tmunwritable& unwritable) {
    tmsyslog::Error(kChannel,
                    "(tm2file::%s failed. error writing file '%s': property '%s' of type '%s' holds %s)\n",
                    save, path, unwritable.member->name, unwritable.type->name, unwritable.reason);
}

bool tm2file::StartsAsText(std::span<const uint8_t> bytes) {
    if (StartsWith(bytes, kTextStart)) return true;
    return StartsWith(bytes, kByteOrderMark) && StartsWith(bytes.subspan(sizeof kByteOrderMark), kTextStart);
}

bool tm2file::LoadFile(const tmfilename& path, tmobject_ref target, const tmstring8& key) {
    file_name.CopyAssign(path);
    const int64_t read = tmsysfile::ReadFile(path, buffer, 0, 0);
    if (read <= 0) {
        // -3: nothing at offset 0, an empty file.
        const tmstring8 reason =
            read == -3 ? tmstring8::InitFromCString("the file is empty") : tmsysfile::LastErrorText();
        tmsyslog::Error(kChannel, "(tm2file::LoadFile failed. error loading file '%s': %s)\n", path, reason);
        return false;
    }
    return ParseBuffer(path, target, key);
}

bool tm2file::LoadFromMemory(std::span<const uint8_t> bytes, const tmstring16& name, tmobject_ref target,
                             const tmstring8& key) {
    const uint64_t n = bytes.size();
    const bool is_buffer = bytes.data() == buffer.data && n == buffer.Size();
    if (!is_buffer) {
        const bool inside =
            n > 0 && bytes.data() >= buffer.data && bytes.data() < buffer.data + buffer.Size();
        if (inside) {
            // A part of the buffer itself: move it to the front.
            std::memmove(buffer.data, bytes.data(), n);
            buffer.Resize(n);
        } else {
            buffer.Clear();
            if (n > buffer.Capacity()) buffer.ClearReserve(n);
            buffer.AppendBytes(bytes.data(), n);
        }
    }
    return ParseBuffer(tmfilename::FromView(name.View()), target, key);
}

bool tm2file::ParseBuffer(const tmfilename& name, tmobject_ref target, const tmstring8& key) {
    source_name.CopyAssign(name);
    root_type_id = 0;
    root_type_name.Clear();
    const uint64_t size = buffer.Size();
    if (size < kMinimumFileSize || !IsUsable(target)) return false;
    if (StartsAsText(buffer.Span())) return ReadText(target);
    if (ReadU64(buffer.data) == kTmFileCompressedId) return ReadCompressed(name, target, key);
    // A binary file carries its root type id twice, in the top_level record and in the object record at
    // offset 32. A file holding the container's id only in the second is a compressed file whose first
    // bytes are damaged: read as binary it would fill nothing and pass for an empty record.
    if (size >= 2 * kTmRecordHeaderSize &&
        ReadU64(buffer.data + kTmRecordHeaderSize) == kTmFileCompressedId) {
        tmsyslog::Error(
            kCompressedChannel,
            "error loading file '%s':  damaged compressed container (its first record's type id)\n", name);
        return false;
    }
    if (size < kTmRecordHeaderSize || ReadU64(buffer.data + 16) != size) return false;
    return ReadBinary(target);
}

bool tm2file::SaveFile(const tmfilename& path, tmobject_ref source, int32_t mode, int32_t level,
                       const tmstring8& key) {
    if (!IsUsable(source)) return false;
    if (mode != 0) return SaveCompressed(path, source, mode, level >= 0 && level <= 2 ? level : 3, key);
    tmbytes out;
    tmunwritable unwritable;
    WriteBinary(out, source, &unwritable);
    if (unwritable.member) {
        TmLogUnwritable("SaveFile", path, unwritable);
        return false;
    }
    if (!tmsysfile::WriteFile(path, out)) {
        tmsyslog::Error(kChannel, "(tm2file::SaveFile failed. error writing file '%s': %s)\n", path,
                        tmsysfile::LastErrorText());
        return false;
    }
    return true;
}

bool tm2file::SaveFileText(const tmfilename& path, tmobject_ref source) {
    if (!IsUsable(source)) return false;
    tmstring16 text = tmstring16::InitReserve(kTextReserve);
    tmunwritable unwritable;
    if (!WriteText(text, source, &unwritable)) {
        TmLogUnwritable("SaveFileText", path, unwritable);
        return false;
    }
    if (!tmsysfile::WriteTextUtf8(path, text.View())) {
        tmsyslog::Error(kChannel, "(tm2file::SaveFileText failed. error writing file '%s': %s)\n", path,
                        tmsysfile::LastErrorText());
        return false;
    }
    return true;
}
