// The player and world update overrides: player 1's step, then one step per
// extra player in his slot, then the view of the chosen player's camera.
#include "mods/coop/coop_step.h"

uint32_t coop_view_p1cam;
uint32_t coop_view_put;

void coop_gate_log(int) {}
int coop_rend_since(uint32_t, uint32_t, uint32_t*) { return 0; }

void coop_player_update_reset_for_tests() {}
