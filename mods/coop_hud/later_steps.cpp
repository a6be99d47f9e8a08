// Steps of the co-op HUD pass that later work fills in; each plugs in here
// so the pass keeps its order.
#include "mods/coop_hud/coop_hud.h"

void coop_hud_quiver() {}
void coop_aimdot_draw() {}
void coop_tags() {}
