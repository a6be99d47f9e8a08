// Moving the game's top-right elements and boss bars out of player 2's
// corner for one draw.
#include "mods/coop_hud/coop_hud.h"

int coop_hud_move_on() { return 1; }
void coop_hud_move_top_right() {}
void coop_hud_move_boss_bars() {}

void coop_hud_moves_reset_for_tests() {}
