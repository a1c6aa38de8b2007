#pragma once
// Test helpers. log_capture sends the log to a fresh temporary file for the lifetime of the object, with the
// main function's prefix settings (no channel, column 16) so that every line's text starts at column 16;
// it restores "tm.log", the console streams (stdout, stderr) and the initial settings afterwards.
// console_capture (below) catches what the log echoes to the console.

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
    std::vector<std::string> Messages() const { return MessagesOf(Text()); }

    // The text of each line of a log's text after its prefix.
    static std::vector<std::string> MessagesOf(const std::string& text) {
        std::vector<std::string> result;
        for (const std::string& line : Split(text))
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

// Test helper: the log's console, as two temporary streams (information lines to one, lines with a warning
// or an error to the other), echoed to from the object's construction (tmsyslog::Init with echo, which
// empties the log file: make it after the log_capture) to its end (echo off, stdout and stderr again).
class console_capture {
public:
    console_capture() : information_(std::tmpfile()), problems_(std::tmpfile()) {
        tmsyslog::SetEchoStreams(information_, problems_);
        tmsyslog::Init(true, false);
    }
    ~console_capture() {
        tmsyslog::Init(false, false);
        tmsyslog::SetEchoStreams(stdout, stderr);
        if (information_) std::fclose(information_);
        if (problems_) std::fclose(problems_);
    }
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    // The text of each line after its prefix, the calling thread's unfinished line ended first.
    std::vector<std::string> Information() const { return log_capture::MessagesOf(Read(information_)); }
    std::vector<std::string> Problems() const { return log_capture::MessagesOf(Read(problems_)); }

private:
    static std::string Read(std::FILE* stream) {
        tmsyslog::EndLine();
        std::string text;
        if (!stream) return text;
        std::rewind(stream);
        for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
        std::fseek(stream, 0, SEEK_END);  // the log writes on after a read
        return text;
    }

    std::FILE* information_;
    std::FILE* problems_;
};
