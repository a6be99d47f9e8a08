// The bot's melee fight (bot_melee.h). Neutral bodies until the fight is
// built: nothing seen, no enemy, the pad left alone.
#include "mods/coop_combat/bots/bot_melee.h"

#include "mods/coop/coop_pp.h"

COOP_PP_GLOBAL(uint32_t, coop_bot_unreach_e[kCoopBotUnreach], {});
COOP_PP_GLOBAL(uint32_t, coop_bot_unreach_until[kCoopBotUnreach], {});

int coop_bot_left_out(uint32_t enemy, uint32_t now) {
    for (int i = 0; i < kCoopBotUnreach; i++)
        if (coop_bot_unreach_e[i] == enemy && static_cast<int32_t>(coop_bot_unreach_until[i] - now) >= 1) return 1;
    return 0;
}

int coop_bot_seen(uint32_t) { return 0; }
void coop_bot_pick_melee(coop_bot_frame*) {}
int coop_bot_melee(coop_bot_frame*, unsigned char*) { return 0; }
int coop_bot_beside(unsigned char*, uint32_t, uint32_t, float, uint32_t) { return 0; }
void coop_bot_attack(unsigned char*, uint32_t) {}
int coop_bot_defend(unsigned char*, uint32_t, uint32_t) { return 0; }
void coop_bot_face(unsigned char*, float, float, float) {}
