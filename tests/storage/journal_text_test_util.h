#pragma once
// Helpers of the tests that read and change commit journals as text
// (tests/storage/tmsysfile_journal_test.cpp, tests/storage/tmsysfile_write_group_test.cpp,
// tests/converter/tarmacker_writers_test.cpp): a journal's check sum made right again, its writer read and
// named otherwise, in this version's form or an earlier one's, and a process's start time as the system lists
// it.
//
//   journal_writer_text writer = WriterOf(journal);
//   writer.process = 1;                 // pid 1 ...
//   writer.start = StartTicks(1);       // ... with its real start time
//   Put(path, WithWriter(journal, writer));

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "storage/tmdigest.h"

namespace journal_text_test {

// The bytes with their check sum line made right again: the XXH3-128 digest of every byte before "end", as
// 32 hex digits.
inline std::string Resummed(std::string bytes) {
    bytes.erase(bytes.rfind("end "));
    return bytes + "end " + std::string(TmDigestOf(std::string_view(bytes)).ToText().View()) + "\n";
}

// The start of a process in the system's clock ticks since boot, field 22 of "/proc/<pid>/stat" (counted
// after the command's closing parenthesis); 0 when it cannot be read.
inline uint64_t StartTicks(int process) {
    std::ifstream in("/proc/" + std::to_string(process) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) return std::stoull(field);
    }
    return 0;
}

// A writer as a journal names it. Form 4 names it whole; form 3 without its PID namespace and program (and
// its roots without their ways); form 2 names none.
struct journal_writer_text {
    int form = 4;
    std::string host;
    uint64_t process = 0;
    uint64_t start = 0;
    std::string machine;
    std::string boot;
    std::pair<uint64_t, uint64_t> space;    // device, inode
    std::pair<uint64_t, uint64_t> program;  // device, inode
    std::string command;
};

// The writer a journal names (of form 4 or 3); what it does not name stays empty.
inline journal_writer_text WriterOf(const std::string& journal) {
    journal_writer_text w;
    w.form = journal[std::string_view("tarmacker commit journal ").size()] - '0';
    std::istringstream in(journal.substr(journal.find("\nwriter ") + 1));
    std::string key;
    size_t length = 0;
    // "<key> <numbers...> <length>\n<bytes>\n"
    const auto bytes = [&in, &length]() {
        std::string value(length, '\0');
        in.get();  // the line's end
        in.read(value.data(), static_cast<std::streamsize>(length));
        in.get();
        return value;
    };
    in >> key >> w.process >> w.start >> length;
    w.host = bytes();
    in >> key >> length;
    w.machine = bytes();
    in >> key >> length;
    w.boot = bytes();
    if (w.form == 4) {
        in >> key >> w.space.first >> w.space.second >> key >> w.program.first >> w.program.second >> length;
        w.command = bytes();
    }
    return w;
}

// The journal with its writer replaced, in the writer's form.
inline std::string WithWriter(const std::string& journal, const journal_writer_text& w) {
    const size_t from = journal.find("\nwriter ") + 1;
    const size_t to = journal.find("\nroots ") + 1;
    const auto field = [](const std::string& key, const std::string& bytes) {
        return key + " " + std::to_string(bytes.size()) + "\n" + bytes + "\n";
    };
    std::string writer;
    if (w.form >= 3) {
        writer = "writer " + std::to_string(w.process) + " " + std::to_string(w.start) + " " +
                 std::to_string(w.host.size()) + "\n" + w.host + "\n" + field("machine", w.machine) +
                 field("boot", w.boot);
    }
    if (w.form == 4) {
        writer += "space " + std::to_string(w.space.first) + " " + std::to_string(w.space.second) +
                  "\nprogram " + std::to_string(w.program.first) + " " + std::to_string(w.program.second) +
                  " " + std::to_string(w.command.size()) + "\n" + w.command + "\n";
    }
    std::string changed = journal;
    changed.replace(from, to - from, writer);
    if (w.form < 4) {
        // The earlier forms name no root's way.
        for (size_t at = changed.find("\nthrough "); at != std::string::npos;
             at = changed.find("\nthrough ")) {
            const size_t length_end = changed.find('\n', at + 1);
            const size_t length = std::stoull(changed.substr(at + 9, length_end - at - 9));
            changed.erase(at + 1, length_end - at + length + 1);
        }
        changed.replace(0, std::string_view("tarmacker commit journal 4").size(),
                        "tarmacker commit journal " + std::to_string(w.form));
    }
    return Resummed(changed);
}

}  // namespace journal_text_test
