// Upgrades and moves per player.
#include "mods/coop/coop_upgrades.h"

int coop_moves_hero_swap(uint32_t, uint8_t*) { return 0; }
void mk_coop_px_upg_go(int) {}
void mk_coop_p2upg_go() {}
void mk_net_p2_upg_apply(uint32_t, const unsigned char*, const unsigned char*) {}
