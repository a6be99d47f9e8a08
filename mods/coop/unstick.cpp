// Unsticking the extra player: a push out of a state he has stayed in too long.
#include "mods/coop/coop_step.h"

void coop_p2_unstick() {}

void coop_unstick_reset_for_tests() {}
