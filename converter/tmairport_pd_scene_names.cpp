/*
 * Derives scene data from object and texture names: light dummies (colour, intensity, flashing),
 * plant dummies (type, species, height range) and the runway material under a point of the ground
 * scene. The name parsers scan for marker words with the helpers in the unnamed namespace, and
 * each fills a result and sets valid only once its required markers are found.
 * ParseSceneMaterialName converts each ground triangle to web mercator and tests the point against
 * it with InsideTriangle. The first patch whose texture names a material and whose triangle holds
 * the point decides.
 */
#include "converter/tmairport_pd_scene_names.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "foundation/tmnumtext.h"
#include "foundation/tmstring.h"
#include "xgl/tmxglmesh.h"

namespace {

// count characters of text from start, cut at its end; empty when start lies at or past the end.
std::string_view Piece(std::string_view text, size_t start, size_t count) {
    // The early return keeps substr from being called with a start past the end; Piece("abc", 1,
    // 5) gives "bc".
    if (start >= text.size()) return {};
    return text.substr(start, std::min(count, text.size() - start));
}

// The first occurrence of needle (any case) when it stands at position 1 or later.
bool FoundAfterStart(std::string_view text, std::string_view needle, uint64_t& at) {
    // at is overwritten even on failure, so callers read it only when this returns true; a match
    // at position 0 does not count.
    at = TmFindNoCase(text, needle);
    return at != kTmNotFound && at >= 1;
}

// A number of up to count characters from start, read by the engine's float reader; text that is no
// number, or a field cut off by the end of the name, reads as 0.
float ReadFloatField(std::string_view text, size_t start, size_t count) {
    const std::string_view field = Piece(text, start, count);
    int64_t cursor = 0;
    const float value = TmParseFloat32At(field, cursor, field.size());
    return std::isnan(value) ? 0.0f : value;
}

// Two hexadecimal characters from start as a colour channel in [0, 1].
float ReadHexChannel(const tmstring8& name, size_t start) {
    // The factor is 1/255, so "ff" gives 1.0 and "80" about 0.502; the clamp keeps rounding from
    // passing 1.
    const float value = static_cast<float>(name.ParseHex32(start, 2)) * 0.003921569f;
    return std::clamp(value, 0.0f, 1.0f);
}

// Even-odd rule over the corner pairs (0, 2), (1, 0), (2, 1).
bool InsideTriangle(const vector2_float64& p, const vector2_float64 (&c)[3]) {
    constexpr int kPairs[3][2] = {{0, 2}, {1, 0}, {2, 1}};
    bool inside = false;
    for (const auto& pair : kPairs) {
        const vector2_float64& a = c[pair[0]];
        const vector2_float64& b = c[pair[1]];
        // The division only runs when the edge straddles p.y, so b.y - a.y is never zero there.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// The runway material a ground texture name stands for: "grass00_color" and "grass01_color" as they are;
// a name holding "__type" and "__brightness" as its text up to "__brightness", then "__brightness" and
// the two-character number after it in decimal; none otherwise.
std::optional<tmstring8> SceneMaterialOfTexture(std::string_view t) {
    if (t == "grass00_color" || t == "grass01_color") return tmstring8::FromView(t);
    const size_t type_at = t.find("__type");
    const size_t brightness_at = t.find("__brightness");
    if (type_at == std::string_view::npos || brightness_at == std::string_view::npos) return std::nullopt;
    // The type runs from after "__type" to before "__brightness"; empty when "__brightness" comes first.
    const size_t type_from = type_at + 6;
    const std::string_view type =
        brightness_at > type_from ? t.substr(type_from, brightness_at - type_from) : std::string_view{};
    const std::string_view digits = Piece(t, brightness_at + 12, 2);
    int64_t cursor = 0;
    const uint64_t brightness = TmParseUint64At(digits, cursor, digits.size());
    tmstring8 material = tmstring8::FromView(t.substr(0, type_at));
    material.AppendString8("__type");
    material.AppendString8(type);
    material.AppendString8("__brightness");
    material.AppendString8(tmstring8::InitFromUint64(brightness).View());
    return material;
}

struct colour_word {
    std::string_view word;
    vector3_float32 colour;
};

// In this order: a later word that is present wins.
constexpr colour_word kColourWords[] = {
    {"_red_", {1, 0, 0}},
    {"_yellow_", {1, 1, 0}},
    {"_green_", {0, 1, 0}},
    {"_blue_", {0, 0, 1}},
    {"_orange_", {0.9058824f, 0.5960785f, 0.1647059f}},
};

}  // namespace

tmairport_pd_light_dummy ParseLightDummyName(std::string_view name, const vector2_float64& position,
                                             float64 z) {
    tmairport_pd_light_dummy result;
    // A name that does not start with "light_" and end with "_dummy" gets the result as
    // default-constructed, with valid not set.
    if (name.size() < 6 || !name.ends_with("_dummy") || !name.starts_with("light_")) return result;

    vector3_float32 colour{1, 1, 1};
    uint64_t at = 0;
    // Every word is tried, so the last one present wins: "light_red_blue_dummy" is blue.
    for (const colour_word& entry : kColourWords) {
        if (FoundAfterStart(name, entry.word, at)) colour = entry.colour;
    }
    // Only the first "_c" is tried, and it must be followed by six hex characters and '_': in
    // "light_cff8000_dummy", "_c" is at 5 and '_' at 13, giving (1, about 0.5, 0). It overrides
    // any colour word; the name is copied because ReadHexChannel takes a tmstring8.
    if (FoundAfterStart(name, "_c", at) && at + 8 < name.size() && name[at + 8] == '_') {
        tmstring8 text;
        text.AppendString8(name);
        colour = {ReadHexChannel(text, at + 2), ReadHexChannel(text, at + 4), ReadHexChannel(text, at + 6)};
    }

    float32 intensity = 1.0f;
    if (FoundAfterStart(name, "_intensity", at)) {
        // Up to three characters after "_intensity" are read: "_intensity2.5" gives 2.5, and
        // "_intensity0" is raised to 0.01.
        intensity = std::clamp(ReadFloatField(name, at + 10, 3), 0.01f, 100.0f);
    }
    float32 flashing = 0;
    if (FoundAfterStart(name, "_flash", at)) {
        // "_flash" forces intensity 10 over any "_intensity"; a digit right after it sets flashing
        // ("_flash3" gives 3), otherwise flashing stays 0.
        intensity = 10.0f;
        if (at + 6 < name.size() && name[at + 6] >= '0' && name[at + 6] <= '9') {
            flashing = static_cast<float32>(name[at + 6] - '0');
        }
    }

    tm_airport_pd_light& light = result.light;
    light.position = {position.x, position.y, z};
    light.direction1 = {0, 0, 0};
    light.direction1_falloff = {-2.0f, -1.0f};
    light.direction2 = {0, 0, 0};
    light.direction2_falloff = {-2.0f, -1.0f};
    light.color = colour;
    light.intensity = intensity;
    light.flashing = {flashing, 0, 1, 0};
    light.group_index = 0;
    result.valid = true;
    return result;
}

tmairport_pd_plant_dummy ParsePlantDummyName(std::string_view name, const vector2_float64& position,
                                             float64 z) {
    tmairport_pd_plant_dummy result;
    tmstring8 lower;
    // Matching works on a lowercased copy, so the type and species stored are lowercase too.
    lower.AppendString8(name);
    lower.ToLowerAscii();
    constexpr std::string_view kMarker = "plant_type_";
    const uint64_t marker = lower.View().find(kMarker);
    if (marker == std::string_view::npos) return result;

    std::string_view rest = lower.View().substr(marker + kMarker.size());
    // 8 is the length of "_virtual".
    if (rest.ends_with("_virtual")) rest.remove_suffix(8);

    // The type runs up to the first '_', or is all of rest when there is none.
    std::string_view type = rest.substr(0, std::min(rest.find('_'), rest.size()));
    if (type == "fir") type = "conifer";

    std::string_view species;
    const uint64_t t = rest.find("_t");
    // t >= 1 keeps a rest that starts with "_t" from giving a species. For "oak_tquercus_s250" the
    // species is "quercus"; a species starting with '_' (cut 0) is left uncut.
    if (t != std::string_view::npos && t >= 1) {
        species = rest.substr(t + 2);
        const uint64_t cut = species.find('_');
        if (cut != std::string_view::npos && cut >= 1) species = species.substr(0, cut);
        if (species == "xx" || species == "xxx") species = {};
    }

    const uint64_t s = rest.find("_s");
    if (s != std::string_view::npos) {
        tmstring8 size_text;
        // Up to five characters after the first "_s" must form a number, so "_s250" qualifies but
        // "_s25_x" does not and leaves the heights unset. 250 hundredths is 2.5, clamped to [0.05,
        // 100], giving heights 2.375 to 2.625.
        size_text.AppendString8(Piece(rest, s + 2, 5));
        if (size_text.IsNumber()) {
            const double size = std::clamp(static_cast<double>(size_text.ParseInt64()) * 0.01, 0.05, 100.0);
            result.min_height = static_cast<float32>(0.95 * size);
            result.max_height = static_cast<float32>(1.05 * size);
        }
    }

    result.position = position;
    result.altitude = static_cast<float32>(z);
    result.type.Assign(type);
    result.species.Assign(species);
    result.valid = true;
    return result;
}

bool IsSceneAirportLightName(std::string_view name) {
    // An exact, case-sensitive match against the list.
    return std::find(kSceneAirportLightNames.begin(), kSceneAirportLightNames.end(), name) !=
           kSceneAirportLightNames.end();
}

bool IsSceneTaxiwayLightName(std::string_view name) {
    return std::find(kSceneTaxiwayLightNames.begin(), kSceneTaxiwayLightNames.end(), name) !=
           kSceneTaxiwayLightNames.end();
}

bool ParseSceneMaterialName(const vector2_float64& point, const tmxglscene& ground,
                            const tmcoordinate_converter& converter, const vector3_float64& scale,
                            const vector3_float64& reference, tmstring8& material) {
    // Patch x and y are scaled, converted from reference to earth-centred coordinates and then to
    // web mercator; point must be given in that same web mercator frame.
    const auto to_web_mercator = [&](const vector2_float64& p) {
        return EcefToWebMercator(converter(reference, vector3_float64{p.x * scale.x, p.y * scale.y, 0.0}));
    };
    for (uint64_t g = 0; g < ground.geometry_list.Count(); ++g) {
        const tmxglgeometry& geometry = ground.geometry_list[g];
        for (const tmxglpatch& patch : geometry.patch_list) {
            const tmxglmaterial* patch_material = ground.GetMaterial(patch.material_id);
            // Only the first texture slot of a patch's material decides its material name.
            if (patch_material == nullptr || patch_material->texture_list.count == 0) continue;
            tm_tmtexture_index_pair slot = patch_material->texture_list[0];
            const tmstring8 texture = tmstring8::InitFromString16(slot.GetTextureName().View());
            const std::optional<tmstring8> name = SceneMaterialOfTexture(texture.View());
            if (!name) continue;  // no triangle of this patch could qualify

            // The patch is placed by its geometry's matrix, flattened to x and y and triangulated
            // again into a 2D mesh.
            tmmesh3d placed;
            placed.InitFromPatch(patch, geometry.matrix);
            tmlist<vector2_float64> xy;
            xy.Reserve(placed.points.count);
            for (const vector3_float64& p : placed.points) xy.Add(vector2_float64{p.x, p.y});
            tmmesh2d mesh;
            mesh.InitFromTriangles(xy.Span(), placed.face_indices.Span());

            // t + 2 < count skips a trailing incomplete triangle; the first triangle holding the
            // point, in geometry and patch order, decides.
            for (uint64_t t = 0; t + 2 < mesh.indices.count; t += 3) {
                const vector2_float64 corner[3] = {to_web_mercator(mesh.points[mesh.indices[t]]),
                                                   to_web_mercator(mesh.points[mesh.indices[t + 1]]),
                                                   to_web_mercator(mesh.points[mesh.indices[t + 2]])};
                if (!InsideTriangle(point, corner)) continue;
                material = *name;
                return true;
            }
        }
    }
    // material is written only on success, so it keeps its earlier value here.
    return false;
}
