// The hangar catalogue: its rows, and the choice of a model for an outline.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "generation/tmairport_pd_hangar_catalogue.h"

namespace {

TEST(HangarCatalogue, HoldsTheNinetyEightModelsInTableOrder) {
    const auto catalogue = HangarCatalogue();
    ASSERT_EQ(catalogue.size(), 98u);
    EXPECT_EQ(catalogue.front().name, "hangar_med_plates_ds_37_20_46");
    EXPECT_EQ(catalogue.back().name, "mh_axis");
    EXPECT_EQ(catalogue[14].name, "hangar_big_plates_ds_10_63_40");
    EXPECT_EQ(catalogue[14].rotation, 1.57079633);  // as stored, not pi/2
    EXPECT_EQ(catalogue[36].offset.x, -1.713);
    EXPECT_EQ(catalogue[36].offset.y, 1.169);
    EXPECT_EQ(catalogue[84].width, 169.0);
    EXPECT_EQ(catalogue[84].length, 136.58);
    EXPECT_EQ(catalogue[88].name, "hangar_medium_mw_01");
    std::set<std::string_view> names;
    for (const tmairport_pd_hangar_model& m : catalogue) {
        names.insert(m.name);
        EXPECT_TRUE(std::isfinite(m.width + m.length + m.height + m.rotation)) << m.name;
    }
    EXPECT_EQ(names.size(), 98u) << "names are unique";
}

TEST(HangarCatalogue, LowestScoreWinsAndTiesKeepTheEarlierEntry) {
    struct Case {
        double width, length;
        const char* expected;
    };
    const Case cases[] = {
        {20.853, 46.138, "hangar_med_plates_ds_37_20_46"},  // exact fit of many equal rows: the first
        {20.853, 91.738, "hangar_med_plates_ds_36_20_91"},  // exact fit, second row first of its size
        {5, 5, "mh_axis"},                                  // too small for every model
        {0, 0, "mh_axis"},
        {200, 300, "hangar_big_plates_ds_04_110_243"},    // the largest undersized model
        {35.2, 82.473, "hangar_big_plates_ds_01_35_82"},  // row 10 before its twin at row 51
        {12, 14.7, "hangar_t_sh_01_01_14_12"},            // 11.942 x 14.66 before row 96 of the same size
        // 1.3 cm too narrow for row 1 costs 26; row 13 (19.893 x 44.688) scores 2.397, before its twin
        // row 81.
        {20.84, 46.138, "hangar_small_plates_mw_01_18_44"},
        {std::numeric_limits<double>::quiet_NaN(), 10, "hangar_med_plates_ds_37_20_46"},
    };
    for (const Case& c : cases) {
        const uint32_t k = ChooseHangarModel(c.width, c.length);
        ASSERT_LT(k, HangarCatalogue().size());
        EXPECT_EQ(HangarCatalogue()[k].name, c.expected) << c.width << " x " << c.length;
    }
}

}  // namespace
