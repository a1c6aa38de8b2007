/*
 * Formats error lines with a small printf subset and writes them to stderr. TmFormatErrorText
 * walks the format, copying literal runs through AppendText and filling each known conversion from
 * the next value through AppendValue. Both cut text to fit and keep one byte for the terminator.
 */
#include "foundation/tmerrorline.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Appends text to buffer[used..capacity-1], cutting it to fit; returns the new used count.
size_t AppendText(char* buffer, size_t capacity, size_t used, const char* text, size_t n) {
    // A buffer with room only for the terminator takes nothing. Example: capacity 8, used 5, n 10
    // gives room 2 and returns 7, leaving buffer[7] for the '\0'.
    if (used + 1 >= capacity) return used;
    const size_t room = capacity - 1 - used;
    const size_t take = n < room ? n : room;
    std::memcpy(buffer + used, text, take);
    return used + take;
}

size_t AppendValue(char* buffer, size_t capacity, size_t used, char conversion, const tmerrorline_value& value) {
    char number[32];
    if (conversion == 's') {
        // A "%s" given an integer or a null text prints "(null)".
        const char* text = value.type == tmerrorline_value::kind::text && value.text ? value.text : "(null)";
        return AppendText(buffer, capacity, used, text, std::strlen(text));
    }
    int n = 0;
    if (conversion == 'u') {
        n = std::snprintf(number, sizeof number, "%" PRIu64, value.bits);
    } else {
        // The bits are read as signed, so an unsigned value of 2^64 - 1 prints as -1.
        n = std::snprintf(number, sizeof number, "%" PRId64, static_cast<int64_t>(value.bits));
    }
    return n > 0 ? AppendText(buffer, capacity, used, number, static_cast<size_t>(n)) : used;
}

}  // namespace

size_t TmFormatErrorText(char* buffer, size_t capacity, const char* format,
                         std::initializer_list<tmerrorline_value> values) {
    if (capacity == 0) return 0;
    size_t used = 0;
    const tmerrorline_value* next = values.begin();
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* run_end = std::strchr(p, '%');
            const size_t n = run_end ? static_cast<size_t>(run_end - p) : std::strlen(p);
            used = AppendText(buffer, capacity, used, p, n);
            p += n;
            continue;
        }
        if (p[1] == '%') {
            used = AppendText(buffer, capacity, used, "%", 1);
            p += 2;
            continue;
        }
        const char* q = p + 1;
        while (*q == 'l' || *q == 'z') ++q;
        const char conversion = *q;
        const bool known = conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 's';
        if (!known || next == values.end()) {
            // Copied as it stands, so that a wrong format shows in the line instead of reading garbage.
            const size_t n = conversion ? static_cast<size_t>(q - p) + 1 : static_cast<size_t>(q - p);
            used = AppendText(buffer, capacity, used, p, n);
            p += n;
            continue;
        }
        used = AppendValue(buffer, capacity, used, conversion, *next++);
        p = q + 1;
    }
    // used never exceeds capacity - 1.
    buffer[used] = '\0';
    return used;
}

void TmWriteErrorLine(const char* /*channel*/, const char* format, std::initializer_list<tmerrorline_value> values) {
    static constexpr char kPrefix[] = "ERROR:  ";
    char line[1024];
    // The prefix's '\0' is copied and then overwritten, because formatting starts at that byte.
    std::memcpy(line, kPrefix, sizeof kPrefix);
    const size_t n = TmFormatErrorText(line + sizeof kPrefix - 1, sizeof line - (sizeof kPrefix - 1), format, values);
    // One call per line keeps lines of different threads apart.
    std::fwrite(line, 1, sizeof kPrefix - 1 + n, stderr);
    std::fflush(stderr);
}
