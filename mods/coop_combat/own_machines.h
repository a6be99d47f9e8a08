// Player 2's own animation machines, his drawn weapons and the axe of the
// hero who throws it. Called by the placement step every frame, by the extra
// player's step and by those who show his weapons again. Game thread only.
#pragma once
#include <cstdint>

// Every frame: the twin settles once per level on the animation machines of
// his hero's companion (or, with none, the one of the hero's level file).
void coop_own_machines_x();
// His melee weapons in hand 0 and 1 drawn (`weapon` 0: all of his weapons,
// else only that one).
void coop_p2_show_hands(uint32_t weapon);
// The axe-thrower's axe: on its bone in hand while aiming, back where it was
// on release, and back in hand after a throw.
void coop_p2_axe_hand();
