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
// message that does not end with a line break is continued on the same line by the next message of the same
// thread. Zero characters are dropped.
//
// A line belongs to the thread that began it: each thread keeps its unfinished line (its open line, prefix
// included) apart until it ends it, so that the rest of a line never lands in another thread's line and no
// line starts inside another's. The caller keeps one open line per thread and hands it to every Add of that
// thread. Not thread-safe: the log holds its lock around it.
class tmsyslog_lines {
public:
    // An open line longer than this is ended (a line break is added) before the thread's next message.
    static constexpr uint64_t kOpenLineLimit = 65536;
    static constexpr uint32_t kMaxColumn = 80;
    // What one message contributes is cut to this many characters (a line break that ends it is kept).
    static constexpr uint64_t kMaxLine = 1023;

    // Adds a message's text logged at `seconds` on `channel` to the thread's open line (empty when the
    // thread is at a line start). finished is replaced by the whole lines the message ends, the open line's
    // text first, ready for output (empty when it ends none); open keeps what follows the last line break.
    // Without prefixed, the lines the message starts get no prefix.
    void Add(std::string_view text, double seconds, std::string_view channel, tmstring8& open,
             tmstring8& finished, bool prefixed = true);

    void SetChannelPrefix(bool on) { channel_prefix = on; }
    // The column becomes min(n, 80).
    void SetColumn(uint32_t n) { column = n < kMaxColumn ? n : kMaxColumn; }
    uint32_t Column() const { return column; }

private:
    bool channel_prefix = true;
    uint32_t column = 38;
    tmstring8 part;  // the message's contribution, reused
};
