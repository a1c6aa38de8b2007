/*
 * Tests the module registry and the system timer module. A test_module joins the global registry
 * when it is built and leaves it when destroyed. SortModules orders a tmlist of module pointers
 * between inclusive bounds through a comparator. InitModules sorts a list, calls Init on each
 * module and logs a summary, any failures and a closing "done" message. log_capture records the
 * logger output during a test so it can be compared with the expected messages.
 */
#include "foundation/tmmodule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tmsystimer.h"
#include "log_capture.h"

namespace {

// A module whose Init result is chosen by the test and which counts its Init calls, so a test can
// check that each module was initialised exactly once.
class test_module : public tmmodule {
public:
    // The name is kept as the given pointer rather than copied, so the text must outlive the
    // module; every test here passes string literals.
    test_module(const char* name, int32_t order, int32_t result = 1)
        : name(name), order(order), result(result) {}
    int32_t Init() override {
        ++init_calls;
        return result;
    }
    const char* GetName() const override { return name; }
    int32_t GetOrder() const override { return order; }

    const char* name;
    int32_t order;
    // The value Init returns: the default 1 is treated as success, while -1 makes InitModules log
    // the module as failed.
    int32_t result;
    int init_calls = 0;
};

// Looks the module up by pointer identity, not by name, so two modules both named "m" stay
// distinct.
bool IsRegistered(const tmmodule* m) {
    const tmlist<tmmodule*>& registry = tmmodule::GetRegistry();
    return std::find(registry.begin(), registry.end(), m) != registry.end();
}

// No test code registers these two modules, so they must already be in the registry before any
// test body runs.
TEST(Module, EngineModulesAreRegisteredBeforeMain) {
    std::vector<std::string> names;
    for (const tmmodule* m : tmmodule::GetRegistry()) names.push_back(m->GetName());
    EXPECT_NE(std::find(names.begin(), names.end(), "tmsystimer"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "tmrandom"), names.end());
}

TEST(Module, DestroyingAModuleRemovesOnlyThatModule) {
    // Other modules already sit in the registry, so the test checks counts relative to this
    // starting value rather than absolute counts.
    const uint64_t before = tmmodule::GetRegistry().Count();
    test_module kept("kept", 3);
    {
        test_module gone("gone", 4);
        EXPECT_TRUE(IsRegistered(&gone));
        EXPECT_EQ(tmmodule::GetRegistry().Count(), before + 2);
    }
    // Leaving the inner scope runs the destructor of gone: the count falls by exactly one and kept
    // is still present.
    EXPECT_EQ(tmmodule::GetRegistry().Count(), before + 1);
    EXPECT_TRUE(IsRegistered(&kept));
}

TEST(Module, SortModulesOrdersByOrderNumber) {
    struct Case {
        std::vector<int32_t> orders;
    };
    // The cases cover both orders of two modules, all-equal orders, duplicates and negatives,
    // fully reversed input and input that is already sorted.
    const Case cases[] = {
        {{5, 1}},
        {{1, 5}},
        {{3, 3, 3}},
        {{9, -2, 7, 0, 7, 1, -2, 100, 4}},
        {{6, 5, 4, 3, 2, 1}},
        {{1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        // The unique_ptrs own the modules while the tmlist holds only raw pointers, so the
        // pointers stay valid until the end of the iteration.
        std::vector<std::unique_ptr<test_module>> owned;
        tmlist<tmmodule*> modules;
        for (const int32_t order : c.orders) {
            owned.push_back(std::make_unique<test_module>("m", order));
            modules.Add(owned.back().get());
        }
        // The bounds are inclusive, so nine modules are sorted from 0 to 8; Count is unsigned, and
        // an empty list would give -1, but no case is empty.
        tmmodule::SortModules(modules, 0, static_cast<int64_t>(modules.Count()) - 1,
                              tmmodule::comparator(&tmmodule::CompareOrder));
        std::vector<int32_t> sorted;
        for (const tmmodule* m : modules) sorted.push_back(m->GetOrder());
        // Only order numbers are compared, so however SortModules arranges modules with equal
        // orders, the check is unaffected.
        std::vector<int32_t> expected = c.orders;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
    }
}

TEST(Module, EmptyComparatorKeepsEveryModule) {
    test_module a("a", 2), b("b", 1), c("c", 3);
    tmlist<tmmodule*> modules;
    for (tmmodule* m : {static_cast<tmmodule*>(&a), static_cast<tmmodule*>(&b), static_cast<tmmodule*>(&c)}) {
        modules.Add(m);
    }
    // With a default-constructed comparator nothing is required about the order, only that the
    // same three pointers remain with none lost or duplicated.
    tmmodule::SortModules(modules, 0, 2, tmmodule::comparator());
    ASSERT_EQ(modules.Count(), 3u);
    EXPECT_TRUE(
        std::is_permutation(modules.begin(), modules.end(), std::vector<tmmodule*>{&a, &b, &c}.begin()));
}

TEST(Module, InitModulesInitialisesInOrderAndLogsTheRun) {
    test_module late("late", 9), failing("failing", 4, -1), early("early", 2);
    tmlist<tmmodule*> modules;
    modules.Add(&late);
    modules.Add(&failing);
    modules.Add(&early);
    const log_capture log;
    // InitModules first sorts by order, giving early (2), failing (4), late (9), and then calls
    // Init in that order.
    tmmodule::InitModules(modules);

    EXPECT_EQ(modules[0], &early);
    EXPECT_EQ(modules[1], &failing);
    EXPECT_EQ(modules[2], &late);
    EXPECT_EQ(early.init_calls + failing.init_calls + late.init_calls, 3)
        << "a failure does not stop the others";
    // The first message gives the count and then a (name,order) pair for each module in sorted
    // order, each followed by a space. The second names the module whose Init returned a failure.
    const std::vector<std::string> expected = {
        "(3 modules) (early,2) (failing,4) (late,9) ",
        "init modules=ERROR:  (module init failing failed)",
        "done",
    };
    EXPECT_EQ(log.Messages(), expected);
}

TEST(Module, InitModulesOfAnEmptyListLogsNothing) {
    tmlist<tmmodule*> none;
    const log_capture log;
    // An empty list produces neither the summary nor the "done" message.
    tmmodule::InitModules(none);
    EXPECT_EQ(log.Text(), "");
}

// The only test that starts the timer: GetSeconds is 0.0 until then.
TEST(Timer, GetSecondsIsZeroBeforeStartThenCountsSeconds) {
    EXPECT_EQ(tmsystimer::GetSeconds(), 0.0);
    const log_capture log;
    // Start returns 1, and from then on GetSeconds measures time since the timer started, so t0 is
    // expected to be under one second.
    EXPECT_EQ(tmsystimer::Start(), 1);
    const double t0 = tmsystimer::GetSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double t1 = tmsystimer::GetSeconds();
    EXPECT_GE(t0, 0.0);
    EXPECT_LT(t0, 1.0);
    // The sleep lasts 30 ms, but only 25 ms is required, which allows for a coarse clock or early
    // wake-up.
    EXPECT_GE(t1 - t0, 0.025);
    // After a newline is logged under the tmsystimer tag, the capture is expected to hold exactly
    // one message, which names the frequency reported by GetFrequency.
    tmsyslog::Info("tmsystimer", "\n");
    const std::vector<std::string> expected = {"(tmsystimer=f=" + std::to_string(tmsystimer::GetFrequency()) +
                                               ") "};
    EXPECT_EQ(log.Messages(), expected);
}

}  // namespace
