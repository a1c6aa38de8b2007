#pragma once
// The scene model's log channel and its two one-text error helpers (texture loading and mesh building
// report through them).

#include <string_view>

#include "foundation/tmhashname.h"
#include "foundation/tmsyslog.h"

inline constexpr tmhashname kTmXglChannel = "tmxgl";

// One error line on "tmxgl": format with one 16-bit text (units above 255 printed as "?").
inline void LogXglError(tmhashname format, std::u16string_view text) {
    tmsyslog::Error(kTmXglChannel, format, text);
}
// One error line on "tmxgl": format with one 8-bit text.
inline void LogXglErrorString8(tmhashname format, std::string_view text) {
    tmsyslog::Error(kTmXglChannel, format, text);
}
