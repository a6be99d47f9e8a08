// The small status panels of players 3 and 4: copies of the game's HUD items
// (his sword pieces, quiver and ammo count from his own strip, the rating
// gauge with his fill and ring, his rating word and special-move name), all
// in one guest list lent to the game's HUD for one draw. Player 3's panel
// sits under player 1's strip, player 4's mirrored on the right.
#pragma once
#include <cstdint>

// Items of the panel list (guest contiguous memory, made on first use).
constexpr uint32_t kPxPanelItems = 68;
// The panel list's guest address, 0 until made (global).
extern uint32_t coop_px_el;

// Gives the list lent by coop_px_swords back (nothing when none is lent).
void coop_px_swords_post();

void coop_hud_pxpanels_reset_for_tests();
