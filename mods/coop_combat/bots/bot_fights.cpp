// The versus, creature, troll and ranged fights and the shooting they share.
// Not built yet: each declines, so the driver falls through to the
// behaviours after it.
#include "mods/coop_combat/bots/bot_driver.h"

int coop_bot_versus(unsigned char*, uint32_t, uint32_t, uint32_t) { return 0; }
int coop_bot_boss(coop_bot_frame*, unsigned char*) { return 0; }
int coop_bot_troll(coop_bot_frame*, unsigned char*) { return 0; }
int coop_bot_ranged(coop_bot_frame*, unsigned char*) { return 0; }
int coop_bot_shoot(unsigned char*, uint32_t, uint32_t, int) { return 0; }
int coop_bot_aimtest(unsigned char*, uint32_t, uint32_t, uint32_t) { return 0; }
