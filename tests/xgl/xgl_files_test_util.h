#pragma once
// Helpers of the scene, animation and interchange file tests: files in scratch folders, records compared
// through their binary form, and the second text reader's view of a saved text file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmsysfile.h"
#include "fuzz/reflection_text_reference.h"
#include "reflection/tm2file.h"
#include "tests/reflection/tm2file_test_util.h"

inline tmfilename PathOf(const std::filesystem::path& path) {
    return tmfilename::InitFromString8(path.string());
}

inline std::string PathText(const tmfilename& path) {
    return std::string(path.ToString8().View());
}

inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteText(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
inline tmbytes FileBytes(const std::filesystem::path& path) {
    return ToBytes(FileText(path));
}

// Two records hold the same stored values when their binary forms are equal byte for byte.
inline bool SameStoredValues(tmobject_ref a, tmobject_ref b) {
    const tmbytes a_bytes = BinaryForm(a);
    const tmbytes b_bytes = BinaryForm(b);
    return a_bytes.Size() == b_bytes.Size() && std::memcmp(a_bytes.data, b_bytes.data, a_bytes.Size()) == 0;
}

// The saved text file read by the independent text reader (fuzz/reflection_text_reference.h) into a fresh
// record of type T; true when that record stores the same values as expected.
template <class T>
bool SecondReaderAgrees(const std::filesystem::path& text_file, T& expected) {
    const tmbytes bytes = FileBytes(text_file);
    if (!tm2file::StartsAsText(bytes.Span())) return false;
    T read;
    tmfuzz_reference_text_reader().Read(bytes.Span(), TmObjectRef(read));
    return SameStoredValues(TmObjectRef(read), TmObjectRef(expected));
}
