#pragma once
// The numbers of a record, found through its registered members: every float32 and float64 value it holds
// (scalars, vectors, matrices and quaternions, each visited as one value), the elements of lists, fixed
// lists and arrays of them, and the same inside embedded records and the records of lists, arrays and
// pointer lists, in registration order (bases first, as the writers go). A check or a conversion written
// as one walk covers every member a record gains without another list of members:
//
//   const bool finite = TmAllNumbersFinite(TmObjectRef(airport));
//   TmWalkNumbers(TmObjectRef(airport), [](const tmnumber_visit& v) { ...; return true; });
//
// Members reached through a getter and setter have no storage and are not visited. Any thread, one walk
// per record at a time when the visit changes values.

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/tmfunction.h"
#include "foundation/tmstring.h"
#include "foundation/tmstring_base.h"
#include "reflection/tmtype_desc.h"

// One step from the root record down to a value: a member of a record and, when the member is a list or
// array, the element taken (kTmNotFound otherwise).
struct tmnumber_step {
    const tmtype_desc* record = nullptr;
    const tmmember_desc* member = nullptr;
    uint64_t index = kTmNotFound;
};

struct tmnumber_visit {
    std::span<const tmnumber_step> path;  // the root's member first; the last step holds the value
    const tmtype_desc* type = nullptr;    // the value's own type: float32, float64, a vector of them, ...
    void* value = nullptr;
    void* record = nullptr;   // the record whose member the last step is
    uint32_t components = 0;  // numbers in the value: 1 for a scalar, 2 to 16 for the others
    bool single = false;      // float32 components (else float64)

    // Component i as a double.
    double Component(uint32_t i) const;
    // True when every component is finite.
    bool Finite() const;
    // The last step's member name.
    std::string_view Member() const { return path.back().member->name.View(); }
};

// The path to a visited number from the record the walk began at: "<member>", "<member>[<k>]" for an element
// of a list or an array, joined by '.' ("runway_pair[1].xtension", "points[17]").
tmstring8 TmNumberPath(std::span<const tmnumber_step> path);

// Visits every number of the record; stops at the first visit that returns false. False when stopped.
bool TmWalkNumbers(tmobject_ref root, const tmfunction<bool(const tmnumber_visit&)>& visit);
// The same for the numbers the record holds in its own members (its bases' included), not those of its
// lists, arrays and embedded records.
bool TmWalkOwnNumbers(tmobject_ref root, const tmfunction<bool(const tmnumber_visit&)>& visit);

// True when every number of the record is finite.
bool TmAllNumbersFinite(tmobject_ref root);
