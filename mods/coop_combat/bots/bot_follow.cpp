// Following player 1 and the group view (bot_driver.h). Neutral bodies until
// the following is built: the frame keeps its zeroes, the pad stays cleared.
#include "mods/coop_combat/bots/bot_driver.h"

void coop_bot_view(coop_bot_frame*) {}
void coop_bot_follow(coop_bot_frame*, unsigned char*) {}
