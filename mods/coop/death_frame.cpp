// Downs, respawn and game over in the extra player's step.
#include "mods/coop/coop_step.h"

void coop_death_preamble() {}
void coop_death_frame() {}
