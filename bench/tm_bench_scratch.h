#pragma once
// Benchmark helper: the scratch folder a benchmark program works in, and a file's whole text.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// "tm_bench_<name>_<process id>" in the system's temporary folder: one per program and process, so that
// programs run at once keep apart. The caller makes it and removes it at its end.
inline std::filesystem::path TmBenchScratchFolder(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("tm_bench_" + name + "_" + std::to_string(::getpid()));
}

// The file's bytes as a string (empty when it cannot be read).
inline std::string TmBenchReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
