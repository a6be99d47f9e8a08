// Threat decay, damage notes and kill credit: what the threat phase of the
// extra player's step (coop_step.h) calls besides guest memory. Game thread
// only.
#pragma once
#include <cstdint>

// The phase's callees: the kill credit, then, after the table is current,
// the threat arbitration and the spawn-pool step. Tests put recording
// fakes in their place (coop_threat_reset_for_tests puts them back).
struct coop_threat_callee_fns {
    void (*kill_by)(int player, uint32_t enemy);
    void (*threat_apply)();
    void (*pool_frame)();
};
extern coop_threat_callee_fns coop_threat_callees;

// Tests: the callees back to the real ones.
void coop_threat_reset_for_tests();
