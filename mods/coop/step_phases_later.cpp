// Phases of the extra player's step whose logic is not built yet: each does
// nothing, so the step runs every phase in its place.
#include "mods/coop/coop_step.h"
