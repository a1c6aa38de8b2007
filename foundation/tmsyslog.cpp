// Provisional log back end: writes the format text with its arguments to stderr. The full log (line
// prefixes, channels, "tm.log", slots) replaces it.
#include "foundation/tmsyslog.h"

#include <cstdio>
#include <cstring>

namespace tmsyslog {

void Print(bool error, tmhashname channel, tmhashname format, const tmsyslog_args& args) {
    (void)channel;
    std::string_view text = format.View();
    if (error) std::fputs("ERROR:  ", stderr);
    uint32_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            std::fputc(text[i], stderr);
            continue;
        }
        const size_t end = text.find_first_of("dfsux", i + 1);
        if (end == std::string_view::npos) break;
        if (n < tmsyslog_args::kMaxArgs) {
            const tmsyslog_arg& a = args.entries[n];
            switch (a.kind) {
                case kTmLogInt64: std::fprintf(stderr, "%lld", static_cast<long long>(a.value)); break;
                case kTmLogUint64: std::fprintf(stderr, "%llu", static_cast<unsigned long long>(a.value)); break;
                case kTmLogFloat64: std::fprintf(stderr, "%f", *reinterpret_cast<const double*>(a.value)); break;
                case kTmLogFloat32: std::fprintf(stderr, "%f", *reinterpret_cast<const float*>(a.value)); break;
                case kTmLogCString: std::fputs(reinterpret_cast<const char*>(a.value), stderr); break;
                default: break;
            }
        }
        ++n;
        i = end;
    }
}

}  // namespace tmsyslog
