#pragma once
// The light configuration "light_config.tmc": named groups of cone lights that a user puts beside an
// airport's placement file. The conversion merges them into the airport's cone-light groups and hands
// those to cultivation::SetLightcGroups.
//
// A configured light has the layout and defaults of a cultivation cone light (lightc); only the last
// member is stored under another name ("cone"). It derives from lightc, so a configured light is
// appended to a lightc list as it is. Positions and directions are in the cultivation's units
// (tmterrain_cultivation.h).

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmtype_desc.h"
#include "worlddb/tmterrain_cultivation.h"

// File order: position, direction, color, intensity, radius, cone.
struct tmlight_config_light : lightc {
    static const tmtype_desc* GetTypeDesc();
};

// A named group; group names are lower case once loaded.
struct tmlight_config_group {
    tmstring8 name;
    tmlist<tmlight_config_light> lights;

    static const tmtype_desc* GetTypeDesc();
};

struct tmlights_config {
    tmlist<tmlight_config_group> light_groups;

    static const tmtype_desc* GetTypeDesc();
};

// Loads a light configuration in any form into config and folds its group names to lower case. False when
// the file cannot be read or is no property file; this function adds no log line of its own.
bool LoadLightsConfig(const tmfilename& path, tmlights_config& config);

// Folds the group names to lower case: A-Z only, every other byte unchanged.
void LowerCaseLightGroupNames(tmlights_config& config);
