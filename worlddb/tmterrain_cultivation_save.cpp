// The check that keeps NaN and infinite values out of cultivation files, and the save.

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "worlddb/tmterrain_cultivation.h"

namespace {

// Channel of every report about a dropped entry.
constexpr tmhashname kCultivationSaveChannel = "tmterrain_cultivation";

// Log argument of the fixed-text members.
template <uint32_t N>
tmsyslog_arg TextArg(const stringt8c<N>& text) {
    // Passes the fixed buffer with its length, so only Length() characters are logged.
    return TmLogArgText(text.text, text.Length(), kTmLogChars);
}

bool IsNotFinite(float64 value) {
    // std::isfinite is false for NaN and for both infinities, so this is true for any of them.
    return !std::isfinite(value);
}
bool IsNotFinite(const vector3_float64& v) {
    return IsNotFiniteVector3(v.x, v.y, v.z);
}

// Position or direction (the w of size_dir) not finite: generic objects and buildings.
template <class T>
bool IsPlacementFaulty(const T& entry) {
    // Only size_dir.w is checked; the three sizes are not.
    return IsNotFinite(entry.position) || IsNotFinite(entry.size_dir.w);
}

// Rebuilds the list without its faulty entries, reporting each, when it has any; a list without faulty
// entries keeps its storage.
template <class T, class Faulty, class Report>
void DropFaulty(tmlist<T>& list, Faulty faulty, Report report) {
    // With no faulty entry the list is left as is; otherwise the predicate runs again on every
    // entry in the loop below.
    if (std::none_of(list.begin(), list.end(), faulty)) return;
    // Moving out empties the list, and reserving the old count covers every survivor: 10 entries
    // with 2 faulty reserve 10 and keep 8, in order.
    tmlist<T> old = std::move(list);
    list.Reserve(old.Count());
    for (T& entry : old) {
        if (faulty(entry)) {
            // The report sees the entry intact, before it is dropped.
            report(entry);
            continue;
        }
        list.Add(std::move(entry));
    }
}

}  // namespace

bool IsNotFiniteVector2(float64 x, float64 y) {
    return !std::isfinite(x) || !std::isfinite(y);
}

bool IsNotFiniteVector3(float64 x, float64 y, float64 z) {
    return !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z);
}

bool IsNotFiniteVector3f(float32 x, float32 y, float32 z) {
    // float32 widens to float64 exactly, NaN and infinities included, so the float64 check serves
    // both widths.
    return IsNotFiniteVector3(x, y, z);
}

void cultivation::Sanitize() {
    // Only the x and y of a plant are checked; altitude and height range are not.
    DropFaulty(
        plant_list, [](const plant& p) { return IsNotFiniteVector2(p.position.x, p.position.y); },
        [](const plant& p) {
            tmsyslog::Error(kCultivationSaveChannel,
                            "(plant has faulty data:  group=%s  species=%f  pos=%f)\n", TextArg(p.group),
                            TextArg(p.species), p.position);
        });
    DropFaulty(
        light_list,
        [](const light& l) {
            // direction2 is checked too, although files do not store it.
            return IsNotFinite(l.position) ||
                   IsNotFiniteVector3f(l.direction1.x, l.direction1.y, l.direction1.z) ||
                   IsNotFiniteVector3f(l.direction2.x, l.direction2.y, l.direction2.z);
        },
        [](const light& l) {
            tmsyslog::Error(kCultivationSaveChannel, "(light has faulty data:  pos=%f)\n", l.position);
        });
    // Cone lights come from the user's light configuration, so they are checked like everything else.
    for (lightc_group& group : lightc_group_list) {
        // Each group is filtered on its own, and a group that loses all its lights stays in the
        // list, empty.
        DropFaulty(
            group.lights, [](const lightc& l) { return IsNotFinite(l.position) || IsNotFinite(l.direction); },
            [&group](const lightc& l) {
                tmsyslog::Error(kCultivationSaveChannel,
                                "(cone light has faulty data:  group=%s  pos=%f  dir=%f)\n", group.name,
                                l.position, l.direction);
            });
    }
    // orientation is float64 and goes through the scalar overload.
    DropFaulty(
        airport_light_list,
        [](const airport_light& l) { return IsNotFinite(l.position) || IsNotFinite(l.orientation); },
        [](const airport_light& l) {
            tmsyslog::Error(kCultivationSaveChannel, "(airport light has faulty data:  pos=%f)\n",
                            l.position);
        });
    // The template instance is passed as the predicate, in the place the lambdas take elsewhere.
    DropFaulty(generic_object_list, IsPlacementFaulty<generic_object>, [](const generic_object& o) {
        tmsyslog::Error(kCultivationSaveChannel, "(generic object has faulty data:  pos=%f  dir=%f)\n",
                        o.position, o.size_dir.w);
    });
    DropFaulty(building_shaped_list, IsPlacementFaulty<building_shaped>, [](const building_shaped& b) {
        tmsyslog::Error(kCultivationSaveChannel, "(building shaped has faulty data:  pos=%f  dir=%f)\n",
                        b.position, b.size_dir.w);
    });
    DropFaulty(building_complex_list, IsPlacementFaulty<building_complex>, [](const building_complex& b) {
        tmsyslog::Error(kCultivationSaveChannel, "(building complex has faulty data:  pos=%f  dir=%f)\n",
                        b.position, b.size_dir.w);
    });
    // The float32 direction widens to float64 for the scalar check.
    DropFaulty(
        xref_list, [](const xref& x) { return IsNotFinite(x.position) || IsNotFinite(x.direction); },
        [](const xref& x) {
            tmsyslog::Error(kCultivationSaveChannel, "(xref has faulty data:  pos=%f  dir=%f)\n", x.position,
                            x.direction);
        });
}

bool SaveCultivation(cultivation& source, const tmfilename& path, bool text, int32 mode, int32 level) {
    // Sanitize changes the caller's cultivation, which is why source is not const; the entries
    // stay removed even when the write fails.
    source.Sanitize();
    tm2file file;
    // The text form takes no mode or level.
    if (text) return file.SaveFileText(path, TmObjectRef(source));
    return file.SaveFile(path, TmObjectRef(source), mode, level);
}
