// Configurations from untrusted bytes, read as the program reads them (strictly). Invariants:
// nothing reads outside the input (ASan); from its first read on, the binary form of what was read reads
// back to the same bytes; the checks before a run give 0, -13 or -14 exactly as the configuration's keys
// say, with one error or warning line per finding in the program's order, each naming its key, job and
// pair, and leave the configuration as loaded; the settings of a configuration that passes have every
// folder a pair needs, keep no "%USERNAME%" in the folders it is replaced in, and end every folder but the
// input folder with "/".
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "converter/tarmacker.h"
#include "converter/tmairport_pd_config.h"
#include "converter/tmairport_pd_settings.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsyslog_capture.h"
#include "reflection/tm2file.h"

namespace {

// The filter setting's text in ASCII lower case.
std::string Lower(const tmstring8& text) {
    std::string lower(text.View());
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return lower;
}

// One line the checks log: an error or a warning, the key it names first, and where that key is (job and
// pair from 1; 0 for a key of the root, or of the job).
struct expected_line {
    bool warning = false;
    std::string key;
    uint64_t job = 0;
    uint64_t pair = 0;
    bool optional = false;  // told only when two folders differ as the file system resolves them
};

struct expected_outcome {
    int code = 0;
    std::vector<expected_line> lines;
};

// What the checks give, as written down from their rules in their order: a base list input without an
// output alone (-13); else every option without its partner or of an unknown value and every folder a pair
// needs but lacks, pair by pair, then every file or folder that no path can be (a zero character, longer
// than the file layer takes) (-13); else job by job its platform (-14 at once) and its database folders
// that get nothing.
expected_outcome ExpectedCheck(const tmairport_pd_configs& configs) {
    const bool base_input = !configs.world_airports_base_db_input.IsEmpty();
    const bool base_output = !configs.world_airports_base_db_output.IsEmpty();
    if (base_input && !base_output)
        return {kTarmackerConfigFailed, {{false, "world_airports_base_db_input"}}};
    expected_outcome outcome;
    const auto refuse = [&outcome](const char* key, uint64_t job = 0, uint64_t pair = 0) {
        outcome.lines.push_back({false, key, job, pair});
    };
    if (!base_input && base_output) refuse("world_airports_base_db_output");
    for (uint64_t j = 1; j <= configs.configs.Count(); ++j) {
        const tmairport_pd_config& job = configs.configs[j - 1];
        for (uint64_t p = 1; p <= job.folder_pairs.Count(); ++p) {
            const tmairport_pd_config_folder_pair& pair = job.folder_pairs[p - 1];
            if (pair.input_folder.IsEmpty()) refuse("input_folder", j, p);
            if (pair.output_folder.IsEmpty() && !job.force_tap_ground_from_c4d) refuse("output_folder", j, p);
            const std::string setting = Lower(pair.airports_filter_setting);
            const bool filters = setting == "include" || setting == "exclude";
            const bool tsc = setting == "tsc";
            if (!filters && !tsc && !setting.empty()) {
                refuse("airports_filter_setting", j, p);
                continue;
            }
            if (!job.airports_filter.IsEmpty() && setting.empty()) {
                refuse("airports_filter", j, p);
            } else if (job.airports_filter.IsEmpty() && filters) {
                refuse("airports_filter_setting", j, p);
            }
            if (tsc == pair.intermediate_folder.IsEmpty()) refuse("intermediate_folder", j, p);
        }
    }
    // Then every file and folder key whose text no path can be.
    const auto unnamable = [&refuse](const char* key, const tmstring16& text, uint64_t job = 0,
                                     uint64_t pair = 0) {
        if (text.View().find(u'\0') != std::u16string_view::npos || text.Length() > tmsysfile::kMaxPathUnits)
            refuse(key, job, pair);
    };
    unnamable("world_airports_base_db_input", configs.world_airports_base_db_input);
    unnamable("world_airports_base_db_output", configs.world_airports_base_db_output);
    for (uint64_t j = 1; j <= configs.configs.Count(); ++j) {
        const tmairport_pd_config& job = configs.configs[j - 1];
        unnamable("folder_output_file_bundles", job.folder_output_file_bundles, j);
        unnamable("folder_output_file_bundles_flat", job.folder_output_file_bundles_flat, j);
        unnamable("folder_output_airports_db", job.folder_output_airports_db, j);
        unnamable("folder_output_airports_db_flat", job.folder_output_airports_db_flat, j);
        for (uint64_t p = 1; p <= job.folder_pairs.Count(); ++p) {
            const tmairport_pd_config_folder_pair& pair = job.folder_pairs[p - 1];
            unnamable("input_folder", pair.input_folder, j, p);
            unnamable("intermediate_folder", pair.intermediate_folder, j, p);
            unnamable("output_folder", pair.output_folder, j, p);
        }
    }
    if (!outcome.lines.empty()) {
        outcome.code = kTarmackerConfigFailed;
        return outcome;
    }
    for (uint64_t j = 1; j <= configs.configs.Count(); ++j) {
        const tmairport_pd_config& job = configs.configs[j - 1];
        if (!job.platform.EqualsName("desktop") && !job.platform.EqualsName("mobile") &&
            !job.platform.EqualsName("ios")) {
            outcome.code = kTarmackerInvalidPlatform;
            refuse("platform", j);
            return outcome;
        }
        const bool bundles =
            !job.folder_output_file_bundles.IsEmpty() || !job.folder_output_file_bundles_flat.IsEmpty();
        if (!bundles && !job.folder_output_airports_db.IsEmpty())
            outcome.lines.push_back({true, "folder_output_airports_db", j});
        if (!bundles && !job.folder_output_airports_db_flat.IsEmpty())
            outcome.lines.push_back({true, "folder_output_airports_db_flat", j});
        if (base_input && !job.folder_output_airports_db.IsEmpty())
            outcome.lines.push_back({true, "folder_output_airports_db", j, 0, true});
    }
    return outcome;
}

// True when the line a capture kept (with its level's mark) is the expected one: of its level, naming its
// key first, its job and its pair.
bool Matches(std::string_view line, const expected_line& expected) {
    const std::string_view mark =
        tmsyslog::MarkOf(expected.warning ? tmsyslog_level::kWarning : tmsyslog_level::kError);
    if (!line.starts_with(mark)) return false;
    line.remove_prefix(mark.size());
    if (line.starts_with("(")) line.remove_prefix(1);
    if (!line.starts_with(expected.key + " ")) return false;
    const auto names = [line](const char* what, uint64_t number) {
        return line.find(what + std::to_string(number) + " ") != std::string_view::npos;
    };
    return (expected.job == 0 || names("job ", expected.job)) &&
           (expected.pair == 0 || names("folder pair ", expected.pair));
}

// True when the lines are the expected ones in order, an optional one present or not.
bool LinesAsExpected(const tmlist<tmstring8>& lines, const std::vector<expected_line>& expected) {
    uint64_t next = 0;
    for (const expected_line& e : expected) {
        if (next < lines.Count() && Matches(lines[next].View(), e)) {
            ++next;
        } else if (!e.optional) {
            return false;
        }
    }
    return next == lines.Count();
}

bool HoldsToken(const tmfilename& folder) {
    return folder.FindName("%USERNAME%") != kTmNotFound;
}

// Names are appended to a prepared folder: it is empty or ends with a separator.
bool ReadyForNames(const tmfilename& folder) {
    return folder.IsEmpty() || folder.EndsWithName("/") || folder.EndsWithName("\\");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tmairport_pd_configs configs;
    if (!LoadAirportPdConfigsFromMemory(configs, {data, size}, tmstring16::InitFromCString("config.txt"))) {
        return 0;
    }

    // The binary form is a fixed point from its first read on (a text value may lose what the binary form
    // cannot hold, such as a zero character, only once).
    const auto binary_of = [](tmairport_pd_configs& source) {
        tmbytes bytes;
        tm2file::WriteBinary(bytes, TmObjectRef(source));
        return bytes;
    };
    const auto reread = [](const tmbytes& bytes, tmairport_pd_configs& target) {
        tm2file reader;
        if (!reader.LoadFromMemory(bytes.Span(), tmstring16(), TmObjectRef(target))) __builtin_trap();
    };
    tmairport_pd_configs once, twice;
    const tmbytes first = binary_of(configs);
    reread(first, once);
    const tmbytes second = binary_of(once);
    reread(second, twice);
    const tmbytes third = binary_of(twice);
    const auto same = [](const tmbytes& a, const tmbytes& b) {
        return a.Count() == b.Count() && std::memcmp(a.data, b.data, a.Count()) == 0;
    };
    if (!same(second, third)) __builtin_trap();

    const expected_outcome expected = ExpectedCheck(configs);
    tmsyslog_capture capture;
    const int code = CheckAirportPdConfigs(configs, tmstring8::InitFromCString("config.txt"));
    if (code != expected.code) __builtin_trap();
    if (!LinesAsExpected(capture.Take(), expected.lines)) __builtin_trap();
    if (!same(binary_of(configs), first)) __builtin_trap();  // the checks leave the configuration as loaded
    if (code != 0) return 0;
    const tmairport_pd_run_settings run =
        MakeRunSettings(configs, tmfilename::InitFromString8("res/"), tmstring16::InitFromCString("u"));
    for (const tmairport_pd_export_settings& settings : run.pairs) {
        if (settings.input_folder.IsEmpty()) __builtin_trap();
        if (settings.output_folder.IsEmpty() && !settings.force_tap_ground_from_c4d) __builtin_trap();
        for (const tmfilename* folder :
             {&settings.output_folder, &settings.bundles, &settings.bundles_flat}) {
            if (HoldsToken(*folder)) __builtin_trap();
        }
        for (const tmfilename* folder :
             {&settings.intermediate_folder, &settings.output_folder, &settings.bundles,
              &settings.bundles_flat, &settings.airports_db, &settings.airports_db_flat}) {
            if (!ReadyForNames(*folder)) __builtin_trap();
        }
    }
    return 0;
}
