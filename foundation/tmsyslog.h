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
// conversion letter only ends the conversion. Formats are never handed to printf: of a conversion's text
// only flags, width and precision reach the number formatter.
//
// A line belongs to the thread that began it: a message without a final line break is continued by the
// same thread's next message, and the line is written whole, to "tm.log" (and to the console once Init has
// switched echo on), when that thread ends it; a thread that ends with its line unfinished has it ended
// with a line break. Lines of different threads never mix. The lines a call ends are written when it
// returns. Errors are marked "ERROR:  " and warnings "WARNING:  " by the log itself, in front of the
// message's text. On the console, a line goes whole to standard error when a warning or an error is part of
// it (whichever message began it), else to standard output.
//
// Lines are UTF-8: 16-bit text arguments (paths, names) are written as UTF-8, and a byte of 8-bit text (or
// of a name a path's escapes stand for) that is not part of UTF-8 is shown as "\xHH" (TmUtf8Showing,
// tmutf8.h), as the problems map and report show it.

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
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
    kTmLogHashName = 11,     // pointer to a tmhashname: its text up to its length or a NUL
    kTmLogString16 = 12,     // pointer to length 16-bit units, written as UTF-8
    kTmLogString8 = 13,      // pointer to length 8-bit characters (a tmstring8's text)
    kTmLogChars = 14,        // pointer to exactly length bytes
    kTmLogString16Low = 15,  // pointer to length 16-bit units: the character of each unit's low byte
    kTmLogCString = 16,      // pointer to length bytes, or up to the NUL when length is 0
};
// Kinds 12, 13 and 15 carry the text's units and count rather than the string object, so that every
// string type (tmstring16, tmfilename, views) shares them; a count above 2^32 - 1 is cut to it.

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

// An argument whose value word points at what the kind says (a number, a vector of numbers, a hash name,
// a C string): the shape of the conversions of engine types that the log reads through a pointer.
inline tmsyslog_arg TmLogArgPointer(const void* value, tmsyslog_arg_kind kind) {
    return {reinterpret_cast<uint64_t>(value), 0, kind};
}

// The kind of an engine type that the log reads through a pointer to the value (the vectors of numbers),
// declared beside the type; the one conversion below then serves every such type:
//   template <>
//   inline constexpr tmsyslog_arg_kind kTmLogPointerKind<vector2_float64> = kTmLogVector2F64;
inline constexpr auto kTmLogNoPointerKind = static_cast<tmsyslog_arg_kind>(0xffffffffu);
template <class T>
inline constexpr tmsyslog_arg_kind kTmLogPointerKind = kTmLogNoPointerKind;
template <class T>
requires(kTmLogPointerKind<T> != kTmLogNoPointerKind) tmsyslog_arg TmLogArg(const T& v) {
    return TmLogArgPointer(&v, kTmLogPointerKind<T>);
}

// Conversions of built-in argument types. Engine types declare theirs beside the type.
template <std::signed_integral T>
tmsyslog_arg TmLogArg(const T& v) {
    return {static_cast<uint64_t>(static_cast<int64_t>(v)), 0, kTmLogInt64};
}
template <std::unsigned_integral T>
requires(!std::same_as<T, bool>) tmsyslog_arg TmLogArg(const T& v) {
    return {static_cast<uint64_t>(v), 0, kTmLogUint64};
}
inline tmsyslog_arg TmLogArg(const bool& v) {
    return {v ? 1u : 0u, 0, kTmLogUint64};
}
inline tmsyslog_arg TmLogArg(const float& v) {
    return TmLogArgPointer(&v, kTmLogFloat32);
}
inline tmsyslog_arg TmLogArg(const double& v) {
    return TmLogArgPointer(&v, kTmLogFloat64);
}
inline tmsyslog_arg TmLogArg(const tmhashname& v) {
    return TmLogArgPointer(&v, kTmLogHashName);
}
inline tmsyslog_arg TmLogArg(const char* v) {
    return TmLogArgPointer(v, kTmLogCString);
}
inline tmsyslog_arg TmLogArg(const std::string_view& v) {
    return {reinterpret_cast<uint64_t>(v.data()), static_cast<uint32_t>(v.size()), kTmLogChars};
}
template <size_t N>
tmsyslog_arg TmLogArg(const char (&v)[N]) {
    return TmLogArgPointer(v, kTmLogCString);
}
// A counted text of the given kind (12 to 16).
inline tmsyslog_arg TmLogArgText(const void* units, uint64_t count, tmsyslog_arg_kind kind) {
    const uint64_t cut =
        count > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : count;
    return {reinterpret_cast<uint64_t>(units), static_cast<uint32_t>(cut), kind};
}
// 16-bit text, written as UTF-8.
inline tmsyslog_arg TmLogArg(const std::u16string_view& v) {
    return TmLogArgText(v.data(), v.size(), kTmLogString16);
}
// 16-bit text written as the character of each unit's low byte.
inline tmsyslog_arg TmLogArgLowBytes(std::u16string_view v) {
    return TmLogArgText(v.data(), v.size(), kTmLogString16Low);
}
// An argument built by hand passes through unchanged.
inline tmsyslog_arg TmLogArg(const tmsyslog_arg& v) {
    return v;
}

// The system's text of an error number (errno), for the lines that give the system's reason for a
// failure: "Permission denied", "No space left on device". buffer holds it when the system needs room.
// Any thread.
const char* TmErrorText(int error, char (&buffer)[256]);

// How a message counts. An information line says what happened; a warning is an information line that
// reports something wrong with the input or the output (the work goes on, but its owner should hear of
// it); an error line reports a failure. Ordered by severity.
enum class tmsyslog_level : uint8_t { kInfo, kWarning, kError };

namespace tmsyslog {

// The mark the log writes in front of a message of the level: "ERROR:  ", "WARNING:  ", nothing for
// information. Any thread.
std::string_view MarkOf(tmsyslog_level level);

// The log call: converts the format with the arguments, the level's mark in front (MarkOf), prefixes every
// line that starts with the time (and the channel when the prefix is on) and writes the lines it ends to
// "tm.log" and, after Init with echo, to the console. Error and warning messages also go to the thread's
// log capture (tmsyslog_capture.h). Of the two names only the text and the length are used; the
// channel's text must outlive the call (a literal). Any thread.
void Print(tmsyslog_level level, tmhashname channel, tmhashname format, const tmsyslog_args& args);

// Information lines written as the text has them, without the time prefix, where Print writes its lines:
// for text the user copies as it stands (a configuration to paste). The text is not a format ("%" is
// itself); a line it leaves unfinished is continued as Print's are. Any thread.
void Verbatim(tmhashname channel, std::string_view text);

// While a quiet scope lives on a thread, nothing that thread logs is written or caught: for a read whose
// failure is an answer rather than a problem (a note of the program's own that may be missing or damaged,
// and is then simply made again). Scopes nest; work handed to other threads is not quieted.
class quiet_scope {
public:
    quiet_scope();
    ~quiet_scope();
    quiet_scope(const quiet_scope&) = delete;
    quiet_scope& operator=(const quiet_scope&) = delete;

    // The error and warning lines the thread did not log since the scope began.
    uint64_t Dropped() const;

private:
    uint64_t dropped_before_;
};

// While it lives, every line of any thread that names `name` (UTF-8, as the log writes a path) names `shown`
// in its place: a writer fills a temporary file that becomes another (a write group's, storage/
// tmsysfile_write_group.h), and what it tells of the file is told of the file the user will find. Only
// names of the file layer's temporary files (".tm-...") are looked for. Any thread.
class name_alias {
public:
    name_alias(std::string_view name, std::string_view shown);
    ~name_alias();
    name_alias(const name_alias&) = delete;
    name_alias& operator=(const name_alias&) = delete;

private:
    uint64_t id_;
};

// Ends the calling thread's unfinished line, when it has one: a line break is added and the line written,
// as when the thread ends. For a thread that leaves a line open and goes on to other work, and for readers
// of the log file on that thread (tests). Any thread.
void EndLine();

// Truncates the log file, sets console echo and starts or stops the writer thread (with the writer,
// lines are written by that thread after Print returns). Once, by the main function, after
// tmmodule::InitAll.
void Init(bool echo, bool writer);
// Channel name in the line prefix on (the initial state) or off. Any thread.
void SetChannelPrefix(bool on);
// The text column becomes min(n, 80); 38 initially. Any thread.
void SetColumn(uint32_t n);

// Where lines go: the log file path ("tm.log" in the working directory initially; 8-bit, handed to the
// C library as it is; empty: no file) and the console streams: information lines to one (stdout
// initially), lines holding a warning or an error to the other (stderr initially), each line whole, each
// stream flushed before the other is written. A log file that cannot be opened, emptied or written is told
// once, on the problems stream, until the path is set again. For the main function, tests and tools; any
// thread.
void SetFilePath(std::string_view path);
// The log file's path as set (empty: none).
std::string FilePath();
// Both kinds of line to one stream.
void SetEchoStream(std::FILE* stream);
void SetEchoStreams(std::FILE* information, std::FILE* problems);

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
    Print(tmsyslog_level::kInfo, channel, format, MakeArgs(args...));
}
// The format carries no mark: the log writes "WARNING:  " in front of it, as it writes "ERROR:  " in front
// of an error. On the console its line goes to the problems stream, as an error's does.
template <class... A>
void Warning(tmhashname channel, tmhashname format, const A&... args) {
    Print(tmsyslog_level::kWarning, channel, format, MakeArgs(args...));
}
template <class... A>
void Error(tmhashname channel, tmhashname format, const A&... args) {
    Print(tmsyslog_level::kError, channel, format, MakeArgs(args...));
}

}  // namespace tmsyslog
