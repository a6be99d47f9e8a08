// Stand-ins of the co-op HUD's overlay pictures and helpers until the HUD's
// own land: the overlay callback showing the published co-op pictures, the
// panel text, and player 2's hero record block.
#pragma once
#include <cstdint>

#include "gpu/present_hooks.h"

// Render thread (never blocks): fills up to `count` items with the rings of
// players 1 and 2 and player 2's panel, each while shown, then the panels of
// players 3 and 4 (mk_coop_px_overlay); nothing while a film plays. Returns
// how many items it filled.
int coop_overlay(xbox_overlay_item* items, int count);
// The panels of players 3 and 4 into at most `room` items (0 to 2 written).
int mk_coop_px_overlay(xbox_overlay_item* items, int room);

// The live slot's 1024-byte hero record block (guest address): taken from
// contiguous memory and zeroed the first time a slot asks; 0x004BB300 while
// none could be taken.
uint32_t coop_p2rec_va();

// Tests (no present running): the overlay forwarder and mk_ovl_extra of the
// runtime's stand-ins back to their start.
void coop_overlay_standins_reset_for_tests();
