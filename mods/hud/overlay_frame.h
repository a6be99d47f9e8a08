// The alternative HUD's overlay callback: the pictures it shows over the
// game at every present (render thread): the combo tip on the loading
// screen, the gauge picture of screen 10, and in play the hero's portrait,
// the experience tube with the rune orb (mirrored for player 2) and the
// villager counter. It also runs the HUD's per-frame ticks and decides
// whether the frame is in play (s_in_game) from the textures it used.
#pragma once
#include <cstdint>

#include "gpu/present_hooks.h"

// Fills up to `max` items of the presenter's zeroed array; the number filled
// from the start (0 to max). The pictures stay valid until the next call.
int e3_overlay(xbox_overlay_item* items, int max);

// The play HUD's colour words and the values the alternative HUD puts there
// (0xAABBGGRR), each only over the game's own value.
constexpr uint32_t kPlayColourGame = 0xFF00C747u, kPlayColourHud = 0xFF20D0A8u;
constexpr uint32_t kGauge1ColourGame = 0xFFB9691Bu, kGauge1ColourHud = 0xFFFF4A26u;

// Game thread, at every HUD draw: carries out the overlay's last ask about
// the colour words above (replace them, or put the game's back once), so
// the render thread never touches guest memory the game draws from.
void e3_fills_take();

// The pictures' sizes.
constexpr int32_t kScreen10Width = 432, kScreen10Height = 1040;
constexpr int32_t kClusterWidth = 464, kClusterHeight = 1024;

// The villager grid's cross-out colour (0xRRGGBB) on lost villagers.
constexpr uint32_t kVillagerCross = 0xC81E14;

// Tests only: the frame's pictures freed and every remembered value back to
// its start (the settings seen, the versions, the dump times).
void overlay_frame_reset_for_tests();
