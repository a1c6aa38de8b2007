#pragma once
// The two text steps of the log, free of shared state so that they can be exercised on their own:
// converting a format with typed arguments into message text, and putting line prefixes into message text.

#include <cstdint>
#include <string_view>

#include "foundation/tmstring.h"
#include "foundation/tmsyslog.h"

namespace tmsyslog {

// Appends the conversion of format with args to out. A "%" starts a conversion that ends at the first of
// d f s u x (without one the rest of the format is dropped); conversion n writes entry n by its kind, and
// conversions past the 12th write nothing. "%%" writes one "%". Numbers are written whole by the engine's
// locale-free number writer (FormatToBuffer) with the conversion's flags (- + blank # 0), width and
// precision; they are left out when the conversion's text (from the "%") is 8 characters or longer, or
// when its precision is above the writer's limit of 400.
void ConvertMessage(std::string_view format, const tmsyslog_args& args, tmstring8& out);

}  // namespace tmsyslog

// Puts the line prefixes into the message stream. A line starts with the time (%12.2f, by the same number
// writer), then "-" and the channel when the prefix is on, then ":" and blanks up to the text column; a
// message that does not end with a line break is continued on the same line by the next one. Zero characters
// are dropped. Once more than 65536 characters have gone through since the last reset, the next message
// starts a fresh line. Not thread-safe: the log holds its lock around it.
class tmsyslog_lines {
public:
    static constexpr uint64_t kResetAfter = 65536;
    static constexpr uint32_t kMaxColumn = 80;
    // A message's output is cut to this many characters.
    static constexpr uint64_t kMaxLine = 1023;

    // Adds a message's text logged at `seconds` on `channel`; line receives what it contributes to the
    // output (prefixes included), at most kMaxLine characters, and the count is returned.
    uint64_t Add(std::string_view text, double seconds, std::string_view channel, char (&line)[kMaxLine + 1]);

    void SetChannelPrefix(bool on) { channel_prefix = on; }
    // The column becomes min(n, 80).
    void SetColumn(uint32_t n) { column = n < kMaxColumn ? n : kMaxColumn; }
    uint32_t Column() const { return column; }

private:
    bool channel_prefix = true;
    uint32_t column = 38;
    uint64_t passed = 0;  // characters since the last reset; 0 means a line starts
    char last = 0;        // the last character that went through
};
