// The placement target: a walkable cell of player 1's pathmap near him.
#include "mods/coop/coop_place.h"

void coop_place_target(uint32_t, float*, float*) {}
int coop_cell_clear(uint32_t, float, float) { return 0; }

void coop_place_target_reset_for_tests() {}
