#pragma once
// Error lines of the foundation's codecs until the log is in place. Each channel has one small LogError
// function that hands its format and typed values to TmWriteErrorLine, so moving a channel to the log is
// one edit in that function.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

// One value of an error line: a signed or unsigned integer or a zero-terminated text.
struct tmerrorline_value {
    enum class kind : uint8_t { signed_int, unsigned_int, text };

    template <class T>
        requires std::is_integral_v<T>
    constexpr tmerrorline_value(T v)  // NOLINT(google-explicit-constructor)
        : type(std::is_signed_v<T> ? kind::signed_int : kind::unsigned_int),
          bits(static_cast<uint64_t>(v)) {}
    constexpr tmerrorline_value(const char* text)  // NOLINT(google-explicit-constructor)
        : type(kind::text), text(text) {}

    kind type;
    uint64_t bits = 0;  // the integer, signed ones in two's complement
    const char* text = nullptr;
};

// Formats format into buffer (always zero-terminated when capacity > 0, cut to fit): "%d" and "%i" take a
// value as signed, "%u" as unsigned, "%s" as text (length modifiers l, ll, z are accepted), "%%" is a
// percent sign; values are taken in order, a conversion without a value is copied as it stands.
// Returns the length of the text written.
size_t TmFormatErrorText(char* buffer, size_t capacity, const char* format,
                         std::initializer_list<tmerrorline_value> values);

// Writes "ERROR:  " and the formatted text to the console's error stream in one piece; thread-safe.
// The channel names the subsystem that reports.
void TmWriteErrorLine(const char* channel, const char* format, std::initializer_list<tmerrorline_value> values);
