#pragma once
// The ground-text glyph atlas "tap_gt_00": descriptors of the cell of one character or one arrow. The atlas
// is cut into cells 0.05 wide in u and 0.2 high in v: digits and punctuation in the row v 0.2..0.4, capitals
// A-T in the top row, U-Z and a-n below them, o-z below those, anything else (the blank) the cell at u 0,
// v 0..0.2. Every glyph uses the material "text_decal_00" (shader hint "terrain_decal") in its paint colour,
// drawing priority 1. Pure functions; any thread.

#include <string_view>

#include "generation/tmairport_pd_decal_desc.h"

// The atlas cell of one character (compared as a signed byte), painted in the named colour (ColorFromName).
tmairport_pd_decal_desc CharGlyphDescriptor(char character, std::string_view colour);

// The atlas cell of an arrow named by a direction word, compared exactly: "RIGHT", "LEFT", "UP", "DOWN",
// or a word beginning with "LEFT" or "RIGHT" and ending with "UP" or "DOWN" (a diagonal arrow, e.g.
// "LEFTUP", "RIGHT_DOWN"). A start above its end mirrors the cell. Any other word shows the whole atlas.
tmairport_pd_decal_desc ArrowGlyphDescriptor(std::string_view colour, std::string_view word);
