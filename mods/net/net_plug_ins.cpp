#include "mods/net/net_plug_ins.h"

#include "mods/net/net_state.h"

void mk_net_game_over_tick_() {}
void flow_go() {}
void net_relaunch(int mode) { net_live().game.relaunch(mode); }
void mk_net_relaunch_vote(int result) { net_relaunch(result == 1 ? 1 : 0); }
