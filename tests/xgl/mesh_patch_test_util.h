#pragma once
// Helpers of the patch processing tests (optimisation, welding, import): small generated patches, a patch's
// triangles compared by the values of their corners, and patch equality down to the bits.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/tmlist.h"
#include "xgl/tmxglscene.h"

// A patch laid out as position (slot 0, 3 floats), normal (slot 1, 3 floats) and uv (slot 2, 2 floats).
inline tmxglpatch PatchWithLayout8() {
    tmxglpatch patch;
    patch.vf_size = 8;
    patch.vertex_attrib_size[0] = 3;
    patch.vertex_attrib_offset[0] = 0;
    patch.vertex_attrib_size[1] = 3;
    patch.vertex_attrib_offset[1] = 3;
    patch.vertex_attrib_size[2] = 2;
    patch.vertex_attrib_offset[2] = 6;
    return patch;
}

inline void AddVertex8(tmxglpatch& patch, float x, float y, float z) {
    const float v[8] = {x, y, z, 0, 0, 1, x * 0.25f, y * 0.25f};
    patch.vertices.AppendRange(v, 8);
}

inline void AddTriangle(tmxglpatch& patch, uint32 a, uint32 b, uint32 c) {
    patch.index_list.Add(a);
    patch.index_list.Add(b);
    patch.index_list.Add(c);
    patch.num_faces = static_cast<uint32>(patch.index_list.Count() / 3);
}

// side x side quads of a flat grid sharing their corners, two triangles each, rows in order.
inline tmxglpatch GridPatch8(uint32 side) {
    tmxglpatch patch = PatchWithLayout8();
    for (uint32 y = 0; y <= side; ++y) {
        for (uint32 x = 0; x <= side; ++x) AddVertex8(patch, static_cast<float>(x), static_cast<float>(y), 0);
    }
    for (uint32 y = 0; y < side; ++y) {
        for (uint32 x = 0; x < side; ++x) {
            const uint32 a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
            AddTriangle(patch, a, b, c);
            AddTriangle(patch, b, d, c);
        }
    }
    return patch;
}

// count separate triangles, each with three corners of its own, scattered (no two share a position).
inline tmxglpatch SoupPatch8(uint32 count) {
    tmxglpatch patch = PatchWithLayout8();
    for (uint32 t = 0; t < count; ++t) {
        const float x = static_cast<float>(t % 7) * 3 + static_cast<float>(t) * 0.01f;
        const float y = static_cast<float>(t / 7) * 3;
        AddVertex8(patch, x, y, 0);
        AddVertex8(patch, x + 1, y, 0);
        AddVertex8(patch, x, y + 1, 0);
        AddTriangle(patch, 3 * t, 3 * t + 1, 3 * t + 2);
    }
    return patch;
}

// The patch's triangles (index list, or strips when it has none) as the values of their three corners,
// each turned so that its smallest corner comes first (winding kept), sorted.
inline std::vector<std::vector<float>> TrianglesByValues(const tmxglpatch& patch) {
    tmlist<uint32> indices;
    patch.AppendTriangleIndices(indices, 0);
    const uint64 floats = static_cast<uint64>(patch.vf_size);
    std::vector<std::vector<float>> triangles;
    for (uint64 t = 0; t + 2 < indices.Count(); t += 3) {
        std::vector<float> corner[3];
        for (int k = 0; k < 3; ++k) {
            const float* v = patch.vertices.data + indices[t + k] * floats;
            corner[k].assign(v, v + floats);
        }
        const int first = static_cast<int>(std::min_element(corner, corner + 3) - corner);
        std::vector<float> triangle;
        for (int k = 0; k < 3; ++k) {
            const std::vector<float>& c = corner[(first + k) % 3];
            triangle.insert(triangle.end(), c.begin(), c.end());
        }
        triangles.push_back(std::move(triangle));
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// Index triples turned so that the smallest index comes first (winding kept), sorted.
inline std::vector<std::vector<uint32>> SortedIndexTriangles(const uint32* indices, uint64 count) {
    std::vector<std::vector<uint32>> triangles;
    for (uint64 t = 0; t + 2 < count; t += 3) {
        const uint32* i = indices + t;
        const int first = i[0] <= i[1] && i[0] <= i[2] ? 0 : (i[1] <= i[2] ? 1 : 2);
        triangles.push_back({i[first], i[(first + 1) % 3], i[(first + 2) % 3]});
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

template <class T>
bool SameBits(const tmlist<T>& a, const tmlist<T>& b) {
    return a.Count() == b.Count() &&
           (a.Count() == 0 || std::memcmp(a.data, b.data, a.Count() * sizeof(T)) == 0);
}

// Same mesh data and layout, bit for bit.
inline bool SamePatchBits(const tmxglpatch& a, const tmxglpatch& b) {
    return a.num_faces == b.num_faces && a.vf_size == b.vf_size &&
           a.vertex_attrib_size == b.vertex_attrib_size && a.vertex_attrib_offset == b.vertex_attrib_offset &&
           SameBits(a.vertices, b.vertices) && SameBits(a.index_list, b.index_list) &&
           SameBits(a.strip_index_list, b.strip_index_list);
}
