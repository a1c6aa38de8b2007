#pragma once
// The scene model's log channel "tmxgl", on which texture slots, materials, patches, vertex optimisation,
// scene building, merging and scene files write their lines, and the one-text error line of mesh building.

#include <string_view>

#include "foundation/tmhashname.h"
#include "foundation/tmsyslog.h"

inline constexpr tmhashname kTmXglChannel = "tmxgl";

// One error line on "tmxgl": format with one 8-bit text.
inline void LogXglErrorString8(tmhashname format, std::string_view text) {
    tmsyslog::Error(kTmXglChannel, format, text);
}
