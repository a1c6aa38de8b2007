/*
 * Describes the light configuration's records in file order for the property-file reader, and
 * loads a configuration, lower-casing its group names only after a read succeeded.
 */
#include "worlddb/tmlights_config.h"

#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"

TM_RECORD_BEGIN(tmlight_config_light)
    TM_MEMBER(position)
    TM_MEMBER(direction)
    TM_MEMBER(color)
    TM_MEMBER(intensity)
    TM_MEMBER(radius)
    TM_MEMBER_NAMED("cone", cone_data)
TM_RECORD_END()

TM_RECORD_BEGIN(tmlight_config_group)
    TM_MEMBER(name)
    TM_MEMBER(lights)
TM_RECORD_END()

TM_RECORD_BEGIN(tmlights_config)
    TM_MEMBER(light_groups)
TM_RECORD_END()

void LowerCaseLightGroupNames(tmlights_config& config) {
    for (tmlight_config_group& group : config.light_groups) group.name.ToLowerAscii();
}

bool LoadLightsConfig(const tmfilename& path, tmlights_config& config) {
    tm2file file;
    if (!file.LoadFile(path, TmObjectRef(config))) return false;
    // A failed read returns before this, so the names stay as the reader left them.
    LowerCaseLightGroupNames(config);
    return true;
}
