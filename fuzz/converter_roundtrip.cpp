// Saves random records of the placement (tm_airport_pd), configuration (tmairport_pd_configs) and base list
// (tmworld_airport_base_list) types in the text, binary and compressed forms of property files and loads
// them back. Invariants: the writer refuses a save exactly when a value holds what the form would not give
// back, as this target's own rules below find it, and names the first such member in its line; every other
// save loads without a single line into a record that the form writes again byte for byte: in the text
// form every string whole and every number to the text's 15 digits, in the binary and compressed forms
// every value whole (a 16-bit string's units above 255 as the '?' the form stores, a fixed 16-bit string's
// as their low bytes). A binary or compressed save that stores such a '?' warns once, naming the first
// member it narrowed, and logs nothing else.
//
// Input: the bytes a FuzzedDataProvider hands out: the last byte picks the type, the ones before it the
// compression level, how many elements each list gets, and every number and string (strings drawn from the
// characters the forms treat specially and from every byte and 16-bit unit, lone surrogates and pairs
// included). The seeds are pseudo-random bytes, three per type, whose last byte picks their type.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "airportdata/tm_airport_pd.h"
#include "converter/tmairport_pd_config.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "reflection/tm2file.h"
#include "worlddb/tmworld_airport_base.h"

namespace {

// --- Random records ---

class record_maker {
public:
    explicit record_maker(FuzzedDataProvider& in) : in_(in) {}

    void Fill(const tmtype_desc& type, void* object) {
        for (uint64_t b = 0; b < type.BaseCount(); ++b) Fill(type.Base(b), object);
        for (uint64_t m = 0; m < type.MemberCount(); ++m) FillMember(type.Member(m), object);
    }

private:
    void FillMember(const tmmember_desc& member, void* object) {
        const tmtype_desc& value_type = *member.GetValueType();
        if (member.IsCompound()) {
            if (member.IsList()) {
                member.Clear(object);
                const int n = in_.ConsumeIntegralInRange(0, 3);
                for (int i = 0; i < n; ++i) {
                    if (void* element = member.AppendElement(object, &state_)) Fill(value_type, element);
                }
            } else if (member.IsArray()) {
                for (uint64_t i = 0; i < member.GetCount(object); ++i)
                    Fill(value_type, member.GetElementAddress(object, i));
            } else if (void* embedded = member.GetMemberAddress(object)) {
                Fill(value_type, embedded);
            }
            return;
        }
        if (member.IsList() || member.IsArray()) {
            // Sized by a payload of default values (an array holds its count, a list up to four), then each
            // element set in place.
            if (member.IsList()) member.Clear(object);
            const uint64_t n = member.IsArray() ? member.GetCount(object) : in_.ConsumeIntegralInRange(0, 4);
            tmbytes payload;
            for (uint64_t i = 0; i < n; ++i)
                WithType(value_type, [&](auto value) { TmWriteValue(payload, value); });
            member.ReadBinary(payload.Span(), object);
            for (uint64_t i = 0; i < member.GetCount(object); ++i)
                Set(value_type, member.GetElementAddress(object, i));
            return;
        }
        if (void* at = member.GetMemberAddress(object)) Set(value_type, at);
    }
    void Set(const tmtype_desc& type, void* at) {
        WithType(type, [&](auto value) { *static_cast<decltype(value)*>(at) = Make(value); });
    }

    // Calls f with a default value of the primitive type that type describes.
    template <class F>
    static void WithType(const tmtype_desc& type, F f) {
        const auto is = [&type](auto value) { return &type == tmtype_desc::Get<decltype(value)>(); };
#define TM_WITH(T) \
    if (is(T{})) return f(T{});
        TM_MEMBER_KIND_PRIMITIVES(TM_WITH)
        TM_WITH(stringt8c<3>)
        TM_WITH(stringt8c<4>)
        TM_WITH(stringt8c<5>)
        TM_WITH(stringt8c<7>)
        TM_WITH(stringt8c<8>)
        TM_WITH(stringt8c<9>)
        TM_WITH(stringt8c<13>)
        TM_WITH(stringt8c<17>)
        TM_WITH(stringt8c<33>)
#undef TM_WITH
    }

    // A byte of a string: mostly one the forms treat specially, else any.
    uint8_t Byte() {
        static constexpr char kSpecial[] = {'\0', '\t', '\r', '\n',   ' ',    ' ',    '/',
                                            '/',  ']',  '[',  '"',    '(',    ')',    '<',
                                            '>',  'a',  'Z',  '\x7f', '\x80', '\xe9', '\xff'};
        if (in_.ConsumeBool())
            return static_cast<uint8_t>(kSpecial[in_.ConsumeIntegralInRange<size_t>(0, sizeof kSpecial - 1)]);
        return in_.ConsumeIntegral<uint8_t>();
    }
    // A 16-bit unit: a byte's, or one above 255 (surrogates, lone or paired, among them).
    char16_t Unit() {
        static constexpr char16_t kWide[] = {0x100,  0x141,  0x20ac, 0x6210, 0xd83d, 0xde00, 0xd800, 0xdbff,
                                             0xdc00, 0xdc80, 0xdce9, 0xdcff, 0xdfff, 0xfffe, 0xffff};
        switch (in_.ConsumeIntegralInRange(0, 3)) {
            case 0:
                return kWide[in_.ConsumeIntegralInRange<size_t>(0, std::size(kWide) - 1)];
            case 1:
                return in_.ConsumeIntegral<char16_t>();
            default:
                return Byte();
        }
    }
    std::string Bytes() {
        std::string bytes(in_.ConsumeIntegralInRange(0, 12), '\0');
        for (char& c : bytes) c = static_cast<char>(Byte());
        return bytes;
    }
    std::u16string Units(int most) {
        std::u16string units(in_.ConsumeIntegralInRange(0, most), u'\0');
        for (char16_t& u : units) u = Unit();
        return units;
    }

    // Numbers: any bits, often a value at an edge of its type.
    template <class T>
    T Make(T) {
        if constexpr (std::is_same_v<T, bool>) {
            return in_.ConsumeBool();
        } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
            using limits = std::numeric_limits<T>;
            const T edges[] = {0,
                               -T(0),
                               T(0.1),
                               T(433.12),
                               limits::max(),
                               -limits::max(),
                               limits::lowest() / 2,
                               limits::denorm_min(),
                               limits::min(),
                               limits::infinity(),
                               -limits::infinity(),
                               limits::quiet_NaN(),
                               std::nextafter(limits::max(), T(0))};
            if (in_.ConsumeBool()) return edges[in_.ConsumeIntegralInRange<size_t>(0, std::size(edges) - 1)];
            T value;
            const auto bits = in_.ConsumeIntegral<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>();
            std::memcpy(&value, &bits, sizeof value);
            return value;
        } else if constexpr (std::is_arithmetic_v<T>) {
            return in_.ConsumeIntegral<T>();
        } else if constexpr (std::is_trivially_copyable_v<T> && !std::is_same_v<T, stringt16c>) {
            // Vectors, the quaternion, the matrix and the fixed 8-bit strings: their components one by one.
            T value{};
            if constexpr (requires { value.text; }) {
                value.Assign(Bytes());
            } else {
                using component =
                    std::conditional_t<sizeof(T) % 8 == 0 && !std::is_same_v<T, vector2_float32> &&
                                           !std::is_same_v<T, vector4_float32>,
                                       double, float>;
                component parts[sizeof(T) / sizeof(component)];
                for (component& part : parts) part = Make(component{});
                std::memcpy(static_cast<void*>(&value), parts, sizeof value);
            }
            return value;
        } else if constexpr (std::is_same_v<T, stringt16c>) {
            return stringt16c::From(Units(40));
        } else if constexpr (std::is_same_v<T, tmstring16>) {
            return tmstring16::FromView(Units(16));
        } else {
            return tmstring8::FromView(Bytes());
        }
    }

    FuzzedDataProvider& in_;
    tm2file_load_state state_;
};

// --- What the forms give back, by this target's own rules ---

enum class form { kText, kBinary, kCompressed };

// The text form: no escapes, so no ']', TAB or CR, no line (after a line end) whose first characters other
// than blanks are "//", no lone surrogate; an 8-bit string's text ends at a zero byte; a list string that
// needs quotes or parentheses (empty, holding a separator, opening with one of them) cannot hold both '"'
// and ')'; a double next to the largest has a 15-digit text beyond it.
bool TextKeeps(std::u16string_view units, bool eight_bit, bool element) {
    bool groups = element && (units.empty() || units[0] == u'"' || units[0] == u'(');
    bool quote = false;
    bool close = false;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u == u']' || u == u'\t' || u == u'\r' || (eight_bit && u == 0)) return false;
        if (u == u'\n' || u == u' ') groups = groups || element;
        quote = quote || u == u'"';
        close = close || u == u')';
        if (u == u'/' && i + 1 < units.size() && units[i + 1] == u'/') {
            size_t j = i;
            while (j > 0 && units[j - 1] == u' ') --j;
            if (j > 0 && units[j - 1] == u'\n') return false;
        }
        const bool high = u >= 0xd800 && u < 0xdc00;
        const bool low = u >= 0xdc00 && u < 0xe000;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] < 0xe000) {
            ++i;
        } else if (high || low) {
            return false;
        }
    }
    return !(groups && quote && close);
}
bool DoubleTextKeeps(double value) {
    if (!std::isfinite(value)) return true;
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return std::isfinite(std::strtod(text, nullptr));
}

std::u16string Widened(std::string_view bytes) {
    std::u16string units;
    for (const char c : bytes) units += static_cast<char16_t>(static_cast<uint8_t>(c));
    return units;
}

// True when the form gives back the value of type `type` at `value` (one value, or a list or array
// element when element).
bool Keeps(const tmtype_desc& type, const void* value, form f, bool element) {
    const std::string_view name = type.name.View();
    if (name == "string8u") {
        const std::string_view bytes = static_cast<const tmstring8*>(value)->View();
        if (bytes.find('\0') != bytes.npos) return false;  // both forms end it there
        return f != form::kText || TextKeeps(Widened(bytes), true, element);
    }
    if (name == "string8") {
        const std::u16string_view units = static_cast<const tmstring16*>(value)->View();
        if (f != form::kText) return units.find(u'\0') == units.npos;  // units above 255: the form's '?'
        return TextKeeps(units, false, element);
    }
    if (f != form::kText) return true;
    if (name == "stringt8c") {
        // The nine capacities share the name; the length byte is the last byte.
        const uint64_t capacity = type.InstanceSize() - 1;
        const char* text = static_cast<const char*>(value);
        const uint8_t length = static_cast<const uint8_t*>(value)[capacity];
        return TextKeeps(Widened(std::string_view(text, std::min<uint64_t>(length, capacity))), false,
                         element);
    }
    if (name == "stringt16c") {
        const auto& fixed = *static_cast<const stringt16c*>(value);
        std::u16string low;
        for (const char16_t u : fixed.View()) low += static_cast<char16_t>(u & 0xff);  // written as low bytes
        return TextKeeps(low, false, element);
    }
    const bool doubles = name == "float64" || name == "vector2_float64" || name == "vector3_float64" ||
                         name == "quaternion_float64" || name == "matrix4_float64";
    if (doubles) {
        for (uint64_t i = 0; i < type.InstanceSize() / 8; ++i) {
            double d;
            std::memcpy(&d, static_cast<const char*>(value) + 8 * i, 8);
            if (!DoubleTextKeeps(d)) return false;
        }
    }
    return true;
}

// The first member, in the writers' order, whose value the form would not give back; null when none.
const tmmember_desc* FirstLost(const tmtype_desc& type, void* object, form f) {
    for (uint64_t b = 0; b < type.BaseCount(); ++b) {
        if (const tmmember_desc* lost = FirstLost(type.Base(b), object, f)) return lost;
    }
    for (uint64_t m = 0; m < type.MemberCount(); ++m) {
        const tmmember_desc& member = type.Member(m);
        const tmtype_desc& value_type = *member.GetValueType();
        if (member.IsCompound()) {
            if (member.IsList() || member.IsArray()) {
                for (uint64_t i = 0; i < member.GetCount(object); ++i) {
                    if (const tmmember_desc* lost =
                            FirstLost(value_type, member.GetElementAddress(object, i), f))
                        return lost;
                }
            } else if (const tmmember_desc* lost =
                           FirstLost(value_type, member.GetMemberAddress(object), f)) {
                return lost;
            }
            continue;
        }
        const bool container = member.IsList() || member.IsArray();
        const uint64_t n = container ? member.GetCount(object) : 1;
        for (uint64_t i = 0; i < n; ++i) {
            const void* value =
                container ? member.GetElementAddress(object, i) : member.GetMemberAddress(object);
            if (!Keeps(value_type, value, f, container)) return &member;
        }
    }
    return nullptr;
}

// The first member, in the writers' order, whose 16-bit text the binary forms narrow to '?' (a unit above
// 255); null when none.
const tmmember_desc* FirstNarrowed(const tmtype_desc& type, void* object) {
    for (uint64_t b = 0; b < type.BaseCount(); ++b) {
        if (const tmmember_desc* narrowed = FirstNarrowed(type.Base(b), object)) return narrowed;
    }
    for (uint64_t m = 0; m < type.MemberCount(); ++m) {
        const tmmember_desc& member = type.Member(m);
        const tmtype_desc& value_type = *member.GetValueType();
        const bool container = member.IsList() || member.IsArray();
        const uint64_t n = container ? member.GetCount(object) : 1;
        if (member.IsCompound()) {
            for (uint64_t i = 0; i < n; ++i) {
                void* element =
                    container ? member.GetElementAddress(object, i) : member.GetMemberAddress(object);
                if (!element) continue;
                if (const tmmember_desc* narrowed = FirstNarrowed(value_type, element)) return narrowed;
            }
            continue;
        }
        if (value_type.name.View() != "string8") continue;
        for (uint64_t i = 0; i < n; ++i) {
            const void* value =
                container ? member.GetElementAddress(object, i) : member.GetMemberAddress(object);
            for (const char16_t u : static_cast<const tmstring16*>(value)->View()) {
                if (u > 0xff) return &member;
            }
        }
    }
    return nullptr;
}

// --- Saving and loading ---

std::string g_folder;

std::string Text(const tmstring8& s) {
    return std::string(s.View());
}

// The record's bytes in the form the comparison uses: the text form's UTF-8 units, or the binary form.
std::string FormBytes(tmobject_ref record, form f) {
    if (f == form::kText) {
        tmstring16 text;
        tm2file::WriteText(text, record);
        return Text(tmstring8::InitUtf8(text.View()));
    }
    tmbytes bytes;
    tm2file::WriteBinary(bytes, record);
    return std::string(reinterpret_cast<const char*>(bytes.data), bytes.Size());
}

void RoundTrip(const tmtype_desc& type, void* saved, form f, int32_t level) {
    const tmfilename path = tmfilename::InitFromString8(g_folder + "/saved");
    const tmobject_ref source{&type, saved};
    tm2file file;
    bool written = false;
    tmlist<tmstring8> lines;
    {
        tmsyslog_capture capture;
        written = f == form::kText ? file.SaveFileText(path, source)
                                   : file.SaveFile(path, source, f == form::kBinary ? 0 : 2, level);
        lines = capture.Take();
    }
    const tmmember_desc* lost = FirstLost(type, saved, f);
    if (written != !lost) __builtin_trap();
    if (lost) {
        // One line, naming the member and the record type that registers it.
        if (lines.Count() != 1) __builtin_trap();
        const std::string line = Text(lines[0]);
        if (line.find("property '" + std::string(lost->name.View()) + "' of type '") == std::string::npos)
            __builtin_trap();
        return;
    }
    const tmmember_desc* narrowed = f == form::kText ? nullptr : FirstNarrowed(type, saved);
    if (lines.Count() != (narrowed ? 1 : 0)) __builtin_trap();
    if (narrowed) {
        const std::string line = Text(lines[0]);
        if (!line.starts_with(tmsyslog::MarkOf(tmsyslog_level::kWarning)) ||
            line.find("property '" + std::string(narrowed->name.View()) + "' of type '") ==
                std::string::npos ||
            line.find("saved as '?'") == std::string::npos)
            __builtin_trap();
    }

    void* read = type.Create(nullptr);
    bool loaded = false;
    {
        tmsyslog_capture capture;
        loaded = file.LoadFile(path, {&type, read});
        if (!capture.Take().IsEmpty()) __builtin_trap();  // the writer's own file
    }
    const bool same = FormBytes({&type, read}, f) == FormBytes(source, f);
    type.DestroyInstance(read);
    if (!loaded || !same) __builtin_trap();
}

void RemoveFolder() {
    std::remove((g_folder + "/saved").c_str());
    rmdir(g_folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    tmsyslog::SetFilePath("/dev/null");  // refused saves log a line each
    char folder[] = "/tmp/tm_roundtrip_XXXXXX";
    if (!mkdtemp(folder)) __builtin_trap();
    g_folder = folder;
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const tmtype_desc* const kTypes[] = {tm_airport_pd::GetTypeDesc(), tmairport_pd_configs::GetTypeDesc(),
                                         tmworld_airport_base_list::GetTypeDesc()};
    const tmtype_desc& type = *kTypes[in.ConsumeIntegralInRange<size_t>(0, std::size(kTypes) - 1)];
    const int32_t level = in.ConsumeIntegralInRange(0, 3);
    void* record = type.Create(nullptr);
    record_maker(in).Fill(type, record);
    for (const form f : {form::kText, form::kBinary, form::kCompressed}) RoundTrip(type, record, f, level);
    type.DestroyInstance(record);
    return 0;
}
