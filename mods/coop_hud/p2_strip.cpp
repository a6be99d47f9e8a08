// Player 2's sword strip and teeth, mirrored into the top-right corner.
#include "mods/coop_hud/coop_hud.h"

void coop_hud_p2_strip() {}
void coop_hud_p2_teeth() {}

void coop_hud_strip_reset_for_tests() {}
