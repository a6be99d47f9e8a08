// The script-command replay for the twin and the copies.
#include "mods/coop/coop_replay.h"

#include "mods/coop/coop_state.h"
#include "runtime/vavodo.h"

uint8_t coop_replaying;
uint8_t coop_resolved;
uint8_t coop_resolved_p1;
uint8_t coop_in_attach;
uint8_t coop_attach_bone_seen;
uint8_t coop_head_cmd;
uint8_t coop_twin_ev;

void coop_replay(uint32_t, const char*, void (*body)()) { body(); }

void coop_exp_cmd(uint32_t, const char*, void (*body)()) { body(); }

int coop_p2_skip_offset() { return 0; }

void coop_replay_reset_for_tests() {
    coop_replaying = coop_resolved = coop_resolved_p1 = 0;
    coop_in_attach = coop_attach_bone_seen = coop_head_cmd = coop_twin_ev = 0;
}
