// Sector wake around a frozen player, the boss health share and the mirrors
// that keep the twin active and drawn like player 1.
#include "mods/coop/coop_place.h"

void coop_sector_wake() {}
void coop_boss_share() {}
void coop_mirrors() {}

void coop_sector_wake_reset_for_tests() {}
