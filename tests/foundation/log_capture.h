#pragma once
// Test helper: sends the log to a fresh temporary file (and optionally echoes to a temporary stream) for
// the lifetime of the object, with the main function's prefix settings (no channel, column 16) so that
// every line's text starts at column 16. Restores "tm.log", the console streams (stdout, stderr) and the
// initial settings afterwards.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/tmsyslog.h"

class log_capture {
public:
    static constexpr size_t kColumn = 16;

    log_capture() {
        // A line the thread left unfinished before belongs to the log it began in, not to this one.
        tmsyslog::EndLine();
        static int counter = 0;
        path = (std::filesystem::temp_directory_path() /
                ("tm_log_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".log"))
                   .string();
        std::filesystem::remove(path);
        tmsyslog::SetFilePath(path);
        tmsyslog::SetChannelPrefix(false);
        tmsyslog::SetColumn(kColumn);
    }
    ~log_capture() {
        tmsyslog::SetFilePath("tm.log");
        tmsyslog::SetEchoStreams(stdout, stderr);
        tmsyslog::SetChannelPrefix(true);
        tmsyslog::SetColumn(38);
        std::filesystem::remove(path);
    }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    // Everything in the log file, the calling thread's unfinished line ended first (tmsyslog::EndLine).
    std::string Text() const {
        tmsyslog::EndLine();
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The file's lines without their line breaks.
    std::vector<std::string> Lines() const { return Split(Text()); }
    // The text of each line after its prefix.
    std::vector<std::string> Messages() const {
        std::vector<std::string> result;
        for (const std::string& line : Lines())
            result.push_back(line.size() > kColumn ? line.substr(kColumn) : "");
        return result;
    }

    static std::vector<std::string> Split(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string path;
};
