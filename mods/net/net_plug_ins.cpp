#include "mods/net/net_plug_ins.h"

void mk_net_step() {}
void mk_net_vote_apply() {}
int net_pad_hook(uint32_t, xbox_pad_state*) { return -1; }
