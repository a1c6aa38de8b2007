// Scene-wide edits: merging one scene into another, collapsing equal materials, virtual geometries and
// tags.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "foundation/tmsyslog.h"
#include "xgl/tmhash_set.h"
#include "xgl/tmxgl_log.h"
#include "xgl/tmxglscene.h"

namespace {

constexpr int64 kIdLimit = std::numeric_limits<int32>::max();

// Appends other's elements (moved) to list, growing it to exactly the sum when it is too small; when list
// is empty the two lists are exchanged instead.
template <class T>
void MoveAppend(tmlist<T>& list, tmlist<T>& other) {
    if (list.IsEmpty()) {
        std::swap(list, other);
        return;
    }
    list.Reserve(list.Count() + other.Count());
    for (T& element : other) list.Add(std::move(element));
}

}  // namespace

bool tmxglscene::Merge(tmxglscene& other) {
    if (&other == this) return false;
    int64 largest_id = -1;
    for (uint64 i = 0; i < geometry_list.Count(); ++i)
        largest_id = std::max<int64>(largest_id, geometry_list[i].id);
    int64 offset = 0;
    if (largest_id >= 0) {
        offset = (largest_id + 1001) + ((largest_id + 1001) % 1000);
        bool overflow = false;
        for (uint64 i = 0; i < other.geometry_list.Count(); ++i) {
            overflow = overflow || other.geometry_list[i].id + offset > kIdLimit;
        }
        for (const tmxglgeometry_reference& reference : other.reference_geometry_list) {
            overflow = overflow || reference.ref_id + offset > kIdLimit;
        }
        if (overflow) {
            tmsyslog::Error(kTmXglChannel, "(merge refused: geometry ids would pass 2147483647)\n");
            return false;
        }
    }

    const int64 material_shift = static_cast<int64>(material_list.Count());
    for (uint64 i = 0; i < other.geometry_list.Count(); ++i) {
        tmxglgeometry& geometry = other.geometry_list[i];
        for (tmxglpatch& patch : geometry.patch_list) {
            if (patch.material_id < 0) continue;  // no material stays no material
            const int64 shifted = patch.material_id + material_shift;
            // An id that far out names no material; it must not wrap round onto one.
            patch.material_id = shifted > kIdLimit ? -1 : static_cast<int32>(shifted);
        }
        geometry.id = static_cast<int32>(geometry.id + offset);
    }
    for (tmxglgeometry_reference& reference : other.reference_geometry_list) {
        reference.ref_id = static_cast<int32>(reference.ref_id + offset);
    }

    if (geometry_list.IsEmpty())
        std::swap(geometry_list, other.geometry_list);
    else
        geometry_list.TakeAppend(other.geometry_list);
    MoveAppend(virtual_geometry_list, other.virtual_geometry_list);
    MoveAppend(reference_geometry_list, other.reference_geometry_list);
    MoveAppend(material_list, other.material_list);
    if (virtual_geometry_list.IsEmpty()) virtual_geometry_list.Destroy();
    if (reference_geometry_list.IsEmpty()) reference_geometry_list.Destroy();

    other.geometry_list.Clear();
    other.virtual_geometry_list.Clear();
    other.reference_geometry_list.Clear();
    other.material_list.Clear();
    return true;
}

namespace {

// What equal materials share (tmxglmaterial::Equals implies equal keys): the shader hint, the uniforms
// with their values (+0 and -0 alike) and the index names of the slots. A NaN uniform value compares equal
// to any value, so a material holding one has no usable key ("wild"): it is compared with every kept one,
// and every material is compared with the kept wild ones.
struct material_key {
    uint64 hash = 0;
    bool wild = false;
};

material_key KeyOf(const tmxglmaterial& material) {
    material_key key;
    uint64 h = TmHashCombine(0, TmHash(material.shader_hint.View()));
    h = TmHashCombine(h, material.uniform_list.Count());
    for (const tm_shader_fixed_uniform& uniform : material.uniform_list) {
        h = TmHashCombine(h, TmHash(uniform.uniform_name.View()));
        h = TmHashCombine(h, uniform.value_list.Count());
        for (const float32 value : uniform.value_list) {
            key.wild = key.wild || value != value;
            h = TmHashCombine(h, TmHashFloatBytes(value));
        }
    }
    h = TmHashCombine(h, material.texture_list.Count());
    for (const tm_tmtexture_index_pair& slot : material.texture_list) {
        h = TmHashCombine(h, slot.slot.index_name_hash);
    }
    key.hash = h;
    return key;
}

}  // namespace

void tmxglscene::MergeMaterials(bool verbose) {
    const uint64 count = material_list.Count();
    if (count <= 1) return;
    if (verbose) {
        tmsyslog::Info(kTmXglChannel, "merging identicial materials:  geometries=%u  materials=%u",
                       geometry_list.Count(), count);
    }

    // The pairwise rule: material j goes to the first kept material k < j (ascending) that it equals
    // (Equals(j, k)); a material equal to no kept one is kept. Here j is compared only with the kept
    // materials of its key and the kept wild ones, walked in ascending order.
    constexpr uint32 kNone = 0xFFFFFFFFu;
    tmlist<uint32> target;     // per material: the kept material it goes to (itself when kept)
    tmlist<uint32> next_kept;  // per kept material: the next kept one with the same key
    tmlist<uint32> kept_wild;  // kept wild materials, ascending
    tmlist<uint32> kept_all;   // every kept material, ascending
    tmlist<uint32> last_kept;  // per first kept material of a key: the last kept one of that key
    tmlist<uint64> key_of;     // per material: its key hash
    target.Resize(count);
    next_kept.Resize(count);
    last_kept.Resize(count);
    key_of.Resize(count);
    tmhash_set<tmhash_ref> chains(count);  // one entry per key: its first kept material

    for (uint32 j = 0; j < count; ++j) {
        const material_key key = KeyOf(material_list[j]);
        key_of[j] = key.hash;
        uint32 found = kNone;
        uint32 first_of_key = kNone;
        if (key.wild) {
            for (const uint32 k : kept_all) {
                if (material_list[j].Equals(material_list[k])) {
                    found = k;
                    break;
                }
            }
        } else {
            const tmhash_ref* chain = chains.Find(
                TmHashFold32(key.hash), [&](const tmhash_ref& e) { return key_of[e.ref] == key.hash; });
            first_of_key = chain == nullptr ? kNone : chain->ref;
            uint32 a = first_of_key;
            uint64 w = 0;
            while (found == kNone && (a != kNone || w < kept_wild.Count())) {
                uint32 k;
                if (w >= kept_wild.Count() || (a != kNone && a < kept_wild[w])) {
                    k = a;
                    a = next_kept[a];
                } else {
                    k = kept_wild[w++];
                }
                if (material_list[j].Equals(material_list[k])) found = k;
            }
        }
        if (found != kNone) {
            target[j] = found;
            continue;
        }
        target[j] = j;
        next_kept[j] = kNone;
        kept_all.Add(j);
        if (key.wild) {
            kept_wild.Add(j);
        } else if (first_of_key == kNone) {
            chains.Insert({TmHashFold32(key.hash), j}, [](const tmhash_ref&) { return false; });
            last_kept[j] = j;
        } else {
            next_kept[last_kept[first_of_key]] = j;
            last_kept[first_of_key] = j;
        }
    }

    if (kept_all.Count() < count) {
        // New places of the kept materials, then every material's new index.
        tmlist<uint32> place;
        place.Resize(count);
        uint32 next = 0;
        for (uint32 j = 0; j < count; ++j) {
            if (target[j] == j) {
                place[j] = next;
                if (next != j) material_list[next] = std::move(material_list[j]);
                ++next;
            }
        }
        material_list.Resize(next);
        const int64 removed = static_cast<int64>(count - next);
        for (uint64 g = 0; g < geometry_list.Count(); ++g) {
            for (tmxglpatch& patch : geometry_list[g].patch_list) {
                if (patch.material_id < 0) continue;
                if (static_cast<uint64>(patch.material_id) < count) {
                    patch.material_id = static_cast<int32>(place[target[patch.material_id]]);
                } else {
                    // Past the list: moved down by every removal before it, as one by one removal would.
                    patch.material_id = static_cast<int32>(patch.material_id - removed);
                }
            }
        }
    }

    if (verbose) {
        tmsyslog::Info(kTmXglChannel, "  merge to a total of %u materials.\n", material_list.Count());
    }
}

void tmxglscene::AddVirtualGeometry(const tmxglgeometry_virtual& virtual_geometry) {
    virtual_geometry_list.Add(virtual_geometry);
}

void tmxglscene::SetTags(const tmstring8& tag) {
    for (uint64 i = 0; i < geometry_list.Count(); ++i) geometry_list[i].tag.CopyAssign(tag);
    for (tmxglgeometry_virtual& virtual_geometry : virtual_geometry_list)
        virtual_geometry.tag.CopyAssign(tag);
}
