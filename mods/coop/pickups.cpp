// Pickups for several players.
#include "mods/coop/coop_place.h"

void coop_potions_frame() {}
