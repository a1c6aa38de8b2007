#pragma once
// Helpers of the property-file tests: records to and from text and bytes held in memory.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "foundation/tmhashname.h"
#include "foundation/tmsysfile.h"
#include "reflection/tm2file.h"

// The text form of a record as UTF-8.
inline std::string TextForm(tmobject_ref source) {
    tmstring16 text;
    tm2file::WriteText(text, source);
    tmbytes utf8;
    Utf16ToUtf8(text.View(), utf8);
    return std::string(reinterpret_cast<const char*>(utf8.data), utf8.Size());
}

// The binary form of a record.
inline tmbytes BinaryForm(tmobject_ref source) {
    tmbytes out;
    tm2file::WriteBinary(out, source);
    return out;
}

inline std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Parses bytes held in memory into the target with a fresh context.
inline bool LoadBytes(std::span<const uint8_t> bytes, tmobject_ref target) {
    tm2file file;
    return file.LoadFromMemory(bytes, tmstring16::InitFromCString("memory"), target);
}
inline bool LoadBytes(std::string_view bytes, tmobject_ref target) {
    return LoadBytes(Bytes(bytes), target);
}
inline bool LoadBytes(const tmbytes& bytes, tmobject_ref target) {
    return LoadBytes(bytes.Span(), target);
}

inline tmbytes ToBytes(std::string_view text) {
    tmbytes bytes;
    bytes.AppendBytes(text.data(), text.size());
    return bytes;
}
inline std::string ToString(const tmbytes& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data), bytes.Size());
}

// Binary property bytes with the name hash of member `name` replaced by that of `other` at its first (or,
// with last, its last) record: a member the reader does not know. False when no record bears the name.
inline bool RenameBinaryMember(std::string& bytes, std::string_view name, std::string_view other,
                               bool last = false) {
    const uint64_t from = TmHash(name);
    const uint64_t to = TmHash(other);
    std::string from_bytes(8, '\0'), to_bytes(8, '\0');
    std::memcpy(from_bytes.data(), &from, 8);
    std::memcpy(to_bytes.data(), &to, 8);
    const size_t at = last ? bytes.rfind(from_bytes) : bytes.find(from_bytes);
    if (at == std::string::npos) return false;
    bytes.replace(at, 8, to_bytes);
    return true;
}

inline uint64_t WordAt(const tmbytes& bytes, uint64_t offset) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data + offset, 8);
    return word;
}
inline void PutWord(tmbytes& bytes, uint64_t offset, uint64_t word) {
    std::memcpy(bytes.data + offset, &word, 8);
}

// A fresh folder under the temporary folder, removed with the object.
class scratch_folder {
public:
    scratch_folder() {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("tm2file_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path);
    }
    ~scratch_folder() { std::filesystem::remove_all(path); }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    tmfilename File(const std::string& name) const {
        return tmfilename::InitFromString8((path / name).string());
    }

    std::filesystem::path path;
};
