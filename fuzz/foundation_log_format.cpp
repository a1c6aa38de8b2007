// Message conversion and line prefixing on arbitrary formats and argument kinds. The first 12 bytes pick
// each entry's kind (mod 18, so one unknown kind is included); numbers come from the next 8 bytes, and
// every pointer kind points into a buffer large enough for its widest reading, with counts bounded by it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/tmstring.h"
#include "foundation/tmsyslog_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = tmsyslog_args::kMaxArgs + 8;
    if (size < kHeader) return 0;
    uint64_t number = 0;
    std::memcpy(&number, data + tmsyslog_args::kMaxArgs, 8);

    alignas(8) static char buffer[64];
    std::memcpy(buffer, data + tmsyslog_args::kMaxArgs, 8);
    std::memset(buffer + 8, 'b', sizeof buffer - 8);
    static const tmhashname name("name");

    tmsyslog_args args;
    for (uint32_t i = 0; i < tmsyslog_args::kMaxArgs; ++i) {
        const uint32_t kind = data[i] % 18;
        tmsyslog_arg& a = args.entries[i];
        a.kind = kind;
        if (kind == kTmLogInt64 || kind == kTmLogUint64 || kind == kTmLogByte) {
            a.value = number;
        } else if (kind == kTmLogHashName) {
            a.value = reinterpret_cast<uint64_t>(&name);
        } else {
            a.value = reinterpret_cast<uint64_t>(buffer);
            a.length = static_cast<uint32_t>(number %
                                             (kind == kTmLogString16 || kind == kTmLogString16Low ? 32 : 64));
        }
    }
    buffer[sizeof buffer - 1] = 0;  // kind 16 with length 0 reads up to a NUL

    const std::string_view format(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    tmstring8 text;
    tmsyslog::ConvertMessage(format, args, text);

    tmsyslog_lines lines;
    lines.SetColumn(static_cast<uint32_t>(number));
    lines.SetChannelPrefix(number & 1);
    tmstring8 open;
    tmstring8 finished;
    const double seconds = static_cast<double>(static_cast<int64_t>(number)) * 1e-3;
    // Twice, so that the second message meets the first one's open line.
    for (int round = 0; round < 2; ++round) {
        lines.Add(text.View(), seconds, format, open, finished);
        // Only whole lines are finished, and what stays open holds no line break.
        if (!finished.IsEmpty() && finished.View().back() != '\n') __builtin_trap();
        if (open.View().find('\n') != std::string_view::npos) __builtin_trap();
        if (open.Length() > 2 * (tmsyslog_lines::kMaxLine + 1)) __builtin_trap();
    }
    return 0;
}
