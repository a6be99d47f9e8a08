// Health swords per player: the game's strip update run once more for each
// extra player with his strip swapped in.
#include "mods/coop_hud/coop_hud.h"

uint8_t coop_sw_p2a[HudModel::kStripBytes];
uint32_t coop_sw_p2s[kStripWords];
int32_t coop_sw_lv;
int32_t coop_p2_sword_ok;
uint8_t coop_sw_xa[2][HudModel::kStripBytes];
uint32_t coop_sw_xs[2][kStripWords];
int32_t coop_sw_xlv[2];
int32_t coop_sw_xok[2];

void coop_sword_one(uint8_t*, uint32_t*, int32_t*, int32_t*) {}
uint32_t coop_p2_sword_shown() { return 0; }
uint32_t coop_p2_sword_el(int, uint32_t) { return 0; }
int coop_p2_sword_vis(int) { return 0; }

void coop_hud_swords_reset_for_tests() {}
