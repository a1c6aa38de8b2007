/*
 * Welds points that compare equal and cleans the triangle list for 2-D double, 3-D float and 3-D
 * double meshes. Each public overload forwards to one local template. That template hands the
 * shared pass in tmmesh_dedup_detail three callbacks that work on input indices: hash a point,
 * compare two points and append a point. Hashing and comparing must agree: +0 and -0 compare equal
 * under TmSameFloat and hash as the same +0 bytes.
 */
#include "xgl/tmmesh_dedup.h"

namespace {

bool SamePoint(const vector2_float64& a, const vector2_float64& b) {
    return TmSameFloat(a.x, b.x) && TmSameFloat(a.y, b.y);
}
bool SamePoint(const vector3_float32& a, const vector3_float32& b) {
    return TmSameFloat(a.x, b.x) && TmSameFloat(a.y, b.y) && TmSameFloat(a.z, b.z);
}
bool SamePoint(const vector3_float64& a, const vector3_float64& b) {
    return TmSameFloat(a.x, b.x) && TmSameFloat(a.y, b.y) && TmSameFloat(a.z, b.z);
}

// Combines the hash of x and then y, starting from seed 0.
uint64 HashPoint(const vector2_float64& p) {
    return HashCombineDouble(HashCombineDouble(0, p.x), p.y);
}
uint64 HashPoint(const vector3_float32& p) {
    return HashFloat3(p.x, p.y, p.z);
}
uint64 HashPoint(const vector3_float64& p) {
    return HashCombineDouble(HashCombineDouble(HashCombineDouble(0, p.x), p.y), p.z);
}

template <class Point>
void Deduplicate(std::span<const Point> points, std::span<const uint32> indices, tmlist<Point>& out_points,
                 tmlist<uint32>& out_indices) {
    // Each input point is emitted at most once, so this reserves room for every point the pass can
    // append.
    out_points.Reserve(out_points.Count() + points.size());
    tmmesh_dedup_detail::Deduplicate(
        indices, points.size(), [&](uint32 i) { return HashPoint(points[i]); },
        [&](uint32 i, uint32 j) { return SamePoint(points[i], points[j]); },
        [&](uint32 i) { out_points.Add(points[i]); }, out_indices);
}

}  // namespace

void DeduplicateMesh(std::span<const vector2_float64> points, std::span<const uint32> indices,
                     tmlist<vector2_float64>& out_points, tmlist<uint32>& out_indices) {
    Deduplicate(points, indices, out_points, out_indices);
}

void DeduplicateMesh(std::span<const vector3_float32> points, std::span<const uint32> indices,
                     tmlist<vector3_float32>& out_points, tmlist<uint32>& out_indices) {
    Deduplicate(points, indices, out_points, out_indices);
}

void DeduplicateMesh(std::span<const vector3_float64> points, std::span<const uint32> indices,
                     tmlist<vector3_float64>& out_points, tmlist<uint32>& out_indices) {
    Deduplicate(points, indices, out_points, out_indices);
}
