// Player 1's trail of safe spots and the ring of his footsteps.
#include "mods/coop/coop_place.h"

coop_trail_spot coop_trail[kCoopTrail];  // not per player
int coop_trail_i, coop_trail_n;          // not per player
coop_step_spot coop_steps[kCoopSteps];   // not per player
int coop_steps_i, coop_steps_n;          // not per player
int coop_steps_lv;                       // not per player
uint32_t coop_steps_seq;                 // not per player

void coop_trail_frame() {}

void coop_trail_reset_for_tests() {}
