// Status panels of players 3 and 4: drawn from their slots each pass of
// slot 0's step and handed to the overlay as published pictures.
#include "mods/coop/coop_step.h"

void coop_px_hud_frame() {}
