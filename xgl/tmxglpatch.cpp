// Patch layout and vertex access, the byte-level vertex format, triangle extraction from index lists and
// strips, and the point/face meshes built from patches (collision mesh, placed patch mesh, 2-D mesh).

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/tmsyslog.h"
#include "xgl/tmmesh_dedup.h"
#include "xgl/tmxgl_log.h"
#include "xgl/tmxglscene.h"

// --- tmxglvertex_format ---

void tmxglvertex_format::Update() {
    ClearHeader();
    uint32 running = 0;
    // ClearHeader comes first because the loop only adds to vertex_size and ORs into
    // attribute_mask and packed_table, so leftovers from an earlier run would pile up.
    const uint64 n = std::min(count, kMaxWords);
    // Only the first kMaxWords words are laid out, even when count is larger.
    for (uint64 i = 0; i < n; ++i) {
        const uint32 word = words[i];
        const uint32 slot = WordSlot(word);
        const uint32 components = WordComponents(word);
        const uint32 bytes = AttributeBytes(WordType(word), components);
        // The low 24 bits keep the word's own fields. The top byte is overwritten with this
        // attribute's byte offset, cut to 8 bits. For example, if the first word's attribute takes
        // 12 bytes, the second word gets 12 in its top byte.
        words[i] = (word & 0x00FFFFFFu) | (running & 0xFFu) << 24;
        vertex_size += bytes;
        if (slot < kMaxWords) {
            attribute_mask |= 1u << slot;
            // One byte per slot holds 16 * components plus the byte offset, masked to 8 bits. For
            // example, 3 components at offset 0 give 0x30, and 2 components at offset 12 give
            // 0x2C. A word whose slot is kMaxWords or above still adds to vertex_size and the
            // running offset.
            packed_table |= static_cast<uint64>((16 * components + running) & 0xFFu) << (8 * slot);
        }
        running += bytes;
    }
}

// --- tmxglpatch: layout ---

namespace {

// Slot count of a patch layout, the same as the 8 entries of vertex_attrib_size and
// vertex_attrib_offset.
constexpr uint32 kPatchSlots = 8;

// The triangles of a patch in extraction order, each handed to emit(a, b, c) before base is added.
// Returns nothing; at most `bound` triangles come from index_list (see TriangleBound).
template <class Emit>
void ForEachTriangle(const tmxglpatch& patch, Emit&& emit) {
    if (!patch.index_list.IsEmpty()) {
        // Both num_faces and the list length cap the count, and a trailing one or two indices
        // never make a triangle. For example, num_faces 5 with 10 indices yields 3 triangles.
        const uint64 triangles = std::min<uint64>(patch.num_faces, patch.index_list.Count() / 3);
        const uint32* idx = patch.index_list.data;
        for (uint64 t = 0; t < triangles; ++t) emit(idx[3 * t], idx[3 * t + 1], idx[3 * t + 2]);
        return;
    }
    const tmlist<uint32>& strip = patch.strip_index_list;
    // A strip shorter than three indices has no window to read.
    if (strip.Count() < 3) return;
    bool odd = false;
    // Each window of three consecutive indices is one candidate triangle; writing i + 2 < Count
    // keeps the unsigned test from wrapping.
    for (uint64 i = 0; i + 2 < strip.Count(); ++i) {
        const uint32 a = strip[i];
        const uint32 b = strip[i + 1];
        const uint32 c = strip[i + 2];
        if (a == tmxglpatch::kStripRestart || b == tmxglpatch::kStripRestart ||
            c == tmxglpatch::kStripRestart) {
            // A restart index anywhere in the window ends the current strip, and the next triangle
            // starts again at even winding.
            odd = false;
            continue;
        }
        if (a == b || b == c || a == c) {
            // A window with two equal indices emits nothing but still flips the parity, so it
            // counts as a position in the strip.
            odd = !odd;
            continue;
        }
        // Odd positions are emitted reversed. For example, strip 0 1 2 3 gives (0, 1, 2) and then
        // (3, 2, 1).
        if (odd)
            emit(c, b, a);
        else
            emit(a, b, c);
        odd = !odd;
    }
}

// Room to reserve for a patch's triangles: num_faces, but never more than its lists can yield (a damaged
// num_faces must not turn into a huge allocation).
uint64 TriangleBound(const tmxglpatch& patch) {
    if (!patch.index_list.IsEmpty()) return std::min<uint64>(patch.num_faces, patch.index_list.Count() / 3);
    // A strip of n indices yields at most n - 2 triangles, so its count is an upper bound.
    return std::min<uint64>(patch.num_faces, patch.strip_index_list.Count());
}

}  // namespace

uint32 tmxglpatch::VertexCount() const {
    // Integer division drops a partial trailing vertex. For example, 10 floats with vf_size 3 give
    // 3 vertices.
    return vf_size > 0 ? static_cast<uint32>(vertices.Count() / static_cast<uint64>(vf_size)) : 0;
}

bool tmxglpatch::HasAttribute(uint32 slot) const {
    return slot < kPatchSlots && vertex_attrib_offset[slot] >= 0 && vertex_attrib_size[slot] >= 1;
}

void tmxglpatch::SetLayoutFromFormat(bool strips) {
    // In the strip case, the two lists trade places and num_faces is left as it was. Triangle
    // extraction then reads the strips only while the swapped-in index_list is empty.
    if (strips)
        std::swap(index_list, strip_index_list);
    else
        num_faces = static_cast<uint32>(index_list.Count() / 3);
    // Every slot is reset first, so a slot the format does not name ends up absent (offset -1,
    // size 0).
    vf_size = 0;
    for (uint32 s = 0; s < kPatchSlots; ++s) {
        vertex_attrib_size[s] = 0;
        vertex_attrib_offset[s] = -1;
    }
    // Offsets here count floats, unlike the byte offsets that tmxglvertex_format::Update computes.
    int32 running = 0;
    for (const uint32 word : format.Words()) {
        if (tmxglvertex_format::WordType(word) != tmxglvertex_format::kTypeFloat32) {
            tmsyslog::Error(kTmXglChannel,
                            "(patch '%s' -> do not use non float data type when creating tmxglpatch!)\n",
                            name);
        }
        const uint32 slot = tmxglvertex_format::WordSlot(word);
        const int32 components = static_cast<int32>(tmxglvertex_format::WordComponents(word));
        // A slot named twice keeps its last offset and size, yet the floats of both words stay in
        // vf_size.
        if (slot < kPatchSlots) {
            vertex_attrib_offset[slot] = running;
            vertex_attrib_size[slot] = components;
        }
        // A word of a slot past 7 has no place in the layout, but its floats are in every vertex.
        vf_size += components;
        running += components;
    }
}

const tmxglvertex_format& tmxglpatch::GetVertexFormat() {
    // A nonzero vertex_size marks the cache as built; AddAttribute and RemoveAttribute call
    // ClearHeader just before calling this, which forces a rebuild from the new layout.
    if (format.vertex_size != 0) return format;
    format.ClearHeader();
    // count is reset because the words below are appended through count++.
    format.count = 0;
    struct entry {
        int32 offset;
        int32 size;
        uint32 slot;
    };
    entry entries[kPatchSlots];
    uint32 n = 0;
    for (uint32 s = 0; s < kPatchSlots; ++s) {
        if (HasAttribute(s)) entries[n++] = {vertex_attrib_offset[s], vertex_attrib_size[s], s};
    }
    // The sort puts the words in float-offset order, and the stable sort keeps slot order for
    // equal offsets. For example, slot 2 at offset 0 and slot 0 at offset 2 give slot 2's word
    // first.
    std::stable_sort(entries, entries + n,
                     [](const entry& a, const entry& b) { return a.offset < b.offset; });
    for (uint32 i = 0; i < n; ++i) {
        // Every rebuilt word is float32 whatever the earlier words said, because the layout
        // records no type.
        format.words[format.count++] = tmxglvertex_format::MakeWord(
            entries[i].slot, tmxglvertex_format::kTypeFloat32, static_cast<uint32>(entries[i].size));
    }
    format.Update();
    return format;
}

// --- tmxglpatch: vertex access ---

vector3_float32 tmxglpatch::GetPosition(uint32 vertex) const {
    if (!HasAttribute(0)) return {};
    // Vertex and offset count floats, and the vertex index is not range-checked.
    const float32* v = vertices.data + static_cast<uint64>(vertex) * vf_size + vertex_attrib_offset[0];
    float32 xyz[3] = {0, 0, 0};
    // Only up to three components are read: a 2-component position gets z = 0, and a fourth
    // component is dropped.
    const int32 n = std::min(vertex_attrib_size[0], 3);
    for (int32 k = 0; k < n; ++k) xyz[k] = v[k];
    return {xyz[0], xyz[1], xyz[2]};
}

void tmxglpatch::SetPosition(uint32 vertex, std::span<const float32> values) {
    SetAttribute(0, vertex, values);
}

vector4_float32 tmxglpatch::GetAttribute(uint32 slot, uint32 vertex) const {
    if (!HasAttribute(slot)) return {0, 0, 0, 1};
    const float32* v = vertices.data + static_cast<uint64>(vertex) * vf_size + vertex_attrib_offset[slot];
    // Components a present slot lacks read as 0, including w, unlike the (0, 0, 0, 1) returned for
    // an absent slot.
    float32 r[4] = {0, 0, 0, 0};
    const int32 n = std::min(vertex_attrib_size[slot], 4);
    for (int32 k = 0; k < n; ++k) r[k] = v[k];
    return {r[0], r[1], r[2], r[3]};
}

void tmxglpatch::SetAttribute(uint32 slot, uint32 vertex, std::span<const float32> values) {
    if (slot >= kPatchSlots || vertex_attrib_offset[slot] < 0 || vertex_attrib_size[slot] < 1) return;
    float32* v = vertices.data + static_cast<uint64>(vertex) * vf_size + vertex_attrib_offset[slot];
    // Values beyond the slot size are ignored, and with fewer values the rest of the slot keeps
    // its floats.
    const uint64 n = std::min<uint64>(static_cast<uint64>(vertex_attrib_size[slot]), values.size());
    for (uint64 k = 0; k < n; ++k) v[k] = values[k];
}

bool tmxglpatch::AddAttribute(uint32 slot, int32 components) {
    if (slot >= kPatchSlots || components < 1 || components > 4 || HasAttribute(slot)) return false;
    const uint64 n = VertexCount();
    // A negative vf_size is treated as 0, and VertexCount is then 0 as well.
    const uint64 old_size = vf_size > 0 ? static_cast<uint64>(vf_size) : 0;
    const uint64 new_size = old_size + static_cast<uint64>(components);
    tmlist<float32> fresh;
    fresh.Resize(new_size * n);  // zeros
    // Each vertex's old floats go to the front of its wider row, so the new slot fills the tail.
    // For example, vf_size 5 plus 2 components moves vertex i from float 5i to float 7i, with the
    // slot at offsets 5..6.
    for (uint64 i = 0; i < n; ++i) {
        std::copy_n(vertices.data + i * old_size, old_size, fresh.data + i * new_size);
    }
    vertices = std::move(fresh);
    vertex_attrib_offset[slot] = static_cast<int32>(old_size);
    vertex_attrib_size[slot] = components;
    vf_size = static_cast<int32>(new_size);
    // Clearing the cache makes GetVertexFormat rebuild the format from the new layout instead of
    // returning the stale one.
    format.ClearHeader();
    GetVertexFormat();
    return true;
}

bool tmxglpatch::RemoveAttribute(uint32 slot) {
    if (slot >= kPatchSlots || vertex_attrib_offset[slot] < 0 || vertex_attrib_size[slot] <= 0) return false;
    const int64 offset = vertex_attrib_offset[slot];
    const int64 size = vertex_attrib_size[slot];
    // A slot reaching past the vertex cannot be cut out of it.
    if (offset + size > vf_size) return false;
    const uint64 n = VertexCount();
    const uint64 old_size = static_cast<uint64>(vf_size);
    const uint64 new_size = old_size - static_cast<uint64>(size);
    tmlist<float32> fresh;
    fresh.Resize(new_size * n);
    for (uint64 i = 0; i < n; ++i) {
        const float32* from = vertices.data + i * old_size;
        float32* to = fresh.data + i * new_size;
        // The floats before the slot are copied, then the floats after it, so only the slot's own
        // floats are lost.
        to = std::copy_n(from, offset, to);
        std::copy(from + offset + size, from + old_size, to);
    }
    vertices = std::move(fresh);
    // Only slots placed after the removed one move down by its size. For example, removing offset
    // 3 with size 2 moves a slot at offset 5 to offset 3.
    for (uint32 s = 0; s < kPatchSlots; ++s) {
        if (s != slot && vertex_attrib_offset[s] > offset)
            vertex_attrib_offset[s] -= static_cast<int32>(size);
    }
    vertex_attrib_offset[slot] = -1;
    vertex_attrib_size[slot] = 0;
    vf_size = static_cast<int32>(new_size);
    format.ClearHeader();
    GetVertexFormat();
    return true;
}

void tmxglpatch::TransformVertices(const matrix4_float64& matrix, uint32 first, uint32 count) {
    const uint32 n = VertexCount();
    if (first >= n) return;
    // first < n is known here, so n - first cannot wrap.
    count = std::min(count, n - first);
    float32 m[16];
    // The matrix is converted to float once, and all arithmetic below stays in float.
    for (int k = 0; k < 16; ++k) m[k] = static_cast<float32>(matrix.m[k]);
    // Positions and normals are transformed only when they have at least three components; shorter
    // ones are left untouched.
    const bool position = HasAttribute(0) && vertex_attrib_size[0] >= 3;
    const bool normal = HasAttribute(1) && vertex_attrib_size[1] >= 3;
    for (uint64 i = first; i < static_cast<uint64>(first) + count; ++i) {
        float32* vertex = vertices.data + i * static_cast<uint64>(vf_size);
        if (position) {
            float32* p = vertex + vertex_attrib_offset[0];
            const float32 x = p[0], y = p[1], z = p[2];
            // Row-vector convention: element m[12..14] is the translation.
            p[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
            p[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
            p[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
        }
        if (normal) {
            float32* q = vertex + vertex_attrib_offset[1];
            const float32 x = q[0], y = q[1], z = q[2];
            // Normals use only the upper 3x3 and no translation, then are renormalised.
            const float32 nx = x * m[0] + y * m[4] + z * m[8];
            const float32 ny = x * m[1] + y * m[5] + z * m[9];
            const float32 nz = x * m[2] + y * m[6] + z * m[10];
            const float32 length = std::sqrt(nx * nx + ny * ny + nz * nz);
            // A normal that collapses to near zero is set to +Z instead of being divided by almost
            // nothing.
            if (length > 1.1920929e-7f) {
                q[0] = nx / length;
                q[1] = ny / length;
                q[2] = nz / length;
            } else {
                q[0] = 0;
                q[1] = 0;
                q[2] = 1;
            }
        }
    }
}

// --- tmxglpatch: triangles and positions ---

void tmxglpatch::AppendTriangleIndices(tmlist<uint32>& out, uint32 base) const {
    // The reserve happens only while out has no capacity, so a list its caller has already
    // reserved (as in BuildMesh) is not reserved again for each patch.
    if (out.Capacity() == 0 && num_faces > 0) out.Reserve(3 * TriangleBound(*this));
    ForEachTriangle(*this, [&](uint32 a, uint32 b, uint32 c) {
        out.Add(a + base);
        out.Add(b + base);
        out.Add(c + base);
    });
}

void tmxglpatch::GetTriangles(tmlist<tmxface>& out, uint32 base) const {
    out.Clear();
    out.Reserve(TriangleBound(*this));
    ForEachTriangle(*this, [&](uint32 a, uint32 b, uint32 c) {
        out.Add(tmxface{{a + base, b + base, c + base}});
    });
}

void tmxglpatch::AppendPositions(tmlist<vector3_float32>& out) const {
    const uint32 n = VertexCount();
    // Room is made for this patch's vertices on top of what out already holds.
    out.Reserve(out.Count() + n);
    for (uint32 i = 0; i < n; ++i) out.Add(GetPosition(i));
}

void tmxglpatch::AppendPositions64(tmlist<vector3_float64>& out) const {
    const uint32 n = VertexCount();
    out.Reserve(out.Count() + n);
    for (uint32 i = 0; i < n; ++i) {
        const vector3_float32 p = GetPosition(i);
        out.Add(vector3_float64{p.x, p.y, p.z});
    }
}

// --- Meshes built from patches ---

tmxglmesh tmxglgeometry::BuildMesh() const {
    tmxglmesh mesh;
    uint64 vertex_total = 0;
    uint64 triangle_total = 0;
    for (const tmxglpatch& patch : patch_list) {
        // Every patch is checked before any point is gathered, so one bad patch anywhere gives the
        // empty mesh and never a partial one.
        if (patch.VertexCount() == 0 || (patch.index_list.IsEmpty() && patch.strip_index_list.IsEmpty())) {
            LogXglErrorString8("(error creating mesh from patch list for '%s')\n", name.View());
            return mesh;
        }
        vertex_total += patch.VertexCount();
        // The bounds let the points and indices be reserved once for all patches.
        triangle_total += TriangleBound(patch);
    }
    tmlist<vector3_float32> points;
    tmlist<uint32> indices;
    points.Reserve(vertex_total);
    indices.Reserve(3 * triangle_total);
    // base is the index of a patch's first point in the joined list. For example, with patches of
    // 4 and 6 vertices, the second patch's indices gain 4.
    uint32 base = 0;
    for (const tmxglpatch& patch : patch_list) {
        patch.AppendPositions(points);
        patch.AppendTriangleIndices(indices, base);
        base += patch.VertexCount();
    }
    // The joined points and indices reach the mesh only through DeduplicateMesh.
    DeduplicateMesh(points.Span(), indices.Span(), mesh.point_list, mesh.face_indices_list);
    return mesh;
}

void tmxglmesh::Transform(const matrix4_float64& matrix) {
    // Arithmetic runs in double, and each result is rounded back to float.
    const double* m = matrix.m;
    for (vector3_float32& p : point_list) {
        const double x = p.x, y = p.y, z = p.z;
        p.x = static_cast<float32>(x * m[0] + y * m[4] + z * m[8] + m[12]);
        p.y = static_cast<float32>(x * m[1] + y * m[5] + z * m[9] + m[13]);
        p.z = static_cast<float32>(x * m[2] + y * m[6] + z * m[10] + m[14]);
    }
    // The points have moved, so the cached bounds no longer hold.
    bounds.Reset();
}

void tmmesh3d::InitFromPatch(const tmxglpatch& patch, const matrix4_float64& matrix) {
    tmlist<vector3_float64> placed;
    // Positions are widened to double before placement, so the transform runs in double.
    patch.AppendPositions64(placed);
    const double* m = matrix.m;
    for (vector3_float64& p : placed) {
        const double x = p.x, y = p.y, z = p.z;
        p = {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
             x * m[2] + y * m[6] + z * m[10] + m[14]};
    }
    tmlist<uint32> triangles;
    // Base 0: a single patch's indices already address placed directly.
    patch.AppendTriangleIndices(triangles, 0);
    // The old lists and bounds are dropped before DeduplicateMesh fills points and face_indices.
    points.Destroy();
    face_indices.Destroy();
    bounds.Reset();
    DeduplicateMesh(placed.Span(), triangles.Span(), points, face_indices);
}

void tmmesh2d::InitFromTriangles(std::span<const vector2_float64> source_points,
                                 std::span<const uint32> triangle_indices) {
    // Built aside first: the spans may view this mesh's own lists.
    tmlist<vector2_float64> new_points;
    tmlist<uint32> new_indices;
    DeduplicateMesh(source_points, triangle_indices, new_points, new_indices);
    // The lists are moved in only after DeduplicateMesh has finished reading the spans.
    points = std::move(new_points);
    indices = std::move(new_indices);
    bounds.Reset();
}
