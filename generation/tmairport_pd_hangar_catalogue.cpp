/*
 * Holds a fixed table of 98 hangar models and picks the one that best fits a requested footprint.
 * Each model has a width, length, height, an x, y, z offset, a rotation and a name. The rows are
 * copied into tmairport_pd_hangar_model entries at compile time. HangarCatalogue exposes that
 * table and ChooseHangarModel returns an index into it in the same row order. The choice scores
 * each row by how much smaller it is than the request and charges heavily for each metre it is
 * larger.
 */
#include "generation/tmairport_pd_hangar_catalogue.h"

#include <array>
#include <cmath>

namespace {

// One literal row of kRows, in the field order of its comment; BuildTable copies it into a model.
struct hangar_row {
    double w, l, h, x, y, z, rotation;
    std::string_view name;
};

// w, l, h, offset x, y, z (metres), rotation (radians), name.
constexpr hangar_row kRows[] = {
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_37_20_46"},
    {20.853, 91.738, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_36_20_91"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_22_20_46"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_21_20_46"},
    {19.893, 29.701, 6.049, 0, 0, 0, 0, "hangar_small_plates_mw_01_18_28"},
    {34.388, 34.974, 9.247, 0, 0, 0, 0, "hangar_big_bricks_ds_14_35_35"},
    {15.452, 41.281, 5.94, 0, 0, 0, 0, "hangar_small_plates_ds_07_15_42"},
    {16.21, 38.722, 10.033, 0, 0, 0, 0, "hangar_small_plates_ds_16_16_38"},
    {17.36, 19.157, 6.688, 0, 0, 0, 0, "hangar_med_plates_ds_00_17_19"},
    {35.2, 82.473, 11.026, -17.455, 0, 0, 0, "hangar_big_plates_ds_01_35_82"},
    {15.452, 41.281, 5.94, 0, 0, 0, 0, "hangar_small_plates_ds_02_15_42"},
    {111.517, 129.829, 35.383, -0.28, 0, 0, 0, "hangar_big_plates_ds_04_110_130"},
    {19.893, 44.688, 6.049, 0, 0, 0, 0, "hangar_small_plates_mw_01_18_44"},
    {15.452, 41.281, 5.94, 0, 0, 0, 0, "hangar_small_plates_ds_04_15_42"},
    {38.696, 63.574, 13.724, 0, 0, 0, 1.57079633, "hangar_big_plates_ds_10_63_40"},
    {13.713, 27.881, 5.94, 0.869, 0, 0, 0, "hangar_small_plates_ds_13_15_42"},
    {15.452, 41.281, 5.94, 0, 0, 0, 0, "hangar_small_plates_ds_14_15_42"},
    {19.86, 94.665, 7.32, 0, 0, 0, 0, "hangar_small_plates_sh_02_20_95"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_25_20_46"},
    {11.942, 14.66, 4.012, 0, 0, 0, 0, "hangar_t_sh_01_01_14_12"},
    {20.853, 91.738, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_31_20_91"},
    {20.853, 91.738, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_19_20_91"},
    {25.325, 81.661, 9.641, 0, 0, 0, 0, "hangar_med_plates_ds_08_25_80"},
    {33.264, 49.798, 10.545, 0, 0, 0, 0, "hangar_med_concret_ds_03_32_50"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_17_20_46"},
    {20.853, 91.738, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_15_20_91"},
    {17.36, 19.157, 6.688, 0, 0, 0, 0, "hangar_med_plates_ds_02_17_19"},
    {15.452, 41.281, 5.94, 0, 0, 0, 0, "hangar_small_plates_ds_06_15_42"},
    {15.452, 41.281, 5.94, 0, 0, 0, 0, "hangar_small_plates_ds_05_15_42"},
    {111.511, 243.156, 35.383, -0.283, 0, 0, 0, "hangar_big_plates_ds_04_110_243"},
    {15.452, 41.281, 5.94, 0, 0, 0, 0, "hangar_small_plates_ds_03_15_42"},
    {25.325, 81.661, 9.641, 0, 0, 0, 0, "hangar_med_plates_ds_11_25_80"},
    {90.58, 90.856, 23.137, 0, 0, 0, 0, "hangar_big_bogen_sh_01_01_90_90"},
    {12.974, 13.545, 5.831, 0, 0, 0, 0, "hangar_small_plates_ds_01_12_12"},
    {25.408, 39.181, 8.813, 0.204, 0, 0, 0, "hangar_med_plates_ds_04_25_40"},
    {13.713, 27.881, 5.94, 0.869, 0, 0, 0, "hangar_small_plates_ds_12_15_42"},
    {25.588, 26.195, 7.687, -1.713, 1.169, 0, 0, "hangar_big_plates_ds_02_25_25"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_32_20_46"},
    {11.213, 29.136, 4.933, 0, 0, 0, 0, "hangar_med_plates_sh_02_30_11"},
    {65.764, 93.68, 23.383, 0, 0, 0, 0, "hangar_big_plates_ds_08_65_93"},
    {13.713, 27.881, 5.94, 0.869, 0, 0, 0, "hangar_small_plates_ds_15_15_42"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_27_20_46"},
    {15.452, 41.281, 5.94, 0, 0, 0, 0, "hangar_small_plates_ds_10_15_42"},
    {33.132, 38.52, 9.293, 0, 0, 0, 1.57079633, "hangar_small_bogen_sh_01_01_38_28"},
    {10.902, 29.107, 6.174, 0, 0, 0, 0, "hangar_small_plates_sh_01_10_29"},
    {34.388, 34.974, 9.247, 0, 0, 0, 0, "hangar_big_concret_sh_00_35_35"},
    {31.722, 55.018, 18.83, 0.559, 0, 0, 0, "hangar_big_plates_ds_03_30_54"},
    {15.452, 41.281, 5.94, 0, 0, 0, 0, "hangar_small_plates_ds_17_15_42"},
    {33.766, 50.323, 10.709, 0, 0, 0, 0, "hangar_big_plates_ds_10_50_34"},
    {25.588, 26.195, 7.687, -1.713, 1.169, 0, 0, "hangar_big_plates_ds_11_25_25"},
    {35.2, 82.473, 11.026, -17.455, 0, 0, 0, "hangar_big_plates_ds_00_35_82"},
    {9.685, 11.889, 3.108, 0, 0, 0, 0, "hangar_t_sh_02_01_12_10"},
    {20.853, 91.738, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_24_20_91"},
    {20.853, 68.938, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_35_20_70"},
    {20.853, 68.938, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_18_20_70"},
    {26.17, 65.78, 10.024, 0, 0, 0, 0, "hangar_med_plates_ds_06_26_65"},
    {25.325, 41.24, 9.641, 0, 0, 0, 0, "hangar_med_plates_ds_10_25_40"},
    {10.385, 50.274, 5.878, 0, 0, 0, 0, "hangar_med_plates_sh_00_50_10"},
    {20.853, 23.363, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_34_20_22"},
    {13.713, 27.881, 5.94, 0.869, 0, 0, 0, "hangar_small_plates_ds_11_15_42"},
    {12.974, 13.545, 5.831, 0, 0, 0, 0, "hangar_small_plates_ds_00_12_12"},
    {25.408, 39.181, 8.813, 0.204, 0, 0, 0, "hangar_med_plates_ds_03_25_40"},
    {65.764, 93.68, 23.383, 0, 0, 0, 0, "hangar_big_plates_ds_09_65_93"},
    {15.452, 41.281, 5.94, 0, 0, 0, 0, "hangar_small_plates_ds_09_15_42"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_26_20_46"},
    {19.404, 20.295, 9.341, 0, 0, 0, 0, "hangar_med_plates_sh_04_20_20"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_29_20_46"},
    {20.853, 91.738, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_20_20_91"},
    {19.893, 29.701, 6.049, 0, 0, 0, 0, "hangar_small_plates_mw_00_18_28"},
    {10.34, 50.34, 5.269, 0, 0, 0, 0, "hangar_med_plates_sh_03_10_50"},
    {34.388, 34.974, 9.247, 0, 0, 0, 0, "hangar_big_plates_ds_12_35_35"},
    {19.404, 26.827, 6.985, 0, 0, 0, 0, "hangar_med_plates_sh_01_27_20"},
    {19.893, 94.821, 6.049, 0, 0, 0, 0, "hangar_small_plates_mw_00_18_88"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_30_20_46"},
    {35.678, 30.982, 7.545, 0, 0, 0, 0, "hangar_big_plates_ds_07_35_30"},
    {34.388, 34.974, 9.247, 0, 0, 0, 0, "hangar_big_concret_ds_11_35_35"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_28_20_46"},
    {26.17, 89.49, 10.024, 0, 0, 0, 0, "hangar_med_plates_ds_07_26_90"},
    {25.325, 41.24, 9.641, 0, 0, 0, 0, "hangar_med_plates_ds_09_25_40"},
    {15.452, 36.887, 5.94, 0, 0, 0, 0, "hangar_small_plates_ds_08_15_42"},
    {19.893, 44.688, 6.049, 0, 0, 0, 0, "hangar_small_plates_mw_00_18_44"},
    {20.853, 68.938, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_14_20_70"},
    {23.89, 23.201, 9.487, 0, -0.001, 0, 1.57079633, "hangar_small_bogen_sh_02_01_32_30"},
    {34.388, 34.974, 9.247, 0, 0, 0, 0, "hangar_big_concret_ds_13_35_35"},
    {169, 136.58, 37.73, 0, 0, 0, 0, "hangar_big_plates_ds_05_170_136"},
    {20.853, 23.363, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_12_20_22"},
    {26.17, 65.78, 10.024, 0, 0, 0, 0, "hangar_med_plates_ds_05_26_65"},
    {17.36, 19.157, 6.688, 0, 0, 0, 0, "hangar_med_plates_ds_01_17_19"},
    {60.758, 110.528, 17.819, 0, 0, 0, 0, "hangar_medium_mw_01"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_13_20_46"},
    {20.853, 23.363, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_16_20_22"},
    {20.853, 46.138, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_23_20_46"},
    {20.853, 68.938, 7.516, 0.158, 0, 0, 0, "hangar_med_plates_ds_33_20_70"},
    {19.893, 94.821, 6.049, 0, 0, 0, 0, "hangar_small_plates_mw_01_18_88"},
    {76.523, 63.574, 13.724, 0, 0, 0, 1.57079633, "hangar_big_plates_ds_06_63_76"},
    {11.942, 14.66, 4.076, 0, 0, 0, 0, "hangar_small_t_sh_00_14_12"},
    {10.385, 50.274, 5.878, 0, 0, 0, 0, "hangar_med_plates_sh_04_10_50"},
    {0, 0, 0, 0, 0, 0, 0, "mh_axis"},
};

// The count comes from the array itself, so adding or removing a row makes the static_assert fail
// until 98 is changed to match.
constexpr size_t kCount = sizeof(kRows) / sizeof(kRows[0]);
static_assert(kCount == 98);

// Row i becomes entry i, so an index from ChooseHangarModel names the row at that place in kRows.
constexpr std::array<tmairport_pd_hangar_model, kCount> BuildTable() {
    std::array<tmairport_pd_hangar_model, kCount> table{};
    for (size_t i = 0; i < kCount; ++i) {
        const hangar_row& r = kRows[i];
        // The x, y and z offsets are grouped into one vector, followed by rotation and name.
        table[i] = {r.w, r.l, r.h, {r.x, r.y, r.z}, r.rotation, r.name};
    }
    return table;
}

// The table has static storage duration, so the span returned by HangarCatalogue stays valid for
// the whole run.
constexpr std::array<tmairport_pd_hangar_model, kCount> kTable = BuildTable();

// x for x >= 0, |x| * penalty otherwise.
double Score(double x, double penalty) {
    // x is the request minus the model, so a negative x means the model is larger; each such metre
    // costs penalty times a metre of shortfall. A NaN x fails x >= 0 and yields NaN.
    return x >= 0 ? x : std::fabs(x) * penalty;
}

}  // namespace

// Returns all 98 entries in kRows order; indices from ChooseHangarModel point into this span.
std::span<const tmairport_pd_hangar_model> HangarCatalogue() {
    return kTable;
}

uint32_t ChooseHangarModel(double width, double length) {
    uint32_t best = 0;
    double best_score = 0;
    for (uint32_t i = 0; i < kCount; ++i) {
        // A request narrower than every other row, such as 5 by 5 m, is won by the all-zero last
        // row, which scores 5 + 5 = 10.
        const double score = Score(width - kTable[i].width, 2000) + Score(length - kTable[i].length, 1000);
        // i == 0 seeds the best, so the initial best_score is never compared. The strict < keeps
        // the earliest of equal scores, which decides between the many rows with identical sizes.
        // A NaN width or length makes every score NaN, so row 0 is returned.
        if (i == 0 || score < best_score) {
            best = i;
            best_score = score;
        }
    }
    return best;
}
