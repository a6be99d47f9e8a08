// Torch duty and roaming (bot_driver.h). Neutral bodies until they are
// built: neither takes the pad.
#include "mods/coop_combat/bots/bot_driver.h"

int coop_bot_torch(coop_bot_frame*, unsigned char*) { return 0; }
int coop_bot_roam(coop_bot_frame*, unsigned char*) { return 0; }
