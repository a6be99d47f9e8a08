// The co-op HUD pass around the game's HUD draw.
#include "mods/coop_hud/coop_hud.h"

void coop_hud_pass_reset_for_tests() {}
