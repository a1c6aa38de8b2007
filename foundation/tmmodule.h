#pragma once
// Engine modules: process-wide objects that register themselves when constructed (before main) and that
// the main function initialises once, in ascending order of their order numbers, before the log starts.
//
//   static my_module g_module;     // registers
//   tmmodule::InitAll();           // main: sorts by GetOrder, calls Init on each, logs on "tmmodule"
//
// The registry does not own the modules. Construction and destruction of modules, and InitAll, happen on
// one thread (static initialisation, main, process exit).

#include <cstdint>

#include "foundation/tmfunction.h"
#include "foundation/tmhashname.h"
#include "foundation/tmlist.h"

class tmmodule {
public:
    // Orders two modules: negative, 0 or positive as a comes before, with or after b.
    using comparator = tmfunction<int(tmmodule* const&, tmmodule* const&)>;

    // Appends this module to the registry.
    tmmodule();
    // Removes this module from the registry.
    virtual ~tmmodule();
    tmmodule(const tmmodule&) = delete;
    tmmodule& operator=(const tmmodule&) = delete;

    // Start-up of the module; a negative result is a failure. Called once by InitAll.
    virtual int32_t Init() { return 1; }
    // NUL-terminated name, a literal.
    virtual const char* GetName() const = 0;
    virtual int32_t GetOrder() const = 0;

    // Every constructed module, in construction order until InitAll sorts it. Main thread only.
    static tmlist<tmmodule*>& GetRegistry();
    // Sorts the registry by order number, initialises every module and logs the run. Once, on the main
    // thread, before the log is initialised.
    static void InitAll();
    // InitAll over any list of modules (an empty one logs nothing); the list is sorted in place.
    static void InitModules(tmlist<tmmodule*>& modules);

    // -1, 0 or 1 as a's order number is below, equal to or above b's.
    static int CompareOrder(tmmodule* const& a, tmmodule* const& b);
    // Quicksort of modules[first..last] (inclusive) with the comparator; an empty comparator counts every
    // pair as equal. Modules of equal order end in no defined order. Indices outside the list are clamped.
    static void SortModules(tmlist<tmmodule*>& modules, int64_t first, int64_t last,
                            const comparator& compare);

    // Information without arguments on channel "tmmodule".
    static void LogInfo(tmhashname format);
};
