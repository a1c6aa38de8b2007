#pragma once
// A placement file with something of every kind the export writes, for the tests of whole airports: its
// faults, its re-runs.

#include <gtest/gtest.h>

#include <string>

#include "tests/converter/custom_model_test_util.h"
#include "tests/converter/export_files_test_util.h"

namespace full_airport_test {

// An airport with something of every kind the export writes: ground (scene and interchange file),
// an xref (cultivation), an animated object with model and animation, an image (texture), an ICAO code
// (detailed airport) and the scenery place. Another elevation gives other bytes in most of its files.
inline void WriteFullAirport(const converter_test::scratch_folder& folder, int elevation = 450) {
    using namespace custom_model_test;
    using namespace export_files_test;
    WriteFile(folder / "in/xful/xful.tap",
              TapText("XFUL", "        <[float64][elevation][" + std::to_string(elevation) + "]>\n" +
                                  HelipadAndApronMembers() +
                                  "        <[list_tm_airport_pd_xref][xrefs][]\n"
                                  "            <[tm_airport_pd_xref][element][0]\n"
                                  "                <[vector2_float64][position][8.2001 46.9001]>\n"
                                  "                <[string8u][name][windsock01]>\n"
                                  "            >\n        >\n"
                                  "        <[list_tm_airport_pd_animated_object][animated_objects][]\n"
                                  "            <[tm_airport_pd_animated_object][element][0]\n"
                                  "                <[string8u][geometry][beacon]>\n"
                                  "                <[vector3_float64][position][8.2002 46.9002 10]>\n"
                                  "            >\n        >\n"));
    tmxglscene_impexp model;
    const int32 material = AddMaterial(model, "lamp", "");
    AddGeometry(model, "beacon_light").patch_list.Add(SquarePatch(2, 0, material));
    SaveModel(folder, "in/xful/beacon.tgi", model);
    ASSERT_TRUE(SaveTwoFrameAnimation(folder / "in/xful/beacon.tma", "beacon_light"));
    ASSERT_TRUE(WriteSmoothPng(folder / "in/xful/tex0.png", 32, 32, 3, 1));
}

}  // namespace full_airport_test
