// Rating rings: player 1's and player 2's rating meters drawn as rings for
// the overlay.
#include "mods/coop/coop_step.h"

void coop_ring_frame() {}
