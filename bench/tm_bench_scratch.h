#pragma once
// Benchmark helper: the scratch folder a benchmark program works in, and a file's whole text.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// "tm_bench_<name>_<process id>" in the system's temporary folder: one per program and process, so that
// programs run at once keep apart. The caller makes it and removes it at its end.
inline std::filesystem::path TmBenchScratchFolder(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("tm_bench_" + name + "_" + std::to_string(::getpid()));
}

// TmBenchScratchFolder(name), made on the first call and removed when the program ends: for a program that
// keeps its inputs in one such folder (the first name asked for).
inline const std::filesystem::path& TmBenchScratchFolderMade(const std::string& name) {
    static const std::filesystem::path folder = [&] {
        const std::filesystem::path made = TmBenchScratchFolder(name);
        std::filesystem::create_directories(made);
        return made;
    }();
    // Registered once the path is made, so that it runs before the path's own end.
    static const bool removed_at_exit = std::atexit([] {
                                            std::error_code ignored;
                                            std::filesystem::remove_all(folder, ignored);
                                        }) == 0;
    (void)removed_at_exit;
    return folder;
}

// The file's bytes as a string (empty when it cannot be read).
inline std::string TmBenchReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
