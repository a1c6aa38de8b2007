#pragma once
// Where a reader of the property forms stands: the members and list positions from the root record down to
// the record it reads, so that each warning it holds names the element it is about (tm2file_warning::path).
// The text and the binary reader keep one each. The path's text is made only where warnings are held.
//
//   path.Enter(member);          // a list, an array or an embedded record of the record being read
//   path.SetIndex(i);            // each element of that list or array in turn
//   path.Of(held, "xtension");   // "runway_pairs[0].runway_pair[1].xtension"
//   path.Leave();

#include <cstdint>
#include <string_view>

#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmtype_desc.h"

class tm2file_read_path {
public:
    void Enter(const tmmember_desc& member) { steps_.Add({&member, kTmNotFound}); }
    void Leave() { steps_.RemoveAt(steps_.Count() - 1); }
    // The element of the list or array entered last that is read now.
    void SetIndex(uint64_t index) { steps_.Last().index = index; }

    // The path of the record being read, or of its member `name`; empty where no warning is held (held
    // false), which then names nothing.
    tmstring8 Of(bool held, std::string_view name = {}) const {
        tmstring8 path;
        if (!held) return path;
        for (const step& s : steps_) {
            if (!path.IsEmpty()) path.AppendChar('.');
            path.AppendString8(s.member->name.View());
            if (s.index != kTmNotFound) {
                path.AppendChar('[');
                path.AppendString8(tmstring8::InitFromUint64(s.index).View());
                path.AppendChar(']');
            }
        }
        if (name.empty()) return path;
        if (!path.IsEmpty()) path.AppendChar('.');
        path.AppendString8(name);
        return path;
    }
    // The path of element `index` of the list or array entered last.
    tmstring8 OfElement(bool held, uint64_t index) {
        if (steps_.IsEmpty()) return Of(held);
        const uint64_t kept = steps_.Last().index;
        steps_.Last().index = index;
        tmstring8 path = Of(held);
        steps_.Last().index = kept;
        return path;
    }

private:
    struct step {
        const tmmember_desc* member = nullptr;
        uint64_t index = kTmNotFound;
    };
    tmlist<step, 8> steps_;
};
