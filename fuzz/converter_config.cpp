// Configurations from untrusted bytes, read as the program reads them (strictly). Invariants:
// nothing reads outside the input (ASan); from its first read on, the binary form of what was read reads
// back to the same bytes; the checks before a run give 0, -13 or -14 exactly as the configuration's keys
// say, in the program's order, and leave it as loaded; the settings of a configuration that passes keep no
// "%USERNAME%" in the folders it is replaced in, and every folder but the input folder ends with "/".
#include <cstdint>
#include <cstring>
#include <string>

#include "converter/tarmacker.h"
#include "converter/tm_airport_pd_config.h"
#include "converter/tm_airport_pd_settings.h"
#include "foundation/tmsyslog.h"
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

// What the checks give, as written down from their rules: a base list input without an output, then every
// option without its partner or of an unknown value (-13), then the platforms (-14).
int ExpectedCheck(const tmairport_pd_configs& configs) {
    const bool base_input = !configs.world_airports_base_db_input.IsEmpty();
    const bool base_output = !configs.world_airports_base_db_output.IsEmpty();
    if (base_input && !base_output) return kTarmackerConfigFailed;
    bool refused = !base_input && base_output;
    for (const tmairport_pd_config& job : configs.configs) {
        for (const tmairport_pd_config_folder_pair& pair : job.folder_pairs) {
            const std::string setting = Lower(pair.airports_filter_setting);
            const bool filters = setting == "include" || setting == "exclude";
            const bool tsc = setting == "tsc";
            if (!filters && !tsc && !setting.empty()) {
                refused = true;
                continue;
            }
            if (!job.airports_filter.IsEmpty() ? setting.empty() : filters) refused = true;
            if (tsc == pair.intermediate_folder.IsEmpty()) refused = true;
        }
    }
    if (refused) return kTarmackerConfigFailed;
    for (const tmairport_pd_config& job : configs.configs) {
        if (!job.platform.EqualsName("desktop") && !job.platform.EqualsName("mobile") &&
            !job.platform.EqualsName("ios")) {
            return kTarmackerInvalidPlatform;
        }
    }
    return 0;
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

    const int expected = ExpectedCheck(configs);
    const int code = CheckAirportPdConfigs(configs, tmstring8::InitFromCString("config.txt"));
    if (code != expected) __builtin_trap();
    if (!same(binary_of(configs), first)) __builtin_trap();  // the checks leave the configuration as loaded
    if (code != 0) return 0;
    const tmairport_pd_run_settings run =
        MakeRunSettings(configs, tmfilename::InitFromString8("res/"), tmstring16::InitFromCString("u"));
    for (const tmairport_pd_export_settings& settings : run.pairs) {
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
