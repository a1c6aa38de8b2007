#pragma once
// Helpers of the texture tests: conversions between test values and engine strings and bytes, and ".ttx"
// files written in each property-file form.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tm2file.h"
#include "tests/reflection/tm2file_test_util.h"
#include "texture/tmtexture.h"

inline tmfilename Path(std::string_view text) {
    return tmfilename::InitFromString8(text);
}
inline tmfilename Path(const char* text) {
    return tmfilename::InitFromString8(text);
}
inline tmfilename Path(const std::string& text) {
    return tmfilename::InitFromString8(text);
}
inline tmfilename Path(const std::filesystem::path& path) {
    return tmfilename::InitFromString8(path.string());
}
inline std::string Str(const tmfilename& path) {
    return std::string(path.ToString8().View());
}
inline tmstring8 Str8(std::string_view text) {
    return tmstring8::InitFromCountedText(text.size(), text.data());
}
inline std::u16string Str16(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}
inline tmstring16 Name16(std::string_view text) {
    return tmstring16::InitFromString8(text);
}
inline tmbytes Bytes8(const std::vector<uint8_t>& values) {
    tmbytes bytes;
    bytes.AppendBytes(values.data(), values.size());
    return bytes;
}
inline std::vector<uint8_t> ToVector(const tmbytes& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The forms a ".ttx" file may be stored in.
enum class ttx_form { kText, kBinary, kLzham };

inline const char* FormName(ttx_form form) {
    switch (form) {
        case ttx_form::kText:
            return "text";
        case ttx_form::kBinary:
            return "binary";
        default:
            return "lzham";
    }
}

// Writes the record as it is (names, sizes and data unchecked) in the form.
inline bool WriteTtx(const tmfilename& path, tmtexturevalue& record, ttx_form form) {
    tm2file file;
    switch (form) {
        case ttx_form::kText:
            return file.SaveFileText(path, TmObjectRef(record));
        case ttx_form::kBinary:
            return file.SaveFile(path, TmObjectRef(record), 0, 3);
        default:
            return file.SaveFile(path, TmObjectRef(record), 1, 3);
    }
}

// A record with the type name, sizes, level count and data_size bytes of data (counting up from 0).
inline tmtexturevalue TtxRecord(std::string_view type_name, int32 width, int32 height, int32 nummipmap,
                                uint64_t data_size) {
    tmtexturevalue record;
    record.type_name = Str8(type_name);
    record.width = width;
    record.height = height;
    record.depth = 1;
    record.nummipmap = nummipmap;
    record.data.Resize(data_size);
    for (uint64_t i = 0; i < data_size; ++i) record.data[i] = static_cast<uint8_t>(i * 7 + 1);
    return record;
}

// Writes raw bytes to a file.
inline void WriteRaw(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
