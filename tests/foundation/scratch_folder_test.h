#pragma once
// The fixture of the file layer's tests: a fresh temporary folder, which is also the current folder while a
// test runs, with files put into it and read from it by plain C++ streams, and the temporary files and
// journals of the layer found anywhere below it; and the conversions between the layer's types and the
// tests' texts.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tmfilename.h"
#include "foundation/tmstring.h"

namespace file_layer_test {

inline tmfilename P(std::string_view text) {
    return tmfilename::InitFromString8(text);
}
inline std::string Text(const tmfilename& path) {
    return std::string(path.ToString8().View());
}
inline tmbytes Bytes(std::string_view text) {
    tmbytes bytes;
    bytes.AppendBytes(text.data(), text.size());
    return bytes;
}
inline std::string AsText(const tmbytes& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data), bytes.Size());
}

// Writes the bytes over the file at path (creating or emptying it first).
inline void Write(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
// Sets the file's modification (and access) time to the given seconds since 1970, as `touch -d` or `touch -r`
// do; only its change time tells.
inline void SetModified(const std::string& path, int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace file_layer_test

class scratch_folder_test : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/tmsysfile_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root_ = folder;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }

    // Writes a file (relative to the temporary folder), creating its folders.
    void Put(const std::string& relative, std::string_view content = "") {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    std::string Get(const std::string& relative) {
        std::ifstream in(root_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Absolute path of a relative one, as the layer's path type.
    tmfilename Abs(const std::string& relative) {
        return tmfilename::InitFromString8((root_ / relative).string());
    }
    // The paths of the files below the temporary folder whose names the layer uses for its temporary files
    // and journals (".tm-...").
    std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_)) {
            if (e.path().filename().string().rfind(".tm-", 0) == 0) names.push_back(e.path().string());
        }
        return names;
    }

    std::filesystem::path root_;
    std::filesystem::path previous_;
};
