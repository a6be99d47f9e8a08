// The co-op pictures laid over the presented frame: the versus results
// picture, the rating rings, the panels of players 3 and 4, the respawn
// strips and player 2's panel text. The presenter asks for them on the
// render thread through the extra overlay hook (mk_ovl_extra); they only
// read what the game thread publishes and never block.
#pragma once
#include "gpu/present_hooks.h"

// Fills at most `room` items from `items` on, in the order results, left
// ring, right ring, panels of players 3 and 4, respawn strips, panel text;
// nothing while a film plays. Returns how many it filled.
int coop_overlay(xbox_overlay_item* items, int room);
// The panels of players 3 and 4 into at most `room` items (0 to 2 filled).
int mk_coop_px_overlay(xbox_overlay_item* items, int room);
