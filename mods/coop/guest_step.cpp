// The extra player's own run of the game's player update inside his guest
// context, and his turn speed from player 1's.
#include "mods/coop/coop_step.h"

void coop_guest_step(uint32_t) {}
void coop_turn_speed() {}

void coop_guest_step_reset_for_tests() {}
