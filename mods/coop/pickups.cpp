// Pickups for several players.
#include "mods/coop/coop_pickups.h"
#include "mods/coop/coop_place.h"

void coop_p2_placed_pickups() {}
void coop_potions_frame() {}
void coop_pickups_reset_for_tests() {}
