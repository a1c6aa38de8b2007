// Names of modelling-tool scenes: the light and plant dummy grammars and the ground texture name rewrite of
// custom models, on any bytes. The name is handed over as a view of an exactly sized copy, so a read past
// its end is caught. Invariants:
// - light: valid exactly for names that begin with "light_" and end with "_dummy"; colour channels in
//   [0, 1], intensity in [0.01, 100], flashing a digit 0..9 (as (d, 0, 1, 0)), position as given;
// - plant: valid exactly when the lower-cased name holds "plant_type_"; heights both 0 or in
//   [0.0475, 105] with min = 0.95 and max = 1.05 times one size; type and species as a second reader
//   written straight from the grammar gives them;
// - texture name: when rewritten, the new name is the text before the first "__type" followed by a tail
//   of the name (so shorter by at least 6), and the colour lies in [0, 1] with alpha 1; otherwise the
//   outputs are untouched.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "converter/tmairport_pd_custom_models.h"
#include "converter/tmairport_pd_scene_names.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool InUnit(float v) {
    return v >= 0.0f && v <= 1.0f;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return lower;
}

// Type and species of a plant name, from the grammar's words.
void ReferencePlant(std::string_view name, std::string& type, std::string& species) {
    const std::string lower = Lower(name);
    std::string rest = lower.substr(lower.find("plant_type_") + 11);
    if (rest.size() >= 8 && rest.compare(rest.size() - 8, 8, "_virtual") == 0) rest.resize(rest.size() - 8);
    type = rest.substr(0, rest.find('_'));
    if (type == "fir") type = "conifer";
    species.clear();
    const size_t t = rest.find("_t");
    if (t != std::string::npos && t >= 1) {
        species = rest.substr(t + 2);
        const size_t cut = species.find('_');
        if (cut != std::string::npos && cut >= 1) species.resize(cut);
        if (species == "xx" || species == "xxx") species.clear();
    }
    type = type.substr(0, 12);
    species = species.substr(0, 8);
}

void CheckLight(std::string_view name) {
    const tmairport_pd_light_dummy result = ParseLightDummyName(name, {1.25, -2.5}, 7.0);
    const bool expected = name.size() >= 6 && name.starts_with("light_") && name.ends_with("_dummy");
    Check(result.valid == expected);
    if (!result.valid) return;
    const tm_airport_pd_light& light = result.light;
    Check(InUnit(light.color.x) && InUnit(light.color.y) && InUnit(light.color.z));
    Check(light.intensity >= 0.01f && light.intensity <= 100.0f);
    Check(light.flashing.x >= 0 && light.flashing.x <= 9 && light.flashing.x == std::floor(light.flashing.x));
    Check(light.flashing.y == 0 && light.flashing.z == 1 && light.flashing.w == 0);
    Check(light.position.x == 1.25 && light.position.y == -2.5 && light.position.z == 7.0);
}

void CheckPlant(std::string_view name) {
    const tmairport_pd_plant_dummy result = ParsePlantDummyName(name, {3.5, 4.5}, 9.0);
    Check(result.valid == (Lower(name).find("plant_type_") != std::string::npos));
    if (!result.valid) {
        Check(result.min_height == 0 && result.max_height == 0 && result.type.IsEmpty());
        return;
    }
    if (result.min_height == 0) {
        Check(result.max_height == 0);
    } else {
        Check(result.min_height >= 0.0475f && result.max_height <= 105.0f);
        const double size = result.max_height / 1.05;
        Check(std::fabs(result.min_height - 0.95 * size) <= 1e-4 * size);
    }
    std::string type, species;
    ReferencePlant(name, type, species);
    Check(result.type.View() == type);
    Check(result.species.View() == species);
    Check(result.position.x == 3.5 && result.position.y == 4.5 && result.altitude == 9.0f);
}

void CheckTextureName(std::string_view name) {
    tmstring8 new_name = tmstring8::FromView("untouched");
    vector4_float32 colour{-1, -1, -1, -1};
    if (!ParseCustomModelTextureName(name, new_name, colour)) {
        Check(new_name.View() == "untouched" && colour.x == -1 && colour.w == -1);
        return;
    }
    const std::string lower = Lower(name);
    const size_t e = lower.find("__type");
    Check(e != std::string::npos && e >= 1);
    const std::string_view made = new_name.View();
    Check(made.size() + 6 <= name.size());
    Check(made.substr(0, e) == name.substr(0, e));
    const std::string_view tail = made.substr(e);
    Check(name.ends_with(tail));
    Check(InUnit(colour.x) && InUnit(colour.y) && InUnit(colour.z) && colour.w == 1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exactly sized copy: any read past the name's end is a heap overflow.
    const std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    const std::string_view name(copy.get(), size);
    CheckLight(name);
    CheckPlant(name);
    CheckTextureName(name);
    return 0;
}
