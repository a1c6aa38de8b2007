#pragma once
// Helpers of the converter tests: a scratch folder that is also the working folder while it lives,
// files written into it, and small placement, configuration and detailed airport fixtures.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/tmgeodesy.h"
#include "foundation/tmstring.h"
#include "worlddb/tmworld_airport_detailed.h"
#include "worlddb/tmworld_airport_detailed_file.h"

namespace converter_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, made the working folder for the object's life
// (the program writes "tm.log", the KML and reads its database folder there); removed afterwards.
class scratch_folder {
public:
    scratch_folder() {
        static int counter = 0;
        path = fs::temp_directory_path() /
               ("tm_converter_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
        previous = fs::current_path();
        fs::current_path(path);
    }
    ~scratch_folder() {
        fs::current_path(previous);
        fs::remove_all(path);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    // The absolute path of a name inside the folder; a trailing "/" is kept.
    std::string operator/(const std::string& name) const { return (path / name).string(); }

    fs::path path;
    fs::path previous;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline tmfilename Path(const std::string& path) {
    return tmfilename::InitFromString8(path);
}

// A placement file in text form with an ICAO code and optional further member lines.
inline std::string TapText(const std::string& icao, const std::string& members = "") {
    return "<[file][][]\n    <[tm_airport_pd][][]\n        <[stringt8c][icao][" + icao + "]>\n" + members +
           "    >\n>\n";
}

// Member lines of a placement file: a helipad at (8.2, 46.9) and an apron square of about 75 m around it,
// enough for a ground scene.
inline std::string HelipadAndApronMembers() {
    return "        <[list_tm_airport_pd_helipad][helipads][]\n"
           "            <[tm_airport_pd_helipad][element][0]\n"
           "                <[vector2_float64][position][8.2 46.9]>\n"
           "                <[float64][radius][10]>\n"
           "            >\n        >\n"
           "        <[list_tm_airport_pd_tarmac][tarmacs][]\n"
           "            <[tm_airport_pd_tarmac][element][0]\n"
           "                <[list_vector2_float64][points][(8.1995 46.8995) (8.2005 46.8995) "
           "(8.2005 46.9005) (8.1995 46.9005)]>\n"
           "                <[string8u][material][asphalt_apron__typestd]>\n"
           "            >\n        >\n";
}

// A placement file whose tarmac has a point outside [-360, 360] x [-180, 180]: it does not load.
inline std::string BrokenTapText() {
    return TapText("XBRK",
                   "        <[list_tm_airport_pd_tarmac][tarmacs][]\n"
                   "            <[tm_airport_pd_tarmac][element][0]\n"
                   "                <[list_vector2_float64][points][(8.2 46.9) (400 46.9) (8.3 47)]>\n"
                   "            >\n        >\n");
}

// One folder pair, as member lines of a job.
struct pair_text {
    std::string input_folder;
    std::string output_folder;
    std::string setting;
    std::string intermediate_folder = {};  // written only when not empty
};

// A configuration in text form: jobs given as their member lines, then base list members.
inline std::string ConfigText(const std::vector<std::string>& jobs, const std::string& root_members = "") {
    std::string text = "<[file][][]\n    <[tmairport_pd_configs][][]\n" + root_members +
                       "        <[list_tmairport_pd_config][configs][]\n";
    for (size_t i = 0; i < jobs.size(); ++i) {
        text += "            <[tmairport_pd_config][element][" + std::to_string(i) + "]\n" + jobs[i] +
                "            >\n";
    }
    return text + "        >\n    >\n>\n";
}

// The member lines of a job with the given pairs and further member lines.
inline std::string JobText(const std::vector<pair_text>& pairs, const std::string& members = "") {
    std::string text = members + "                <[list_tmairport_pd_config_folder_pair][folder_pairs][]\n";
    for (size_t i = 0; i < pairs.size(); ++i) {
        text +=
            "                    <[tmairport_pd_config_folder_pair][element][" + std::to_string(i) + "]\n";
        text += "                        <[string8][input_folder][" + pairs[i].input_folder + "]>\n";
        text += "                        <[string8][output_folder][" + pairs[i].output_folder + "]>\n";
        if (!pairs[i].intermediate_folder.empty()) {
            text += "                        <[string8][intermediate_folder][" +
                    pairs[i].intermediate_folder + "]>\n";
        }
        if (!pairs[i].setting.empty()) {
            text +=
                "                        <[string8u][airports_filter_setting][" + pairs[i].setting + "]>\n";
        }
        text += "                    >\n";
    }
    return text + "                >\n";
}

// A detailed airport with one runway near the point (degrees), saved compressed at path.
inline bool SaveDetailedAirport(const std::string& path, const std::string& icao, double longitude,
                                double latitude) {
    constexpr double kRadians = 0.017453292519943295;
    tmworld_airport_detailed record;
    record.icao.Assign(icao);
    record.name.Assign("Airport " + icao);
    record.position = LonLatToWebMercator(longitude * kRadians, latitude * kRadians);
    tmworld_airport_detailed_rwy_pair& pair = *record.runway_pairs.AddDefault();
    pair.width = 30;
    pair.runway_pair[0].threshold = LonLatToWebMercator((longitude - 0.01) * kRadians, latitude * kRadians);
    pair.runway_pair[1].threshold = LonLatToWebMercator((longitude + 0.01) * kRadians, latitude * kRadians);
    pair.runway_pair[0].endpoint = pair.runway_pair[0].threshold;
    pair.runway_pair[1].endpoint = pair.runway_pair[1].threshold;
    fs::create_directories(fs::path(path).parent_path());
    return SaveAirportDetailed(record, Path(path), false);
}

}  // namespace converter_test
