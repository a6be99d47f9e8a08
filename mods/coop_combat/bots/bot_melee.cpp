// The bot's melee fight (bot_melee.h). Neutral bodies until the fight is
// built: nothing seen, no enemy, the pad left alone.
#include "mods/coop_combat/bots/bot_melee.h"

int coop_bot_seen(uint32_t) { return 0; }
void coop_bot_pick_melee(coop_bot_frame*) {}
int coop_bot_melee(coop_bot_frame*, unsigned char*) { return 0; }
int coop_bot_beside(unsigned char*, uint32_t, uint32_t, float, uint32_t) { return 0; }
void coop_bot_attack(unsigned char*, uint32_t) {}
int coop_bot_defend(unsigned char*, uint32_t, uint32_t) { return 0; }
void coop_bot_face(unsigned char*, float, float, float) {}
