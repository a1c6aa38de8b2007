// Ground material names through ParseGroundMaterialName and SurfaceTypeFromName: any text (zero bytes,
// cut keys, keys in any case, long digit runs) at any brightness (NaN and infinities included).
// Invariants: the name is read from an exactly sized copy, so a read past its end trips the address
// checker; the colour is finite; the validity, the texture name and, in the variation form, the colour are
// those of a second reading written straight from the grammar; the surface type is that of a substring
// search of our own.
//
// Input: bytes 0-7 the brightness (a double as stored), the rest the material name.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_colors.h"
#include "generation/tmairport_pd_ground_geometry.h"
#include "generation/tmsurface_type.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Where needle first occurs in text with A-Z and a-z alike, or npos.
size_t FindFolded(const std::string& text, const std::string& needle) {
    std::string folded = text;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return folded.find(needle);
}

std::string WithColor(std::string name) {
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "_color") != 0) name += "_color";
    return name;
}

struct reference_reading {
    bool valid = false;
    std::string texture;
    bool variation_form = false;
    int variation = 0;
};

reference_reading Read(const std::string& m) {
    reference_reading r;
    if (m == "hole" || m == "flatten") {
        r.valid = true;
        return r;
    }
    if (m == "grass00" || m == "grass01") {
        r.valid = true;
        r.texture = m + "_color";
        return r;
    }
    if (m.find("__type") == std::string::npos) return r;
    r.valid = true;
    const size_t b = FindFolded(m, "__type");
    const size_t v = FindFolded(m, "__variation");
    if (b != std::string::npos && v != std::string::npos && b > 0 && v > 0 && b < v) {
        r.variation_form = true;
        r.texture = WithColor(m.substr(0, b));
        for (size_t i = v + 11; i < m.size() && i < v + 13 && m[i] >= '0' && m[i] <= '9'; ++i)
            r.variation = r.variation * 10 + (m[i] - '0');
        return r;
    }
    std::string texture = m.substr(0, m.find("__"));
    if (m.size() >= 6 && m.compare(m.size() - 6, 6, "_color") == 0) texture += "_color";
    r.texture = WithColor(texture);
    return r;
}

int32_t SurfaceOf(const std::string& m) {
    if (m.find("asphalt") != std::string::npos) return kTmSurfaceAsphalt;
    if (m.find("grass") != std::string::npos) return kTmSurfaceGrass;
    if (m.find("concrete") != std::string::npos) return kTmSurfaceConcrete;
    return kTmSurfaceAsphalt;
}

bool SameColor(const vector4_float32& a, const vector4_float32& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        tmsyslog::SetEchoStream(nullptr);
        tmsyslog::SetFilePath("/dev/null");
        return true;
    }();
    (void)quiet;
    double brightness = 0.5;
    if (size >= 8) {
        std::memcpy(&brightness, data, 8);
        data += 8;
        size -= 8;
    }
    // An exactly sized heap copy: any read past the name's end is caught.
    const std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
    if (size) std::memcpy(copy.get(), data, size);
    const std::string_view name(copy.get(), size);
    const std::string text(name);

    const tmairport_pd_ground_material parsed = ParseGroundMaterialName(name, brightness);
    const reference_reading expected = Read(text);
    Check(std::isfinite(parsed.color.x) && std::isfinite(parsed.color.y) && std::isfinite(parsed.color.z) &&
          std::isfinite(parsed.color.w));
    Check(parsed.valid == expected.valid);
    Check(parsed.texture_name.View() == expected.texture);
    if (!expected.valid) Check(SameColor(parsed.color, {1, 1, 1, 1}));
    if (expected.variation_form) Check(SameColor(parsed.color, BaseColorFromVariation(expected.variation)));

    Check(SurfaceTypeFromName(name) == SurfaceOf(text));
    return 0;
}
