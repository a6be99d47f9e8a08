// Downs and game over.
#include "mods/coop/coop_downs.h"

#include "mods/coop/coop_pp.h"

COOP_PP_GLOBAL(uint32_t, coop_p2w_vis[16], {});
COOP_PP_GLOBAL(int, coop_p2w_vis_n, 0);

uint32_t coop_respawn_wait() { return 30000; }
uint32_t coop_respawn_wait_x() { return coop_respawn_wait(); }
uint32_t coop_down_time() { return 0; }
uint8_t coop_is_gameover() { return 0; }
void coop_p1_down_now() {}
void coop_p2_down_now() {}
void coop_p1_real_death() {}
int coop_p1_die_hook() { return 0; }

void coop_downs_reset_for_tests() {}
