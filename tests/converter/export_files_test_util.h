#pragma once
// Helpers of the airport file export tests: the small airports of tests/data/converter/ copied into a
// scratch input folder, one airport converted and written as the export job does it, a whole batch
// exported, animations and images written, and the written files read back with their loaders.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "airportdata/tmsimulator_scenery_place_file.h"
#include "converter/tmairport_pd_export_batch.h"
#include "converter/tmairport_pd_export_files.h"
#include "converter_test_util.h"
#include "custom_model_test_util.h"
#include "generation/tmairport_pd_convert.h"
#include "reflection/tm2file.h"
#include "reflection/tmsysfile_bundle.h"
#include "tests/foundation/log_capture.h"
#include "worlddb/tmterrain_cultivation.h"
#include "xgl/tmxgl_animation.h"
#include "xgl/tmxglscene_file.h"

namespace export_files_test {

using namespace converter_test;

// Copies tests/data/converter/<airport>/ into folder/<to>/<airport>/; the placement file's path.
inline std::string CopyAirport(const scratch_folder& folder, const std::string& airport,
                               const std::string& to = "in") {
    const fs::path target = folder.path / to / airport;
    fs::create_directories(target);
    fs::copy(fs::path(TM_TEST_DATA_DIR) / "converter" / airport, target, fs::copy_options::recursive);
    return (target / (airport + ".tap")).string();
}

// One airport converted (ConvertAirport) and written (ExportAirportFiles) into folder/out/<name>/, as the
// export job does it, without the bundle step: its files move into place when none failed.
struct exported_airport {
    tmairport_pd_convert_state state;
    tmairport_pd_scene scene;
    tmairport_pd_export_result result;
    tmairport_pd_output_files files;
    std::string folder;  // the airport folder, ending with "/"
    bool converted = false;
    bool written = false;
};

// settings: desktop, no text twins and no interchange file unless it says otherwise.
inline void ExportOne(const scratch_folder& folder, const std::string& tap_path, exported_airport& out,
                      const tmairport_pd_export_settings& settings = {}) {
    const tmfilename tap = Path(tap_path);
    const tmstring8 name = tap.GetFileStem().ToString8();
    out.folder = folder / ("out/" + std::string(name.View()) + "/");
    fs::create_directories(out.folder);
    out.converted = ConvertAirport(out.state, tmstring16::InitFromString8(name.View()), tap, settings.convert,
                                   settings.resource_folder, out.scene);
    if (!out.converted) return;
    tmsysfile_write_group group;
    out.written = ExportAirportFiles(name, tap.GetFolder(), Path(out.folder), settings, out.state, out.scene,
                                     group, out.result, &out.files);
    if (out.written && !out.result.Failed()) {
        EXPECT_TRUE(group.Commit());
    }
}

// The names of the scenery files directly in a folder, sorted: every file but an airport's conversion
// record ("<name>.conversion_record", the program's own note, which no bundle carries).
inline std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() != ".conversion_record")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> Names(const tmairport_pd_output_files& files) {
    std::vector<std::string> names;
    for (const tmstring8& name : files.names) names.emplace_back(name.View());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> ErrorTexts(const tmairport_pd_export_result& result) {
    std::vector<std::string> texts;
    for (const tmstring16& text : result.errors) texts.emplace_back(text.ToString8().View());
    return texts;
}

// Loaders of the written files; false when the file does not load.
inline bool LoadCultivationFile(const std::string& path, ::cultivation& cultivation) {
    tm2file file;
    return file.LoadFile(Path(path), TmObjectRef(cultivation));
}
inline bool LoadBundleFile(const std::string& path, tmsysfile_bundle& bundle) {
    tm2file file;
    return file.LoadFile(Path(path), TmObjectRef(bundle));
}
inline bool LoadSceneFile(const std::string& path, tmxglscene& scene) {
    return LoadScene(Path(path), nullptr, {}, false, {}, scene) > 0;
}

// The names of a bundle's files in order.
inline std::vector<std::string> BundleNames(const tmsysfile_bundle& bundle) {
    std::vector<std::string> names;
    for (const tmsysfile_bundle_file& file : bundle.files) names.emplace_back(file.filename.View());
    return names;
}

// An 8-bit picture of smooth ramps (what block encoders hold well), `channels` 3 or 4, rows top first.
inline std::vector<uint8_t> SmoothTexels(uint32_t width, uint32_t height, uint32_t channels,
                                         uint32_t seed = 0) {
    std::vector<uint8_t> texels(size_t(width) * height * channels);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double u = double(x) / std::max(1u, width - 1), v = double(y) / std::max(1u, height - 1);
            const double values[4] = {30 + 190 * u, 220 - 160 * v, 60 + 120 * u * v + seed * 7 % 40,
                                      255 - 120 * u};
            for (uint32_t k = 0; k < channels; ++k)
                texels[(size_t(y) * width + x) * channels + k] = static_cast<uint8_t>(values[k]);
        }
    }
    return texels;
}

// Writes texels (1, 3 or 4 channels) as a PNG file.
inline bool WritePng(const std::string& path, uint32_t width, uint32_t height, uint32_t channels,
                     const std::vector<uint8_t>& texels) {
    fs::create_directories(fs::path(path).parent_path());
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = channels == 4 ? PNG_FORMAT_RGBA : channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    png.flags = PNG_IMAGE_FLAG_FAST;
    return png_image_write_to_file(&png, path.c_str(), 0, texels.data(), 0, nullptr) != 0;
}
inline bool WriteSmoothPng(const std::string& path, uint32_t width, uint32_t height, uint32_t channels = 3,
                           uint32_t seed = 0) {
    return WritePng(path, width, height, channels, SmoothTexels(width, height, channels, seed));
}

inline int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One batch export of folder/in/ (ExportAirports): its results, whether no airport failed, and its log.
struct batch_run {
    tmlist<tmairport_pd_export_result> results;
    bool clean = false;
    std::vector<std::string> messages;
};

// Exports folder/in/ with the settings, whose output folder must be folder/out/; out/ and every bundle and
// database folder the settings name are created first, as the main loop does.
inline batch_run ExportBatch(const scratch_folder& folder, const tmairport_pd_export_settings& settings,
                             uint32_t workers = 2) {
    for (const tmfilename* made : {&settings.output_folder, &settings.bundles, &settings.bundles_flat,
                                   &settings.airports_db, &settings.airports_db_flat}) {
        if (!made->IsEmpty()) fs::create_directories(std::string(made->ToString8().View()));
    }
    batch_run run;
    const log_capture log;
    run.clean =
        ExportAirports(run.results, ListPairAirports(Path(folder / "in/"), settings), settings, workers);
    run.messages = log.Messages();
    return run;
}

// A four-second animation of the named geometry (two frames), saved as a ".tma" file at path.
inline bool SaveTwoFrameAnimation(const std::string& path, std::string_view geometry, double duration = 4) {
    tmxgl_animation animation;
    animation.duration = duration;
    tmxgl_animation_sequence& sequence = *animation.sequence_list.AddDefault();
    sequence.geometry_name = tmstring8::FromView(geometry);
    sequence.frame_data_list.AddDefault()->time = 0;
    sequence.frame_data_list.AddDefault()->time = duration;
    return SaveAnimation(animation, tmfilename(), Path(path));
}

// A 24-bit bottom-up BMP of one colour.
inline void WriteBmp(const std::string& path, uint32_t side) {
    const uint32_t row = (side * 3 + 3) / 4 * 4;
    const uint32_t size = 54 + row * side;
    std::vector<uint8_t> bytes(size, 0x80);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::fill(bytes.begin(), bytes.begin() + 54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, side);
    put32(22, side);
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, row * side);
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// An airport with something of every kind the export writes: ground (scene and interchange file),
// an xref (cultivation), an animated object with model and animation, an image (texture), an ICAO code
// (detailed airport), a painted line and the scenery place. Another elevation gives other bytes in every file
// the airport's export writes: the xref's and the line's places, the model's size, the animation's length and
// the image's texels follow it too.
inline void WriteFullAirport(const scratch_folder& folder, int elevation = 450) {
    using namespace custom_model_test;
    // Further digits of a latitude, so that the cultivation and the ground follow the elevation too.
    const std::string shift = elevation == 450 ? "" : std::to_string(elevation);
    WriteFile(folder / "in/xful/xful.tap",
              TapText("XFUL",
                      "        <[float64][elevation][" + std::to_string(elevation) + "]>\n" +
                          HelipadAndApronMembers() +
                          "        <[list_tm_airport_pd_xref][xrefs][]\n"
                          "            <[tm_airport_pd_xref][element][0]\n"
                          "                <[vector2_float64][position][8.2001 46.9001" +
                          shift +
                          "]>\n"
                          "                <[string8u][name][windsock01]>\n"
                          "            >\n        >\n"
                          "        <[list_tm_airport_pd_line][lines][]\n"
                          "            <[tm_airport_pd_line][element][0]\n"
                          "                <[list_vector2_float64][points][(8.1996 46.8996) (8.2004 46.8996" +
                          shift +
                          ")]>\n"
                          "                <[string8u][name][yellow]>\n"
                          "            >\n        >\n"
                          "        <[list_tm_airport_pd_animated_object][animated_objects][]\n"
                          "            <[tm_airport_pd_animated_object][element][0]\n"
                          "                <[string8u][geometry][beacon]>\n"
                          "                <[vector3_float64][position][8.2002 46.9002 10]>\n"
                          "            >\n        >\n"));
    tmxglscene_impexp model;
    const int32 material = AddMaterial(model, "lamp", "");
    AddGeometry(model, "beacon_light").patch_list.Add(SquarePatch(elevation / 225.0, 0, material));
    SaveModel(folder, "in/xful/beacon.tgi", model);
    ASSERT_TRUE(SaveTwoFrameAnimation(folder / "in/xful/beacon.tma", "beacon_light", elevation / 112.5));
    ASSERT_TRUE(WriteSmoothPng(folder / "in/xful/tex0.png", 32, 32, 3, static_cast<uint32_t>(elevation)));
}

}  // namespace export_files_test
