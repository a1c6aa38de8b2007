/*
 * Turns an airport's decals and decal lines into mesh inputs, then into a scene grouped by drawing
 * priority. CreateDecalMeshes calls MakeDecalMeshInputs, which runs one decal_mesher over every
 * decal and then every line. The mesher sends each decal down the premodelled path, where the
 * resource geometry's patches are rewritten in place, or the flat path, where the outline is
 * gridded or triangulated and vertices are built per triangle; each line becomes a quad strip.
 * Every path hands its input to Hold, which tags it with a priority, and the flat and line paths
 * also append their 2-D mesh to the caller's list. CreateDecalMeshes then moves each priority's
 * inputs into one geometry.
 */
#include "generation/tmairport_pd_decal_meshes.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/tmgeodesy.h"
#include "foundation/tmhashname.h"
#include "foundation/tmmath.h"
#include "foundation/tmsyslog.h"
#include "generation/tmairport_pd_problems.h"
#include "generation/tmairport_pd_runway_markings.h"
#include "planar/tmlocal_coordinates.h"
#include "planar/tmtriangulation.h"

namespace {

constexpr tmhashname kDecalMeshesChannel = "airport_tap_create_decals";
// Floats per flat vertex: 3 of position and 3 of normal, then two coordinate pairs (10) or, in the
// masked layout, three (12); these are used only to reserve space.
constexpr uint32_t kPlainFloats = 10;
constexpr uint32_t kMaskedFloats = 12;

// Where the mask coordinates of a masked flat decal lie in the mask texture.
constexpr vector2_float64 kMaskOffset = {0.0305, 0.5};
constexpr double kMaskScale = 0.051;

// "decals" with priority 3 gives "decals__priority3"; an empty prefix gives "__priority3", the
// name every flat decal's input gets.
tmstring8 PriorityName(std::string_view prefix, int32_t priority) {
    tmstring8 name = tmstring8::FromView(prefix);
    name.AppendString8("__priority");
    name.AppendString8(tmstring8::InitFromInt64(priority).View());
    return name;
}

void CopyUniforms(const tmlist<tm_shader_fixed_uniform>& from, tmlist<tm_shader_fixed_uniform, 1>& to) {
    // Clearing first makes the target hold exactly the source's uniforms, whatever it held before.
    to.Clear();
    to.Reserve(from.Count());
    for (const tm_shader_fixed_uniform& uniform : from) to.Add(uniform);
}

// An input of a decal material: its name, shader hint, texture slots and uniforms; no vertices yet.
tmxglmesh_data MaterialInput(const tmstring8& name, const tmairport_pd_decal_material& material,
                             bool masked) {
    // The input starts with empty vertex and index lists; its callers append vertices, indices,
    // textures and uniforms.
    tmxglmesh_data input =
        tmxglmesh_data::InitMove(name, material.name, material.shader_hint, DecalVertexFormat(masked),
                                 tmlist<float32>(), tmlist<uint32>(), true);
    input.textures = material.texture_list;
    CopyUniforms(material.uniform_list, input.uniforms);
    return input;
}

// Appends the indices of the three vertices just appended after k = the index count in whole triangles.
void AppendNextDecalTriangle(tmlist<uint32>& indices) {
    // Integer division drops an incomplete triangle's indices: with 6 indices k is 6, and 6, 7, 8
    // are added. Vertices are never shared between triangles, so the indices simply count up.
    const uint32_t k = static_cast<uint32_t>(indices.Count() / 3 * 3);
    for (uint32_t i = 0; i < 3; ++i) indices.Add(k + i);
}

void AppendFloats(tmlist<float32>& vertices, std::initializer_list<double> values) {
    for (const double v : values) vertices.Add(static_cast<float>(v));
}

// Names a call has logged already.
class once_per_name {
public:
    // emplace stores an unseen name as a std::string, and .second tells whether it did, so only
    // the first call for a name returns true; the transparent comparator lets views be compared
    // with the stored strings.
    bool First(std::string_view name) { return names_.emplace(name).second; }

private:
    std::set<std::string, std::less<>> names_;
};

class decal_mesher {
public:
    decal_mesher(double cell_size, tmlist<tmmesh2d>& decal_meshes, const tmxglscene& resource_scene)
        : cell_size_(cell_size), decal_meshes_(decal_meshes), resources_(resource_scene) {}

    // An empty mesh name selects the flat path; any other name goes to the premodelled lookup,
    // even if no geometry has it.
    void Decal(const tmairport_pd_decal& decal) {
        if (decal.desc.mesh_name.IsEmpty())
            FlatDecal(decal);
        else
            PremodelledDecal(decal);
    }

    void Line(const tmairport_pd_decal_line& line, const tmstring8& icao);

    tmlist<tmairport_pd_decal_mesh_input> TakeInputs() { return std::move(inputs_); }

private:
    const tmxglgeometry* FindResource(std::string_view name) const {
        // The scan runs in list order, so the first geometry whose name matches exactly wins and
        // later ones of the same name are never used.
        for (uint64_t i = 0; i < resources_.geometry_list.Count(); ++i) {
            const tmxglgeometry& geometry = resources_.geometry_list[i];
            if (geometry.name.View() == name) return &geometry;
        }
        return nullptr;
    }

    void Hold(tmxglmesh_data&& input, int32_t priority) {
        // Inputs are kept in the order they are made, and CreateDecalMeshes keeps that order
        // within each priority.
        tmairport_pd_decal_mesh_input& held = *inputs_.AddDefault();
        held.input = std::move(input);
        held.priority = priority;
    }

    void PremodelledDecal(const tmairport_pd_decal& decal);
    void PremodelledPatch(const tmairport_pd_decal& decal, const tmxglgeometry& geometry, tmxglpatch patch,
                          double kx, double ky, const matrix4_float64& placement);
    void FlatDecal(const tmairport_pd_decal& decal);

    double cell_size_;
    tmlist<tmmesh2d>& decal_meshes_;
    const tmxglscene& resources_;
    tmlist<tmairport_pd_decal_mesh_input> inputs_;
    once_per_name missing_;
    once_per_name unscaled_;
};

void decal_mesher::PremodelledDecal(const tmairport_pd_decal& decal) {
    const std::string_view name = decal.desc.mesh_name.View();
    const tmxglgeometry* geometry = FindResource(name);
    // A geometry with no patches is reported the same way as a missing one; missing_ limits the
    // log to one line per name for the whole call.
    if (!geometry || geometry->patch_list.IsEmpty()) {
        if (missing_.First(name))
            tmsyslog::Error(kDecalMeshesChannel, "(failed to locate premodelled mesh '%s')\n", name);
        return;
    }
    // kx and ky take the mesh's modelled size to the decal's across and along sizes: with size.x 2
    // and across_size 6, x is scaled by -3.
    const vector2_float64 size = DecalElementSize(name);
    // The placement holds the length along the decal negated.
    const double kx = -decal.across_size / size.x;
    const double ky = decal.along_size / size.y;

    // The mesh's y axis turns onto the decal's axis, then the mesh moves to the anchor.
    const vector2_float64& axis = decal.desc.axis;
    // A zero axis gets theta 3π/2, the same as the default axis (1, 0): atan2(-1, 0) is -π/2, and
    // adding 2π keeps theta in 0..2π.
    double theta = (axis.x == 0 && axis.y == 0) ? 1.5 * kTmPi : TmAtan2(-axis.x, axis.y);
    if (theta < 0) theta += kTmTwoPi;
    matrix4_float64 rotation;
    rotation.m[0] = TmCos(theta);
    rotation.m[1] = TmSin(theta);
    // With theta 3π/2, sin is -1 and cos 0, so (m[4], m[5]) is (1, 0), the decal's axis.
    rotation.m[4] = -TmSin(theta);
    rotation.m[5] = TmCos(theta);
    matrix4_float64 placement;
    placement.m[12] = decal.desc.anchor.x;
    placement.m[13] = decal.desc.anchor.y;
    PreMultiplyMatrix4(placement, rotation);

    for (const tmxglpatch& patch : geometry->patch_list)
        PremodelledPatch(decal, *geometry, patch, kx, ky, placement);
}

void decal_mesher::PremodelledPatch(const tmairport_pd_decal& decal, const tmxglgeometry& geometry,
                                    tmxglpatch patch, double kx, double ky,
                                    const matrix4_float64& placement) {
    // The patch is taken by value, because its vertices are rewritten here and then moved into the
    // input. Slot 5 is added for the detail coordinates, and slot 6 only when the material has a
    // "decal_alpha" texture.
    const tmxglmaterial* material = resources_.GetMaterial(patch.material_id);
    patch.AddAttribute(5, 2);
    if (material && material->HasTextureSlot(TmHash("decal_alpha"))) patch.AddAttribute(6, 2);

    // The detail coordinates repeat every 5 units of the mesh's own size.
    const uint32_t vertex_count = patch.VertexCount();
    double n = 1;
    bool scaled = false;
    if (vertex_count >= 2) {
        const vector3_float32 p0 = patch.GetPosition(0);
        const vector3_float32 p1 = patch.GetPosition(1);
        const vector4_float32 d0 = patch.GetAttribute5(0);
        const vector4_float32 d1 = patch.GetAttribute5(1);
        const double dp =
            std::sqrt(double(p1.x - p0.x) * (p1.x - p0.x) + double(p1.y - p0.y) * (p1.y - p0.y) +
                      double(p1.z - p0.z) * (p1.z - p0.z));
        const double dd =
            std::sqrt(double(d1.x - d0.x) * (d1.x - d0.x) + double(d1.y - d0.y) * (d1.y - d0.y) +
                      double(d1.z - d0.z) * (d1.z - d0.z) + double(d1.w - d0.w) * (d1.w - d0.w));
        // n is 0.2 times the position distance over the detail distance between the first two
        // vertices: positions 10 apart with detail coordinates 2 apart give n = 1. A zero detail
        // distance or a non-finite result leaves n at 1.
        const double candidate = 0.2 * dp / dd;
        if (dd > 0 && std::isfinite(candidate)) {
            n = candidate;
            scaled = true;
        }
    }
    if (!scaled && unscaled_.First(geometry.name.View())) {
        tmsyslog::Error(kDecalMeshesChannel, "(premodelled mesh '%s' has no detail scale, 1 used)\n",
                        geometry.name);
    }

    // For each vertex, v is flipped to 1 - v in both the texture and mask coordinates. The detail
    // coordinates are the flipped texture coordinates times n, and x and y are scaled before the
    // placement turns and moves them.
    for (uint32_t i = 0; i < vertex_count; ++i) {
        const vector4_float32 uv = patch.GetAttribute4(i);
        const float u = uv.x;
        const float v = static_cast<float>(1.0 - uv.y);
        const float set4[2] = {u, v};
        patch.SetAttribute4(i, set4);
        const float set5[2] = {static_cast<float>(u * n), static_cast<float>(v * n)};
        patch.SetAttribute5(i, set5);
        const vector4_float32 mask = patch.GetAttribute6(i);
        const float set6[2] = {mask.x, static_cast<float>(1.0 - mask.y)};
        patch.SetAttribute6(i, set6);
        const vector3_float32 p = patch.GetPosition(i);
        const float position[3] = {static_cast<float>(kx * p.x), static_cast<float>(ky * p.y), p.z};
        patch.SetPosition(i, position);
    }
    patch.TransformVertices(placement, 0, vertex_count);

    tmlist<uint32> indices;
    patch.AppendTriangleIndices(indices, 0);
    const tmxglvertex_format format = patch.GetVertexFormat();
    // The input is named after the geometry and the priority. It takes the mesh material's name,
    // or an empty one without a material, but always the "terrain_decal" shader hint.
    tmxglmesh_data input = tmxglmesh_data::InitMove(
        PriorityName(geometry.name.View(), decal.desc.priority), material ? material->name : tmstring8(),
        tmstring8::FromView("terrain_decal"), format, std::move(patch.vertices), std::move(indices), true);
    if (material) {
        // Every slot of the mesh material is copied except "detail_diffuse"; the uniforms come
        // from the decal's own descriptor, not from the mesh material.
        for (const tm_tmtexture_index_pair& slot : material->texture_list) {
            if (slot.slot.index_name_hash != TmHash("detail_diffuse")) input.textures.Add(slot);
        }
    }
    CopyUniforms(decal.desc.material.uniform_list, input.uniforms);
    Hold(std::move(input), decal.desc.priority);
}

void decal_mesher::FlatDecal(const tmairport_pd_decal& decal) {
    const tmlist<vector2_float64>& outline = decal.outline;
    tmmesh2d mesh;
    bool meshed = false;
    // A four-point outline is taken as a rectangle from outline[0] spanned by its first and last
    // edges, and an empty index list counts as failure. An outline of fewer than 3 points goes
    // straight to the log.
    if (outline.Count() == 4) {
        // Rows along the first edge and columns along the last: with the rectangle counter-clockwise, so are
        // the grid's triangles, as every other decal's (the other order gives the same triangles clockwise).
        mesh = BuildDecalGrid(outline[0], outline[1] - outline[0], outline[3] - outline[0], cell_size_);
        meshed = !mesh.indices.IsEmpty();
    } else if (outline.Count() >= 3) {
        tmlist<tmtriangulation_shape> shapes;
        AppendTriangulationShape(shapes, 1000, outline[0], decal.grid_edge_length, decal.min_angle,
                                 decal.grid_direction, tmlist<vector2_float64>(outline));
        meshed = TriangulateShapes(shapes, tmstring8::FromView("decal"), mesh);
    }
    if (!meshed) {
        LogPlacedLine({decal.source_list, decal.source_index}, tmsyslog_level::kError, kDecalMeshesChannel,
                      "(failed to triangulate decal info)\n");
        return;
    }
    // The 2-D mesh is stored first, and the triangle loop reads its points and indices from the
    // stored mesh.
    const tmmesh2d& added = decal_meshes_.Add(std::move(mesh));

    const tmairport_pd_decal_desc& desc = decal.desc;
    const bool masked = desc.mask_layout;
    tmxglmesh_data input = MaterialInput(PriorityName("", desc.priority), desc.material, masked);
    // The placement holds the length along the decal negated: along / across is -a / b.
    const double aspect = decal.along_size / decal.across_size;
    vector2_float64 colour_scale = desc.uv_size;
    vector2_float64 mask_scale = {kMaskScale, kMaskScale};
    // With keep_aspect, the v scale follows the u scale times the along/across ratio instead of
    // the rectangle's own height, and the mask scale follows the same ratio.
    if (desc.keep_aspect) {
        colour_scale.y = aspect * desc.uv_size.x;
        mask_scale.y = aspect * kMaskScale;
    }

    const uint64_t triangles = added.indices.Count() / 3;
    input.vertices.Reserve(triangles * 3 * (masked ? kMaskedFloats : kPlainFloats));
    input.indices.Reserve(triangles * 3);
    for (uint64_t t = 0; t < triangles; ++t) {
        for (int c = 0; c < 3; ++c) {
            const vector2_float64& p = added.points[added.indices[3 * t + c]];
            const vector2_float64 s = p - desc.anchor;
            // Detail coordinates are the offset from the anchor turned into the decal's frame at
            // half scale: axis (1, 0) and offset (4, 2) give (1, 2).
            const vector2_float64 detail = {0.5 * (desc.axis.x * s.y - desc.axis.y * s.x),
                                            0.5 * (desc.axis.x * s.x + desc.axis.y * s.y)};
            const vector2_float64 colour = decal.MapToUv(p, desc.uv_centre, colour_scale);
            // Each corner writes its position and the normal (0, 0, 1). The masked layout then
            // writes mask, detail and colour pairs, and the plain layout writes colour then
            // detail.
            AppendFloats(input.vertices, {p.x, p.y, 0, 0, 0, 1});
            if (masked) {
                const vector2_float64 mask = decal.MapToUv(p, kMaskOffset, mask_scale);
                AppendFloats(input.vertices, {mask.x, mask.y, detail.x, detail.y, colour.x, colour.y});
            } else {
                AppendFloats(input.vertices, {colour.x, colour.y, detail.x, detail.y});
            }
        }
        AppendNextDecalTriangle(input.indices);
    }
    Hold(std::move(input), desc.priority);
}

void decal_mesher::Line(const tmairport_pd_decal_line& line, const tmstring8& icao) {
    const double width = line.width;
    // The width must be positive and finite and every point finite before any geometry is built,
    // so one bad point rejects the whole line.
    bool usable = line.points.Count() >= 2 && width > 0 && std::isfinite(width);
    for (const vector2_float64& p : line.points) usable = usable && IsFinite(p);
    // Points under a millimetre from the last one kept would give the strip no direction there.
    std::vector<vector2_float64> points;
    if (usable) {
        points.reserve(line.points.Count());
        for (const vector2_float64& p : line.points) {
            // Each point is compared with the last point kept, not the previous input point, so a
            // run of tiny steps keeps a point once its distance from the kept one reaches the
            // minimum.
            if (points.empty() || Length(p - points.back()) >= kTmDecalLineMinStep) points.push_back(p);
        }
        usable = points.size() >= 2;
    }
    if (!usable) {
        tmsyslog::Error(kDecalMeshesChannel, "airport '%s':  bad decal lines\n", icao);
        return;
    }

    const tmairport_pd_decal_desc& style = line.style;
    const uint64_t k = points.size();
    const double h = width / 2;
    const auto q = [](const vector2_float64& t) { return vector2_float64{-t.y, t.x}; };
    std::vector<vector2_float64> direction(k - 1);
    for (uint64_t j = 0; j + 1 < k; ++j) {
        const vector2_float64 d = points[j + 1] - points[j];
        // Kept points are at least kTmDecalLineMinStep apart, so every length divided by here is
        // nonzero.
        direction[j] = (1 / Length(d)) * d;
    }

    // Left and right vertices (2j, 2j + 1) with their v; u is u_start on the left, u_end on the right.
    tmlist<vector2_float64> strip;
    strip.Reserve(2 * k);
    std::vector<double> v(2 * k, 0.0);
    // e turns metres along the line into v: a band 0.25 wide in u and 1 high in v on a 0.5 m line
    // gives e = 0.5, so v grows by 0.5 per metre.
    const double e = style.uv_size.x / width * style.uv_size.y;
    for (uint64_t j = 0; j < k; ++j) {
        vector2_float64 offset;
        if (j == 0) {
            offset = h * q(direction[0]);
        } else if (j + 1 == k) {
            offset = h * q(direction[j - 1]);
        } else {
            const vector2_float64& t1 = direction[j - 1];
            const vector2_float64& t2 = direction[j];
            // At an inner point the offset runs along the perpendicular of t1 + t2. When t1 = t2
            // it has length h; turning from (1, 0) to (0, 1) it is (-h, h), where the two offset
            // edges meet.
            offset = (h * (1 - Dot(t1, t2) / 2)) * q(t1 + t2);
        }
        strip.Add(points[j] + offset);
        strip.Add(points[j] - offset);
        if (j == 0) continue;
        const double left = Length(strip[2 * j] - strip[2 * j - 2]);
        const double right = Length(strip[2 * j + 1] - strip[2 * j - 1]);
        if (j + 1 == k) {
            v[2 * j] = v[2 * j - 2] + e * left;
            v[2 * j + 1] = v[2 * j - 1] + e * right;
        } else {
            // Inner points advance both sides by the mean of the left and right lengths, so both
            // sides keep equal v; the last point uses each side's own length.
            v[2 * j] = v[2 * j - 2] + e * (left + right) / 2;
            v[2 * j + 1] = v[2 * j - 1] + e * (left + right) / 2;
        }
    }
    tmlist<uint32> triangles;
    triangles.Reserve(6 * (k - 1));
    for (uint32_t j = 0; j + 1 < k; ++j) {
        // Each segment's quad is split into the triangles (2j, 2j+1, 2j+3) and (2j, 2j+3, 2j+2).
        for (const uint32_t i : {2 * j, 2 * j + 1, 2 * j + 3, 2 * j, 2 * j + 3, 2 * j + 2}) triangles.Add(i);
    }
    tmmesh2d& mesh = *decal_meshes_.AddDefault();
    // The strip is stored as a 2-D mesh in decal_meshes; the render vertices are built separately
    // from the strip and the v list.
    mesh.InitFromTriangles(strip.Span(), triangles.Span());

    tmxglmesh_data input = MaterialInput(PriorityName("decal_line", style.priority), style.material, false);
    input.vertices.Reserve(triangles.Count() * kPlainFloats);
    input.indices.Reserve(triangles.Count());
    for (uint64_t t = 0; t + 2 < triangles.Count(); t += 3) {
        const vector2_float64& first = strip[triangles[t]];
        for (int c = 0; c < 3; ++c) {
            const uint32_t i = triangles[t + c];
            const vector2_float64& p = strip[i];
            // Even indices are left vertices and take u_start, odd ones are right vertices and
            // take u_end. The detail coordinates are half the offset from the triangle's first
            // vertex, with x and y swapped.
            const double u = i % 2 == 0 ? style.u_start : style.u_end;
            AppendFloats(input.vertices,
                         {p.x, p.y, 0, 0, 0, 1, u, v[i], (p.y - first.y) / 2, (p.x - first.x) / 2});
        }
        AppendNextDecalTriangle(input.indices);
    }
    Hold(std::move(input), style.priority);
}

}  // namespace

tmxglvertex_format DecalVertexFormat(bool masked) {
    tmxglvertex_format format;
    const uint32_t words[] = {0x30500, 0xc030501, 0x18020504, 0x20020505, 0x28020506};
    // The masked format uses all five words, the plain one the first four.
    format.count = masked ? 5 : 4;
    for (uint64_t i = 0; i < format.count; ++i) format.words[i] = words[i];
    format.Update();
    return format;
}

tmlist<tmairport_pd_decal_mesh_input> MakeDecalMeshInputs(const tm_airport_pd& airport, double cell_size,
                                                          const tmlist<tmairport_pd_decal>& decals,
                                                          const tmlist<tmairport_pd_decal_line>& decal_lines,
                                                          tmlist<tmmesh2d>& decal_meshes,
                                                          const tmxglscene& resource_scene) {
    decal_mesher mesher(cell_size, decal_meshes, resource_scene);
    for (const tmairport_pd_decal& decal : decals) mesher.Decal(decal);
    const tmstring8 icao = tmstring8::FromView(airport.icao.View());
    for (const tmairport_pd_decal_line& line : decal_lines) mesher.Line(line, icao);
    return mesher.TakeInputs();
}

tmxglscene CreateDecalMeshes(const tm_airport_pd& airport, double cell_size,
                             const tmlist<tmairport_pd_decal>& decals,
                             const tmlist<tmairport_pd_decal_line>& decal_lines,
                             tmlist<tmmesh2d>& decal_meshes, const tmxglscene& resource_scene) {
    tmlist<tmairport_pd_decal_mesh_input> held =
        MakeDecalMeshInputs(airport, cell_size, decals, decal_lines, decal_meshes, resource_scene);

    std::map<int32_t, uint64_t> left_out;
    for (const tmairport_pd_decal_mesh_input& h : held) {
        // Priorities outside 0..kTmDecalPriorityCount-1 are counted per value, and the map logs
        // them one line each in ascending order.
        if (h.priority < 0 || h.priority >= kTmDecalPriorityCount) ++left_out[h.priority];
    }
    for (const auto& [priority, count] : left_out) {
        tmsyslog::Info(kDecalMeshesChannel,
                       "(%u decal meshes of priority %d left out: priorities run from 0 to 19)\n", count,
                       priority);
    }

    tmxglscene scene;
    // Each priority scans the whole held list and takes its inputs in order of making, so inputs
    // with out-of-range priorities are never moved into the scene. A priority with no inputs gets
    // no geometry.
    for (int32_t p = 0; p < kTmDecalPriorityCount; ++p) {
        tmlist<tmxglmesh_data> group;
        for (tmairport_pd_decal_mesh_input& h : held) {
            if (h.priority != p) continue;
            // Each grouped input is marked for optimisation before it is moved.
            h.input.optimise = true;
            group.Add(std::move(h.input));
        }
        if (!group.IsEmpty())
            scene.AddGeometry(PriorityName("decals", p), matrix4_float64::Identity(), group, false);
    }
    return scene;
}
