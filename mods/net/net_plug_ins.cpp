#include "mods/net/net_plug_ins.h"

#include "mods/net/net_state.h"

void mk_simhash_frame() {}
void check_hash(int, uint32_t, uint32_t) {}
void mk_net_clocks(uint32_t* words, int count, int write) { net_live().game.clocks(words, count, write); }
void mk_net_clock_log() {}
void net_menu_input(xbox_pad_state*) {}
void net_chat_frame() {}
void mk_net_lobby_tick_() {}
void mk_net_game_over_tick_() {}
void mk_net_save_put() {}
void net_relaunch(int mode) { net_live().game.relaunch(mode); }
void mk_net_relaunch_vote(int result) { net_relaunch(result == 1 ? 1 : 0); }
