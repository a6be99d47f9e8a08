// Steps of the co-op HUD pass that later work fills in; each plugs in here
// so the pass keeps its order.
#include "mods/coop_hud/coop_hud.h"

void vs_results_panel() {}
