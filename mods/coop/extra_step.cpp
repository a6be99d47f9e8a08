// One extra player's step: the phases in their order.
#include "mods/coop/coop_step.h"

uint32_t coop_n_step;

void coop_9c380_after() {}
void coop_closing_phases() {}

void coop_step_reset_for_tests() {}
