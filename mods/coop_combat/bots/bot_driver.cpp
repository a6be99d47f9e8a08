// The bot driver: who is a bot, when the bot may act, the order of the
// behaviours, breaking off a fight to catch up with player 1, and the
// debugging test drivers.
#include "mods/coop_combat/bots/bot_driver.h"

#include "mods/coop/coop_pp.h"

const char* s_bot_why = nullptr;  // not per player
const char* s_bot_how = nullptr;  // not per player

COOP_PP_GLOBAL(coop_steer_state, s_bk, kCoopSteerFresh);
COOP_PP_GLOBAL(int32_t, bot_lx, 0);
COOP_PP_GLOBAL(int32_t, bot_ly, 0);
COOP_PP_GLOBAL(int32_t, s_bot_following, 0);
