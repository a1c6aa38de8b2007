#pragma once
// tmsyslog: the engine's diagnostic output. A call names an error flag, a channel, a printf-like format
// and up to 12 typed arguments; lines get a time prefix (and optionally the channel), are echoed to the
// console and appended to "tm.log". Callable from any thread.
//
//   tmsyslog::Error("win_file", "(cannot open file '%s')\n", path);
//   tmsyslog::Info("tmmodule", "init module '%s' (%d)\n", name, order);
//
// Arguments are typed: each becomes a tmsyslog_arg through an overload of TmLogArg (declared beside the
// argument's type for engine types), and the argument's kind alone decides how it is written; the
// conversion letter only ends the conversion. Formats are never handed to printf.

#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "foundation/tmhashname.h"

// What the value word of an argument holds and how it is written.
enum tmsyslog_arg_kind : uint32_t {
    kTmLogInt64 = 0,         // signed integer, decimal
    kTmLogUint64 = 1,        // unsigned integer, decimal
    kTmLogFloat32 = 2,       // pointer to float, fixed-point
    kTmLogFloat64 = 3,       // pointer to double, fixed-point
    kTmLogByte = 4,          // low byte of the word, decimal
    kTmLogVector2F64 = 5,    // pointer to 2 doubles: "(a b)"
    kTmLogVector3F64 = 6,    // pointer to 3 doubles
    kTmLogVector4F64 = 7,    // pointer to 4 doubles
    kTmLogVector2F32 = 8,    // pointer to 2 floats
    kTmLogVector3F32 = 9,    // pointer to 3 floats
    kTmLogVector4F32 = 10,   // pointer to 4 floats
    kTmLogHashName = 11,     // pointer to a tmhashname: its text
    kTmLogString16 = 12,     // pointer to a 16-bit string: units above 255 as "?"
    kTmLogString8 = 13,      // pointer to a tmstring8
    kTmLogChars = 14,        // pointer to exactly length bytes
    kTmLogString16Low = 15,  // pointer to a 16-bit string: low byte of each unit
    kTmLogCString = 16,      // pointer to length bytes, or up to the NUL when length is 0
};

struct tmsyslog_arg {
    uint64_t value = 0;  // the number, or a pointer
    uint32_t length = 0;
    uint32_t kind = 0;
};

struct tmsyslog_args {
    static constexpr uint32_t kMaxArgs = 12;
    uint32_t count = 0;
    tmsyslog_arg entries[kMaxArgs] = {};
};

// Conversions of built-in argument types. Engine types declare theirs beside the type.
template <std::signed_integral T>
tmsyslog_arg TmLogArg(const T& v) {
    return {static_cast<uint64_t>(static_cast<int64_t>(v)), 0, kTmLogInt64};
}
template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
tmsyslog_arg TmLogArg(const T& v) {
    return {static_cast<uint64_t>(v), 0, kTmLogUint64};
}
inline tmsyslog_arg TmLogArg(const bool& v) { return {v ? 1u : 0u, 0, kTmLogUint64}; }
inline tmsyslog_arg TmLogArg(const float& v) { return {reinterpret_cast<uint64_t>(&v), 0, kTmLogFloat32}; }
inline tmsyslog_arg TmLogArg(const double& v) { return {reinterpret_cast<uint64_t>(&v), 0, kTmLogFloat64}; }
inline tmsyslog_arg TmLogArg(const tmhashname& v) { return {reinterpret_cast<uint64_t>(&v), 0, kTmLogHashName}; }
inline tmsyslog_arg TmLogArg(const char* v) { return {reinterpret_cast<uint64_t>(v), 0, kTmLogCString}; }
inline tmsyslog_arg TmLogArg(const std::string_view& v) {
    return {reinterpret_cast<uint64_t>(v.data()), static_cast<uint32_t>(v.size()), kTmLogChars};
}
template <size_t N>
tmsyslog_arg TmLogArg(const char (&v)[N]) {
    return {reinterpret_cast<uint64_t>(v), 0, kTmLogCString};
}

namespace tmsyslog {

// The log call. Of the two names only the text and the length are used.
void Print(bool error, tmhashname channel, tmhashname format, const tmsyslog_args& args);

template <class... A>
tmsyslog_args MakeArgs(const A&... args) {
    static_assert(sizeof...(A) <= tmsyslog_args::kMaxArgs, "a log format takes at most 12 arguments");
    tmsyslog_args record;
    record.count = sizeof...(A);
    uint32_t i = 0;
    ((record.entries[i++] = TmLogArg(args)), ...);
    return record;
}

template <class... A>
void Info(tmhashname channel, tmhashname format, const A&... args) {
    Print(false, channel, format, MakeArgs(args...));
}
template <class... A>
void Error(tmhashname channel, tmhashname format, const A&... args) {
    Print(true, channel, format, MakeArgs(args...));
}

}  // namespace tmsyslog
