#include "converter/tmairport_pd_tsc_ground.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include "foundation/tmsyslog.h"

namespace {

constexpr tmhashname kTscGroundChannel = "application";

// One undirected edge of the check, keyed by (smaller point << 32 | larger point). The counts say how
// often triangles run along it from `first` (forward) and towards it (backward); they stop at 2, which is
// all the check needs to know.
struct ground_edge_slot {
    uint64 key = kNoEdge;
    uint32 first = 0;
    uint8 forward = 0;
    uint8 backward = 0;

    // No key: no point index reaches 2^32 - 1 in a mesh that fits in memory.
    static constexpr uint64 kNoEdge = ~0ull;
};

// Open addressing over a power-of-two table sized once for every edge the triangles can have. An edge's
// first probes lie in a small window at its smaller point's share of the table, so the edges of
// neighbouring triangles (points are numbered by first use) share cache lines; past the window the probes
// jump by a step from the edge's hash, so that many edges at one point do not pile up in one run.
class ground_edge_table {
public:
    ground_edge_table(uint64 edges, uint64 point_count) {
        const uint64 slots = std::bit_ceil(std::max<uint64>(16, edges + edges / 2));
        mask_ = slots - 1;
        const uint64 per_point = slots / std::bit_ceil(std::max<uint64>(1, point_count));
        window_ = std::clamp<uint64>(per_point, 1, 8);
        stride_ = std::max<uint64>(1, per_point);
        slots_.Resize(slots);
        used_.Reserve(edges);
    }

    // Counts one traversal a -> b; true when the edge is now used twice in one direction.
    bool Traverse(uint32 a, uint32 b) {
        const uint32 lo = std::min(a, b), hi = std::max(a, b);
        const uint64 key = uint64{lo} << 32 | hi;
        const uint64 home = uint64{lo} * stride_ + (hi & (window_ - 1));
        uint64 i = home & mask_;
        uint64 probe = 0;
        uint64 step = 0;
        while (slots_[i].key != key && slots_[i].key != ground_edge_slot::kNoEdge) {
            ++probe;
            if (probe < window_) {
                i = (home + probe) & mask_;
                continue;
            }
            if (step == 0) step = ((key * 0x9E3779B97F4A7C15ull) >> 32) | 1;  // odd: visits every slot
            i = (i + step) & mask_;
        }
        ground_edge_slot& slot = slots_[i];
        if (slot.key != key) {
            slot.key = key;
            slot.first = a;
            slot.forward = 1;
            used_.Add(static_cast<uint32>(i));
            return false;
        }
        uint8& count = a == slot.first ? slot.forward : slot.backward;
        if (count < 2) ++count;
        return count >= 2;
    }

    const ground_edge_slot& Slot(uint32 i) const { return slots_[i]; }
    // The slots holding an edge, in the order the edges were first met.
    const tmlist<uint32>& Used() const { return used_; }

private:
    tmlist<ground_edge_slot> slots_;
    tmlist<uint32> used_;
    uint64 mask_ = 0;
    uint64 window_ = 1;
    uint64 stride_ = 1;
};

struct border_edge {
    uint64 key = 0;
    uint32 first = 0;
    uint32 second = 0;
};

// The remaining border edges in the order the plain walk keeps them (taking an edge moves the last one into
// its place), with, for every point, a min-heap of the current positions of the remaining edges that start
// there. The walk's "first remaining edge from the front that starts at v" is the top of v's heap.
class border_chain {
public:
    border_chain(const tmlist<border_edge>& edges, uint64 point_count) : edges_(edges) {
        const uint64 n = edges.Count();
        at_.Resize(n);
        position_.Resize(n);
        heap_slot_.Resize(n);
        heap_.Resize(n);
        heap_begin_.Resize(point_count + 1);
        heap_size_.Resize(point_count);
        for (const border_edge& e : edges) ++heap_begin_[e.first + 1];
        for (uint64 v = 0; v < point_count; ++v) heap_begin_[v + 1] += heap_begin_[v];
        // Positions rise with the edge index, so appending keeps every heap in order.
        for (uint32 e = 0; e < n; ++e) {
            at_[e] = e;
            position_[e] = e;
            const uint32 v = edges[e].first;
            heap_slot_[e] = heap_size_[v]++;
            heap_[heap_begin_[v] + heap_slot_[e]] = e;
        }
        remaining_ = static_cast<uint32>(n);
    }

    uint32 Remaining() const { return remaining_; }

    // Takes the last remaining edge.
    uint32 TakeLast() {
        const uint32 e = at_[remaining_ - 1];
        Take(e);
        return e;
    }

    // Takes the remaining edge at the lowest position that starts at point v; false when there is none.
    bool TakeFirstFrom(uint32 v, uint32& taken) {
        if (heap_size_[v] == 0) return false;
        taken = heap_[heap_begin_[v]];
        Take(taken);
        return true;
    }

private:
    // Removes edge e: out of its point's heap, the last remaining edge moved into its position.
    void Take(uint32 e) {
        const uint32 v = edges_[e].first;
        const uint32 last = --heap_size_[v];
        const uint32 slot = heap_slot_[e];
        if (slot != last) {
            Place(v, slot, heap_[heap_begin_[v] + last]);
            SiftDown(v, slot);
            SiftUp(v, heap_slot_[heap_[heap_begin_[v] + slot]]);
        }
        const uint32 hole = position_[e];
        const uint32 moved = at_[--remaining_];
        if (moved != e) {
            at_[hole] = moved;
            position_[moved] = hole;
            SiftUp(edges_[moved].first, heap_slot_[moved]);  // its position only fell
        }
    }

    void Place(uint32 v, uint32 slot, uint32 e) {
        heap_[heap_begin_[v] + slot] = e;
        heap_slot_[e] = slot;
    }
    void SiftUp(uint32 v, uint32 slot) {
        const uint32 e = heap_[heap_begin_[v] + slot];
        while (slot > 0) {
            const uint32 parent = (slot - 1) / 2;
            const uint32 p = heap_[heap_begin_[v] + parent];
            if (position_[p] <= position_[e]) break;
            Place(v, slot, p);
            slot = parent;
        }
        Place(v, slot, e);
    }
    void SiftDown(uint32 v, uint32 slot) {
        const uint32 size = heap_size_[v];
        const uint32 e = heap_[heap_begin_[v] + slot];
        for (;;) {
            uint32 child = 2 * slot + 1;
            if (child >= size) break;
            const uint32 c1 = heap_[heap_begin_[v] + child];
            if (child + 1 < size && position_[heap_[heap_begin_[v] + child + 1]] < position_[c1]) ++child;
            const uint32 c = heap_[heap_begin_[v] + child];
            if (position_[e] <= position_[c]) break;
            Place(v, slot, c);
            slot = child;
        }
        Place(v, slot, e);
    }

    const tmlist<border_edge>& edges_;
    tmlist<uint32> at_;          // position -> edge
    tmlist<uint32> position_;    // edge -> position
    tmlist<uint32> heap_slot_;   // edge -> slot in its point's heap
    tmlist<uint32> heap_;        // the heaps of all points, side by side
    tmlist<uint32> heap_begin_;  // point -> first slot of its heap
    tmlist<uint32> heap_size_;   // point -> edges in its heap
    uint32 remaining_ = 0;
};

// The material a ground texture name gives: "<name>__type<type>__brightness<nn>..." -> name with every
// "_runway" made "_apron", the type and the code nn; the grass textures -> "grass01_color" without a type;
// anything else "asphalt_apron", "std", 6.
struct ground_material {
    tmstring8 name;
    tmstring8 type;
    uint64 code = 6;
};

ground_material GroundMaterialOf(const tmstring8& texture) {
    ground_material result;
    result.name.AppendString8("asphalt_apron");
    result.type.AppendString8("std");
    const uint64 p = texture.Find("__type");
    const uint64 q = texture.Find("__brightness");
    if (p != kTmNotFound && q != kTmNotFound) {
        result.name = texture.Left(p);
        result.name.ReplaceAll("_runway", "_apron");
        result.type = q >= p + 7 ? texture.Mid(p + 6, q - 1) : tmstring8();
        result.code = texture.ParseUint64(q + 12, 2);
    }
    if (texture.Equals("grass00_color") || texture.Equals("grass01_color")) {
        result.name.Clear();
        result.name.AppendString8("grass01_color");
        result.type.Clear();
    }
    return result;
}

}  // namespace

bool CheckGroundMesh(const tmstring16& name, const tmmesh2d& mesh, tmlist<tmairport_pd_border_loop>& loops) {
    const uint64 point_count = mesh.points.Count();
    const uint64 triangle_count = mesh.indices.Count() / 3;
    const uint32* indices = mesh.indices.begin();
    for (uint64 i = 0; i < triangle_count * 3; ++i) {
        if (indices[i] >= point_count) {
            tmsyslog::Error(kTscGroundChannel, "mesh '%s' names point %u of %u points\n", name, indices[i],
                            point_count);
            return false;
        }
    }

    ground_edge_table table(triangle_count * 3, point_count);
    bool bogus = false;
    for (uint64 t = 0; t < triangle_count; ++t) {
        const uint32 i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        bogus |= table.Traverse(i0, i1);
        bogus |= table.Traverse(i1, i2);
        bogus |= table.Traverse(i2, i0);
    }
    if (bogus) {
        tmsyslog::Error(kTscGroundChannel, "mesh '%s' is bogus! (edgbes has more than two face neighbors)\n",
                        name);
        return false;
    }

    // Border edges (used once) in key order.
    tmlist<border_edge> border;
    for (const uint32 i : table.Used()) {
        const ground_edge_slot& slot = table.Slot(i);
        if (slot.forward != 1 || slot.backward != 0) continue;
        const uint32 lo = static_cast<uint32>(slot.key >> 32), hi = static_cast<uint32>(slot.key);
        border.Add({slot.key, slot.first, slot.first == lo ? hi : lo});
    }
    std::sort(border.begin(), border.end(),
              [](const border_edge& a, const border_edge& b) { return a.key < b.key; });

    border_chain chain(border, point_count);
    tmlist<uint32> uses;  // per point: its occurrences in the current loop
    uses.Resize(point_count);
    while (chain.Remaining() > 0) {
        tmairport_pd_border_loop& loop = *loops.AddDefault();
        uint32 e = chain.TakeLast();
        loop.Add({border[e].first, border[e].second, -1});
        while (chain.TakeFirstFrom(loop.Last().second, e)) loop.Add({border[e].first, border[e].second, -1});

        if (loop.Last().second != loop[0].first) {
            tmsyslog::Warning(kTscGroundChannel, "border_edges don't seem to be closed. edges=%u\n",
                              loop.Count());
        }
        for (const tmairport_pd_border_edge& edge : loop) {
            ++uses[edge.first];
            ++uses[edge.second];
        }
        for (const tmairport_pd_border_edge& edge : loop) {
            for (const uint32 v : {edge.first, edge.second}) {
                if (uses[v] != 0 && uses[v] != 2) {
                    tmsyslog::Warning(kTscGroundChannel,
                                      "possible edge crossing. zone creation with Fade2D will fail.\n");
                }
                uses[v] = 0;
            }
        }
    }
    return true;
}

void AddTarmacsFromGround(tm_airport_pd& airport, tmlist<vector2_float64>& ground_points, tmxglscene& ground,
                          const std::function<vector2_float64(float64 x, float64 y)>& scene_to_lon_lat) {
    for (uint64 g = 0; g < ground.geometry_list.Count(); ++g) {
        tmxglgeometry* geometry = &ground.geometry_list[g];
        for (uint64 k = 0; k < geometry->patch_list.Count(); ++k) {
            tmxglpatch& patch = geometry->patch_list[k];
            tmstring16 patch_name = tmstring16::InitFromString8(geometry->name.View());
            patch_name.AppendChar(u'_');
            const tmstring16 number = tmstring16::InitFromUint64(k);
            patch_name.AppendUnits(number.View().data(), number.Length());

            tmmesh3d placed;
            placed.InitFromPatch(patch, geometry->matrix);
            tmlist<vector2_float64> flat;
            flat.Reserve(placed.points.Count());
            for (const vector3_float64& p : placed.points) flat.Add({p.x, p.y});
            tmmesh2d mesh;
            mesh.InitFromTriangles(flat.Span(), placed.face_indices.Span());

            tmlist<tmairport_pd_border_loop> loops;
            CheckGroundMesh(patch_name, mesh, loops);

            tmxglmaterial* material = ground.GetMaterial(patch.material_id);
            tmstring8 texture;
            if (material != nullptr && !material->texture_list.IsEmpty()) {
                texture = tmstring8::InitFromString16(material->texture_list[0].GetTextureName().View());
            }
            const bool makes_tarmacs =
                !texture.IsEmpty() &&
                !(material != nullptr && material->name.Equals("terrain_rwy_t1g0r0d0d0"));
            const ground_material surface = GroundMaterialOf(texture);

            for (const tmairport_pd_border_loop& loop : loops) {
                if (loop.Count() < 3) continue;
                tmlist<vector2_float64> polygon;
                polygon.Reserve(loop.Count() + 1);
                bool finite = true;
                for (const tmairport_pd_border_edge& edge : loop) {
                    const vector2_float64& p = mesh.points[edge.first];
                    polygon.Add(scene_to_lon_lat(p.x, p.y));
                    finite = finite && IsFinite(polygon.Last());
                }
                if (!finite) {
                    // A point that maps to no position would carry NaN into the placement file and the hull.
                    tmsyslog::Error(
                        kTscGroundChannel,
                        "mesh '%s' has a border point without a position; loop of %u edges left out\n",
                        patch_name, loop.Count());
                    continue;
                }
                ground_points.AppendRange(polygon.begin(), polygon.Count());
                polygon.Add(vector2_float64(polygon[0]));
                if (!makes_tarmacs) continue;

                float64 a = 0;
                for (uint64 i = 0; i < polygon.Count(); ++i) {
                    const vector2_float64& p = polygon[i];
                    const vector2_float64& n = polygon[i + 1 < polygon.Count() ? i + 1 : 0];
                    a += (n.y + p.y) * (n.x - p.x);
                }
                tm_airport_pd_tarmac& tarmac = *airport.tarmacs.AddDefault();
                tarmac.points = std::move(polygon);
                if (a > 0) {
                    tarmac.level = 10;
                    tarmac.material.AppendString8("hole");
                    continue;
                }
                tarmac.level = 1;
                tarmac.material = surface.name;
                if (!surface.type.IsEmpty()) {
                    tarmac.material.AppendString8("__type");
                    tarmac.material.AppendString8(surface.type.View());
                    const float64 level =
                        std::clamp(0.125 * static_cast<float64>(surface.code) + 0.0625, 0.0, 1.0);
                    tarmac.brightness = std::trunc(10.0 * level) * 0.1;
                }
            }
        }
    }
}
