// The later netplay work's entries into the frame step: nothing to do yet.
#include "mods/net/net_plug_ins.h"

void mk_net_init() {}
void mk_net_step() {}
void mk_net_vote_apply() {}
void mk_simhash_frame() {}
void check_hash(int, uint32_t, uint32_t) {}
