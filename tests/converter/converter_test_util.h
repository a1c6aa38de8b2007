#pragma once
// Helpers of the converter tests: a scratch folder that is also the working folder while it lives,
// files written into it, small placement, configuration and detailed airport fixtures, and runs of the
// program itself (as an unprivileged user where permissions matter).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "airportdata/tmsimulator_scenery_place_file.h"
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

// Copies the tree below one folder into another as `cp -a` does: links stay links, and every copy keeps its
// original's times. A test whose rows all start from the same run's outcome starts each from a copy of it,
// a small part of the conversion's cost. False when a time cannot be put back.
inline bool CopyTreeWithTimes(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0) return false;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        const fs::path copy = to / e.path().lexically_relative(from);
        if (::utimensat(AT_FDCWD, copy.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return false;
    }
    return true;
}

// True for an airport's conversion record ("<name>.conversion_record"), the program's own note of what the
// airport was made from, which no bundle carries.
inline bool IsConversionRecord(const fs::path& path) {
    return path.extension() == ".conversion_record";
}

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

// The scenery place of a scene folder with an ICAO code and short name, near (11.5, 48.3).
inline tmsimulator_scenery_place SceneryPlace(const std::string& icao, const std::string& name = "scene") {
    tmsimulator_scenery_place place;
    place.icao = tmstring8::FromView(icao);
    place.sname = tmstring16::InitFromUtf8(name);
    place.coordinate_system = tmstring8::FromView("lonlat");
    place.position = {11.5, 48.3};
    place.tower_position = {11.501, 48.301};
    place.height = 450;
    return place;
}

// A scene folder's scene file in text form at path ("<scenes>/<entry>/X/X.tsc"), its folders made.
inline bool WriteSceneFile(const std::string& path, const std::string& icao) {
    fs::create_directories(fs::path(path).parent_path());
    return SaveSceneryPlace(SceneryPlace(icao), tmfilename::InitFromString8(path), true);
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

// What a run of the program gave: its exit status as the shell sees it (-13 is 243, -104 is 152; -1 when
// it did not exit), the signal that ended it (0 for none; a shell that does not hand its last command the
// process shows it as the status 128 + signal instead), its standard output and its standard error.
struct program_run {
    int status = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs the program in the working folder with the arguments (each quoted for the shell, so none may hold
// "'"), standard output and error into "stdout.txt" and "stderr.txt" there. prefix comes before the
// program on the command line: a tool that runs it as another user or in a mount namespace of its own.
inline program_run RunProgram(const std::vector<std::string>& arguments, const std::string& prefix = "") {
    std::string command = prefix + " '" + TM_TARMACKER_PATH + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " > stdout.txt 2> stderr.txt";
    program_run run;
    const int status = std::system(command.c_str());
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.out = ReadFile("stdout.txt");
    run.err = ReadFile("stderr.txt");
    return run;
}

// The prefix of RunProgram that runs the program as user id `user` (with the group id of that number)
// through setpriv, the folder (with everything in it) handed to that user; for tests that run as root. who
// names the user in why. False, with why set, when that cannot be done.
inline bool AsUserPrefix(const fs::path& folder, uid_t user, const std::string& who, std::string& prefix,
                         std::string& why) {
    prefix.clear();
    if (std::system("command -v setpriv > /dev/null 2>&1") != 0) {
        why = "the tests run as root and setpriv (Debian package util-linux) is not installed";
        return false;
    }
    const std::string id = std::to_string(user);
    const std::string as_user = "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups --";
    if (std::system((as_user + " test -x '" + TM_TARMACKER_PATH + "' > /dev/null 2>&1").c_str()) != 0) {
        why = "the tests run as root and " + who + " cannot run the program at " TM_TARMACKER_PATH;
        return false;
    }
    if (::chown(folder.c_str(), user, user) != 0) {
        why = "the scratch folder cannot be handed to " + who;
        return false;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (::lchown(entry.path().c_str(), user, user) != 0) {
            why = "a file of the scratch folder cannot be handed to " + who;
            return false;
        }
    }
    prefix = as_user;
    return true;
}

// The prefix of RunProgram that runs the program as an unprivileged user, for the tests where file
// permissions matter: without root the tests run unprivileged already (no prefix); as root the program
// runs as "nobody" (AsUserPrefix). False, with why set, when that cannot be done.
inline bool UnprivilegedPrefix(const fs::path& folder, std::string& prefix, std::string& why) {
    prefix.clear();
    if (::geteuid() != 0) return true;
    constexpr uid_t kNobody = 65534;
    return AsUserPrefix(folder, kNobody, "user nobody", prefix, why);
}

// The text of each line of a log file after its time prefix (column 16).
inline std::vector<std::string> LogMessages(const std::string& text) {
    std::vector<std::string> messages;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        messages.push_back(line.size() > 16 ? line.substr(16) : "");
    return messages;
}

// True when the tool is on the path.
inline bool ToolAvailable(const char* tool) {
    return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// Every regular file below root with its bytes, by its path relative to root; the folders' lock files left
// out.
inline std::map<std::string, std::string> FilesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().filename() == ".tarmacker.lock") continue;
        files[fs::relative(e.path(), root).string()] = ReadFile(e.path().string());
    }
    return files;
}

// True when some line holds the text.
inline bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace converter_test
