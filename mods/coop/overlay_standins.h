// Helpers the co-op model shares with the co-op HUD: player 2's hero record
// block (the overlay pictures are the HUD's: mods/coop_hud/overlay.h).
#pragma once
#include <cstdint>

// The live slot's 1024-byte hero record block (guest address): taken from
// contiguous memory and zeroed the first time a slot asks; 0x004BB300 while
// none could be taken.
uint32_t coop_p2rec_va();

// Tests (no present running): the menus' pointer overlay, which hands the
// co-op pictures to the presenter through mk_ovl_extra, back to its start.
void coop_overlay_standins_reset_for_tests();
