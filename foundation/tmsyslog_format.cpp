#include "foundation/tmsyslog_format.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "foundation/tmnumtext.h"
#include "foundation/tmutf8.h"

namespace tmsyslog {
namespace {

// Room for any number the formatter writes without a field width: 309 integer digits of the largest
// double, a sign, a point and the formatter's largest precision (400).
constexpr uint64_t kNumberBody = 720;

// The flags, width and precision of one conversion, read by the number writer's own reader.
struct number_spec {
    bool valid = false;  // false: the conversion's text is too long and numbers are left out
    tmformat_conversion conversion;
};

// spec is the conversion's text from the "%" up to, not including, its letter. Reading stops at the first
// character that is not part of "flags width .precision" (length modifiers such as "ll" are ignored).
number_spec ParseSpec(std::string_view spec) {
    number_spec result;
    if (spec.size() >= 8) return result;
    result.valid = true;
    uint64_t i = 1;
    TmReadFormatFields(spec, i, result.conversion);
    return result;
}

// Appends value written by the engine's number writer as the conversion's letter, flags, width and
// precision say, whole: a field of any width and the longest fixed-point double fit. A precision beyond
// the writer's limit (400) writes nothing.
void AppendNumber(tmstring8& out, const number_spec& spec, char letter, const tmformat_value& value) {
    if (!spec.valid) return;
    tmformat_conversion conversion = spec.conversion;
    conversion.letter = letter;
    // '#' means nothing for decimal integers.
    if (value.type != tmformat_value::kind::kFloat64) conversion.alternate = false;
    const uint64_t room = conversion.width + kNumberBody;
    char local[kNumberBody + 64];
    if (room < sizeof local) {
        const int64_t n = FormatValueToBuffer(local, sizeof local, conversion, value);
        if (n > 0) out.AppendText(static_cast<uint64_t>(n), local);
        return;
    }
    // A wide field: written in place behind the text.
    const uint64_t start = out.Length();
    out.Resize(start + room + 1, 0);
    const int64_t n = FormatValueToBuffer(out.Data() + start, room + 1, conversion, value);
    out.Truncate(start + (n > 0 ? static_cast<uint64_t>(n) : 0));
}

void AppendSigned(tmstring8& out, const number_spec& spec, int64_t value) {
    AppendNumber(out, spec, 'd', tmformat_value::Int64(value));
}
void AppendUnsigned(tmstring8& out, const number_spec& spec, uint64_t value) {
    AppendNumber(out, spec, 'u', tmformat_value::Uint64(value));
}
void AppendFixed(tmstring8& out, const number_spec& spec, double value) {
    AppendNumber(out, spec, 'f', tmformat_value::Float64(value));
}

// Element i of an array of floats or doubles at an address that need not be aligned.
template <class F>
double ReadFloatAt(uint64_t address, uint32_t i) {
    F value;
    std::memcpy(&value, reinterpret_cast<const char*>(address) + i * sizeof(F), sizeof(F));
    return static_cast<double>(value);
}

template <class F>
void AppendVector(tmstring8& out, const number_spec& spec, uint64_t address, uint32_t n) {
    out.AppendChar('(');
    for (uint32_t i = 0; i < n; ++i) {
        if (i) out.AppendChar(' ');
        AppendFixed(out, spec, ReadFloatAt<F>(address, i));
    }
    out.AppendChar(')');
}

// The character of a byte (0-255) as UTF-8.
void AppendLatin1(tmstring8& out, uint8_t byte) {
    if (byte < 0x80) {
        out.AppendChar(static_cast<char>(byte));
        return;
    }
    out.AppendChar(static_cast<char>(0xc0 | (byte >> 6)));
    out.AppendChar(static_cast<char>(0x80 | (byte & 0x3f)));
}

// 8-bit text: UTF-8 as it is; a byte that is not part of a well-formed UTF-8 sequence is shown as "\xHH"
// (TmUtf8Showing), so that the line stays UTF-8 and names the byte on disk.
void AppendBytes(tmstring8& out, std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    if (TmUtf8Classify(p, text.size()).kind != tmutf8_kind::kOther) {
        out.AppendString8(text);
        return;
    }
    out.AppendString8(TmUtf8Showing(text));
}

// 16-bit text as the bytes of its UTF-8 form (TmUtf8Encode), so that a name is shown as the system spells
// it: a surrogate pair is one character, a lone surrogate that is no escape U+FFFD. The bytes escapes stand
// for (of a name from the system that is not UTF-8) are shown as 8-bit text is, so that the line stays
// UTF-8.
void AppendUtf16(tmstring8& out, const char16_t* units, uint32_t count) {
    const uint64_t start = out.Length();
    out.Resize(start + count * kTmUtf8MaxBytesPerUnit, 0);
    const tmutf8_encoded encoded =
        TmUtf8Encode({units, count}, reinterpret_cast<uint8_t*>(out.Data() + start));
    out.Truncate(start + encoded.bytes);
    if (encoded.form == tmutf8_form::kText) return;
    const std::string bytes(out.View().substr(start));
    out.Truncate(start);
    AppendBytes(out, bytes);
}

void AppendArgument(tmstring8& out, std::string_view spec_text, const tmsyslog_arg& arg) {
    const uint64_t v = arg.value;
    const auto spec = [&] { return ParseSpec(spec_text); };
    if (v == 0 && arg.kind != kTmLogInt64 && arg.kind != kTmLogUint64 && arg.kind != kTmLogByte) return;
    switch (arg.kind) {
        case kTmLogInt64:
            AppendSigned(out, spec(), static_cast<int64_t>(v));
            break;
        case kTmLogUint64:
            AppendUnsigned(out, spec(), v);
            break;
        case kTmLogFloat32:
            AppendFixed(out, spec(), ReadFloatAt<float>(v, 0));
            break;
        case kTmLogFloat64:
            AppendFixed(out, spec(), ReadFloatAt<double>(v, 0));
            break;
        case kTmLogByte:
            AppendSigned(out, spec(), static_cast<int64_t>(v & 0xff));
            break;
        case kTmLogVector2F64:
            AppendVector<double>(out, spec(), v, 2);
            break;
        case kTmLogVector3F64:
            AppendVector<double>(out, spec(), v, 3);
            break;
        case kTmLogVector4F64:
            AppendVector<double>(out, spec(), v, 4);
            break;
        case kTmLogVector2F32:
            AppendVector<float>(out, spec(), v, 2);
            break;
        case kTmLogVector3F32:
            AppendVector<float>(out, spec(), v, 3);
            break;
        case kTmLogVector4F32:
            AppendVector<float>(out, spec(), v, 4);
            break;
        case kTmLogHashName: {
            const tmhashname* name = reinterpret_cast<const tmhashname*>(v);
            if (name->text) out.AppendText(name->length, name->text);
            break;
        }
        case kTmLogString16:
            AppendUtf16(out, reinterpret_cast<const char16_t*>(v), arg.length);
            break;
        case kTmLogString16Low: {
            const char16_t* units = reinterpret_cast<const char16_t*>(v);
            for (uint32_t i = 0; i < arg.length; ++i)
                AppendLatin1(out, static_cast<uint8_t>(units[i] & 0xff));
            break;
        }
        case kTmLogString8:
        case kTmLogChars:
            AppendBytes(out, std::string_view(reinterpret_cast<const char*>(v), arg.length));
            break;
        case kTmLogCString: {
            const char* text = reinterpret_cast<const char*>(v);
            AppendBytes(out, arg.length ? std::string_view(text, arg.length) : std::string_view(text));
            break;
        }
        default:
            break;  // unknown kinds write nothing
    }
}

}  // namespace

void ConvertMessage(std::string_view format, const tmsyslog_args& args, tmstring8& out) {
    uint32_t n = 0;
    size_t i = 0;
    while (i < format.size()) {
        const size_t percent = format.find('%', i);
        if (percent == std::string_view::npos) {
            out.AppendString8(format.substr(i));
            return;
        }
        out.AppendString8(format.substr(i, percent - i));
        if (percent + 1 < format.size() && format[percent + 1] == '%') {
            out.AppendChar('%');
            i = percent + 2;
            continue;
        }
        const uint32_t index = n++;
        const size_t letter = format.find_first_of("dfsux", percent + 1);
        if (letter == std::string_view::npos) return;
        if (index < tmsyslog_args::kMaxArgs) {
            AppendArgument(out, format.substr(percent, letter - percent), args.entries[index]);
        }
        i = letter + 1;
    }
}

}  // namespace tmsyslog

void tmsyslog_lines::Add(std::string_view text, double seconds, std::string_view channel, tmstring8& open,
                         tmstring8& finished, bool prefixed) {
    finished.Clear();
    if (open.Length() > kOpenLineLimit) {
        finished.AppendString8(open.View());
        finished.AppendChar('\n');
        open.Clear();
    }
    // The contribution: its first kMaxLine characters are kept, all of them count for line starts.
    part.Clear();
    bool line_starts = open.IsEmpty();
    bool cut = false;  // the contribution is full: nothing more is kept
    char previous = 0;
    const auto put = [&](const char* p, uint64_t k) {
        if (k == 0) return;
        const uint64_t room = cut ? 0 : kMaxLine - std::min<uint64_t>(part.Length(), kMaxLine);
        uint64_t kept = std::min(k, room);
        // A cut never splits a UTF-8 sequence: it moves back to the sequence's first byte.
        while (kept < k && kept > 0 && (static_cast<uint8_t>(p[kept]) & 0xc0) == 0x80) --kept;
        cut = cut || kept < k;
        part.AppendText(kept, p);
        previous = p[k - 1];
        line_starts = previous == '\n';
    };

    // The prefix of each line the message starts: time, channel, ':', blanks up to the column. Made once
    // per message, at its first line start.
    char time[tmsyslog::kNumberBody];
    std::string_view time_text;
    bool prefix_made = false;
    const std::string_view name = channel.substr(0, channel.find('\0'));
    const auto put_prefix = [&] {
        if (!prefixed) return;
        if (!prefix_made) {
            const int64_t written = FormatToBuffer(time, sizeof time, kTmFormatTruncate, "%12.2f", seconds);
            time_text = std::string_view(time, written < 0 ? 0 : static_cast<size_t>(written));
            prefix_made = true;
        }
        uint64_t prefix_length = time_text.size() + 1;
        put(time_text.data(), time_text.size());
        if (channel_prefix) {
            put("-", 1);
            put(name.data(), name.size());
            prefix_length += 1 + name.size();
        }
        put(":", 1);
        for (; prefix_length < column; ++prefix_length) put(" ", 1);
    };

    // Line by line: a prefix where a line starts (also before a zero character, which is itself left
    // out), then the characters up to and including the next LF.
    size_t i = 0;
    while (i < text.size()) {
        if (line_starts) put_prefix();
        const size_t lf = text.find('\n', i);
        const size_t stop = lf == std::string_view::npos ? text.size() : lf + 1;
        const std::string_view piece = text.substr(i, stop - i);
        if (piece.find('\0') == std::string_view::npos) {
            put(piece.data(), piece.size());
        } else {
            for (const char c : piece) {
                if (c != 0) put(&c, 1);
            }
        }
        i = stop;
    }
    // A cut contribution still ends the line it ended.
    const std::string_view kept = part.View();
    if (previous == '\n' && (kept.empty() || kept.back() != '\n')) part.AppendChar('\n');

    const uint64_t last_break = part.View().rfind('\n');
    if (last_break == std::string_view::npos) {
        open.AppendString8(part.View());
        return;
    }
    finished.AppendString8(open.View());
    finished.AppendString8(part.View().substr(0, last_break + 1));
    open.Clear();
    open.AppendString8(part.View().substr(last_break + 1));
}
