#include "xgl/tmmesh_weld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "xgl/tmhash_set.h"
#include "xgl/tmxglmesh_check.h"

namespace {

constexpr uint32 kWeldSlots = 8;
constexpr uint32 kComponents = 4;  // a vertex record holds 4 components a slot
// Equal when the absolute difference is below; slots 4-7 compare exactly.
constexpr double kTolerance[4] = {0.0001, 0.02, 0.001, 0.0005};

// A cell of more kept vertices than this is searched through its finer grid instead of one by one.
constexpr uint32 kDenseCell = 16;
// The finer grid: cubes of twice the position tolerance, searched 1.5 tolerances around a position (the
// extra half covers the rounding of the comparison), so every vertex a position can equal is found.
constexpr double kFineScale = 1.0 / (2 * kTolerance[0]);
constexpr double kFineReach = 1.5 * kTolerance[0];
constexpr double kFineLimit = 4.0e18;  // cell numbers stay well inside int64

constexpr uint32 kNoWeldVertex = 0xFFFFFFFFu;

// The cell number of one position component: value x 10 clamped to the int32 range, truncated toward 0.
int32 TenthsCell(double value) {
    const double scaled = value * 10.0;
    if (!(scaled == scaled)) return 0;
    if (scaled >= 2147483647.0) return std::numeric_limits<int32>::max();
    if (scaled <= -2147483648.0) return std::numeric_limits<int32>::min();
    return static_cast<int32>(scaled);
}

uint64 CellHash(double x, double y, double z) {
    uint64 seed = TmHashCombine(0, TmHashBytes32(static_cast<uint32>(TenthsCell(x))));
    seed = TmHashCombine(seed, TmHashBytes32(static_cast<uint32>(TenthsCell(y))));
    return TmHashCombine(seed, TmHashBytes32(static_cast<uint32>(TenthsCell(z))));
}

// The finer grid's cell number of a position component; monotone in the value.
int64 FineCell(double value) {
    double scaled = std::floor(value * kFineScale);
    if (!(scaled == scaled)) scaled = 0;
    return static_cast<int64>(std::clamp(scaled, -kFineLimit, kFineLimit));
}

// A hash of a vertex's bits (exact duplicates only): two floats at a time, multiplied and folded.
uint32 BitsHash(const float32* values, uint64 count) {
    uint64 h = 0x9e3779b97f4a7c15ull ^ count;
    uint64 i = 0;
    for (; i + 2 <= count; i += 2) {
        uint64 word;
        std::memcpy(&word, values + i, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    if (i < count) {
        uint32 last;
        std::memcpy(&last, values + i, 4);
        h = (h ^ last) * 0xff51afd7ed558ccdull;
    }
    return TmHashFold32(h ^ (h >> 29));
}

// The compared part of a vertex: each present slot's offset and its first (up to 4) components.
struct compared_slot {
    uint32 slot;
    int32 offset;
    int32 size;
};

// A cell of the tenths grid: its kept vertices in order (a chain through next_in_cell).
struct cell {
    uint64 hash = 0;
    uint32 head = kNoWeldVertex;
    uint32 tail = kNoWeldVertex;
    uint32 count = 0;
    bool dense = false;
};

// A cube of the finer grid inside one dense cell: its kept vertices (a chain through next_in_cube).
struct cube {
    uint32 cell;
    int64 x, y, z;
    uint32 head;
};

uint32 CubeHash(uint32 cell_index, int64 x, int64 y, int64 z) {
    uint64 seed = TmHashCombine(0, TmHashBytes32(cell_index));
    seed = TmHashCombine(seed, TmHashBytes32(static_cast<uint32>(x)) ^ static_cast<uint64>(x) >> 32);
    seed = TmHashCombine(seed, TmHashBytes32(static_cast<uint32>(y)) ^ static_cast<uint64>(y) >> 32);
    seed = TmHashCombine(seed, TmHashBytes32(static_cast<uint32>(z)) ^ static_cast<uint64>(z) >> 32);
    return TmHashFold32(seed);
}

class welder {
public:
    explicit welder(const tmxglpatch& patch)
        : values_(patch.vertices.data),
          floats_(static_cast<uint64>(patch.vf_size)),
          vertex_count_(patch.VertexCount()),
          exact_(vertex_count_),
          cells_index_(vertex_count_ / 4 + 1) {
        for (uint32 s = 0; s < kWeldSlots; ++s) {
            if (patch.HasAttribute(s)) {
                slots_[slot_count_++] = {s, patch.vertex_attrib_offset[s],
                                         std::min<int32>(patch.vertex_attrib_size[s], kComponents)};
            }
        }
        old_to_new_.Resize(vertex_count_);
        kept_.Reserve(vertex_count_ / 2 + 1);
    }

    // Maps every vertex in order.
    void Run() {
        // The hashes of the vertices a few places ahead, whose home slots are fetched while earlier vertices
        // are worked on (the slot loads are the cost of a large patch).
        constexpr uint32 kAhead = 16;
        uint32 ahead[kAhead];
        auto look_ahead = [&](uint32 v) {
            if (v >= vertex_count_) return;
            ahead[v % kAhead] = BitsHash(Vertex(v), floats_);
            exact_.Prefetch(ahead[v % kAhead]);
        };
        for (uint32 v = 0; v < kAhead; ++v) look_ahead(v);
        for (uint32 v = 0; v < vertex_count_; ++v) {
            const tmhash_ref probe{ahead[v % kAhead], v};
            look_ahead(v + kAhead);
            const auto [stored, inserted] = exact_.Insert(probe, [&](const tmhash_ref& e) {
                return std::memcmp(Vertex(e.ref), Vertex(v), floats_ * sizeof(float32)) == 0;
            });
            // Equality depends on the values alone, so a vertex with the same bits as an earlier one maps
            // where that one mapped.
            old_to_new_[v] = inserted ? MapByTolerance(v) : old_to_new_[stored->ref];
        }
    }

    const tmlist<uint32>& OldToNew() const { return old_to_new_; }
    // New index -> the vertex that decided it.
    const tmlist<uint32>& Kept() const { return kept_; }
    const compared_slot* Slots() const { return slots_; }
    uint32 SlotCount() const { return slot_count_; }

private:
    const float32* Vertex(uint32 v) const { return values_ + static_cast<uint64>(v) * floats_; }
    const float32* Position(uint32 v) const { return Vertex(v) + slots_[0].offset; }

    bool Equal(uint32 a, uint32 b) const {
        const float32* va = Vertex(a);
        const float32* vb = Vertex(b);
        for (uint32 i = 0; i < slot_count_; ++i) {
            const compared_slot& s = slots_[i];
            for (int32 c = 0; c < s.size; ++c) {
                const double x = va[s.offset + c];
                const double y = vb[s.offset + c];
                if (s.slot < 4 ? !(std::fabs(x - y) < kTolerance[s.slot]) : !(x == y)) return false;
            }
        }
        return true;
    }

    // The new index of vertex v: the earliest kept vertex of its cell that it equals, else a new one.
    uint32 MapByTolerance(uint32 v) {
        const float32* p = Position(v);
        const uint64 hash = CellHash(p[0], p[1], p[2]);
        const auto [entry, inserted] =
            cells_index_.Insert({TmHashFold32(hash), static_cast<uint32>(cells_.Count())},
                                [&](const tmhash_ref& e) { return cells_[e.ref].hash == hash; });
        if (inserted) cells_.Add(cell{hash});
        const uint32 cell_index = entry->ref;

        const uint32 found =
            cells_[cell_index].dense ? SearchCubes(cell_index, v) : SearchChain(cell_index, v);
        if (found != kNoWeldVertex) return found;
        const uint32 fresh = static_cast<uint32>(kept_.Count());
        kept_.Add(v);
        next_in_cell_.Add(kNoWeldVertex);
        next_in_cube_.Add(kNoWeldVertex);
        Append(cell_index, fresh);
        return fresh;
    }

    uint32 SearchChain(uint32 cell_index, uint32 v) const {
        for (uint32 k = cells_[cell_index].head; k != kNoWeldVertex; k = next_in_cell_[k]) {
            if (Equal(kept_[k], v)) return k;
        }
        return kNoWeldVertex;
    }

    // Every kept vertex v can equal lies in the cubes around it; of those it equals, the earliest.
    uint32 SearchCubes(uint32 cell_index, uint32 v) const {
        const float32* p = Position(v);
        int64 lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = FineCell(static_cast<double>(p[a]) - kFineReach);
            hi[a] = FineCell(static_cast<double>(p[a]) + kFineReach);
        }
        uint32 best = kNoWeldVertex;
        for (int64 x = lo[0]; x <= hi[0]; ++x) {
            for (int64 y = lo[1]; y <= hi[1]; ++y) {
                for (int64 z = lo[2]; z <= hi[2]; ++z) {
                    const tmhash_ref* e =
                        cubes_index_.Find(CubeHash(cell_index, x, y, z), [&](const tmhash_ref& c) {
                            const cube& q = cubes_[c.ref];
                            return q.cell == cell_index && q.x == x && q.y == y && q.z == z;
                        });
                    if (!e) continue;
                    for (uint32 k = cubes_[e->ref].head; k != kNoWeldVertex; k = next_in_cube_[k]) {
                        if (k < best && Equal(kept_[k], v)) best = k;
                    }
                }
            }
        }
        return best;
    }

    void Append(uint32 cell_index, uint32 k) {
        cell& c = cells_[cell_index];
        if (c.tail == kNoWeldVertex)
            c.head = k;
        else
            next_in_cell_[c.tail] = k;
        c.tail = k;
        ++c.count;
        if (c.dense) {
            AddToCube(cell_index, k);
        } else if (c.count > kDenseCell) {
            c.dense = true;
            for (uint32 j = c.head; j != kNoWeldVertex; j = next_in_cell_[j]) AddToCube(cell_index, j);
        }
    }

    void AddToCube(uint32 cell_index, uint32 k) {
        const float32* p = Position(kept_[k]);
        const int64 x = FineCell(p[0]), y = FineCell(p[1]), z = FineCell(p[2]);
        const auto [entry, inserted] = cubes_index_.Insert(
            {CubeHash(cell_index, x, y, z), static_cast<uint32>(cubes_.Count())}, [&](const tmhash_ref& e) {
                const cube& q = cubes_[e.ref];
                return q.cell == cell_index && q.x == x && q.y == y && q.z == z;
            });
        if (inserted) cubes_.Add(cube{cell_index, x, y, z, kNoWeldVertex});
        cube& q = cubes_[entry->ref];
        next_in_cube_[k] = q.head;  // order inside a cube does not matter: the search keeps the earliest
        q.head = k;
    }

    const float32* values_;
    uint64 floats_;
    uint32 vertex_count_;
    compared_slot slots_[kWeldSlots] = {};
    uint32 slot_count_ = 0;

    tmhash_set<tmhash_ref> exact_;  // vertex bits -> the first vertex with them
    tmlist<uint32> old_to_new_;
    tmlist<uint32> kept_;

    tmhash_set<tmhash_ref> cells_index_;  // cell hash -> cells_
    tmlist<cell> cells_;
    tmlist<uint32> next_in_cell_;  // by new index

    tmhash_set<tmhash_ref> cubes_index_{16};  // (cell, cube) -> cubes_
    tmlist<cube> cubes_;
    tmlist<uint32> next_in_cube_;  // by new index
};

}  // namespace

void WeldPatch(tmxglpatch& patch) {
    if (patch.index_list.IsEmpty() || ValidatePatch(patch)) return;
    welder w(patch);
    w.Run();
    const tmlist<uint32>& old_to_new = w.OldToNew();
    const tmlist<uint32>& kept = w.Kept();

    tmlist<uint32> triangles;
    triangles.Reserve(patch.index_list.Count());
    const uint32* idx = patch.index_list.data;
    for (uint64 t = 0; t < patch.num_faces; ++t) {
        const uint32 a = old_to_new[idx[3 * t]];
        const uint32 b = old_to_new[idx[3 * t + 1]];
        const uint32 c = old_to_new[idx[3 * t + 2]];
        if (a == b || b == c || a == c) continue;
        triangles.Add(a);
        triangles.Add(b);
        triangles.Add(c);
    }

    const uint64 floats = static_cast<uint64>(patch.vf_size);
    tmlist<float32> repacked;
    repacked.Resize(floats * kept.Count());  // zeros
    for (uint64 k = 0; k < kept.Count(); ++k) {
        const float32* from = patch.vertices.data + kept[k] * floats;
        float32* to = repacked.data + k * floats;
        for (uint32 i = 0; i < w.SlotCount(); ++i) {
            const compared_slot& s = w.Slots()[i];
            std::copy_n(from + s.offset, s.size, to + s.offset);
        }
    }

    patch.vertices = std::move(repacked);
    patch.num_faces = static_cast<uint32>(triangles.Count() / 3);
    patch.index_list = std::move(triangles);
    patch.strip_index_list.Destroy();
}
