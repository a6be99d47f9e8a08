// Player 2's weapon to hand: the override of the game's weapon-to-hand
// method (sub_00085FB0, declared with the dispatch rows) gives the live
// extra player his own weapon, bow or arrow for the one the game names,
// puts his bow away when he draws another weapon, refuses weapons that are
// not his, and draws and stows the way the hero "ithvane" does. The attach
// matrices below place the weapons he carries on his back. Game thread only.
#pragma once
#include <cstdint>

// 4x4 attach matrices, row by row, as a weapon object holds them at +0x20.
extern const float coop_off_none[16];
extern const float coop_off_bow_away[16];
extern const float coop_off_knife_away[2][16];

// Writes weapon +0x20 .. +0x5C for slot `slot`: the identity for any slot but
// the back (10); on the back his bow lies across it and his slot-0 and
// slot-1 weapons take their row of the knife table. Nothing with
// MK_COOP_NOP2OFFSET or for an object that is not a weapon object.
void coop_p2_render_offset(uint32_t weapon, uint32_t slot);
