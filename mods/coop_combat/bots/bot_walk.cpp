// Routing and steering of the bots (bot_walk.h). Neutral bodies until the
// walker is built: nothing moves, the pad is left alone.
#include "mods/coop_combat/bots/bot_walk.h"

float coop_bot_go(coop_steer_state*, unsigned char*, uint32_t, float, float, float) { return 0.0f; }
void coop_bot_steer(coop_steer_state*, unsigned char*, uint32_t, float, float, float) {}
