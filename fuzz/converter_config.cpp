// Configurations from untrusted bytes, read as the program reads them (strictly). Invariants:
// nothing reads outside the input (ASan); from its first read on, the binary form of what was read reads
// back to the same bytes; the checks before a run give 0, -13 or -14 exactly as the jobs' platforms and pair
// settings say, and a configuration that passes keeps no "%USERNAME%" in the folders it is replaced in.
#include <cstdint>
#include <cstring>

#include "converter/tarmacker.h"
#include "converter/tm_airport_pd_config.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

int ExpectedCheck(const tmairport_pd_configs& configs) {
    if (!configs.world_airports_base_db_input.IsEmpty() && configs.world_airports_base_db_output.IsEmpty()) {
        return kTarmackerConfigFailed;
    }
    for (const tmairport_pd_config& job : configs.configs) {
        if (!job.platform.EqualsName("desktop") && !job.platform.EqualsName("mobile") &&
            !job.platform.EqualsName("ios")) {
            return kTarmackerInvalidPlatform;
        }
    }
    return 0;
}

bool HoldsToken(const tmstring16& folder) {
    return folder.FindName("%USERNAME%") != kTmNotFound;
}

// Names are appended to a prepared folder: it is empty or ends with a separator.
bool ReadyForNames(const tmstring16& folder) {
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
    if (third.Count() != second.Count() || std::memcmp(second.data, third.data, second.Count()) != 0) {
        __builtin_trap();
    }

    const int expected = ExpectedCheck(configs);
    const int code = PrepareAirportPdConfigs(configs, tmstring8::InitFromCString("config.txt"),
                                             tmstring16::InitFromCString("u"));
    if (code != expected) __builtin_trap();
    if (code != 0) return 0;
    for (const tmairport_pd_config& job : configs.configs) {
        if (HoldsToken(job.folder_output_file_bundles) || HoldsToken(job.folder_output_file_bundles_flat)) {
            __builtin_trap();
        }
        for (const tmstring16* folder :
             {&job.folder_output_file_bundles, &job.folder_output_file_bundles_flat,
              &job.folder_output_airports_db, &job.folder_output_airports_db_flat}) {
            if (!ReadyForNames(*folder)) __builtin_trap();
        }
        for (const tmairport_pd_config_folder_pair& pair : job.folder_pairs) {
            if (HoldsToken(pair.output_folder)) __builtin_trap();
            if (!ReadyForNames(pair.output_folder) || !ReadyForNames(pair.intermediate_folder))
                __builtin_trap();
        }
    }
    return 0;
}
