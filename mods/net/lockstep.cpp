#include "mods/net/lockstep.h"

#include "mods/net/net_plug_ins.h"
#include "runtime/env.h"

int& mk_net_bring_mask = g_net.mk_net_bring_mask;

net_input_record neutral_record() {
    net_input_record r{};
    r.present = 1;
    return r;
}

bool step_complete(const net_state& n, uint32_t step) {
    const int players = n.s_np < kNetPlayers ? n.s_np : kNetPlayers;
    for (int p = 0; p < players; p++)
        if (n.s_have_step[step & (kNetSteps - 1)][p] != step + 1) return false;
    return true;
}

void sample_local(net_state& n, xbox_pad_state* state) { n.game.local_pad(state); }
uint8_t step_length_byte(net_state&, double) { return 0; }
void mk_net_step() {}
int net_pad_hook(uint32_t, xbox_pad_state*) { return -1; }
void mk_net_vote_do(int vote) { net_live().mk_net_vote_pending = vote; }
void mk_net_bring() {
    net_live().mk_net_bring_mask = 7;
    mk_dbg("[NET] the host brings the other players to him\n");
}
void mk_net_votes(uint32_t* restart, uint32_t* leave, uint32_t* menu) {
    *restart = *leave = *menu = 0;
}
void mk_net_vote_apply() {}
void lockstep_switches_reset_for_tests() {}
