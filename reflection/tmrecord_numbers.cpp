/*
 * Walks a record's numeric floating-point values through its type descriptor, depth first, calling
 * a visitor with each value and the path of member steps that reached it. number_walk keeps that
 * path as shared state: each member pushes a step before descending and pops it afterwards. A
 * visitor returning false stops the walk, and the false travels back up to the caller.
 * TmWalkOwnNumbers stays within the record's own members, TmNumberPath turns a path into a
 * readable name, and TmAllNumbersFinite checks that every value is finite.
 */
#include "reflection/tmrecord_numbers.h"

#include <cmath>

#include "foundation/tmlist.h"
#include "reflection/tmprimitives.h"

namespace {

struct number_shape {
    // Count of float32 or float64 components laid out contiguously, with single selecting float32.
    uint32_t components = 0;  // 0: not a number
    bool single = false;
};

// Matches the exact descriptor identity, so any type not listed here, integers included, gets 0
// components and is skipped.
number_shape ShapeOf(const tmtype_desc* type) {
    if (type == tmtype_desc::Get<float32>()) return {1, true};
    if (type == tmtype_desc::Get<float64>()) return {1, false};
    if (type == tmtype_desc::Get<vector2_float32>()) return {2, true};
    if (type == tmtype_desc::Get<vector3_float32>()) return {3, true};
    if (type == tmtype_desc::Get<vector4_float32>()) return {4, true};
    if (type == tmtype_desc::Get<vector2_float64>()) return {2, false};
    if (type == tmtype_desc::Get<vector3_float64>()) return {3, false};
    if (type == tmtype_desc::Get<matrix4_float64>()) return {16, false};
    if (type == tmtype_desc::Get<quaternion_float64>()) return {4, false};
    return {};
}

class number_walk {
public:
    // own_only: only the values held in the record's own members, no container or embedded record.
    number_walk(const tmfunction<bool(const tmnumber_visit&)>& visit, bool own_only)
        : visit_(visit), own_only_(own_only) {}

    // False once a visit asked to stop.
    bool Record(const tmtype_desc& type, void* object) {
        // Base members come before the type's own members, and bases are read from the same object
        // address.
        for (uint64_t b = 0; b < type.BaseCount(); ++b) {
            if (!Record(type.Base(b), object)) return false;
        }
        for (uint64_t m = 0; m < type.MemberCount(); ++m) {
            if (!Member(type, type.Member(m), object)) return false;
        }
        return true;
    }

private:
    bool Member(const tmtype_desc& type, const tmmember_desc& member, void* object) {
        const tmtype_desc* value_type = member.GetValueType();
        // A member with no value type is skipped without stopping the walk.
        if (!value_type) return true;
        if (own_only_ && (member.IsList() || member.IsArray() || member.IsCompound())) return true;
        path_.Add({&type, &member, kTmNotFound});
        bool go_on = true;
        // Elements that are records are walked recursively and numeric elements are visited;
        // elements of any other type are ignored. A null element address skips that index.
        if (member.IsList() || member.IsArray()) {
            const number_shape shape = ShapeOf(value_type);
            const bool records = member.IsCompound();
            if (records || shape.components > 0) {
                const uint64_t count = member.GetCount(object);
                for (uint64_t i = 0; i < count && go_on; ++i) {
                    void* element = member.GetElementAddress(object, i);
                    if (!element) continue;
                    // The step pushed above is reused for every element, with only its index
                    // updated.
                    path_.Last().index = i;
                    go_on =
                        records ? Record(*value_type, element) : Value(value_type, shape, element, object);
                }
            }
        } else if (void* address = member.GetMemberAddress(object)) {
            if (member.IsCompound()) {
                go_on = Record(*value_type, address);
            } else {
                const number_shape shape = ShapeOf(value_type);
                if (shape.components > 0) go_on = Value(value_type, shape, address, object);
            }
        }
        // Popping even after a stop keeps the path depth equal to the recursion depth.
        path_.RemoveAt(path_.Count() - 1);
        return go_on;
    }

    bool Value(const tmtype_desc* type, number_shape shape, void* value, void* record) {
        tmnumber_visit v;
        v.path = path_.Span();
        v.type = type;
        v.value = value;
        // For a list element this is the object that owns the list, not the element itself.
        v.record = record;
        v.components = shape.components;
        v.single = shape.single;
        return visit_(v);
    }

    const tmfunction<bool(const tmnumber_visit&)>& visit_;
    const bool own_only_;
    tmlist<tmnumber_step> path_;
};

}  // namespace

// Steps {a, index 2} then {b, kTmNotFound} give "a[2].b". Indices are written in decimal.
tmstring8 TmNumberPath(std::span<const tmnumber_step> path) {
    tmstring8 name;
    for (const tmnumber_step& step : path) {
        if (!name.IsEmpty()) name.AppendChar('.');
        name.AppendString8(step.member->name.View());
        if (step.index == kTmNotFound) continue;
        name.AppendChar('[');
        name.AppendString8(tmstring8::InitFromUint64(step.index, 0, 10).View());
        name.AppendChar(']');
    }
    return name;
}

double tmnumber_visit::Component(uint32_t i) const {
    // i must be below components, and float32 values are widened to double.
    return single ? static_cast<const float32*>(value)[i] : static_cast<const float64*>(value)[i];
}

bool tmnumber_visit::Finite() const {
    // A NaN or an infinity in any component makes the value not finite.
    for (uint32_t i = 0; i < components; ++i) {
        if (!std::isfinite(Component(i))) return false;
    }
    return true;
}

bool TmWalkNumbers(tmobject_ref root, const tmfunction<bool(const tmnumber_visit&)>& visit) {
    // With a null type or object nothing is visited and the result is true.
    if (!root.type || !root.object) return true;
    number_walk walk(visit, false);
    return walk.Record(*root.type, root.object);
}

bool TmWalkOwnNumbers(tmobject_ref root, const tmfunction<bool(const tmnumber_visit&)>& visit) {
    if (!root.type || !root.object) return true;
    number_walk walk(visit, true);
    return walk.Record(*root.type, root.object);
}

bool TmAllNumbersFinite(tmobject_ref root) {
    // Stops at the first non-finite value and returns false.
    return TmWalkNumbers(root, [](const tmnumber_visit& v) { return v.Finite(); });
}
