#include "foundation/tmmodule.h"

#include <utility>

#include "foundation/tmrandom.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsystimer.h"

tmlist<tmmodule*>& tmmodule::GetRegistry() {
    static tmlist<tmmodule*> registry;
    return registry;
}

tmmodule::tmmodule() {
    GetRegistry().Add(this);
}

tmmodule::~tmmodule() {
    // Only this module leaves: the others stay registered, so no pointer to a dead module remains.
    GetRegistry().RemoveIf([this](tmmodule* m) { return m == this; });
}

int tmmodule::CompareOrder(tmmodule* const& a, tmmodule* const& b) {
    const int32_t x = a->GetOrder();
    const int32_t y = b->GetOrder();
    return x < y ? -1 : (x > y ? 1 : 0);
}

void tmmodule::SortModules(tmlist<tmmodule*>& modules, int64_t first, int64_t last,
                           const comparator& compare) {
    const int64_t count = static_cast<int64_t>(modules.Count());
    if (first < 0) first = 0;
    if (last >= count) last = count - 1;
    while (first < last) {
        tmmodule* const pivot = modules[static_cast<uint64_t>(first + (last - first) / 2)];
        int64_t i = first;
        int64_t j = last;
        while (i <= j) {
            // The bounds keep an inconsistent comparator from running off the range.
            while (i < last && compare(modules[static_cast<uint64_t>(i)], pivot) < 0) ++i;
            while (j > first && compare(modules[static_cast<uint64_t>(j)], pivot) > 0) --j;
            if (i <= j) {
                if (i < j) std::swap(modules[static_cast<uint64_t>(i)], modules[static_cast<uint64_t>(j)]);
                ++i;
                --j;
            }
        }
        if (first < j) SortModules(modules, first, j, compare);
        first = i;
    }
}

void tmmodule::LogInfo(tmhashname format) {
    tmsyslog::Print(tmsyslog_level::kInfo, "tmmodule", format, tmsyslog_args{});
}

void tmmodule::InitModules(tmlist<tmmodule*>& modules) {
    if (modules.IsEmpty()) return;
    if (modules.Count() >= 2) {
        SortModules(modules, 0, static_cast<int64_t>(modules.Count()) - 1, comparator(&CompareOrder));
    }
    tmsyslog::Info("tmmodule", "(%u modules) ", modules.Count());
    for (tmmodule* m : modules) tmsyslog::Info("tmmodule", "(%s,%d) ", m->GetName(), m->GetOrder());
    LogInfo("\n");
    LogInfo("init modules=");
    for (tmmodule* m : modules) {
        if (m->Init() < 0) tmsyslog::Error("tmmodule", "(module init %s failed)\n", m->GetName());
    }
    LogInfo("done\n");
}

void tmmodule::InitAll() {
    InitModules(GetRegistry());
}

// The engine's two modules, constructed during static initialisation in this order. They live here, beside
// InitAll, so that every program that initialises modules links them.
namespace {
tmrandom_module g_random_module;
tmsystimer g_timer_module;
}  // namespace
