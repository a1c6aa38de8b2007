/*
 * Smooths normals for the corners of marked triangles. It runs three passes over the patches, each
 * time recomputing the layout with TakesPart. The first pass copies every usable triangle corner
 * into a flat entry list. The entries are then bucketed into an entry_grid. The last pass looks
 * up, for each marked corner, the nearby unmarked entries and writes the chosen normal back into
 * the vertex list. Candidate normals come only from the entry copies made before any write, so the
 * order of the writes cannot change which normal a later corner receives.
 */
#include "xgl/tmnormal_smoothing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/tmsyslog.h"
#include "xgl/tmhash_set.h"

namespace {

constexpr tmhashname kNormalSmoothingChannel = "korvel-exporter";
// A candidate must have a dot product with the corner's normal strictly above this value. With
// unit normals, that is an angle below about 78 degrees.
constexpr double kStartThreshold = 0.2;
constexpr uint32 kNoSmoothEntry = 0xFFFFFFFFu;
// Cube numbers stay below 2^50, where doubles still tell neighbouring integers apart.
constexpr double kCubeLimit = 1125899906842624.0;

// One per triangle corner, copied to doubles. A vertex shared by several triangles yields several
// entries, each with that triangle's mark.
struct entry {
    double p[3];
    double n[3];
    bool marked;
};

// Where a patch keeps positions and normals, when it takes part.
struct patch_layout {
    uint64 floats = 0;  // per vertex
    uint64 vertex_count = 0;
    uint64 triangles = 0;
    int32 position = -1;
    int32 normal = -1;
};

// The slot's first three values must lie inside the vertex. For example, with vertex_format_size
// 6, offset 3 passes (3 + 3 <= 6) but offset 4 fails.
bool SlotInside(const tmxglpatch_impexp& patch, uint32 slot) {
    const int64 offset = patch.vertex_attrib_offset[slot];
    return offset >= 0 && patch.vertex_attrib_size[slot] >= 3 && offset + 3 <= patch.vertex_format_size;
}

bool TakesPart(const tmxglpatch_impexp& patch, patch_layout& layout) {
    if (patch.vertex_format_size < 1 || !SlotInside(patch, 0) || !SlotInside(patch, 1)) return false;
    layout.floats = static_cast<uint64>(patch.vertex_format_size);
    layout.vertex_count = patch.vertex_list.Count() / layout.floats;
    // Only whole triangles within both limits count. For example, num_faces 10 with 24 indices
    // gives 8 triangles.
    layout.triangles = std::min<uint64>(patch.num_faces, patch.index_list.Count() / 3);
    layout.position = patch.vertex_attrib_offset[0];
    layout.normal = patch.vertex_attrib_offset[1];
    return true;
}

bool TriangleInside(const tmxglpatch_impexp& patch, const patch_layout& layout, uint64 t) {
    const uint32* idx = patch.index_list.data + 3 * t;
    return idx[0] < layout.vertex_count && idx[1] < layout.vertex_count && idx[2] < layout.vertex_count;
}

// Only the exact value 1 marks a triangle. A face past the attribute list is unmarked.
bool Marked(const tmxglpatch_impexp& patch, uint64 t) {
    return t < patch.face_attrib_list.Count() && patch.face_attrib_list[t] == 1;
}

double Distance(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double Dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The entries bucketed by cubes of twice the tolerance; a position's candidates lie in the cubes reaching
// 1.5 tolerances around it (the extra half covers the rounding of the distance).
class entry_grid {
public:
    entry_grid(const tmlist<entry>& entries, double tolerance) : index_(entries.Count() / 2 + 1) {
        scale_ = 1.0 / (2.0 * tolerance);
        reach_ = 1.5 * tolerance;
        // A tolerance too small or too large for cube numbers puts everything in one cube.
        single_ = !std::isfinite(scale_) || !std::isfinite(reach_) || !(scale_ > 0);
        next_.Resize(entries.Count());
        for (uint32 i = 0; i < entries.Count(); ++i) {
            const double* p = entries[i].p;
            const auto [e, inserted] =
                index_.Insert({Hash(Cube(p[0]), Cube(p[1]), Cube(p[2])), static_cast<uint32>(cubes_.Count())},
                              [&](const tmhash_ref& c) { return Same(cubes_[c.ref], p); });
            if (inserted) cubes_.Add(cube{{Cube(p[0]), Cube(p[1]), Cube(p[2])}, kNoSmoothEntry});
            cube& c = cubes_[e->ref];
            // Each new entry is pushed onto the front of its cube's chain, so chains run in
            // reverse fill order. WalksBefore makes the result independent of this order.
            next_[i] = c.head;
            c.head = i;
        }
    }

    // Calls visit(i) for every entry in the cubes around the position (each once, in no set order).
    template <class Visit>
    void ForEachNear(const double* p, Visit&& visit) const {
        int64 lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = Cube(p[a] - reach_);
            hi[a] = Cube(p[a] + reach_);
        }
        // The search span of 3 tolerances is never wider than one and a half cubes, so each axis
        // covers at most 3 cubes. For example, with tolerance 0.001 (scale 500) and p = 0, lo =
        // floor(-0.75) = -1 and hi = floor(0.75) = 0.
        for (int64 x = lo[0]; x <= hi[0]; ++x) {
            for (int64 y = lo[1]; y <= hi[1]; ++y) {
                for (int64 z = lo[2]; z <= hi[2]; ++z) {
                    const tmhash_ref* e = index_.Find(Hash(x, y, z), [&](const tmhash_ref& c) {
                        const cube& q = cubes_[c.ref];
                        return q.key[0] == x && q.key[1] == y && q.key[2] == z;
                    });
                    if (!e) continue;
                    for (uint32 i = cubes_[e->ref].head; i != kNoSmoothEntry; i = next_[i]) visit(i);
                }
            }
        }
    }

private:
    struct cube {
        int64 key[3];
        uint32 head;
    };

    // Monotone in the value, so a value between two others has a cube number between theirs.
    int64 Cube(double value) const {
        if (single_) return 0;
        const double scaled = std::floor(value * scale_);
        if (!(scaled == scaled)) return 0;
        return static_cast<int64>(std::clamp(scaled, -kCubeLimit, kCubeLimit));
    }
    bool Same(const cube& c, const double* p) const {
        return c.key[0] == Cube(p[0]) && c.key[1] == Cube(p[1]) && c.key[2] == Cube(p[2]);
    }
    // The upper 32 bits are XORed in, so cubes whose numbers differ only above bit 31 still hash
    // differently.
    static uint32 Hash(int64 x, int64 y, int64 z) {
        uint64 seed =
            TmHashCombine(0, TmHashBytes32(static_cast<uint32>(x)) ^ (static_cast<uint64>(x) >> 32));
        seed = TmHashCombine(seed, TmHashBytes32(static_cast<uint32>(y)) ^ (static_cast<uint64>(y) >> 32));
        seed = TmHashCombine(seed, TmHashBytes32(static_cast<uint32>(z)) ^ (static_cast<uint64>(z) >> 32));
        return TmHashFold32(seed);
    }

    double scale_ = 0;
    double reach_ = 0;
    bool single_ = false;
    tmhash_set<tmhash_ref> index_;
    tmlist<cube> cubes_;
    tmlist<uint32> next_;
};

// True when entry a comes before entry b in the walk from the first entry with key x: entries with keys at
// or above x upwards (by key, then fill order), then those below x downwards.
bool WalksBefore(const entry& a, uint32 ia, const entry& b, uint32 ib, double x) {
    // Entries with x at or above the corner's x form the upward group, and every upward entry
    // comes first.
    const bool a_up = !(a.p[0] < x);
    const bool b_up = !(b.p[0] < x);
    if (a_up != b_up) return a_up;
    const bool a_first = a.p[0] < b.p[0] || (!(b.p[0] < a.p[0]) && ia < ib);
    // In the downward group the whole order is reversed. Among equal x values, the higher fill
    // index therefore comes first there.
    return a_up ? a_first : !a_first;
}

}  // namespace

uint32 ProcessNormalSmoothing(tmxglgeometry_impexp& geometry, double tolerance, bool log) {
    // This sum includes patches that take no part and is used only for the log line.
    uint64 face_total = 0;
    // This is an upper bound, because triangles that TriangleInside rejects add no entries.
    uint64 corner_bound = 0;
    for (const tmxglpatch_impexp& patch : geometry.patch_list) {
        face_total += patch.num_faces;
        patch_layout layout;
        if (TakesPart(patch, layout)) corner_bound += 3 * layout.triangles;
    }
    tmlist<entry> entries;
    entries.Reserve(corner_bound);
    for (tmxglpatch_impexp& patch : geometry.patch_list) {
        patch_layout layout;
        if (!TakesPart(patch, layout)) continue;
        for (uint64 t = 0; t < layout.triangles; ++t) {
            if (!TriangleInside(patch, layout, t)) continue;
            const bool marked = Marked(patch, t);
            for (int k = 0; k < 3; ++k) {
                const double* v = patch.vertex_list.data + patch.index_list[3 * t + k] * layout.floats;
                const double* p = v + layout.position;
                const double* n = v + layout.normal;
                // Entries are filled patch by patch and triangle by triangle. That fill index is
                // the tie order WalksBefore uses.
                entries.Add(entry{{p[0], p[1], p[2]}, {n[0], n[1], n[2]}, marked});
            }
        }
    }
    if (log) {
        tmsyslog::Info(kNormalSmoothingChannel,
                       "ProcessNormalSmoothing:  patches=%2u  faces=%6u/%6u  geometry='%s'  ",
                       geometry.patch_list.Count(), entries.Count() / 3, face_total, geometry.name);
    }

    uint32 smoothed = 0;
    const entry_grid grid(entries, tolerance);
    for (tmxglpatch_impexp& patch : geometry.patch_list) {
        patch_layout layout;
        if (!TakesPart(patch, layout)) continue;
        for (uint64 t = 0; t < layout.triangles; ++t) {
            if (!Marked(patch, t) || !TriangleInside(patch, layout, t)) continue;
            for (int k = 0; k < 3; ++k) {
                double* v = patch.vertex_list.data + patch.index_list[3 * t + k] * layout.floats;
                const double* p = v + layout.position;
                double* n = v + layout.normal;
                uint32 best = kNoSmoothEntry;
                // Only a strictly larger dot product replaces the best, so the threshold rises
                // with each accepted candidate. A first candidate at exactly 0.2 is not taken.
                double best_dot = kStartThreshold;
                bool any = false;
                grid.ForEachNear(p, [&](uint32 i) {
                    const entry& e = entries[i];
                    // Marked entries, including the corner's own, are never candidates. A NaN
                    // distance fails the strict comparison.
                    if (e.marked || !(Distance(e.p, p) < tolerance)) return;
                    any = true;
                    const double d = Dot(n, e.n);
                    // On equal dot products the earlier entry in the walk wins. This makes the
                    // choice independent of the grid's visiting order.
                    if (d > best_dot || (best != kNoSmoothEntry && d == best_dot &&
                                         WalksBefore(e, i, entries[best], best, p[0]))) {
                        best = i;
                        best_dot = d;
                    }
                });
                if (!any) continue;
                // If candidates exist but none passes the threshold, the corner's own normal is
                // renormalised and the corner is still counted.
                double b[3] = {n[0], n[1], n[2]};
                if (best != kNoSmoothEntry) std::copy_n(entries[best].n, 3, b);
                const double length = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
                // DBL_EPSILON is 2^-52. A zero or near-zero result becomes (0, 0, 1) rather than
                // dividing by almost nothing.
                if (length > DBL_EPSILON) {
                    n[0] = b[0] / length;
                    n[1] = b[1] / length;
                    n[2] = b[2] / length;
                } else {
                    n[0] = 0;
                    n[1] = 0;
                    n[2] = 1;
                }
                ++smoothed;
            }
        }
    }
    if (log) tmsyslog::Info(kNormalSmoothingChannel, "normals smoothed = %u\n", smoothed);
    return smoothed;
}
