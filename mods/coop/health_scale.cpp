// The co-op players' maximum health scaled by difficulty.
#include "mods/coop/coop_step.h"

void coop_hp_scale() {}
