// The twin: prepared from player 1's character on a level's first frame and
// taken over a few seconds later.
#include "mods/coop/coop_step.h"

void coop_twin_phase(uint32_t) {}

void coop_twin_phase_reset_for_tests() {}
