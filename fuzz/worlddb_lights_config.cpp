// Light configurations from untrusted bytes. Invariants: nothing reads outside the input (ASan), no group
// name keeps an ASCII capital after the fold, and every configured light can join a cultivation's
// cone-light groups.
#include <cstdint>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "worlddb/tmlights_config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tmlights_config config;
    tm2file file;
    if (!file.LoadFromMemory({data, size}, tmstring16::InitFromCString("light_config.tmc"),
                             TmObjectRef(config))) {
        return 0;
    }
    LowerCaseLightGroupNames(config);

    tmlist<lightc_group> groups;
    for (const tmlight_config_group& configured : config.light_groups) {
        for (const char c : configured.name.View()) {
            if (c >= 'A' && c <= 'Z') __builtin_trap();
        }
        lightc_group& group = *groups.AddDefault();
        group.name = configured.name;
        for (const tmlight_config_light& l : configured.lights) group.lights.Add(l);
    }
    cultivation c;
    c.SetLightcGroups(groups);
    c.Sanitize();
    if (c.lightc_group_list.Count() != config.light_groups.Count()) __builtin_trap();
    return 0;
}
