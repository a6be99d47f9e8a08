// What the graphics back end offers the modifications: where the picture
// lies in the window, the overlay hook and the depth probes
// (gpu/present_hooks.h), the head-up display placement's colour keys and
// rectangles and where a point is anchored (xbox_HudWidePlace,
// gpu/hud_wide_hooks.h), and run-time pairings of the high-resolution pack
// (xbox_UltraAddPair, gpu/ultra_link.h).
#pragma once
#include "gpu/hud_wide_hooks.h"
#include "gpu/present_hooks.h"
#include "gpu/ultra_link.h"
