/*
 * Turns the triangulated ground into mesh inputs: one "ground_outside" input, one per runway and
 * one per tarmac, each with its paved textures and base colour. Runway outlines and tarmac rings
 * go into a ring index in a fixed priority order: runways by surface type, then tarmacs by level,
 * both descending. Each triangle goes to the first ring holding a point inside it, or to the
 * outside input. Vertices are copied per triangle, with texture coordinates from the runway's
 * frame or the tarmac's texture direction. Material names are parsed into a texture name and a
 * colour along the way.
 */
#include "generation/tmairport_pd_ground_geometry.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_colors.h"
#include "generation/tmairport_pd_decal_desc.h"
#include "generation/tmairport_pd_ground_mesh.h"
#include "generation/tmsurface_type.h"
#include "planar/tmlevel_sort.h"
#include "xgl/tmtexture_slot.h"

namespace {

constexpr tmhashname kGroundGeometryChannel = "airport_tap_create_ground";
constexpr std::string_view kColorSuffix = "_color";
// Position 3, normal 3, two coordinate pairs 4 and the weight 1, in the order AppendGroundVertex
// writes them.
constexpr uint32_t kGroundVertexFloats = 11;

// Rings whose coordinates stay within this bound keep every edge crossing finite, so their box may be used.
constexpr double kBoundedCoordinate = 1e150;

// ASCII letters only; every other byte is returned unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position of the first occurrence of needle, A-Z and a-z alike; npos when there is none.
size_t FindNoCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return std::string_view::npos;
    for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && Lower(text[i + k]) == Lower(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// Idempotent: "grass01_color" stays as it is, "grass01" becomes "grass01_color".
void MakeEndInColor(tmstring8& name) {
    if (!name.View().ends_with(kColorSuffix)) name.AppendString8(kColorSuffix);
}

// The text after key in tail up to the next "__" or the end; found false when tail lacks key.
struct tail_field {
    std::string_view text;
    bool found = false;
};
// Unlike FindNoCase this match is case-sensitive. For example, with tail
// "__typeapron__brightness5", key "__type" gives "apron" and "__brightness" gives "5".
tail_field FieldAfter(std::string_view tail, std::string_view key) {
    const size_t at = tail.find(key);
    if (at == std::string_view::npos) return {};
    const std::string_view rest = tail.substr(at + key.size());
    return {rest.substr(0, rest.find("__")), true};
}

// The brightness level written in a name: -1 unless the text is a number.
int32_t LevelFromText(std::string_view text) {
    const tmstring8 level = tmstring8::FromView(text);
    if (!level.IsNumber()) return -1;
    const int64_t value = level.ParseInt64();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// Who receives a ground triangle.
enum class owner_kind { kOutside, kRunway, kTarmac };

// Moves whatever AppendFloat4 produced into the list type the mesh input's uniforms take.
tmlist<tm_shader_fixed_uniform, 1> BaseColorUniform(const vector4_float32& color) {
    tmlist<tm_shader_fixed_uniform> list;
    AppendFloat4(list, "base_color", color);
    tmlist<tm_shader_fixed_uniform, 1> uniforms;
    for (tm_shader_fixed_uniform& uniform : list) uniforms.Add(std::move(uniform));
    return uniforms;
}

tm_tmtexture_index_pair Slot(std::string_view index_name, std::string_view texture) {
    return tm_tmtexture_index_pair::InitByIndexName(index_name, tmstring16::InitFromString8(texture), true);
}

// A paved input ("runway" or "tarmac") with its two texture slots and base colour.
tmxglmesh_data PavedInput(std::string_view name, std::string_view diffuse, std::string_view diffuse1,
                          const vector4_float32& color) {
    const tmstring8 text = tmstring8::FromView(name);
    tmxglmesh_data input =
        tmxglmesh_data::InitMove(text, text, tmstring8::FromView("terrain_rwy_t1g1r0d0d1"),
                                 GroundVertexFormat(), tmlist<float32>(), tmlist<uint32>(), true);
    input.textures.Reserve(2);
    input.textures.Add(Slot("diffuse", diffuse));
    input.textures.Add(Slot("diffuse1", diffuse1));
    input.uniforms = BaseColorUniform(color);
    return input;
}

// The texture name and colour of a material: those of its name, or the raw name and white when the name
// is invalid.
tmairport_pd_ground_material MaterialOf(const tmstring8& material, double brightness,
                                        const tmairport_pd_line_place& place) {
    // An invalid name has already been logged by ParseGroundMaterialName at the given place.
    tmairport_pd_ground_material parsed = ParseGroundMaterialName(material.View(), brightness, place);
    if (!parsed.valid) parsed.texture_name.CopyAssign(material);
    return parsed;
}

tmxglmesh_data RunwayInput(const tmairport_pd_runway_layout& layout) {
    const tmairport_pd_ground_material m =
        MaterialOf(layout.material, layout.brightness, {"runway_pairs", layout.pair_index, "material"});
    // A grass runway drops the material's colour for white and swaps the plain grass01 texture for
    // a runway-specific one.
    if (layout.surface_type == kTmSurfaceGrass) {
        const std::string_view diffuse =
            m.texture_name.View() == "grass01_color" ? "tap_grass_runway_00_color" : m.texture_name.View();
        return PavedInput("runway", diffuse, "tap_rwy_grass_mod_coarse_00_color", {1, 1, 1, 1});
    }
    return PavedInput("runway", m.texture_name.View(), "tap_rwy_mod_coarse_00_color", m.color);
}

tmxglmesh_data TarmacInput(const tmairport_pd_tarmac_polygon& tarmac) {
    // A polygon with a negative tarmac_index has no file entry to name, so any error is logged
    // with an empty place.
    const tmairport_pd_line_place place =
        tarmac.tarmac_index >= 0 ? tmairport_pd_line_place{"tarmacs", tarmac.tarmac_index, "material"}
                                 : tmairport_pd_line_place{};
    const tmairport_pd_ground_material m = MaterialOf(tarmac.material, tarmac.brightness, place);
    // The second texture depends on the surface: grass, concrete, or the asphalt modifier for
    // every other surface type.
    if (tarmac.surface_type == kTmSurfaceGrass) {
        const std::string_view diffuse =
            m.texture_name.View() == "grass00_color" ? "tap_grass_apron_00_color" : m.texture_name.View();
        return PavedInput("tarmac", diffuse, "tap_grass_apron_mod_00_color", {1, 1, 1, 1});
    }
    if (tarmac.surface_type == kTmSurfaceConcrete) {
        return PavedInput("tarmac", m.texture_name.View(), "tap_concrete_apron_mod_00_color", m.color);
    }
    return PavedInput("tarmac", m.texture_name.View(), "tap_asphalt_apron_mod_00_color", m.color);
}

// Appends one vertex: position (x, y, 0), normal (0, 0, 1), the two coordinate pairs and the weight.
void AppendGroundVertex(tmlist<float32>& vertices, const vector2_float64& p, double u, double v, double u2,
                        double v2, float weight) {
    const float values[kGroundVertexFloats] = {static_cast<float>(p.x),
                                               static_cast<float>(p.y),
                                               0.0f,
                                               0.0f,
                                               0.0f,
                                               1.0f,
                                               static_cast<float>(u),
                                               static_cast<float>(v),
                                               static_cast<float>(u2),
                                               static_cast<float>(v2),
                                               weight};
    vertices.AppendRange(values, kGroundVertexFloats);
}

// Appends the indices of the three vertices just appended after k = the index count in whole triangles.
void AppendNextGroundTriangle(tmlist<uint32>& indices) {
    // Every input receives three vertices and three indices together, so its vertex count equals
    // its index count. After two triangles, for example, k is 6 and the new indices are 6, 7 and
    // 8. Vertices are not shared between triangles.
    const uint32_t k = static_cast<uint32_t>(indices.Count() / 3 * 3);
    for (uint32_t i = 0; i < 3; ++i) indices.Add(k + i);
}

}  // namespace

tmairport_pd_ground_material ParseGroundMaterialName(std::string_view material, double brightness,
                                                     const tmairport_pd_line_place& place) {
    tmairport_pd_ground_material result;
    // These two keep an empty texture name; MakeGroundMeshInputs recognises them by the material
    // text, not by the texture.
    if (material == "hole" || material == "flatten") {
        result.valid = true;
        return result;
    }
    if (material == "grass00" || material == "grass01") {
        result.texture_name = tmstring8::FromView(material);
        result.texture_name.AppendString8(kColorSuffix);
        result.valid = true;
        return result;
    }
    // Case-sensitive, while the searches below are not: a name with only "__TYPE" is refused here.
    if (material.find("__type") == std::string_view::npos) {
        LogPlacedLine(place, tmsyslog_level::kError, kGroundGeometryChannel,
                      "(invalid material name -> '%s')\n", material);
        return result;
    }
    result.valid = true;

    // Variation form: a preset colour by number.
    const size_t b = FindNoCase(material, "__type");
    const size_t v = FindNoCase(material, "__variation");
    // For example, "conc__typeX__variation07" gives texture "conc_color". The colour comes from
    // the up to two leading digits after "__variation" (11 bytes), here 7; no digits give 0. The
    // substr never throws, because "__variation" was found, so v + 11 is at most the size.
    if (b != std::string_view::npos && b > 0 && v != std::string_view::npos && v > 0 && b < v) {
        result.texture_name = tmstring8::FromView(material.substr(0, b));
        MakeEndInColor(result.texture_name);
        const std::string_view digits = material.substr(v + 11, 2);
        int32_t variation = 0;
        for (size_t i = 0; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
            variation = variation * 10 + (digits[i] - '0');
        }
        result.color = BaseColorFromVariation(variation);
        return result;
    }

    // General form: the texture before the first "__", the type and level after it.
    const size_t first = material.find("__");
    result.texture_name = tmstring8::FromView(material.substr(0, first));
    if (material.ends_with(kColorSuffix)) result.texture_name.AppendString8(kColorSuffix);
    MakeEndInColor(result.texture_name);

    // The tail starts at the first "__". A trailing "_color" is cut so that it does not end the
    // last field: "tex__typeapron__brightness3_color" yields type "apron" and level "3".
    std::string_view tail = material.substr(first);
    if (tail.ends_with(kColorSuffix)) tail.remove_suffix(kColorSuffix.size());
    const tail_field type = FieldAfter(tail, "__type");
    const std::string_view type_text = type.found ? type.text : std::string_view("std");
    const tail_field level_text = FieldAfter(tail, "__brightness");
    const int32_t level = level_text.found ? LevelFromText(level_text.text) : -1;
    // A level written in the name wins over the record's brightness value.
    result.color = level == -1 ? BaseColorFromBrightness(type_text, brightness)
                               : BaseColorFromBrightnessLevel(type_text, level);
    // A non-finite colour from either function falls back to opaque white.
    if (!IsFinite(result.color)) result.color = {1, 1, 1, 1};
    return result;
}

tmxglvertex_format GroundVertexFormat() {
    tmxglvertex_format format;
    const uint32_t words[] = {0x30500, 0xc030501, 0x18020504, 0x20020505, 0x28010503};
    for (uint64_t i = 0; i < std::size(words); ++i) format.words[i] = words[i];
    format.count = std::size(words);
    format.Update();
    return format;
}

// Even-odd test along a ray toward +x. The last point closes the ring to the first. The half-open
// y comparison counts an edge ending exactly at q.y once, and it keeps the division from running
// on a horizontal edge. An empty ring never enters the loop (j's wrap is unused) and holds
// nothing.
bool RingHoldsPoint(const tmlist<vector2_float64>& ring, const vector2_float64& q) {
    const uint64_t n = ring.Count();
    bool inside = false;
    for (uint64_t i = 0, j = n - 1; i < n; j = i++) {
        const vector2_float64& pi = ring[i];
        const vector2_float64& pj = ring[j];
        if ((pi.y > q.y) != (pj.y > q.y) && q.x < (pj.x - pi.x) * (q.y - pi.y) / (pj.y - pi.y) + pi.x) {
            inside = !inside;
        }
    }
    return inside;
}

void tmairport_pd_ring_index::Add(const tmlist<vector2_float64>& ring) {
    entry e;
    // Only a pointer is kept: the caller's list must outlive the index and stay unmoved while
    // FirstHolding runs.
    e.ring = &ring;
    // An empty ring, or one with a non-finite or huge coordinate, is never box-tested and always
    // runs the full crossing test.
    e.bounded = !ring.IsEmpty();
    e.min_x = e.min_y = std::numeric_limits<double>::infinity();
    e.max_x = e.max_y = -std::numeric_limits<double>::infinity();
    for (const vector2_float64& p : ring) {
        if (!IsFinite(p) || std::fabs(p.x) > kBoundedCoordinate || std::fabs(p.y) > kBoundedCoordinate) {
            e.bounded = false;
            break;
        }
        e.min_x = std::min(e.min_x, p.x);
        e.max_x = std::max(e.max_x, p.x);
        e.min_y = std::min(e.min_y, p.y);
        e.max_y = std::max(e.max_y, p.y);
    }
    if (e.bounded) {
        // An edge's crossing is computed within a few units in the last place of the ring's largest
        // coordinate, so it never leaves the box by more than this.
        const double margin = 1e-9 * (1 + std::fabs(e.min_x) + std::fabs(e.max_x));
        e.min_x -= margin;
        e.max_x += margin;
    }
    rings_.Add(e);
}

// Returns the ring's insertion position, or -1 when no ring holds q. The earliest ring added wins
// any overlap, so runways win over tarmacs. The cost is linear in the number of rings.
int64_t tmairport_pd_ring_index::FirstHolding(const vector2_float64& q) const {
    for (uint64_t i = 0; i < rings_.Count(); ++i) {
        const entry& e = rings_[i];
        if (e.bounded) {
            // No edge straddles a line below the lowest or at or above the highest point. Right of the
            // box no crossing lies beyond q; left of it q lies before every straddling edge, and a closed
            // ring has an even number of those.
            if (q.y < e.min_y || q.y >= e.max_y || q.x >= e.max_x || q.x < e.min_x) continue;
        }
        if (RingHoldsPoint(*e.ring, q)) return static_cast<int64_t>(i);
    }
    return -1;
}

vector2_float64 GroundTestPoint(const vector2_float64& p0, const vector2_float64& p1,
                                const vector2_float64& p2) {
    // Weights 1/4, 1/4 and 1/2 are all positive, so the point lies strictly inside a
    // non-degenerate triangle and never on an edge it shares with a neighbour. For example, (0,0),
    // (4,0) and (0,4) give (1,2).
    return {(p0.x + p1.x) / 4 + p2.x / 2, (p0.y + p1.y) / 4 + p2.y / 2};
}

tmlist<tmxglmesh_data> MakeGroundMeshInputs(const tmmesh2d& ground_mesh,
                                            const tmlist<tmairport_pd_tarmac_polygon>& tarmac_polygons,
                                            const tmlist<tmairport_pd_runway_layout>& runway_layouts) {
    tmxglmesh_data outside =
        tmxglmesh_data::InitMove(tmstring8::FromView("ground_outside"), tmstring8::FromView("ground_outside"),
                                 tmstring8::FromView("terrain_rwy_t1g0r0d0d0"), GroundVertexFormat(),
                                 tmlist<float32>(), tmlist<uint32>(), true);

    // The sort orders indices; it gives the same order as sorting the records themselves.
    tmlist<uint32> runway_order;
    for (uint64_t i = 0; i < runway_layouts.Count(); ++i) runway_order.Add(static_cast<uint32>(i));
    SortByKeyDescending(runway_order, [&](uint32 i) { return runway_layouts[i].surface_type; });
    tmlist<uint32> tarmac_order;
    for (uint64_t i = 0; i < tarmac_polygons.Count(); ++i) tarmac_order.Add(static_cast<uint32>(i));
    SortByKeyDescending(tarmac_order,
                        [&](uint32 i) { return GroundShapeLevelOfTarmac(tarmac_polygons[i].level); });

    tmlist<tmxglmesh_data> runway_inputs;
    tmlist<tmxglmesh_data> tarmac_inputs;
    tmairport_pd_ring_index rings;
    // The ring index gets runways first in runway_order, then tarmacs in tarmac_order. A ring
    // number below the runway count is therefore a position in runway_order, and the rest are
    // offset by that count into tarmac_order.
    for (const uint32 i : runway_order) {
        runway_inputs.Add(RunwayInput(runway_layouts[i]));
        rings.Add(runway_layouts[i].outline);
    }
    for (const uint32 i : tarmac_order) {
        tarmac_inputs.Add(TarmacInput(tarmac_polygons[i]));
        rings.Add(tarmac_polygons[i].points);
    }

    const uint64_t triangles = ground_mesh.indices.Count() / 3;
    for (uint64_t t = 0; t < triangles; ++t) {
        const vector2_float64* p[3];
        bool usable = true;
        for (int c = 0; c < 3; ++c) {
            const uint32 index = ground_mesh.indices[3 * t + c];
            usable = usable && index < ground_mesh.points.Count();
            p[c] = usable ? &ground_mesh.points[index] : nullptr;
        }
        if (!usable) continue;  // a mesh from the triangulation never has such a triangle
        const int64_t ring = rings.FirstHolding(GroundTestPoint(*p[0], *p[1], *p[2]));

        owner_kind kind = owner_kind::kOutside;
        // Outside triangles carry weight 1, triangles under "flatten" carry 0, and runway and
        // tarmac triangles carry 0.
        float outside_weight = 1.0f;
        uint64_t index = 0;
        if (ring >= 0 && static_cast<uint64_t>(ring) < runway_order.Count()) {
            kind = owner_kind::kRunway;
            index = static_cast<uint64_t>(ring);
        } else if (ring >= 0) {
            index = static_cast<uint64_t>(ring) - runway_order.Count();
            const tmstring8& material = tarmac_polygons[tarmac_order[index]].material;
            // Triangles under "hole" and "flatten" stay in the outside input, so those tarmacs'
            // own inputs get no triangles and are dropped below.
            if (material.View() == "flatten")
                outside_weight = 0.0f;
            else if (material.View() != "hole")
                kind = owner_kind::kTarmac;
        }

        tmxglmesh_data& input = kind == owner_kind::kRunway   ? runway_inputs[index]
                                : kind == owner_kind::kTarmac ? tarmac_inputs[index]
                                                              : outside;
        for (int c = 0; c < 3; ++c) {
            const vector2_float64& q = *p[c];
            switch (kind) {
                case owner_kind::kOutside:
                    AppendGroundVertex(input.vertices, q, 0, 0, 0, 0, outside_weight);
                    break;
                case owner_kind::kRunway: {
                    const tmairport_pd_runway_layout& layout = runway_layouts[runway_order[index]];
                    // The first pair repeats every 40 m (0.025 = 1/40). The second scales by the
                    // width: a point w/2 to either side of the threshold point gets 0 or 0.15
                    // across.
                    const vector2_float64 s = q - layout.start_threshold;
                    const double along = Dot(s, layout.direction);
                    const double across = Dot(s, layout.normal);
                    const double w = layout.width;
                    AppendGroundVertex(input.vertices, q, 0.025 * across, 0.025 * along,
                                       0.075 + 0.15 * across / w, 0.15 * along / w, 0.0f);
                    break;
                }
                case owner_kind::kTarmac: {
                    const tmairport_pd_tarmac_polygon& tarmac = tarmac_polygons[tarmac_order[index]];
                    const vector2_float64& d = tarmac.texture_direction;
                    // The dot and cross products rotate q into the frame of texture_direction. For
                    // d = (0,1) and q = (10,20), dot is 20 and cross is 10, giving the first pair
                    // 0.5, 0.25. Only concrete rotates the second pair; the other surfaces use
                    // world x and y, every 1024 m.
                    const double dot = d.x * q.x + d.y * q.y;
                    const double cross = d.y * q.x - d.x * q.y;
                    if (tarmac.surface_type == kTmSurfaceConcrete) {
                        AppendGroundVertex(input.vertices, q, 0.025 * dot, 0.025 * cross, dot / 1024,
                                           cross / 1024, 0.0f);
                    } else {
                        AppendGroundVertex(input.vertices, q, 0.025 * dot, 0.025 * cross, q.x / 1024,
                                           q.y / 1024, 0.0f);
                    }
                    break;
                }
            }
        }
        // Must follow the three AppendGroundVertex calls, because the indices assume the vertices
        // are already there.
        AppendNextGroundTriangle(input.indices);
    }

    tmlist<tmxglmesh_data> inputs;
    inputs.Reserve(1 + runway_inputs.Count() + tarmac_inputs.Count());
    // The outside input is always first, even with no triangles. Runway and tarmac inputs follow
    // in their sorted order, and only those holding a triangle are kept.
    inputs.Add(std::move(outside));
    for (tmlist<tmxglmesh_data>* group : {&runway_inputs, &tarmac_inputs}) {
        for (tmxglmesh_data& input : *group) {
            if (!input.indices.IsEmpty()) inputs.Add(std::move(input));
        }
    }
    for (tmxglmesh_data& input : inputs) input.optimise = true;
    return inputs;
}

tmxglscene CreateGroundGeometry(const tmmesh2d& ground_mesh,
                                const tmlist<tmairport_pd_tarmac_polygon>& tarmac_polygons,
                                const tmlist<tmairport_pd_runway_layout>& runway_layouts) {
    tmlist<tmxglmesh_data> inputs = MakeGroundMeshInputs(ground_mesh, tarmac_polygons, runway_layouts);
    tmxglscene scene;
    // All inputs become one geometry named "ground" at the identity transform.
    scene.AddGeometry(tmstring8::FromView("ground"), matrix4_float64::Identity(), inputs, false);
    return scene;
}
